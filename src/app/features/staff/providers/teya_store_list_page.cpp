/*
 * Loads the Teya stores that the page's access token may list and, on a tap, opens the terminal
 * list with the chosen store, the connect action and the route ids needed to close all set-up
 * pages together.
 */
#include "features/staff/providers/teya_store_list_page.h"

#include "features/staff/providers/provider_formats.h"
#include "features/staff/providers/teya_list_rows.h"
#include "payments/teya/teya_service.h"
#include "shell/push_route.h"
#include "shell/view_url.h"

TeyaStoreListPageState::TeyaStoreListPageState(QObject* parent) : ProviderListState(parent) {}

void TeyaStoreListPageState::openStore(int index)
{
    // An index outside the current list, such as 3 when it holds 3 stores, opens nothing.
    if (index < 0 || index >= items().size())
        return;
    Navigator::Route route;
    route.source = viewUrl(QStringLiteral("features/staff/providers/TeyaTerminalListPage.qml"));
    route.properties = {{QStringLiteral("accessToken"), m_accessToken},
                        {QStringLiteral("store"), provider_formats::toVariant(items().at(index))},
                        {QStringLiteral("accentColor"), m_accentColor},
                        {QStringLiteral("currentTerminal"), m_currentTerminal},
                        {QStringLiteral("connectAction"), m_connectAction},
                        {QStringLiteral("storeListRouteId"), m_routeId},
                        {QStringLiteral("setupRouteId"), m_setupRouteId}};
    pushRoute(std::move(route));
}

QCoro::Task<QList<Json>> TeyaStoreListPageState::_fetch()
{
    // The copy lives in the coroutine's frame, so the request keeps its token even if the page
    // goes away while it waits.
    const QString token = m_accessToken;
    const Json stores = co_await TeyaService::getStores(token);
    co_return QList<Json>(stores.begin(), stores.end());
}

QVariantMap TeyaStoreListPageState::_row(const Json& store) const
{
    return teya_list_rows::storeRow(store);
}
