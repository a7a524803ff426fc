// Worldpay registration, licence-key refresh and disconnection from the payment integrations
// section.
#include "features/staff/control_panel_screen.h"

#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "payments/provider_credentials.h"
#include "features/staff/staff_routes.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_status_update.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"
#include "shell/push_route.h"

#include <QPointer>

namespace {

// A lost network is told as such: it says nothing about the licence key.
const QString kNetworkTitle = QStringLiteral("Network Problem");
const QString kNetworkMessage =
    QStringLiteral("Could not reach Worldpay. Please check the kiosk's internet connection and try again.");

// Keeps what a caught exception told, so that the loading dialog can be closed first and the right
// message chosen after the try block.
struct Failure
{
    QString text;
    bool network = false;
    bool accessDenied = false;
};

Failure failureOf(const std::exception& error)
{
    // Both flags are worked out from the exception itself, not from the shortened text that staff
    // see.
    return {error_text::withoutFirstExceptionPrefix(QString::fromUtf8(error.what())), error_text::isNetworkError(error),
            WorldpayService::isAccessDeniedError(error)};
}

// A registration is stored and announced whatever became of the panel meanwhile: the activation
// code it used cannot be used again.
QCoro::Task<> connectWorldpay(QString licenseKey)
{
    // The key is stored before the active flag, so an interruption between the two cannot leave
    // Worldpay active without its new key. The other providers are cleared next, which leaves one
    // card provider in storage, and the announcement goes last.
    co_await WorldpayStorage::saveWorldpayLicenseKey(licenseKey);
    co_await WorldpayStorage::saveWorldpayActive();
    co_await DojoTerminalStore::clear();
    co_await KioskStorage::clearTeyaConfig();
    const PaymentStatusUpdate update{QStringLiteral("Worldpay"), QStringLiteral("Connected"), licenseKey};
    co_await PaymentStatusUpdate::send(update);
}

}  // namespace

int ControlPanelScreenState::showLoadingDialog(const QString& text)
{
    // The id must be read straight after the push: if another route came on top first, the caller
    // would later close the wrong one.
    pushRoute(staff_routes::loadingDialog(text, brandColor()));
    return Navigator::instance()->topRouteId();
}

void ControlPanelScreenState::showResultSheet(const QString& message, bool success, const QString& title)
{
    // Does nothing once the panel's route has gone, and does not wait for staff to close the
    // sheet.
    if (isShown())
        pushRoute(staff_routes::resultSheet(message, success, title, brandColor()));
}

void ControlPanelScreenState::refreshWorldpayToken()
{
    fireAndForget(_refreshWorldpayToken());
}

void ControlPanelScreenState::disconnectWorldpay()
{
    fireAndForget(_disconnectWorldpay());
}

QCoro::Task<> ControlPanelScreenState::_openWorldpaySetup()
{
    const QPointer<ControlPanelScreenState> self(this);
    Navigator* navigator = Navigator::instance();
    // Staff are asked only when a Dojo terminal or an active Teya would be displaced; with
    // neither, set-up goes straight on.
    if (m_providers.dojoTerminal || m_providers.teyaActive) {
        QCoro::Task<bool> asking =
            confirmSwitch(QStringLiteral("Configure Worldpay?"), QStringLiteral("This will clear your existing payment terminal configuration."));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed)
            co_return;
    }
    if (!self || !isShown())
        co_return;
    // Test mode skips the refresh and uses the configuration already held.
    if (!KioskConfig::isTestPaymentEnabled()) {
        const int fetching = showLoadingDialog(QStringLiteral("Fetching latest config\u2026"));
        co_await KioskConfigPoller::forceRefresh();
        // Closed before the check below, or the dialog would stay open over whatever follows when
        // the panel has gone. The navigator is a local pointer, so this works without the panel.
        navigator->popRoute(fetching);
        if (!self || !isShown())
            co_return;
    }
    // Read after the refresh, so that an activation code just changed in the configuration is the
    // one used.
    const provider_credentials::Worldpay credentials = provider_credentials::worldpay();
    if (!credentials.complete()) {
        showSnack(QStringLiteral("Worldpay credentials are not configured. Please contact your administrator."), 4);
        co_return;
    }

    const int registering = showLoadingDialog(QStringLiteral("Registering\u2026"));
    std::optional<QString> key;
    Failure failure;
    // An empty key after this block is what marks a failed registration; the details are then in
    // failure.
    try {
        QCoro::Task<QString> registration =
            WorldpayService::registerPointOfSale(credentials.paypointRef, credentials.activationCode, credentials.posId,
                                                 credentials.posReference, credentials.live);
        key = co_await std::move(registration);
    } catch (const std::exception& error) {
        failure = failureOf(error);
    }
    navigator->popRoute(registering);
    if (key) {
        // Runs before the check on the panel and touches none of its members.
        co_await connectWorldpay(*key);
        if (!self || !isShown())
            co_return;
        // Repeats in memory what connectWorldpay has stored, so the rows are right without loading
        // again. The session counts as valid because the key has only just been issued.
        m_providers.worldpayActive = true;
        m_providers.worldpayLicenseKey = *key;
        m_providers.worldpaySessionValid = true;
        m_providers.dojoTerminal.reset();
        m_providers.teyaActive = false;
        m_providers.teyaTerminal.reset();
        rebuild();
        showResultSheet(QStringLiteral("Worldpay terminal is now active on this kiosk."), true,
                        QStringLiteral("Registration Successful"));
        co_return;
    }
    if (!self || !isShown())
        co_return;
    // Tested before the text, so a timeout that counts as a network error gets the network message
    // and not the advice about the activation code.
    if (failure.network) {
        showResultSheet(kNetworkMessage, false, kNetworkTitle);
        co_return;
    }
    // The text is lowered first, so "Request Timed Out" matches as well. Other failures are shown
    // in their own words.
    const QString message = failure.text.toLower().contains(QLatin1String("timed out"))
                                ? QStringLiteral("Registration timed out. Please verify your Paypoint Reference and ensure "
                                                 "the Activation Code has not already been used.")
                                : failure.text;
    showResultSheet(message, false, QStringLiteral("Registration Failed"));
}

