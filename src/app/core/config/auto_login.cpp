/*
 * Sends the auto-login request so that callers whose token was refused end up with one login
 * between them. A post loads the session, joins a login under way if there is one, returns nothing
 * if the session already holds another token, and otherwise starts the shared run. A failed
 * exchange is rethrown to the caller that started it and to those sharing it.
 */
#include "core/config/auto_login.h"

#include "core/backend/kiosk_api.h"
#include "core/base/json.h"
#include "core/base/shared_run.h"
#include "core/session/kiosk_storage.h"

namespace {

SharedRun<HttpResponse>& logins()
{
    static SharedRun<HttpResponse> run;
    return run;
}

QCoro::Task<HttpResponse> sendLogin(QString deviceId, Clock::Duration limit)
{
    const Json body = {{"device_id", deviceId.toStdString()}};
    QCoro::Task<HttpResponse> exchange =
        httpExchange(KioskApi::jsonRequest(KioskApi::apiUrl(QStringLiteral("kiosk/auto-login")), std::nullopt, true), "POST",
                     QByteArray::fromStdString(body.dump()), limit);
    co_return co_await std::move(exchange);
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> AutoLogin::post(QString refusedToken, QString deviceId, Clock::Duration limit)
{
    // Awaited before the check below, so that no suspension falls between finding no login under
    // way and starting one; run() requires that none is.
    const std::optional<Json> session = co_await KioskStorage::load();
    // A login under way is shared; one that has ended has replaced the refused token.
    if (logins().isUnderWay()) {
        QCoro::Task<HttpResponse> sharing = logins().share();
        co_return co_await std::move(sharing);
    }
    const QString current = session ? KioskApi::sessionToken(*session) : QString();
    // With "A" refused and "B" stored, nothing is sent; an empty stored token still leads to a
    // login.
    if (!current.isEmpty() && current != refusedToken)
        co_return std::nullopt;

    QCoro::Task<HttpResponse> sending = logins().run(sendLogin(std::move(deviceId), limit));
    co_return co_await std::move(sending);
}
