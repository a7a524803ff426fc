/*
 * Enrols a kiosk from a typed activation code and gives a way into the system settings. The plain
 * entry points start coroutines through fireAndForget. _activate() admits one run at a time and
 * turns exceptions into a single connection message, while enrol() sends the request, stores the
 * session, then the PINs, loads the configuration and navigates. The screen may be destroyed
 * during a wait, so both check a QPointer before touching it; a successful reply is still stored
 * when the screen is gone.
 */
#include "features/status/activation_screen.h"

#include "core/session/device_id.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "shell/navigator.h"
#include "platform/system_settings.h"
#include "shell/push_route.h"
#include "shell/routes.h"
#include "core/backend/http_exchange.h"
#include "core/backend/kiosk_api.h"
#include "ordering/menu_cache_service.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "ui/text_editing_controller.h"

#include <QDebug>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kActivateLimit = 15s;
const QString kConnectionFailed = QStringLiteral("Connection failed. Please check your network.");

// Thrown for a reply that cannot be used. _activate() catches it with the other exceptions, so its
// text reaches the log while the user sees kConnectionFailed.
class ConnectionFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The status and the flag must both match. A missing flag reads as null, which is not equal to
// true, so any other 403 stays an ordinary refusal.
bool isKioskInactiveRefusal(int status, const Json& body)
{
    const Json* errors = item_fields::valueAt(body, "errors");
    return status == 403 && errors && errors->is_object() && errors->value("kiosk_inactive", Json()) == Json(true);
}

// The enrolment replaces the whole session, printer and payment set-up included.
QCoro::Task<> replaceSession(Json session)
{
    // The callback overwrites the stored value instead of merging, so no key of an earlier session
    // survives.
    return KioskStorage::update([session = std::move(session)](std::optional<Json>& stored) { stored = session; });
}

// A failure to open is logged and not shown on the screen.
void openSettingsNow()
{
    if (const std::optional<std::string> failure = SystemSettings::open())
        qWarning().noquote() << "Failed to open Windows settings: " + QString::fromStdString(*failure);
}

}  // namespace

ActivationScreenState::ActivationScreenState(QObject* parent)
    : QObject(parent)
    , m_codeController(new TextEditingController(this))
{
    // Cached menus go as soon as this screen is made; enrol() clears them again just before it
    // stores the new session.
    MenuCacheService::instance()->clearAll();
}

void ActivationScreenState::setFieldHasFocus(bool focus)
{
    if (m_fieldHasFocus == focus)
        return;
    m_fieldHasFocus = focus;
    emit fieldHasFocusChanged();
}

void ActivationScreenState::activate()
{
    fireAndForget(_activate());
}

void ActivationScreenState::openSystemSettings()
{
    fireAndForget(_openSystemSettings());
}

// HTTP 200 alone is not enough: the body must also carry one of four success marks. {"status":
// "success"} and {"status": 200} both pass, while {"success": 1} does not, because the types are
// compared too.
bool ActivationScreenState::isSuccessReply(int status, const Json& body)
{
    if (status != 200)
        return false;
    const auto is = [&body](const char* key, const Json& value) {
        const Json* found = item_fields::valueAt(body, key);
        return found && *found == value && found->type() == value.type();
    };
    const auto isNumber200 = [&body](const char* key) {
        const Json* found = item_fields::valueAt(body, key);
        return found && found->is_number() && found->get<double>() == 200.0;
    };
    return is("success", Json(true)) || is("status", Json("success")) || isNumber200("status") || isNumber200("error_type");
}

// Uses the backend's own wording when the body has any of these keys, and the fixed sentence
// otherwise.
QString ActivationScreenState::refusalText(const Json& body)
{
    if (const Json* message = item_fields::firstValue(body, {"message", "error", "msg"}))
        return item_fields::textOf(*message);
    return QStringLiteral("Invalid activation code. Please try again.");
}

// No wait lies between testing the running flag and setting it, so a second tap returns before it
// can send another request.
QCoro::Task<> ActivationScreenState::_activate()
{
    // One enrolment at a time, whichever control starts it.
    if (m_requestRunning)
        co_return;
    const QString code = m_codeController->text().trimmed();
    if (code.isEmpty()) {
        setErrorText(QStringLiteral("Please enter your activation code."));
        co_return;
    }
    const QPointer<ActivationScreenState> self(this);
    setRequestRunning(true);
    // Clears the message of an earlier attempt so that it does not stand beside the running one.
    setErrorText({});
    try {
        co_await enrol(code);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Activation] Enrolment failed:" << error.what();
        if (self)
            setErrorText(kConnectionFailed);
    }
    // Reached after success, refusal and exception alike, so a failed attempt can be repeated.
    if (self)
        setRequestRunning(false);
}

