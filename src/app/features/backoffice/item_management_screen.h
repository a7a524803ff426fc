#pragma once

#include "core/backend/kiosk_api.h"
#include "core/base/json.h"
#include "features/backoffice/row_list_model.h"
#include "ui/text_editing_controller.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// The staff list of the branch's menu items, page by page, searched by name and filtered by
// availability: each item can be switched on or off for sale and its kiosk prices edited. A change
// the backend took reaches this kiosk's own menu at once.
class ItemManagementScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY accentColorChanged)
    Q_PROPERTY(RowListModel* items READ items CONSTANT)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY itemsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY filterChanged)
    Q_PROPERTY(QString branchText READ branchText CONSTANT)
    Q_PROPERTY(TextEditingController* searchController READ searchController CONSTANT)
    Q_PROPERTY(bool showKeyboard READ showKeyboard NOTIFY showKeyboardChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastIsError READ toastIsError NOTIFY toastChanged)
    Q_PROPERTY(bool toastShown READ toastShown NOTIFY toastChanged)

public:
    static constexpr int pageSize = 30;

    explicit ItemManagementScreenState(QObject* parent = nullptr);
    ~ItemManagementScreenState() override;

    RowListModel* items() { return &m_rows; }
    bool hasItems() const { return !m_items.isEmpty(); }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int page() const { return m_page; }
    QString statusFilter() const { return m_statusFilter; }
    QString branchText() const;
    TextEditingController* searchController() const { return m_searchController; }
    bool showKeyboard() const { return m_showKeyboard; }
    QString toastText() const { return m_toastText; }
    bool toastIsError() const { return m_toastIsError; }
    bool toastShown() const { return m_toastShown; }

    const QList<Json>& itemList() const { return m_items; }
    // The item of that id (its "id" in text form), or null.
    Json item(const QString& id) const;
    bool isToggling(const QString& id) const { return m_togglingIds.contains(id); }

    // An item is active when its "status" is 1, "1" or true.
    static bool isActive(const Json& item);
    // "Takeaway: £7.99  •  Dine-in: £8.49", or "No price set".
    static QString priceLine(const Json& item, const QString& currencySymbol);
    // The item's picture address, absolute; empty for none.
    static QString pictureUrl(const Json& item);

    Q_INVOKABLE void focusSearch();
    Q_INVOKABLE void dismissKeyboard();
    // "Search" and the keyboard's return key.
    Q_INVOKABLE void applySearch();
    Q_INVOKABLE void clearSearch();
    // "" for all, "1" active, "0" inactive.
    Q_INVOKABLE void chooseStatus(const QString& value);
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void toggleStatus(int row);
    Q_INVOKABLE void editPrice(int row);

    // The prices the backend took for an item: the row shows them at once.
    void applyPrices(const QString& id, const Json& prices);
    void showToast(const QString& message, bool isError = false);

    QCoro::Task<> _load();
    QCoro::Task<> _loadMore();
    QCoro::Task<> _toggleStatus(Json item);

signals:
    void accentColorChanged();
    void itemsChanged();
    void loadingChanged();
    void filterChanged();
    void showKeyboardChanged();
    void toastChanged();

private:
    KioskApi::QueryParams buildParams(int page) const;
    QVariantMap rowOf(const Json& item) const;
    void showItems(const QList<Json>& items, bool append);
    void refreshRow(const QString& id);
    void setLoading(bool loading, bool loadingMore);
    QCoro::Task<> hideToastLater(int shown);

    QColor m_accentColor;
    RowListModel m_rows;
    QList<Json> m_items;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 1;
    QString m_search;
    QString m_statusFilter;
    bool m_showKeyboard = false;
    TextEditingController* m_searchController;
    // Items whose availability request runs; each shows its own spinner and takes no second tap.
    QSet<QString> m_togglingIds;
    // Each new first page starts a generation; replies of an older one are dropped.
    int m_generation = 0;
    QString m_toastText;
    bool m_toastIsError = false;
    bool m_toastShown = false;
    int m_toastCount = 0;
};
