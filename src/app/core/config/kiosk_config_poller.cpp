#include "core/config/kiosk_config_poller.h"

#include "core/config/auto_login.h"
#include "core/config/config_payload.h"
#include "core/session/device_id.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "core/backend/http_exchange.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/json.h"
#include "core/base/transport_error.h"

#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

int KioskConfigPoller::autoLoginRejections = 0;

namespace {

constexpr Clock::Duration kConfigPollInterval = 5s;
constexpr Clock::Duration kConfigLimit = 8s;
constexpr Clock::Duration kAutoLoginLimit = 10s;
constexpr int kMaxAutoLoginRejections = 3;

struct PollerState {
    std::unique_ptr<QTimer> timer;
    // Every start and stop begins a new generation; replies of an older one are dropped.
    int generation = 0;
    bool tickInFlight = false;
    KioskConfigPoller::KeyUpkeep keyUpkeep;
};

PollerState& P()
{
    static PollerState state;
    return state;
}

bool isCurrent(int generation)
{
    return generation == P().generation;
}

// A lost connection or the time limit: the kiosk is offline. A refused certificate is not.
bool isOfflineFailure(const std::exception& error)
{
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport
           && (transport->kind() == TransportError::Kind::Network || transport->kind() == TransportError::Kind::Timeout);
}

// The session's own device id, else the one DeviceId settles on.
QCoro::Task<QString> deviceIdFor(Json session)
{
    const QString id = item_fields::text(session, "device_id").trimmed();
    if (!id.isEmpty())
        co_return id;
    const QString generated = co_await DeviceId::get();
    co_return generated;
}

const QString kConfigPath = QStringLiteral("kiosk/config");
const QString kAutoLoginPath = QStringLiteral("kiosk/auto-login");

bool isSuccessReply(const Json& reply)
{
    return reply.is_object() && item_fields::trueOnly(reply, "success");
}

// The reply's "data" without the clear staff PINs, which the session keeps only as hashes.
Json replyData(const Json& reply)
{
    const Json cleaned = KioskStorage::withoutConfigPins(reply);
    const Json* data = item_fields::valueAt(cleaned, "data");
    return data ? *data : Json();
}

QCoro::Task<HttpResponse> fetchConfig(const QString& token)
{
    return httpExchange(KioskApi::jsonRequest(KioskApi::apiUrl(kConfigPath), token, false), "GET",
                        {}, kConfigLimit);
}

// None when another login has replaced the refused token meanwhile.
QCoro::Task<std::optional<HttpResponse>> postAutoLogin(const QString& refusedToken, const QString& deviceId)
{
    return AutoLogin::post(refusedToken, deviceId, kAutoLoginLimit);
}

// Whether a change still applies when its turn in the session's queue comes. Built here rather
// than as lambdas inside co_await expressions, which GCC 12 mishandles.
using StillApplies = std::function<bool(const Json& session)>;
using SessionResult = std::shared_ptr<std::optional<Json>>;

StillApplies stillCurrent(int generation)
{
    return [generation](const Json&) { return isCurrent(generation); };
}

StillApplies always()
{
    return [](const Json&) { return true; };
}

// A reply for a token the session no longer holds (expired or replaced meanwhile) is stale.
StillApplies holdsToken(const QString& token)
{
    return [token](const Json& session) { return KioskApi::sessionToken(session) == token; };
}

// Merges a configuration reply's data into the stored data (stored keys first, the reply's
// winning), when the change still applies at its turn in the session's queue; the merged session
// lands in result. Not a coroutine: GCC 12 destroys a lambda's captures twice when the lambda is a
// temporary inside a co_await expression.
QCoro::Task<> mergeConfigData(const Json& data, const StillApplies& stillApplies, const SessionResult& result)
{
    return KioskStorage::update([data, stillApplies, result](std::optional<Json>& session) {
        if (!session || !stillApplies(*session))
            return;
        // A configuration too large to store is not applied either.
        if (data.is_object() && !config_payload::mergeInto(*session, data))
            return;
        *result = *session;
    });
}

// After a successful auto-login: the reply's data replaces the stored one whole.
QCoro::Task<> storeLogin(const Json& data, const QString& deviceId, const StillApplies& stillApplies,
                         const SessionResult& result)
{
    return KioskStorage::update([data, deviceId = deviceId.toStdString(), stillApplies, result](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        if (!stillApplies(*session))
            return;
        (*session)["data"] = data;
        (*session)["device_id"] = deviceId;
        *result = *session;
    });
}

// Tokenless: "success" without a token the kiosk can send, a refusal that counts toward the three
// also where a plain refusal ends the session at once.
enum class LoginOutcome { Accepted, Rejected, Tokenless, Failed };

struct Login {
    LoginOutcome outcome = LoginOutcome::Failed;
    Json data;
};

QCoro::Task<Login> readLogin(HttpResponse response)
{
    if (response.status == 404)
        co_return Login{LoginOutcome::Rejected, {}};
    if (response.status != 200)
        co_return Login{LoginOutcome::Failed, {}};
    const Json reply = co_await KioskApi::readReplyOrDiscarded(response, kAutoLoginPath);
    if (!reply.is_object())
        co_return Login{LoginOutcome::Failed, {}};
    if (!isSuccessReply(reply))
        co_return Login{LoginOutcome::Rejected, {}};
    const Json* data = item_fields::valueAt(reply, "data");
    if (!data || !data->is_object())
        co_return Login{LoginOutcome::Failed, {}};
    if (config_payload::usableToken(*data).isEmpty())
        co_return Login{LoginOutcome::Tokenless, {}};
    co_return Login{LoginOutcome::Accepted, replyData(reply)};
}

// Stores an accepted login and restarts the poller with its token.
QCoro::Task<> acceptLogin(Json data, QString deviceId, StillApplies stillApplies)
{
    const SessionResult stored = std::make_shared<std::optional<Json>>();
    co_await storeLogin(data, deviceId, stillApplies, stored);
    if (*stored)
        KioskConfigPoller::startBackgroundRefresh(config_payload::usableToken(data));
}

// A refused auto-login: the third in a row ends the session.
QCoro::Task<> countRejection()
{
    if (++KioskConfigPoller::autoLoginRejections < kMaxAutoLoginRejections)
        co_return;
    KioskConfigPoller::autoLoginRejections = 0;
    co_await KioskConfigPoller::handleSessionExpired();
}

// Auto-login inside a tick, after a 401 for the poller's token.
QCoro::Task<> tickAutoLogin(int generation, QString token)
{
    const std::optional<Json> session = co_await KioskStorage::load();
    if (!isCurrent(generation))
        co_return;
    if (!session) {
        co_await KioskConfigPoller::handleSessionExpired();
        co_return;
    }
    const QString deviceId = co_await deviceIdFor(*session);
    if (!isCurrent(generation))
        co_return;

    Login login;
    try {
        const std::optional<HttpResponse> response = co_await postAutoLogin(token, deviceId);
        // The login that replaced the token restarts the poller with the new one.
        if (!response)
            co_return;
        QCoro::Task<Login> reading = readLogin(*response);
        login = co_await std::move(reading);
    } catch (const std::exception&) {
        login = {};
    }
    if (!isCurrent(generation))
        co_return;

    switch (login.outcome) {
    case LoginOutcome::Accepted: {
        KioskConfigPoller::autoLoginRejections = 0;
        const StillApplies current = stillCurrent(generation);
        co_await acceptLogin(login.data, deviceId, current);
        break;
    }
    case LoginOutcome::Rejected:
    case LoginOutcome::Tokenless:
        co_await countRejection();
        break;
    case LoginOutcome::Failed:
        KioskConfigPoller::autoLoginRejections = 0;
        break;
    }
}

// A successful configuration reply of a tick; true when the key upkeep should follow.
QCoro::Task<bool> applyTickConfig(int generation, Json reply)
{
    const std::optional<Json> session = co_await KioskStorage::load();
    if (!session)
        co_return false;
    const Json data = replyData(reply);
    if (data.is_object()) {
        co_await KioskStorage::saveConfigPins(reply);
        if (!isCurrent(generation))
            co_return false;
    }
    const StillApplies current = stillCurrent(generation);
    const SessionResult merged = std::make_shared<std::optional<Json>>();
    co_await mergeConfigData(data, current, merged);
    if (!*merged)
        co_return false;
    KioskConfig::initialize(**merged);
    co_return true;
}

// One tick; true when the key upkeep should follow.
QCoro::Task<bool> runTick(int generation, QString token)
{
    HttpResponse response;
    try {
        response = co_await fetchConfig(token);
    } catch (const std::exception& error) {
        if (!isCurrent(generation))
            co_return false;
        // An inactive kiosk shows the out-of-order screen, never the offline overlay.
        if (isOfflineFailure(error) && !KioskConfig::kioskInactive())
            KioskConfig::setInternetOffline(true);
        co_return true;
    }
    if (!isCurrent(generation))
        co_return false;

    switch (response.status) {
    case 200: {
        QCoro::Task<Json> reading = KioskApi::readReplyOrDiscarded(response, kConfigPath);
        const Json reply = co_await std::move(reading);
        if (!isCurrent(generation))
            co_return false;
        if (!isSuccessReply(reply))
            co_return true;
        KioskConfig::setInternetOffline(false);
        co_return co_await applyTickConfig(generation, reply);
    }
    case 401:
        co_await tickAutoLogin(generation, token);
        co_return false;
    case 403:
        KioskConfig::setKioskInactive(true);
        co_return false;
    default:
        co_return true;
    }
}

QCoro::Task<> tick(int generation, QString token)
{
    bool upkeepDue = false;
    try {
        upkeepDue = co_await runTick(generation, token);
    } catch (const std::exception&) {
        // No failure of a tick reaches anyone; every outcome above is handled.
    }
    if (!isCurrent(generation))
        co_return;
    P().tickInFlight = false;
    if (upkeepDue && P().keyUpkeep)
        fireAndForget(P().keyUpkeep());
}

QCoro::Task<> forceAutoLogin(Json session, QString token)
{
    const QString deviceId = co_await deviceIdFor(session);
    Login login;
    try {
        const std::optional<HttpResponse> response = co_await postAutoLogin(token, deviceId);
        if (!response)
            co_return;
        QCoro::Task<Login> reading = readLogin(*response);
        login = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
    if (login.outcome == LoginOutcome::Rejected)
        co_await KioskConfigPoller::handleSessionExpired();
    else if (login.outcome == LoginOutcome::Tokenless)
        co_await countRejection();
    else if (login.outcome == LoginOutcome::Accepted) {
        const StillApplies anyway = always();
        co_await acceptLogin(login.data, deviceId, anyway);
    }
}

QCoro::Task<> refreshNow()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    const QString token = session ? KioskApi::sessionToken(*session) : QString();
    if (token.isEmpty())
        co_return;

    HttpResponse response;
    try {
        response = co_await fetchConfig(token);
    } catch (const std::exception& error) {
        if (isOfflineFailure(error))
            KioskConfig::setInternetOffline(true);
        co_return;
    }
    switch (response.status) {
    case 403:
        KioskConfig::setKioskInactive(true);
        break;
    case 200: {
        KioskConfig::setInternetOffline(false);
        QCoro::Task<Json> reading = KioskApi::readReplyOrDiscarded(response, kConfigPath);
        const Json reply = co_await std::move(reading);
        if (!isSuccessReply(reply))
            break;
        KioskConfig::setKioskInactive(false);
        const Json data = replyData(reply);
        const StillApplies sameToken = holdsToken(token);
        const SessionResult merged = std::make_shared<std::optional<Json>>();
        co_await mergeConfigData(data, sameToken, merged);
        if (*merged)
            KioskConfig::initialize(**merged);
        break;
    }
    case 401:
        co_await forceAutoLogin(*session, token);
        break;
    default:
        break;
    }
}

}  // namespace

