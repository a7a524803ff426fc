/*
 * Guides staff from a logo press to the control panel and checks the PIN on the way. The entry
 * coroutine loads the stored session, then pushes either the activation dialog or the PIN sheet
 * and waits for the value that route closes with. The sheet's state object asks the backend first
 * and turns to the stored PIN and the lockout when the backend cannot be reached, or at once when
 * online checking is off. An accepted online login replaces the permission map in KioskConfig
 * before the sheet closes. Sheets can vanish during a wait, so the coroutines test a QPointer
 * before they touch members again.
 */
#include "shell/view_url.h"
#include "features/staff/control_panel_pin_dialog.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/session/pin_lockout.h"
#include "core/base/item_fields.h"
#include "shell/routes.h"
#include "shell/inactivity_service.h"
#include "core/backend/kiosk_api.h"
#include "shell/error_handler.h"
#include "core/base/fire_and_forget.h"
#include "ui/text_editing_controller.h"

#include <QDebug>

namespace {

constexpr int kPinLength = 4;
constexpr int kStaffRouteFadeMs = 300;
// These names fill the default maps and the maps made from a list reply. A listed name that is not
// here is dropped, whereas an object reply keeps whatever names it has.
const char* const kPermissionNames[] = {"printer_setup", "order_logs", "orders", "reports",
                                        "updates", "item_management", "payment_integration", "deactivate_kiosk"};

// Matches parts of names in any case, so "adminPin" is caught and so is a harmless "shipping",
// which contains "pin". A log line may lose a field this way.
bool isSecretName(const std::string& name)
{
    const QString lower = toQString(name).toLower();
    for (const char* word : {"pin", "token", "password", "secret", "key"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// How long staff must wait before the next offline try, rounded up: seconds under a minute, then
// minutes.
QString waitText(Clock::Duration wait)
{
    // Both divisions round up: 59,001 ms gives 60 seconds and so "1 minute", and 61,000 ms gives
    // 61 seconds and so "2 minutes".
    const qint64 seconds = (wait.count() + 999) / 1000;
    const qint64 minutes = (seconds + 59) / 60;
    const QString left = seconds < 60 ? (seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds))
                                      : (minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes));
    return QStringLiteral("Too many incorrect PINs.\nTry again in %1.").arg(left);
}

QString incorrectText(bool admin)
{
    return admin ? QStringLiteral("Incorrect PIN.\nNo internet – use the last Admin PIN\nyou logged in with online.")
                 : QStringLiteral("Incorrect PIN.\nNo internet – use the last Staff PIN\nyou logged in with online.");
}

// A stored session without a token counts as not enrolled.
bool isEnrolled(const std::optional<Json>& session)
{
    return session && !KioskApi::sessionToken(*session).isEmpty();
}

Navigator::Route notActivatedDialogRoute()
{
    return {QString(), viewUrl(QStringLiteral("features/staff/KioskNotActivatedDialog.qml")), {},
            Navigator::Kind::Dialog};
}

QCoro::Task<> runStaffEntry(QPointer<QObject> caller)
{
    Navigator* navigator = Navigator::instance();
    if (!isEnrolled(co_await KioskStorage::load())) {
        if (!caller)
            co_return;
        const QVariant choice = co_await navigator->push(notActivatedDialogRoute());
        // Any result other than "activate", including the empty one of a dismissed dialog, leaves
        // the routes as they are.
        if (choice.toString() == QLatin1String("activate") && caller) {
            Navigator::Route activation = Routes::activation();
            activation.fadeMs = kStaffRouteFadeMs;
            navigator->replaceAll(activation);
        }
        co_return;
    }
    const QString kioskName = KioskConfig::kioskName().isEmpty() ? QStringLiteral("Kiosk") : KioskConfig::kioskName();
    const QVariant accepted = co_await navigator->push(control_panel_pin_dialog::pinSheetRoute(kioskName));
    // A cancelled sheet closes with an empty QVariant, whose toBool() is false, so it ends here
    // like a refusal.
    if (!accepted.toBool() || !caller)
        co_return;
    // The push below completes only when the control panel closes, so the idle timer stays paused
    // for the whole visit.
    InactivityService::instance()->pause();
    co_await navigator->push(Routes::controlPanel(false, std::nullopt));
    InactivityService::instance()->resume();
}

// A 401 here is a refused PIN, not an expired session. Not a coroutine: GCC 12 mishandles
// braced temporaries inside a co_await expression.
QCoro::Task<Json> authRequest(const QString& pin, const QString& role)
{
    KioskApi::PostOptions options;
    options.skipSessionExpiry = true;
    return KioskApi::post(QStringLiteral("control-panel/auth"), {{"pin", pin.toStdString()}, {"role", role.toStdString()}},
                          options);
}

// Registers the PIN entry as the staff entry of the offline overlay's logo target.
const bool kStaffEntryInstalled = [] {
    ErrorHandler::setStaffEntry([](QObject* context) { fireAndForget(control_panel_pin_dialog::showControlPanelPin(context)); });
    // The value only gives the constant an initializer, so the registration runs during static
    // initialization without being called.
    return true;
}();

}  // namespace

namespace control_panel_pin_dialog {

QCoro::Task<> showControlPanelPin(QObject* context)
{
    ErrorHandler::setBypassingOffline(true);
    try {
        // The raw pointer becomes a QPointer in this call, before anything can suspend, so the
        // caller may be destroyed while the entry runs.
        co_await runStaffEntry(context);
    } catch (...) {
        // The flag is put back on the failing path as well, otherwise the offline overlay would
        // stay away after an error.
        ErrorHandler::setBypassingOffline(false);
        throw;
    }
    ErrorHandler::setBypassingOffline(false);
}

Navigator::Route pinSheetRoute(const QString& kioskName, bool verifyOnline)
{
    return {QString(), viewUrl(QStringLiteral("features/staff/ControlPanelPinSheet.qml")),
            {{QStringLiteral("kioskName"), kioskName}, {QStringLiteral("verifyOnline"), verifyOnline}},
            Navigator::Kind::Sheet};
}

Json defaultPermissions(const QString& role)
{
    const bool admin = role == ControlPanelPinDialogState::adminRole;
    Json permissions = Json::object();
    // Every name is written, the refused ones as false, because control_panel_cards treats an
    // absent name as granted. Staff get two true and six false entries.
    for (const char* name : kPermissionNames)
        permissions[name] = admin || std::string_view(name) == "order_logs" || std::string_view(name) == "orders";
    return permissions;
}

QCoro::Task<Json> permissionsForRole(QString role)
{
    std::optional<Json> stored;
    if (role == ControlPanelPinDialogState::adminRole)
        stored = co_await KioskStorage::loadAdminPermissions();
    else
        stored = co_await KioskStorage::loadStaffPermissions();
    // A stored map replaces the defaults as a whole; the two are not merged.
    co_return stored ? *stored : defaultPermissions(role);
}

std::optional<Json> parsePermissions(const Json& permissions)
{
    if (permissions.is_object()) {
        Json map = Json::object();
        for (const auto& [name, value] : permissions.items())
            map[name] = KioskStorage::grantsPermission(value);
        return map;
    }
    // Neither a map nor a list gives nullopt, which sends _submit to the role's stored or default
    // permissions.
    if (!permissions.is_array())
        return std::nullopt;
    QStringList granted;
    for (const Json& item : permissions)
        granted.append(item_fields::textOf(item));
    Json map = Json::object();
    // A list of only "orders" gives true for that name and an explicit false for the other seven.
    // An empty list sets all eight to true.
    for (const char* name : kPermissionNames)
        map[name] = permissions.empty() || granted.contains(QLatin1String(name));
    return map;
}

// Builds a copy and recurses through lists and objects. A member with a secret name is dropped
// together with everything beneath it; plain values inside lists have no name and are kept.
Json redacted(const Json& reply)
{
    if (reply.is_array()) {
        Json items = Json::array();
        for (const Json& item : reply)
            items.push_back(redacted(item));
        return items;
    }
    if (!reply.is_object())
        return reply;
    Json kept = Json::object();
    for (const auto& [name, value] : reply.items()) {
        if (!isSecretName(name))
            kept[name] = redacted(value);
    }
    return kept;
}

}  // namespace control_panel_pin_dialog

ControlPanelPinDialogState::ControlPanelPinDialogState(QObject* parent)
    : QObject(parent)
    , m_pinController(new TextEditingController(this))
{
    connect(m_pinController, &TextEditingController::textChanged, this, &ControlPanelPinDialogState::onTextChanged);
}

QColor ControlPanelPinDialogState::brandColor() const
{
    return KioskConfig::brandColor();
}

QString ControlPanelPinDialogState::vendorBranchLine() const
{
    return KioskConfig::vendorName() + QStringLiteral(" - ") + KioskConfig::branchName();
}

void ControlPanelPinDialogState::onTextChanged()
{
    const QString text = m_pinController->text();
    if (text.size() > kPinLength) {
        // Relies on setText coming back here through textChanged with the shortened text. If a
        // fifth digit follows "1234", the shortened text equals m_pin and the test below stops a
        // second submit.
        m_pinController->setText(text.left(kPinLength));
        return;
    }
    if (text == m_pin)
        return;
    // The PIN must be stored before submit(), because _submit reads m_pin and not the text field.
    setPin(text);
    setErrorText({});
    if (m_pin.size() == kPinLength)
        submit();
}

void ControlPanelPinDialogState::setRole(const QString& role)
{
    // Any role other than admin becomes staff.
    const QString chosen = role == adminRole ? adminRole : staffRole;
    if (m_role != chosen) {
        m_role = chosen;
        emit roleChanged();
    }
    clearPin();
}

void ControlPanelPinDialogState::submit()
{
    // _submit raises this flag before its first wait, so the Submit control and the fourth digit
    // cannot start two checks at once.
    if (m_submitting)
        return;
    fireAndForget(_submit());
}

void ControlPanelPinDialogState::cancel()
{
    // Ignored during a check, so the sheet stays to receive the result.
    if (!m_submitting)
        close(false);
}

QCoro::Task<> ControlPanelPinDialogState::_submit()
{
    if (m_pin.size() < kPinLength) {
        setErrorText(QStringLiteral("Please enter all 4 digits"));
        co_return;
    }
    const QPointer<ControlPanelPinDialogState> self(this);
    // Copies, because the role or the PIN may change, or the sheet may go, while the request runs.
    const QString pin = m_pin;
    const QString role = m_role;
    setSubmitting(true);
    setErrorText({});
    if (!m_verifyOnline) {
        co_await checkOffline(pin, role);
    } else {
        // Carries the outcome out of the handler below, since C++ does not allow co_await inside a
        // catch block.
        bool unreachable = false;
        try {
            const Json data = co_await authRequest(pin, role);
            // Stored only after the backend accepted the PIN, so that checkOffline can compare
            // against it later.
            if (role == adminRole)
                co_await KioskStorage::saveAdminPin(pin);
            else
                co_await KioskStorage::saveStaffPin(pin);
            co_await PinLockout::clear();
            qInfo().noquote() << "[ControlPanelAuth] Response: " + toQString(control_panel_pin_dialog::redacted(data).dump());
            // Every login sets the map afresh, so no role keeps the rights of an earlier login.
            const Json* reply = item_fields::valueAt(data, "permissions");
            const std::optional<Json> parsed = reply ? control_panel_pin_dialog::parsePermissions(*reply) : std::nullopt;
            if (parsed) {
                KioskConfig::setPermissions(*parsed);
                qInfo().noquote() << "[ControlPanelAuth] Parsed permissions: " + toQString(KioskConfig::permissions().dump());
            } else {
                const Json permissions = co_await control_panel_pin_dialog::permissionsForRole(role);
                KioskConfig::setPermissions(permissions);
            }
            if (self)
                close(true);
        } catch (const std::exception& error) {
            // Only a request that never reached the backend falls back to the stored PIN; a refusal is final.
            unreachable = ErrorHandler::isNetworkError(error);
            if (self && !unreachable) {
                clearPin();
                setErrorText(ErrorHandler::getFriendlyError(error));
            }
        }
        if (self && unreachable)
            co_await checkOffline(pin, role);
    }
    // Reached after success, refusal and the offline check alike, so a sheet that still exists
    // accepts input again.
    if (self)
        setSubmitting(false);
}

QCoro::Task<> ControlPanelPinDialogState::checkOffline(QString pin, QString role)
{
    const QPointer<ControlPanelPinDialogState> self(this);
    // The lockout is asked before the PIN is compared, so even the right PIN has to wait while it
    // lasts.
    const Clock::Duration locked = co_await PinLockout::remaining();
    if (!self)
        co_return;
    if (locked > Clock::Duration(0)) {
        clearPin();
        setErrorText(waitText(locked));
        co_return;
    }
    const bool admin = role == adminRole;
    bool matches = false;
    if (admin)
        matches = co_await KioskStorage::checkAdminPin(pin);
    else
        matches = co_await KioskStorage::checkStaffPin(pin);
    if (!matches) {
        // Counted even when the sheet has gone meanwhile.
        co_await PinLockout::noteWrongPin();
        // Read again because the try just counted may have started a wait; if so, the text names
        // that wait instead of the incorrect PIN.
        const Clock::Duration wait = co_await PinLockout::remaining();
        if (!self)
            co_return;
        clearPin();
        setErrorText(wait > Clock::Duration(0) ? waitText(wait) : incorrectText(admin));
        co_return;
    }
    // Runs before the test of the sheet, so a correct PIN resets the count even if the sheet has
    // gone.
    co_await PinLockout::clear();
    if (!self)
        co_return;
    // With online checking off the sheet only answers yes or no, and the permission map in
    // KioskConfig stays as it was.
    if (m_verifyOnline) {
        const Json permissions = co_await control_panel_pin_dialog::permissionsForRole(role);
        KioskConfig::setPermissions(permissions);
        if (!self)
            co_return;
    }
    close(true);
}

void ControlPanelPinDialogState::setPin(const QString& pin)
{
    if (m_pin == pin)
        return;
    m_pin = pin;
    emit pinChanged();
}

void ControlPanelPinDialogState::setErrorText(const QString& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void ControlPanelPinDialogState::setSubmitting(bool submitting)
{
    if (m_submitting == submitting)
        return;
    m_submitting = submitting;
    emit submittingChanged();
}

void ControlPanelPinDialogState::clearPin()
{
    // Emptied before the text field, so the textChanged from clear() finds equal text and
    // onTextChanged returns without touching the error text.
    setPin({});
    m_pinController->clear();
}

void ControlPanelPinDialogState::close(bool accepted)
{
    // Pops by the sheet's own route id. Only acceptance carries a value; the empty QVariant reads
    // as false in runStaffEntry.
    Navigator::instance()->popRoute(m_routeId, accepted ? QVariant(true) : QVariant());
}
