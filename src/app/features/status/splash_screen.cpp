/*
 * Decides which screen the kiosk opens with. componentComplete starts _loadAndNavigate, which runs
 * the minimum show time, the crash replay and _loadConfig side by side, then hands the load's
 * result to _chooseFirstScreen and navigates there. _loadConfig starts from the session in
 * KioskStorage and asks the backend for its configuration; a 401 goes through _tryAutoLogin, which
 * stores a new login and calls _loadConfig once more. New data is written to storage first, read
 * back, and only then given to KioskConfig, which the choice of screen reads.
 */
#include "features/status/splash_screen.h"

#include "core/config/app_version.h"
#include "core/config/auto_login.h"
#include "core/config/config_payload.h"
#include "core/session/device_id.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "core/base/item_fields.h"
#include "features/status/out_of_order_screen.h"
#include "shell/routes.h"
#include "core/backend/crash_report_service.h"
#include "core/backend/http_exchange.h"
#include "core/backend/kiosk_api.h"
#include "ordering/menu_cache_service.h"
#include "core/base/await_at_most.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "payments/worldpay/worldpay_storage.h"

#include <QPointer>



namespace {

// The stored token through the one safe reader: a session whose "data" is not an object has none,
// and leads to activation.
std::optional<QString> sessionToken(const Json& session)
{
    const QString text = KioskApi::sessionToken(session);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool loginSucceeded(const Json& reply)
{
    // A null reply, which _loadConfig holds when the status is not 200, counts as no success.
    return reply.is_object() && item_fields::trueOnly(reply, "success");
}

const Json* dataObjectOf(const Json& reply)
{
    const auto data = reply.find("data");
    // The pointer leads into the reply, so the reply has to outlive it.
    return data != reply.end() && data->is_object() ? &*data : nullptr;
}

// Not coroutines: GCC 12 destroys a lambda's captures twice when the lambda is a temporary inside
// a co_await expression. For the same reason every task below that takes arguments is made before
// its co_await.
QCoro::Task<> mergeData(Json data)
{
    return KioskStorage::update([data = std::move(data)](std::optional<Json>& session) {
        // A session removed while the request ran is not brought back by the merge.
        if (session)
            config_payload::mergeInto(*session, data);
    });
}

QCoro::Task<> replaceData(Json data, QString deviceId)
{
    return KioskStorage::update([data = std::move(data), deviceId = deviceId.toStdString()](std::optional<Json>& session) {
        // Unlike mergeData this creates a missing session and overwrites "data" whole; the
        // session's other keys stay. The device id is kept with it for the next auto-login.
        if (!session)
            session = Json::object();
        (*session)["data"] = data;
        (*session)["device_id"] = deviceId;
    });
}

QCoro::Task<HttpResponse> requestConfig(const QString& token)
{
    return httpExchange(KioskApi::jsonRequest(KioskApi::apiUrl(QStringLiteral("kiosk/config")), token, false), "GET",
                        {}, SplashScreenState::configLimit);
}

// Stores an accepted auto-login (Loaded); a refusal of the device is Rejected, anything unusable
// Nothing.
QCoro::Task<SplashScreenState::AutoLoginResult::Kind> keepLogin(HttpResponse response, QString deviceId)
{
    using Kind = SplashScreenState::AutoLoginResult::Kind;
    // Among the statuses only 404 is a refusal: a 500 gives Nothing, and the stored session stays
    // in use.
    if (response.status == 404)
        co_return Kind::Rejected;
    if (response.status != 200)
        co_return Kind::Nothing;
    QCoro::Task<Json> reading = KioskApi::readReplyOrDiscarded(response, QStringLiteral("kiosk/auto-login"));
    const Json reply = co_await std::move(reading);
    if (!reply.is_object())
        co_return Kind::Nothing;
    // A readable 200 reply without a true "success" is a refusal as well and leads to activation,
    // while a body that is not an object is merely unusable.
    if (!loginSucceeded(reply))
        co_return Kind::Rejected;
    const Json* data = dataObjectOf(reply);
    // Without a token to send it logs nothing in: the stored session goes on, and the poller
    // counts the refusals.
    if (!data || config_payload::usableToken(*data).isEmpty())
        co_return Kind::Nothing;
    // The new token must be in storage before Loaded is returned, because the second _loadConfig
    // reads it from there.
    QCoro::Task<> replacing = replaceData(*data, deviceId);
    co_await std::move(replacing);
    QCoro::Task<> keepingPins = KioskStorage::saveConfigPins(reply);
    co_await std::move(keepingPins);
    co_return Kind::Loaded;
}

// The kiosk starts from a stored session while it cannot hear from the backend.
void startFromStoredSession(const Json& session, const QString& token)
{
    KioskConfigPoller::startBackgroundRefresh(token);
    fireAndForget(SplashScreenState::_reportAppVersion());
    KioskConfig::initialize(session);
}

// Setup mode never opens the control panel without staff: home first, the PIN entry over it, and
// the panel only for a verified PIN.
QCoro::Task<> openSetupMode(Json config)
{
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> pinEntry = navigator->push(control_panel_pin_dialog::pinSheetRoute(KioskConfig::kioskName()));
    const QVariant verified = co_await std::move(pinEntry);
    // An empty result reads as false too, so the panel opens only on an explicit true.
    if (!verified.toBool())
        co_return;
    QCoro::Task<QVariant> panel = navigator->push(Routes::controlPanel(true, config));
    co_await std::move(panel);
}

}  // namespace

SplashScreenState::SplashScreenState(QObject* parent)
    : QObject(parent)
{
}

void SplashScreenState::componentComplete()
{
    fireAndForget(_loadAndNavigate());
}

QCoro::Task<> SplashScreenState::_loadAndNavigate()
{
    // The waits below can outlast the screen. After them it navigates only if the object still
    // exists and its route is still on top; otherwise it would replace a screen that something
    // else has opened meanwhile.
    const QPointer<SplashScreenState> self(this);
    const int routeId = Navigator::instance()->topRouteId();
    const auto stillShown = [&self, routeId] { return self && Navigator::instance()->topRouteId() == routeId; };

    // The three start together and run interleaved.
    QCoro::Task<> shownLongEnough = Clock::sleep(minimumShowTime);
    QCoro::Task<_ConfigResult> loading = _loadConfig(true);
    QCoro::Task<> crashReplay = awaitAtMost(_sendPendingCrash(), crashReplayLimit);
    // Awaiting them in turn takes only as long as the slowest: with a load of 4 s and a crash
    // replay of 1 s the logo shows for about 4 s, not 7.8 s.
    co_await std::move(shownLongEnough);
    _ConfigResult result = co_await std::move(loading);
    co_await std::move(crashReplay);
    if (!stillShown())
        co_return;

    // Copied before result is moved away, because setup mode needs the configuration after the
    // choice.
    const std::optional<Json> config = result.config;
    QCoro::Task<FirstScreen> choosing = _chooseFirstScreen(std::move(result));
    FirstScreen first = co_await std::move(choosing);
    if (!stillShown())
        co_return;
    // Home has to be in place before openSetupMode pushes the PIN entry over it. config holds a
    // value whenever setupMode is set, since _chooseFirstScreen sets it only after its check for a
    // configuration.
    Navigator::instance()->replaceAll(std::move(first.route));
    if (first.setupMode)
        fireAndForget(openSetupMode(*config));
}

// Sorts the backend's answer by status: 401 tries the auto-login, 403 means out of order, a
// successful 200 updates the stored session, and anything else starts from that session unchanged.
// Without a session or token the result is empty, which leads to activation.
QCoro::Task<SplashScreenState::_ConfigResult> SplashScreenState::_loadConfig(bool tryAutoLogin)
{
    const std::optional<Json> session = co_await KioskStorage::load();
    if (!session)
        co_return _ConfigResult{};
    const std::optional<QString> token = sessionToken(*session);
    if (!token)
        co_return _ConfigResult{};

    std::optional<HttpResponse> response;
    try {
        response = co_await requestConfig(*token);
    } catch (const std::exception&) {
        // Time-out or no network: the stored session below.
    }
    // 0 stands for no answer; it matches no status below and so ends in startFromStoredSession.
    const int status = response ? response->status : 0;

    // The flag bounds the recursion: _tryAutoLogin calls back with false, so a second 401 falls
    // through to the stored session instead of logging in again.
    if (status == 401 && tryAutoLogin) {
        QCoro::Task<AutoLoginResult> loggingIn = _tryAutoLogin(*session);
        AutoLoginResult login = co_await std::move(loggingIn);
        if (login.kind == AutoLoginResult::Kind::Loaded)
            co_return std::move(login.loaded);
        if (login.kind == AutoLoginResult::Kind::Rejected) {
            co_await KioskConfigPoller::handleSessionExpired();
            co_return _ConfigResult{};
        }
    }
    // Reached when the auto-login gave nothing usable, or on the second pass. The kiosk still
    // opens on the stored session.
    if (status == 401) {
        KioskConfig::initialize(*session);
        KioskConfigPoller::startBackgroundRefresh(*token);
        MenuCacheService::instance()->start();
        fireAndForget(_reportAppVersion());
        co_return _ConfigResult{session, false, false};
    }
    if (status == 403) {
        // The stored session is loaded even though the kiosk is stopped, because the out-of-order
        // screen takes its names from KioskConfig.
        KioskConfig::initialize(*session);
        KioskConfig::setKioskInactive(true);
        KioskConfigPoller::startBackgroundRefresh(*token);
        co_return _ConfigResult{std::nullopt, true, false};
    }

    Json reply;
    if (status == 200) {
        QCoro::Task<Json> reading = KioskApi::readReplyOrDiscarded(*response, QStringLiteral("kiosk/config"));
        reply = co_await std::move(reading);
    }
    // Status 0, a 500 and a 200 without success all end here, and none of them changes the stored
    // session.
    if (!loginSucceeded(reply)) {
        startFromStoredSession(*session, *token);
        co_return _ConfigResult{session, false, false};
    }

    // A success without a "data" object stores nothing, and the load below returns the session as
    // it stands.
    if (const Json* data = dataObjectOf(reply)) {
        QCoro::Task<> merging = mergeData(*data);
        co_await std::move(merging);
        QCoro::Task<> keepingPins = KioskStorage::saveConfigPins(reply);
        co_await std::move(keepingPins);
    }
    // Read back from storage, not merged in memory, so the result matches what is stored now. If
    // the session was removed meanwhile, the empty result leads to activation.
    const std::optional<Json> merged = co_await KioskStorage::load();
    if (!merged)
        co_return _ConfigResult{};
    KioskConfig::initialize(*merged);
    KioskConfigPoller::startBackgroundRefresh(*token);
    MenuCacheService::instance()->start();
    fireAndForget(_reportAppVersion());
    // Both flags come from KioskConfig and are valid only after initialize has taken in the merged
    // session.
    co_return _ConfigResult{merged, !KioskConfig::allStatusesActive(), KioskConfig::kioskClosed()};
}

QCoro::Task<SplashScreenState::AutoLoginResult> SplashScreenState::_tryAutoLogin(Json session)
{
    try {
        QString deviceId;
        if (const Json* stored = item_fields::valueAt(session, "device_id")) {
            // A stored id of another type than string ends the attempt as Nothing; an absent or
            // blank one falls back to DeviceId::get.
            if (!stored->is_string())
                co_return AutoLoginResult{};
            deviceId = item_fields::textOf(*stored).trimmed();
        }
        if (deviceId.isEmpty())
            deviceId = co_await DeviceId::get();

        QCoro::Task<std::optional<HttpResponse>> exchange =
            AutoLogin::post(KioskApi::sessionToken(session), deviceId, autoLoginLimit);
        const std::optional<HttpResponse> response = co_await std::move(exchange);
        // Without an answer another login has renewed the token meanwhile: the configuration with it.
        if (response) {
            QCoro::Task<AutoLoginResult::Kind> keeping = keepLogin(*response, deviceId);
            const AutoLoginResult::Kind kept = co_await std::move(keeping);
            if (kept != AutoLoginResult::Kind::Loaded)
                co_return AutoLoginResult{kept, {}};
        }
    } catch (const std::exception&) {
        // A failed exchange is not a refusal: Nothing lets _loadConfig go on with the stored
        // session instead of ending it.
        co_return AutoLoginResult{};
    }
    // Starts over from storage, where the renewed token now is.
    _ConfigResult loaded = co_await _loadConfig(false);
    co_return AutoLoginResult{AutoLoginResult::Kind::Loaded, std::move(loaded)};
}

QCoro::Task<> SplashScreenState::_sendPendingCrash()
{
    try {
        const std::optional<Json> record = co_await KioskStorage::loadPendingCrash();
        if (!record)
            co_return;
        // Deleted before it is sent, so a record is sent at most once.
        co_await KioskStorage::clearPendingCrash();
        std::optional<QString> screen;
        if (const Json* stored = item_fields::valueAt(*record, "current_screen"))
            screen = item_fields::textOf(*stored);
        // The prefix tells a replayed record from a crash of this run. A record with neither
        // message nor type goes out as "[Previous session crash] Unknown error" with the type
        // "crash".
        QCoro::Task<> reporting = CrashReportService::report(
            QStringLiteral("[Previous session crash] ")
                + item_fields::text(*record, "error_message", QStringLiteral("Unknown error")),
            item_fields::text(*record, "error_type", QStringLiteral("crash")), screen,
            item_fields::text(*record, "stack_trace"));
        co_await std::move(reporting);
    } catch (const std::exception&) {
        // A record that cannot be sent is lost: it was deleted first.
    }
}

QCoro::Task<> SplashScreenState::_reportAppVersion()
{
    try {
        const Json body = {{"app_version", appVersion().toStdString()}, {"platform", "windows"}};
        QCoro::Task<Json> posting = KioskApi::post(QStringLiteral("kiosk/update-version"), body);
        co_await std::move(posting);
    } catch (const std::exception&) {
        // The report is informational: the backend learns the version at the next start.
    }
}

QCoro::Task<SplashScreenState::FirstScreen> SplashScreenState::_chooseFirstScreen(_ConfigResult result)
{
    // The order matters: a 403 sets outOfOrder but carries no configuration, so testing the
    // configuration first would send the kiosk to activation. A kiosk both inactive and closed
    // shows as out of order.
    if (result.outOfOrder)
        co_return FirstScreen{Routes::outOfOrder()};
    if (result.storeClosed)
        co_return FirstScreen{Routes::storeClosed()};
    if (!result.config)
        co_return FirstScreen{Routes::activation()};

    const bool onlinePayments = KioskConfig::isOnlinePaymentEnabled();
    const std::optional<Json> dojoTerminal = co_await DojoTerminalStore::load();
    const bool teyaActive = co_await KioskStorage::loadTeyaActive();
    const bool worldpayActive = co_await WorldpayStorage::loadWorldpayActive();
    // A stored Dojo terminal counts only together with an API key, the other two by their active
    // flag alone. With online payments on, a Dojo terminal but an empty key and the others
    // inactive, this is false and setup mode opens.
    const bool terminalSetUp = worldpayActive || teyaActive || (dojoTerminal && !KioskConfig::dojoApiKey().isEmpty());
    co_return FirstScreen{Routes::home(*result.config), onlinePayments && !terminalSetUp};
}

