#pragma once

#include "features/staff/providers/provider_list_state.h"

#include <QVariant>

#include <optional>

// The terminals of one Teya store; a tap on a terminal finishes the Teya set-up.
//
// Pushed by the store list with: "accessToken", "store" (the store's map), "accentColor",
// "currentTerminal" (the stored Teya terminal map, or null), "storeListRouteId" and "setupRouteId".
// BACK closes this page alone, with null. Choosing a terminal closes this page, the store list and
// the set-up page at once; the set-up page's route closes with the chosen terminal's map, its own
// entries with "store_id" set to the store's id (the record the control panel stores), and the
// other two with null.
class TeyaTerminalListPageState : public ProviderListState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accessToken MEMBER m_accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(QVariant store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QVariant currentTerminal READ currentTerminal WRITE setCurrentTerminal NOTIFY currentTerminalChanged)
    Q_PROPERTY(int storeListRouteId MEMBER m_storeListRouteId NOTIFY routeIdsChanged)
    Q_PROPERTY(int setupRouteId MEMBER m_setupRouteId NOTIFY routeIdsChanged)
    Q_PROPERTY(QString storeName READ storeName NOTIFY storeChanged)
    // Empty without a terminal set up now.
    Q_PROPERTY(QString activeBanner READ activeBanner NOTIFY currentTerminalChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)

public:
    explicit TeyaTerminalListPageState(QObject* parent = nullptr);

    QVariant store() const;
    void setStore(const QVariant& store);
    QVariant currentTerminal() const;
    void setCurrentTerminal(const QVariant& terminal);
    QString storeName() const;
    QString activeBanner() const;
    bool connecting() const { return m_connecting; }

    // The terminal on that card; a second tap while the first is handed over does nothing.
    Q_INVOKABLE void chooseTerminal(int index);

signals:
    void accessTokenChanged();
    void storeChanged();
    void currentTerminalChanged();
    void routeIdsChanged();
    void connectingChanged();

protected:
    QCoro::Task<QList<Json>> _fetch() override;
    QVariantMap _row(const Json& terminal) const override;
    QString _noun() const override { return QStringLiteral("terminal"); }

private:
    QString m_accessToken;
    Json m_store = Json::object();
    std::optional<Json> m_currentTerminal;
    int m_storeListRouteId = -1;
    int m_setupRouteId = -1;
    bool m_connecting = false;
};
