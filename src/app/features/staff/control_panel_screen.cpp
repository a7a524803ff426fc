/*
 * Holds the state behind the staff control panel and hands it to QML through property getters.
 * Shop details, permissions and the offline flag are read from KioskConfig on demand, while the
 * printer switch and the payment providers are kept in members that coroutines fill from storage.
 * A coroutine that resumes after a wait checks that the object and its route still exist before it
 * writes a member, then calls rebuild so that QML reads the getters again. Leaving the panel goes
 * through _handleBack, which weighs the loaded provider state against the permissions and the
 * online payment setting.
 */
#include "features/staff/control_panel_screen.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/base/json_reader.h"
#include "core/config/app_version.h"
#include "core/config/config_version.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "features/staff/control_panel_cards.h"
#include "features/staff/staff_routes.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/teya/teya_storage.h"
#include "payments/teya/teya_token.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"
#include "platform/system_settings.h"
#include "shell/error_handler.h"
#include "shell/push_route.h"
#include "shell/routes.h"
#include "shell/view_url.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

ControlPanelScreenState::ControlPanelScreenState(QObject* parent)
    : QObject(parent)
{
    // The panel stays usable offline: it shows an offline form of its own instead of the overlay.
    ErrorHandler::setBypassingOffline(true);
    ErrorHandler::hideOfflinePopup();
    // The getters keep no copy of these values, so a change in the configuration has to be passed
    // on as a change of the panel's own properties.
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &ControlPanelScreenState::rebuild);
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, &ControlPanelScreenState::rebuild);
    connect(KioskConfig::instance(), &KioskConfig::configUpdatedChanged, this, &ControlPanelScreenState::rebuild);
    connect(ConfigVersion::instance(), &ConfigVersion::versionChanged, this, &ControlPanelScreenState::rebuild);
}

ControlPanelScreenState::~ControlPanelScreenState()
{
    // The bypass is set on ErrorHandler and not on this object, so it would outlast the panel if
    // it were not taken back here.
    ErrorHandler::setBypassingOffline(false);
}

void ControlPanelScreenState::componentComplete()
{
    // QML has set routeId by now, which isShown needs: in the constructor it would still be -1.
    // The loaders run side by side and may finish in any order, which works because they write
    // different fields.
    fireAndForget(_loadPrinterEnabled());
    fireAndForget(_loadSavedDojoTerminal());
    fireAndForget(_loadSavedTeyaActive());
    fireAndForget(_loadSavedTeyaTerminal());
    fireAndForget(_loadSavedWorldpayState());
    fireAndForget(_refreshConfig());
}

bool ControlPanelScreenState::isShown() const
{
    // A live object does not prove that its route is still on the navigator, so coroutines ask
    // this as well as testing their QPointer.
    return Navigator::instance()->hasRoute(m_routeId);
}

void ControlPanelScreenState::rebuild()
{
    // One signal serves nearly every property. Call this after changing m_printerEnabled or
    // m_providers, which have no signal of their own, or QML keeps showing the old values.
    emit changed();
}

QColor ControlPanelScreenState::brandColor() const
{
    return KioskConfig::brandColor();
}

QString ControlPanelScreenState::kioskLabel() const
{
    const QString name = KioskConfig::kioskName();
    return name.isEmpty() ? QStringLiteral("Kiosk Control Panel") : name;
}

QString ControlPanelScreenState::versionText() const
{
    return QStringLiteral("App Version: ") + appVersion();
}

QString ControlPanelScreenState::vendorText() const
{
    const QString vendor = KioskConfig::vendorName();
    return vendor.isEmpty() ? QString() : QStringLiteral("Vendor: ") + vendor;
}

QString ControlPanelScreenState::branchText() const
{
    const QString branch = KioskConfig::branchName();
    return branch.isEmpty() ? QString() : QStringLiteral("Branch: ") + branch;
}

bool ControlPanelScreenState::offline() const
{
    return KioskConfig::internetOffline();
}

int ControlPanelScreenState::columns() const
{
    return control_panel_cards::columnsFor(m_screenWidth);
}

QVariantList ControlPanelScreenState::cards() const
{
    QVariantList shown;
    // The list is worked out afresh on each read. The ids passed on here are the strings tapCard
    // compares, so a new card needs a branch there too.
    for (const control_panel_cards::Card& card : control_panel_cards::cardsFor(KioskConfig::permissions(), offline(), columns()))
        shown.append(QVariantMap{{QStringLiteral("id"), card.id}, {QStringLiteral("label"), card.label}});
    return shown;
}

bool ControlPanelScreenState::integrationsShown() const
{
    // The permission and the payment setting tested here also decide in _handleBack whether a
    // provider is demanded; keep the two in step.
    return !offline() && KioskConfig::isOnlinePaymentEnabled()
           && control_panel_cards::grants(KioskConfig::permissions(), "payment_integration");
}

bool ControlPanelScreenState::deactivateShown() const
{
    return !offline() && control_panel_cards::shows(KioskConfig::permissions(), "deactivate_kiosk");
}