// Expects a trimmed, non-empty code. Refusals by the backend are shown from here and return
// normally; a reply that cannot be used is thrown to _activate().
QCoro::Task<> ActivationScreenState::enrol(QString code)
{
    const QPointer<ActivationScreenState> self(this);
    const QString deviceId = co_await DeviceId::get();
    if (deviceId.isEmpty()) {
        if (self)
            setErrorText(QStringLiteral("Could not read this device ID. Please restart the app and try again."));
        co_return;
    }
    const Json requestBody = {{"activation_code", code.toStdString()}, {"device_id", deviceId.toStdString()}};
    const HttpResponse response = co_await httpExchange(
        KioskApi::jsonRequest(KioskApi::apiUrl(QStringLiteral("kiosk/activate")), std::nullopt, true), "POST",
        QByteArray::fromStdString(requestBody.dump()), kActivateLimit);
    QCoro::Task<Json> reading = KioskApi::readReplyOrDiscarded(response, QStringLiteral("kiosk/activate"));
    const Json body = co_await std::move(reading);
    if (!body.is_object())
        throw ConnectionFailed("the reply is not a JSON object");

    // Must come before the success test, which would treat this 403 as a wrong code. The inactive
    // flag is set even when the screen is gone; just the navigation depends on it.
    if (isKioskInactiveRefusal(response.status, body)) {
        KioskConfig::setKioskInactive(true);
        if (self)
            Navigator::instance()->replaceAll(Routes::outOfOrder());
        co_return;
    }
    if (!isSuccessReply(response.status, body)) {
        if (self)
            setErrorText(refusalText(body));
        co_return;
    }

    // A session whose "data" is not an object could never be read back: nothing is stored.
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        throw ConnectionFailed("the reply holds no session data");

    MenuCacheService::instance()->clearAll();
    // The code and device ID are added to the stored copy alone; the PINs and the configuration
    // are taken from the reply as it came.
    Json session = body;
    session["activation_code"] = code.toStdString();
    session["device_id"] = deviceId.toStdString();
    // Made before it is awaited: GCC 12 destroys the arguments of a call inside a co_await twice.
    QCoro::Task<> replacing = replaceSession(std::move(session));
    co_await std::move(replacing);
    // The staff PINs as the configuration poller keeps them, hashed, with the permissions: an
    // offline PIN check works from now on.
    QCoro::Task<> keepingPins = KioskStorage::saveConfigPins(body);
    co_await std::move(keepingPins);
    // Follows both storage steps, so an exception from either leaves the configuration unloaded
    // and the user still on this screen.
    KioskConfig::initialize(body);
    // The enrolment is stored and loaded by now. Without the screen, neither the background work
    // nor the navigation is started from here.
    if (!self)
        co_return;
    // A reply without a token skips the poller and the menu service but still goes on to the
    // navigation.
    if (const QString token = KioskApi::sessionToken(body); !token.isEmpty()) {
        KioskConfigPoller::startBackgroundRefresh(token);
        MenuCacheService::instance()->start();
    }
    // The configuration just loaded can itself mark the kiosk inactive; then the home screen and
    // control panel are not opened.
    if (KioskConfig::kioskInactive()) {
        Navigator::instance()->replaceAll(Routes::outOfOrder());
        co_return;
    }
    // Staff set up printers and payment terminals right after enrolment, over the home screen.
    Navigator::instance()->replaceAll(Routes::home(body));
    pushRoute(Routes::controlPanel(false, std::nullopt));
}

QCoro::Task<> ActivationScreenState::_openSystemSettings()
{
    // A kiosk that never had a staff PIN keeps the direct way, so a new kiosk reaches its network
    // settings before enrolment; otherwise a passer-by must not leave the kiosk.
    const std::optional<QString> adminPin = co_await KioskStorage::loadAdminPin();
    const std::optional<QString> staffPin = co_await KioskStorage::loadStaffPin();
    // Either PIN is enough to require the sheet. A sheet that closes without a true result, such
    // as an empty QVariant, leaves the settings closed.
    if (adminPin || staffPin) {
        const QString kioskName = KioskConfig::kioskName().isEmpty() ? QStringLiteral("Kiosk") : KioskConfig::kioskName();
        const QVariant accepted = co_await Navigator::instance()->push(control_panel_pin_dialog::pinSheetRoute(kioskName, false));
        if (!accepted.toBool())
            co_return;
    }
    openSettingsNow();
}

// Signals only on a real change, like the other setters here, so bindings are not run again for
// the same value.
void ActivationScreenState::setRequestRunning(bool running)
{
    if (m_requestRunning == running)
        return;
    m_requestRunning = running;
    emit requestRunningChanged();
}

// An empty text clears the message.
void ActivationScreenState::setErrorText(const QString& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}
