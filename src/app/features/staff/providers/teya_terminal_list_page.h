#pragma once

#include "features/staff/providers/provider_list_state.h"
#include "features/staff/providers/teya_setup_page.h"

#include <QVariant>

#include <optional>

// The terminals of one Teya store; a tap on a terminal finishes the Teya set-up.
//
// Pushed by the store list with: "accessToken", "store" (the store's map), "accentColor",
// "currentTerminal" (the stored Teya terminal map, or null), "connectAction" (the set-up's
// TeyaTerminalConnected), "storeListRouteId" and "setupRouteId". BACK closes this page alone, with
// null. A tap on a terminal hands the connect action the terminal's own entries with "store_id"
// set to the store's id (the record the control panel stores) and waits for it, the cards taking
// no tap meanwhile; then this page, the store list and the set-up page close at once, with null.
// A connect action that fails closes nothing, and the cards stay without taps; BACK still leaves.
class TeyaTerminalListPageState : public ProviderListState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accessToken MEMBER m_accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(QVariant store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QVariant currentTerminal READ currentTerminal WRITE setCurrentTerminal NOTIFY currentTerminalChanged)
    Q_PROPERTY(QVariant connectAction READ connectAction WRITE setConnectAction NOTIFY connectActionChanged)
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
    QVariant connectAction() const { return QVariant::fromValue(m_connectAction); }
    void setConnectAction(const QVariant& action);
    QString storeName() const;
    QString activeBanner() const;
    bool connecting() const { return m_connecting; }

    // The terminal on that card; a second tap while the first is handed over does nothing.
    Q_INVOKABLE void chooseTerminal(int index);
    QCoro::Task<> _selectTerminal(Json terminal);

signals:
    void accessTokenChanged();
    void storeChanged();
    void currentTerminalChanged();
    void connectActionChanged();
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
    TeyaTerminalConnected m_connectAction;
    int m_storeListRouteId = -1;
    int m_setupRouteId = -1;
    bool m_connecting = false;
};