QCoro::Task<> ControlPanelScreenState::_refreshWorldpayToken()
{
    const QPointer<ControlPanelScreenState> self(this);
    Navigator* navigator = Navigator::instance();
    // A missing key and an empty one are treated alike. The copy also keeps the key that was sent,
    // so the expiry test after a refusal judges that one even if the member has changed during the
    // wait.
    const QString currentKey = m_providers.worldpayLicenseKey.value_or(QString());
    if (currentKey.isEmpty()) {
        showResultSheet(QStringLiteral("No Worldpay license key found. Please register first."), false,
                        QStringLiteral("Not Registered"));
        co_return;
    }
    const provider_credentials::Worldpay credentials = provider_credentials::worldpay();
    if (!isShown())
        co_return;
    const int refreshing = showLoadingDialog(QStringLiteral("Refreshing token\u2026"));
    std::optional<QString> newKey;
    Failure failure;
    try {
        QCoro::Task<QString> refresh =
            WorldpayService::refreshToken(currentKey, credentials.paypointRef, credentials.posId, credentials.live);
        newKey = co_await std::move(refresh);
    } catch (const std::exception& error) {
        failure = failureOf(error);
    }
    // Closes the dialog on success and failure alike, before either path can return early.
    navigator->popRoute(refreshing);
    if (newKey) {
        // Worldpay may already have retired the old key: the new one is kept even without the panel.
        co_await WorldpayStorage::saveWorldpayLicenseKey(*newKey);
        if (!self || !isShown())
            co_return;
        m_providers.worldpayLicenseKey = *newKey;
        m_providers.worldpaySessionValid = true;
        rebuild();
        showResultSheet(QStringLiteral("Worldpay token refreshed successfully. Terminal is ready to accept payments."), true,
                        QStringLiteral("Session Valid"));
        co_return;
    }
    if (!self || !isShown())
        co_return;
    // A network failure leaves worldpaySessionValid as it was, since Worldpay gave no answer about
    // the key.
    if (failure.network) {
        showResultSheet(kNetworkMessage + QStringLiteral(" Your license key has not been changed."), false, kNetworkTitle);
        co_return;
    }
    // A refusal can have two causes, and the key's own expiry decides between them. An expired key
    // makes the session invalid and calls for a new registration; with an unexpired one the
    // session becomes unknown, neither valid nor invalid, and the terminal is named as the likely
    // cause.
    if (failure.accessDenied) {
        const bool expired = WorldpayService::isJwtExpired(currentKey);
        if (expired)
            m_providers.worldpaySessionValid = false;
        else
            m_providers.worldpaySessionValid.reset();
        rebuild();
        if (expired) {
            showResultSheet(QStringLiteral("Your Worldpay license key has expired. Please disconnect and register again with "
                                           "a new activation code from the Worldpay merchant portal."),
                            false, QStringLiteral("Session Expired"));
        } else {
            showResultSheet(QStringLiteral("Terminal \"%1\" is currently unavailable.\n\nThis can happen when the physical "
                                           "terminal is offline or inactive. Your license key is still valid \u2014 no "
                                           "re-registration needed.\n\nEnsure the terminal is powered on and connected, then "
                                           "try again.")
                                .arg(credentials.paypointRef),
                            false, QStringLiteral("Terminal Unavailable"));
        }
        co_return;
    }
    // Any other failure marks the session invalid, but the key stays in memory and in storage, so
    // staff can try again.
    m_providers.worldpaySessionValid = false;
    rebuild();
    showResultSheet(failure.text, false, QStringLiteral("Refresh Failed"));
}

QCoro::Task<> ControlPanelScreenState::_disconnectWorldpay()
{
    const QPointer<ControlPanelScreenState> self(this);
    // Storage is cleared and the change announced before the panel is checked, so a disconnection
    // that has begun is carried through even if staff leave meanwhile.
    co_await WorldpayStorage::clearWorldpayConfig();
    const PaymentStatusUpdate update{QStringLiteral("None"), QStringLiteral("Disconnected"), QString()};
    co_await PaymentStatusUpdate::send(update);
    if (!self || !isShown())
        co_return;
    // Only the panel's own copy is left to update; without this the rows would go on showing
    // Worldpay as active.
    m_providers.worldpayActive = false;
    m_providers.worldpayLicenseKey.reset();
    rebuild();
}
