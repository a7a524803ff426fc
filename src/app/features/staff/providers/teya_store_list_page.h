#pragma once

#include "features/staff/providers/provider_list_state.h"

#include <QVariant>

#include <optional>

// The Teya stores the access token may see; a tap on a store opens its terminal list.
//
// Pushed by the Teya set-up page with: "accessToken", "accentColor", "currentTerminal" (the stored
// Teya terminal map, or null), "connectAction" (the set-up's TeyaTerminalConnected) and
// "setupRouteId" (the set-up page's route). BACK closes this page alone, with null; the choice of
// a terminal closes it together with the terminal list and the set-up page once the connect
// action is done (see TeyaTerminalListPageState).
class TeyaStoreListPageState : public ProviderListState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accessToken MEMBER m_accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(QVariant currentTerminal MEMBER m_currentTerminal NOTIFY currentTerminalChanged)
    Q_PROPERTY(QVariant connectAction MEMBER m_connectAction NOTIFY connectActionChanged)
    Q_PROPERTY(int setupRouteId MEMBER m_setupRouteId NOTIFY setupRouteIdChanged)

public:
    explicit TeyaStoreListPageState(QObject* parent = nullptr);

    // Pushes the terminal list of the store on that card.
    Q_INVOKABLE void openStore(int index);

signals:
    void accessTokenChanged();
    void currentTerminalChanged();
    void connectActionChanged();
    void setupRouteIdChanged();

protected:
    QCoro::Task<QList<Json>> _fetch() override;
    QVariantMap _row(const Json& store) const override;
    QString _noun() const override { return QStringLiteral("store"); }

private:
    QString m_accessToken;
    QVariant m_currentTerminal;
    QVariant m_connectAction;
    int m_setupRouteId = -1;
};
