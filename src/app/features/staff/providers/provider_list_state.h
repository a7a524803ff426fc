#pragma once

#include "core/base/json.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// What the provider list pages share: a list loaded from the provider when the page opens and again
// on "Retry" or "Refresh", shown as loading, failed, empty or the cards, and the page's own route,
// closed by BACK with null. A load started again drops the answer of the one before.
class ProviderListState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY accentColorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    // One map per card, with the texts its lines show.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY listChanged)

public:
    explicit ProviderListState(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }
    QVariantList rows() const;
    QString countLine() const;
    const QList<Json>& items() const { return m_items; }

    // On opening, "Retry" and "Refresh".
    Q_INVOKABLE void load();
    // BACK: this page alone closes, with null.
    Q_INVOKABLE void back();

    QCoro::Task<> _load();

signals:
    void routeIdChanged();
    void accentColorChanged();
    void listChanged();

protected:
    virtual QCoro::Task<QList<Json>> _fetch() = 0;
    virtual QVariantMap _row(const Json& item) const = 0;
    // "store" or "terminal", for the count line.
    virtual QString _noun() const = 0;
    // The cards read state beyond the item (the terminal set up now): shown again.
    void refreshRows() { emit listChanged(); }

    int m_routeId = -1;
    QColor m_accentColor;

private:
    bool m_loading = true;
    bool m_failed = false;
    QString m_errorText;
    QList<Json> m_items;
    int m_loadGeneration = 0;
};
