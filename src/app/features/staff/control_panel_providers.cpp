// The Dojo and Teya hand-off of the payment integrations section and the switch rule that keeps
// one card provider at a time.
#include "features/staff/control_panel_screen.h"

#include "core/base/fire_and_forget.h"
#include "core/session/kiosk_storage.h"
#include "payments/provider_credentials.h"
#include "features/staff/staff_routes.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_status_update.h"
#include "payments/teya/teya_storage.h"
#include "payments/worldpay/worldpay_storage.h"

#include <QPointer>

namespace {

const QString kGatewayMessage = QStringLiteral("This will clear your existing payment gateway configuration.");

// The storage steps and the status update of a switch run whether or not the panel is still
// shown; only the panel's own state waits for it.
QCoro::Task<> connectDojo(Json terminal)
{
    // The new terminal is saved before the other providers are cleared. If the save throws, the
    // coroutine ends here, the earlier provider's stored settings remain and no status is sent.
    co_await DojoTerminalStore::save(terminal);
    co_await KioskStorage::saveTeyaActive(false);
    co_await KioskStorage::clearTeyaConfig();
    co_await WorldpayStorage::clearWorldpayConfig();
    const PaymentStatusUpdate update{QStringLiteral("Dojo"), QStringLiteral("Connected"),
                                     payment_provider_rows::reportedTerminalId(terminal)};
    // Sent last, so "Connected" is reported only once all the storage steps have completed.
    co_await PaymentStatusUpdate::send(update);
}

QCoro::Task<> connectTeya(Json terminal)
{
    co_await TeyaStorage::saveTeyaTerminal(terminal);
    // Dojo's terminal is cleared before Teya is marked active, so the store does not hold a Dojo
    // terminal beside an active Teya.
    co_await DojoTerminalStore::clear();
    co_await KioskStorage::saveTeyaActive(true);
    co_await WorldpayStorage::clearWorldpayConfig();
    const PaymentStatusUpdate update{QStringLiteral("Teya"), QStringLiteral("Connected"),
                                     payment_provider_rows::reportedTerminalId(terminal)};
    co_await PaymentStatusUpdate::send(update);
}

}  // namespace

// An active Worldpay ignores the tap, while Dojo and Teya open their pages again even when already
// in use. An unknown name does nothing.
void ControlPanelScreenState::tapProvider(const QString& provider)
{
    if (provider == QLatin1String("dojo"))
        fireAndForget(_openDojoTerminalModal());
    else if (provider == QLatin1String("teya"))
        fireAndForget(_openTeyaSetup());
    else if (provider == QLatin1String("worldpay") && !m_providers.worldpayActive)
        fireAndForget(_openWorldpaySetup());
}

QCoro::Task<bool> ControlPanelScreenState::confirmSwitch(QString title, QString message)
{
    // The task gets a name before it is awaited, so the temporaries of the push call are gone
    // before the coroutine suspends.
    QCoro::Task<QVariant> sheet = Navigator::instance()->push(staff_routes::confirmSheet(title, message));
    const QVariant answer = co_await std::move(sheet);
    // Only an explicit true agrees; an empty answer counts as no.
    co_return answer == QVariant(true);
}

QCoro::Task<> ControlPanelScreenState::_openTeyaSetup()
{
    const QPointer<ControlPanelScreenState> self(this);
    const provider_credentials::Teya credentials = provider_credentials::teya();
    // Checked before the question, so staff are not asked to give up a provider for a set-up that
    // cannot start.
    if (credentials.clientId.isEmpty()) {
        if (isShown())
            showSnack(QStringLiteral("Teya Client ID is not configured in backend."), 4);
        co_return;
    }
    // Asks only when there is something to lose: reopening Teya without a Dojo terminal or an
    // active Worldpay goes straight to the page.
    if (m_providers.dojoTerminal || m_providers.worldpayActive) {
        QCoro::Task<bool> asking = confirmSwitch(QStringLiteral("Configure Teya?"), kGatewayMessage);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed)
            co_return;
    }
    // The panel may have been destroyed or left while the question was open, and the lines below
    // read its members.
    if (!self || !isShown())
        co_return;
    // The terminal list waits while the choice is stored, then closes the set-up pages; the panel
    // beneath shows the new provider when staff come back.
    const TeyaTerminalConnected connected{[self](Json terminal) -> QCoro::Task<> {
        // The lambda is no coroutine itself: it picks a task and returns it, so no suspended frame
        // depends on its captures. Without a panel the choice is still stored and reported.
        if (self)
            return self->_onTeyaConnected(std::move(terminal));
        return connectTeya(std::move(terminal));
    }};
    const Navigator::Route page = staff_routes::teyaSetupPage(credentials.clientId, credentials.clientSecret, brandColor(),
                                                              m_providers.teyaTerminal, connected);
    QCoro::Task<QVariant> setup = Navigator::instance()->push(page);
    co_await std::move(setup);
}

