#include "features/staff/providers/teya_terminal_list_page.h"

#include "core/base/fire_and_forget.h"
#include "features/staff/providers/provider_formats.h"
#include "features/staff/providers/teya_list_rows.h"
#include "payments/teya/teya_service.h"
#include "shell/navigator.h"

#include <QPointer>

TeyaTerminalListPageState::TeyaTerminalListPageState(QObject* parent) : ProviderListState(parent) {}

QVariant TeyaTerminalListPageState::store() const
{
    return provider_formats::toVariant(m_store);
}

void TeyaTerminalListPageState::setStore(const QVariant& store)
{
    const Json value = provider_formats::fromVariant(store);
    m_store = value.is_object() ? value : Json::object();
    emit storeChanged();
}

QVariant TeyaTerminalListPageState::currentTerminal() const
{
    return m_currentTerminal ? provider_formats::toVariant(*m_currentTerminal) : QVariant();
}

void TeyaTerminalListPageState::setCurrentTerminal(const QVariant& terminal)
{
    const Json value = provider_formats::fromVariant(terminal);
    m_currentTerminal = value.is_object() ? std::optional<Json>(value) : std::nullopt;
    emit currentTerminalChanged();
    refreshRows();
}

QString TeyaTerminalListPageState::storeName() const
{
    return teya_list_rows::storeName(m_store);
}

QString TeyaTerminalListPageState::activeBanner() const
{
    return teya_list_rows::activeBanner(m_currentTerminal);
}

void TeyaTerminalListPageState::setConnectAction(const QVariant& action)
{
    m_connectAction = action.value<TeyaTerminalConnected>();
    emit connectActionChanged();
}

void TeyaTerminalListPageState::chooseTerminal(int index)
{
    if (m_connecting || index < 0 || index >= items().size())
        return;
    Json chosen = items().at(index);
    chosen["store_id"] = teya_list_rows::storeId(m_store).toStdString();
    fireAndForget(_selectTerminal(std::move(chosen)));
}

// The connect action's own failures are its to report (they go on to the app's error handler):
// the pages stay, and the cards with them without taps.
QCoro::Task<> TeyaTerminalListPageState::_selectTerminal(Json terminal)
{
    const QPointer<TeyaTerminalListPageState> self(this);
    m_connecting = true;
    emit connectingChanged();
    const TeyaTerminalConnected action = m_connectAction;
    if (action.run) {
        QCoro::Task<> connecting = action.run(std::move(terminal));
        co_await std::move(connecting);
    }
    // Staff left by BACK meanwhile: the pages below are theirs now.
    if (!self || !Navigator::instance()->hasRoute(m_routeId))
        co_return;
    // All three in one turn of the event loop, so no page in between shows on its way out. The
    // first close may take this object with its page: nothing of it is read after.
    const int ownRoute = m_routeId;
    const int storeListRoute = m_storeListRouteId;
    const int setupRoute = m_setupRouteId;
    Navigator* navigator = Navigator::instance();
    navigator->popRoute(ownRoute);
    navigator->popRoute(storeListRoute);
    navigator->popRoute(setupRoute);
}

QCoro::Task<QList<Json>> TeyaTerminalListPageState::_fetch()
{
    const QString token = m_accessToken;
    const QString storeId = teya_list_rows::storeId(m_store);
    const Json terminals = co_await TeyaService::getTerminals(token, storeId);
    co_return QList<Json>(terminals.begin(), terminals.end());
}

QVariantMap TeyaTerminalListPageState::_row(const Json& terminal) const
{
    return teya_list_rows::terminalRow(terminal, m_currentTerminal);
}