bool ControlPanelScreenState::updateNoticeShown() const
{
    return !offline() && control_panel_cards::shows(KioskConfig::permissions(), "updates")
           && !m_appUpdate.lastUpdateNotInstalled().isEmpty();
}

bool ControlPanelScreenState::testMode() const
{
    return KioskConfig::isTestPaymentEnabled();
}

QVariantList ControlPanelScreenState::providerRows() const
{
    // The time is taken at each read, so a row that depends on it moves on only when changed is
    // next emitted.
    return payment_provider_rows::rows(m_providers, KioskConfig::onlinePaymentMethods(), Clock::now());
}

void ControlPanelScreenState::showSnack(const QString& text, int seconds)
{
    // Each notice takes a new number, so an older timer cannot clear a newer text. If a 4-second
    // notice gets number 1 and another 4-second one follows 2 seconds later with number 2, the
    // first timer wakes at second 4, finds 2 and does nothing; the second clears the text at
    // second 6.
    const int generation = ++m_snackGeneration;
    m_snackText = text;
    emit snackTextChanged();
    const QPointer<ControlPanelScreenState> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its frame, while captures would be lost with the closure when showSnack
    // returns.
    const auto hide = [](QPointer<ControlPanelScreenState> self, int generation, int seconds) -> QCoro::Task<> {
        co_await Clock::sleep(std::chrono::seconds(seconds));
        if (self && self->m_snackGeneration == generation) {
            self->m_snackText.clear();
            emit self->snackTextChanged();
        }
    };
    fireAndForget(hide(self, generation, seconds));
}

void ControlPanelScreenState::pushPage(const QString& view, QVariantMap properties)
{
    pushRoute({QString(), viewUrl(view), std::move(properties), Navigator::Kind::Screen});
}

void ControlPanelScreenState::back()
{
    fireAndForget(_handleBack());
}

bool ControlPanelScreenState::_hasAnyPaymentConfigured() const
{
    return payment_provider_rows::anyConfigured(m_providers);
}

// There are two ways out: setup mode replaces the whole stack with the home screen, otherwise the
// panel removes just its own route. If neither is allowed, the sheet explains why and the panel
// stays.
QCoro::Task<> ControlPanelScreenState::_handleBack()
{
    Navigator* navigator = Navigator::instance();
    const bool configured = _hasAnyPaymentConfigured();
    if (m_setupMode) {
        // Setup mode asks for a provider whatever the permissions and the payment setting say.
        if (!configured) {
            co_await pushPaymentRequiredSheet();
            co_return;
        }
        // Routes::home takes the application's own Json type, so the map from QML is written out
        // as compact text and parsed again.
        const QByteArray config = QJsonDocument(QJsonObject::fromVariantMap(m_homeConfig)).toJson(QJsonDocument::Compact);
        navigator->replaceAll(Routes::home(json_reader::parseOrDiscarded(config.toStdString())));
        co_return;
    }
    // One true condition is enough to leave. Staff without the permission are let go, since the
    // integrations section is hidden from them. With the permission, online payment on and no
    // provider configured, all three are false and the sheet opens.
    const bool mayLeave = !control_panel_cards::grants(KioskConfig::permissions(), "payment_integration")
                          || !KioskConfig::isOnlinePaymentEnabled() || configured;
    if (mayLeave) {
        navigator->popRoute(m_routeId);
        co_return;
    }
    co_await pushPaymentRequiredSheet();
}

QCoro::Task<> ControlPanelScreenState::pushPaymentRequiredSheet()
{
    QCoro::Task<QVariant> sheet = Navigator::instance()->push(staff_routes::paymentRequiredSheet(brandColor()));
    co_await std::move(sheet);
}

// The ids come from cards(); an id without a branch here does nothing.
void ControlPanelScreenState::tapCard(const QString& id)
{
    const QVariantMap accent{{QStringLiteral("accentColor"), brandColor()}};
    if (id == QLatin1String("printer")) {
        openPrinterSetup();
    } else if (id == QLatin1String("orderLogs") || id == QLatin1String("orders")) {
        QVariantMap properties = accent;
        // Both cards open the same screen, and this flag tells them apart: true for "orders",
        // false for "orderLogs".
        properties.insert(QStringLiteral("ordersMode"), id == QLatin1String("orders"));
        pushPage(QStringLiteral("features/backoffice/OrderLogsScreen.qml"), properties);
    } else if (id == QLatin1String("reports")) {
        pushPage(QStringLiteral("features/backoffice/ReportsScreen.qml"), accent);
    } else if (id == QLatin1String("itemManagement")) {
        pushPage(QStringLiteral("features/backoffice/ItemManagementScreen.qml"), accent);
    } else if (id == QLatin1String("updates")) {
        checkForUpdates();
    } else if (id == QLatin1String("wifi")) {
        openWifiSettings();
    } else if (id == QLatin1String("exit")) {
        exitKiosk();
    }
}

void ControlPanelScreenState::checkForUpdates()
{
    m_appUpdate.checkForUpdates();
}

void ControlPanelScreenState::openWifiSettings()
{
    // A failure has no visible effect: staff still have "Exit Kiosk".
    SystemSettings::open(SystemSettings::Page::wifi);
}

