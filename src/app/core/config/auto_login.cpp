#include "core/config/auto_login.h"

#include "core/backend/kiosk_api.h"
#include "core/base/json.h"
#include "core/session/kiosk_storage.h"

#include <qcoro/qcorosignal.h>

namespace {

// The login under way, while it is.
std::shared_ptr<AutoLogin>& underWay()
{
    static std::shared_ptr<AutoLogin> login;
    return login;
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> AutoLogin::post(QString refusedToken, QString deviceId, Clock::Duration limit)
{
    const std::optional<Json> session = co_await KioskStorage::load();
    // A login under way is shared; one that has ended has replaced the refused token.
    if (const std::shared_ptr<AutoLogin> login = underWay()) {
        QCoro::Task<HttpResponse> sharing = _share(login);
        co_return co_await std::move(sharing);
    }
    const QString current = session ? KioskApi::sessionToken(*session) : QString();
    if (!current.isEmpty() && current != refusedToken)
        co_return std::nullopt;

    QCoro::Task<HttpResponse> sending = _send(std::move(deviceId), limit);
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> AutoLogin::_send(QString deviceId, Clock::Duration limit)
{
    const std::shared_ptr<AutoLogin> login = std::make_shared<AutoLogin>();
    underWay() = login;
    try {
        const Json body = {{"device_id", deviceId.toStdString()}};
        QCoro::Task<HttpResponse> exchange = httpExchange(
            KioskApi::jsonRequest(KioskApi::apiUrl(QStringLiteral("kiosk/auto-login")), std::nullopt, true), "POST",
            QByteArray::fromStdString(body.dump()), limit);
        login->m_response = co_await std::move(exchange);
    } catch (...) {
        login->m_failure = std::current_exception();
    }
    underWay().reset();
    login->m_settled = true;
    emit login->settled();
    co_return co_await _share(login);
}

QCoro::Task<HttpResponse> AutoLogin::_share(std::shared_ptr<AutoLogin> login)
{
    if (!login->m_settled)
        co_await qCoro(login.get(), &AutoLogin::settled);
    if (login->m_failure)
        std::rethrow_exception(login->m_failure);
    // A copy: QCoro moves from an lvalue given to co_return, and every caller reads this one.
    co_return HttpResponse(*login->m_response);
}