QCoro::Task<> ControlPanelScreenState::_onTeyaConnected(Json terminal)
{
    const QPointer<ControlPanelScreenState> self(this);
    // Passes a copy, because the same terminal is moved into the panel's state afterwards.
    co_await connectTeya(terminal);
    if (!self || !isShown())
        co_return;
    // Brings the panel's state in line with what connectTeya has just stored, Dojo and Worldpay
    // emptied, before rebuild() runs. A provider added to the switch needs its fields reset here
    // and in _onDojoSelected.
    m_providers.teyaActive = true;
    m_providers.teyaSignedOut = false;
    m_providers.teyaTerminal = std::move(terminal);
    m_providers.dojoTerminal.reset();
    m_providers.worldpayActive = false;
    m_providers.worldpayLicenseKey.reset();
    m_providers.worldpaySessionValid.reset();
    rebuild();
}

QCoro::Task<> ControlPanelScreenState::_openDojoTerminalModal()
{
    const QPointer<ControlPanelScreenState> self(this);
    if (m_providers.teyaActive || m_providers.worldpayActive) {
        QCoro::Task<bool> asking = confirmSwitch(QStringLiteral("Configure Dojo?"), kGatewayMessage);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed)
            co_return;
    }
    // This lookup can suspend, unlike the Teya one, so the panel is tested again before any member
    // is used. It runs after the question, which means a missing API key is reported only once
    // staff have agreed.
    const provider_credentials::Dojo credentials = co_await provider_credentials::dojoWithStoredFallback();
    if (!self)
        co_return;
    if (credentials.apiKey.isEmpty()) {
        if (isShown())
            showSnack(QStringLiteral("Dojo API Key is not configured. Contact your administrator."), 4);
        co_return;
    }
    if (!isShown())
        co_return;
    // The page waits while the choice is stored, then confirms it itself; the panel beneath shows
    // the new provider when staff come back.
    const DojoTerminalSelected selected = [self](Json terminal) -> QCoro::Task<> {
        // Chosen when the page calls back, not when it opens: a living panel also updates its own
        // state, otherwise only the storage steps and the status run.
        if (self)
            return self->_onDojoSelected(std::move(terminal));
        return connectDojo(std::move(terminal));
    };
    const Navigator::Route page = staff_routes::dojoTerminalPage(credentials.apiKey, credentials.resellerId,
                                                                 credentials.softwareHouseId, m_providers.dojoTerminal,
                                                                 brandColor(), selected);
    QCoro::Task<QVariant> open = Navigator::instance()->push(page);
    co_await std::move(open);
}

QCoro::Task<> ControlPanelScreenState::_onDojoSelected(Json terminal)
{
    const QPointer<ControlPanelScreenState> self(this);
    co_await connectDojo(terminal);
    // The stored switch stands even when this returns early; only the refresh of the panel is
    // skipped.
    if (!self || !isShown())
        co_return;
    m_providers.dojoTerminal = std::move(terminal);
    m_providers.teyaActive = false;
    // Teya's terminal goes as well as its active flag, matching clearTeyaConfig in connectDojo.
    m_providers.teyaTerminal.reset();
    m_providers.worldpayActive = false;
    m_providers.worldpayLicenseKey.reset();
    m_providers.worldpaySessionValid.reset();
    rebuild();
}