void ControlPanelScreenState::exitKiosk()
{
    // This asks the event loop to end and returns, so the caller's remaining code still runs.
    QCoreApplication::exit(0);
}

void ControlPanelScreenState::openPrinterSetup()
{
    fireAndForget(_openPrinterSetup());
}

void ControlPanelScreenState::togglePrinter()
{
    fireAndForget(_onTogglePrinter());
}

QCoro::Task<> ControlPanelScreenState::_openPrinterSetup()
{
    const QPointer<ControlPanelScreenState> self(this);
    QCoro::Task<QVariant> sheet = Navigator::instance()->push(staff_routes::kitchenPrinterSetupSheet(m_printerEnabled));
    // Resumes with the sheet's result once it closes. The type is compared below because toBool()
    // on an empty QVariant also gives false, which would turn the switch off when staff merely
    // dismissed the sheet.
    const QVariant stored = co_await std::move(sheet);
    // The switch follows what staff stored there; nothing stored leaves it as it was.
    if (!self || !isShown() || stored.metaType() != QMetaType::fromType<bool>())
        co_return;
    m_printerEnabled = stored.toBool();
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_onTogglePrinter()
{
    // Switching on goes through the setup sheet, so the switch moves only after the sheet hands
    // back a bool. Switching off needs no questions.
    if (!m_printerEnabled) {
        co_await _openPrinterSetup();
        co_return;
    }
    // The switch moves before storage is read, so staff see it react at once. No member is touched
    // after the waits below, which is why this path needs no check that the panel is still there.
    m_printerEnabled = false;
    rebuild();
    // The stored address is read and written back with the enabled flag off, so switching off does
    // not lose it. Port 9100 is filled in when none is stored.
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    const QString ip = item_fields::text(settings, "ip");
    const QString port = item_fields::text(settings, "port", QStringLiteral("9100"));
    co_await KioskStorage::savePrinterSettings(false, ip, port);
}

QCoro::Task<> ControlPanelScreenState::_loadPrinterEnabled()
{
    const QPointer<ControlPanelScreenState> self(this);
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    if (!self || !isShown())
        co_return;
    const Json* enabled = item_fields::valueAt(settings, "enabled");
    // Only a JSON true switches it on. A missing field, a null, the text "true" or the number 1
    // all count as off, and the type is tested before the value is read.
    m_printerEnabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_loadSavedDojoTerminal()
{
    const QPointer<ControlPanelScreenState> self(this);
    // The result waits in a local until the check below has passed, because the members are gone
    // if the panel was destroyed during the load.
    std::optional<Json> terminal = co_await DojoTerminalStore::load();
    if (!self || !isShown())
        co_return;
    m_providers.dojoTerminal = std::move(terminal);
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_loadSavedTeyaActive()
{
    const QPointer<ControlPanelScreenState> self(this);
    const bool active = co_await KioskStorage::loadTeyaActive();
    if (!self || !isShown())
        co_return;
    m_providers.teyaActive = active;
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_loadSavedTeyaTerminal()
{
    const QPointer<ControlPanelScreenState> self(this);
    std::optional<Json> terminal = co_await TeyaStorage::loadTeyaTerminal();
    // The sign-in is looked up for the payment mode in force at this moment, test or live. Both
    // reads finish before any member is written, so the terminal and its sign-in state appear
    // together.
    const std::optional<Json> signIn = co_await TeyaStorage::loadTeyaAuth(KioskConfig::isTestPaymentEnabled());
    if (!self || !isShown())
        co_return;
    m_providers.teyaTerminal = std::move(terminal);
    // The flag is the reverse of the helper's answer and holds for the time of loading; it does
    // not turn by itself when the sign-in runs out later.
    m_providers.teyaSignedOut = !teyaSignInUsable(signIn, Clock::now().toMSecsSinceEpoch());
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_loadSavedWorldpayState()
{
    const QPointer<ControlPanelScreenState> self(this);
    const bool active = co_await WorldpayStorage::loadWorldpayActive();
    const std::optional<QString> key = co_await WorldpayStorage::loadWorldpayLicenseKey();
    if (!self || !isShown())
        co_return;
    m_providers.worldpayActive = active;
    m_providers.worldpayLicenseKey = key;
    rebuild();
    // The session is judged only for an active registration with a key. Otherwise
    // worldpaySessionValid keeps the value it had.
    if (active && key && !key->isEmpty())
        _checkWorldpaySession(*key);
}

void ControlPanelScreenState::_checkWorldpaySession(const QString& licenseKey)
{
    // Judged from the key's own expiry: an expired key gives false, any other gives true.
    m_providers.worldpaySessionValid = !WorldpayService::isJwtExpired(licenseKey);
    if (isShown())
        rebuild();
}

QCoro::Task<> ControlPanelScreenState::_refreshConfig()
{
    const QPointer<ControlPanelScreenState> self(this);
    // Nothing is copied from the refresh. The rebuild afterwards makes QML read the configuration
    // again even if none of the connected signals fired.
    co_await KioskConfigPoller::forceRefresh();
    if (self && isShown())
        rebuild();
}
