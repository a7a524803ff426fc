#pragma once

#include "ordering/menu_product.h"
#include "ui/text_editing_controller.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// The menu's search: the field the on-screen keyboard types into, the 400 ms pause before the
// backend is asked, the results of the menu screen's order type, and a cache of them for the
// screen's life. Search mode lasts while the text is not blank; the menu screen's grid shows the
// results then.
class MenuSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The menu screen owns its search")
    Q_PROPERTY(TextEditingController* controller READ controller CONSTANT)
    Q_PROPERTY(bool showKeyboard READ showKeyboard NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds debounce{400};

    // Turns the backend's item lists into the products a customer may order now.
    using ItemParser = std::function<QList<MenuProductPtr>(const Json& items)>;

    MenuSearch(ItemParser parseItems, QObject* parent = nullptr);

    void setOrderType(int orderType) { m_orderType = orderType; }

    TextEditingController* controller() { return &m_searchController; }
    bool showKeyboard() const { return m_showKeyboard; }
    bool active() const { return !m_searchQuery.trimmed().isEmpty(); }
    bool isSearching() const { return m_isSearching; }
    QString title() const;
    int resultCount() const { return int(m_searchResults.size()); }
    const QList<MenuProductPtr>& results() const { return m_searchResults; }

    Q_INVOKABLE void openKeyboard();
    Q_INVOKABLE void closeKeyboard();
    // The cross: with a query it clears the search, else it only closes the keyboard.
    Q_INVOKABLE void clearOrClose();
    // A category was chosen: search mode ends, the keyboard stays as it is.
    void reset();

    void _onSearchChanged(const QString& text);
    QCoro::Task<> _fetchSearchResults(QString query);

signals:
    void changed();

private:
    void takeOverText();
    // Staff changed the menu on this kiosk: the results kept from before may offer what is gone.
    void forgetResults();
    void setResults(QList<MenuProductPtr> results);
    QString cacheKey(const QString& query) const;

    ItemParser m_parseItems;
    int m_orderType = 1;
    TextEditingController m_searchController;
    QString m_searchQuery;
    bool m_showKeyboard = false;
    bool m_isSearching = false;
    QList<MenuProductPtr> m_searchResults;
    QTimer m_searchDebounce;
    QHash<QString, QList<MenuProductPtr>> m_searchCache;
};