void KioskConfigPoller::startBackgroundRefresh(QString token)
{
    stopBackgroundRefresh();
    PollerState& p = P();
    const int generation = p.generation;
    p.timer = std::make_unique<QTimer>();
    QObject::connect(p.timer.get(), &QTimer::timeout, [generation, token] {
        // A tick still waiting for its replies keeps the next one from starting.
        if (P().tickInFlight)
            return;
        P().tickInFlight = true;
        fireAndForget(tick(generation, token));
    });
    p.timer->start(Clock::realMs(kConfigPollInterval));
}

void KioskConfigPoller::stopBackgroundRefresh()
{
    PollerState& p = P();
    if (p.timer) {
        p.timer->stop();
        // It may be the timer whose tick is on the stack right now.
        p.timer.release()->deleteLater();
    }
    ++p.generation;
    p.tickInFlight = false;
}

bool KioskConfigPoller::isRunning()
{
    return P().timer != nullptr;
}

void KioskConfigPoller::setKeyUpkeep(KeyUpkeep upkeep)
{
    P().keyUpkeep = std::move(upkeep);
}

QCoro::Task<> KioskConfigPoller::handleSessionExpired()
{
    stopBackgroundRefresh();
    KioskConfig::resetStaffAccess();
    co_await KioskStorage::clearSessionOnly();
    KioskConfig::setSessionExpired(!KioskConfig::sessionExpired());
}

QCoro::Task<> KioskConfigPoller::forceRefresh()
{
    try {
        co_await refreshNow();
    } catch (const std::exception&) {
        // Never fails to its callers (pull-to-refresh, the menu, the control panel).
    }
}
