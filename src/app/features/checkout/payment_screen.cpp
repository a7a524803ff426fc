/*
 * Turns the state of a running PaymentTerminal into the texts, colours and flags that the payment
 * QML binds to. No payment state is cached: the getters read the terminal and KioskConfig afresh,
 * and the connected signals tell QML when to read again. view() picks the step view, and the icon,
 * the message and the top cancel button follow from it; failedLook() does the same for the failure
 * view. Presses go back to the terminal after a check that it still exists.
 */
#include "features/checkout/payment_screen.h"

#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "shell/view_url.h"

namespace {

using Step = PaymentTerminal::Step;

const QColor kWorldpayBlue = QColor::fromRgba(0xFF003F87);

// Dojo is the fallback, so an empty provider, as when route() finds no terminal, gets the Dojo
// name too.
QString routeNameOf(const QString& provider)
{
    if (provider == QLatin1String("worldpay"))
        return QStringLiteral("Payment - Worldpay Card Terminal");
    if (provider == QLatin1String("teya"))
        return QStringLiteral("Payment - Teya Card Terminal");
    return QStringLiteral("Payment - Dojo Card Terminal");
}

}  // namespace

Navigator::Route PaymentScreen::route() const
{
    // The whole struct travels as one QVariant under "screen", the form that setScreenVariant()
    // unpacks again.
    return {.name = routeNameOf(terminal ? terminal->provider() : QString()),
            .source = viewUrl(QStringLiteral("features/checkout/payment/PaymentScreen.qml")),
            .properties = {{QStringLiteral("screen"), QVariant::fromValue(*this)}},
            .dismissible = false};
}

PaymentScreenState::PaymentScreenState(QObject* parent)
    : QObject(parent)
{
    // These connections last as long as this object. The terminal's signals can only be connected
    // once setScreenVariant() has received it.
    KioskConfig* config = KioskConfig::instance();
    connect(config, &KioskConfig::brandColorChanged, this, &PaymentScreenState::brandingChanged);
    connect(config, &KioskConfig::logoChanged, this, &PaymentScreenState::brandingChanged);
    connect(config, &KioskConfig::internetOfflineChanged, this, &PaymentScreenState::offlineChanged);
}

void PaymentScreenState::setScreenVariant(const QVariant& screen)
{
    // The first screen with a terminal stays for as long as that terminal lives. Later writes are
    // ignored, so the signals below are not connected a second time; a screen that came without a
    // terminal can still be replaced.
    if (m_screen.terminal || !screen.canConvert<PaymentScreen>())
        return;
    m_screen = screen.value<PaymentScreen>();
    if (PaymentTerminal* terminal = m_screen.terminal) {
        connect(terminal, &PaymentTerminal::stepChanged, this, &PaymentScreenState::changed);
        connect(terminal, &PaymentTerminal::stateChanged, this, &PaymentScreenState::changed);
        connect(terminal, &PaymentTerminal::notificationChanged, this, &PaymentScreenState::changed);
        connect(terminal, &PaymentTerminal::autoHomeSecondsChanged, this, &PaymentScreenState::changed);
        // stateChanged feeds two notifications, because offline() and offlineText() also depend on
        // the terminal's providerUnreachable().
        connect(terminal, &PaymentTerminal::stateChanged, this, &PaymentScreenState::offlineChanged);
    }
    emit screenChanged();
    // accent() depends on the provider, so it can switch from the brand colour to the Worldpay
    // blue as soon as the screen is set.
    emit brandingChanged();
    emit changed();
}

QString PaymentScreenState::provider() const
{
    return m_screen.terminal ? m_screen.terminal->provider() : QString();
}

bool PaymentScreenState::is(const char* name) const
{
    return provider() == QLatin1String(name);
}

// Empty for Worldpay even when the terminal has a status text, which makes the getters below fall
// back to their fixed wording.
QString PaymentScreenState::status() const
{
    return m_screen.terminal && !worldpayLook() ? m_screen.terminal->statusText() : QString();
}

bool PaymentScreenState::worldpayLook() const
{
    return is("worldpay");
}

QColor PaymentScreenState::accent() const
{
    return worldpayLook() ? kWorldpayBlue : KioskConfig::brandColor();
}

QColor PaymentScreenState::brandColor() const
{
    return KioskConfig::brandColor();
}

QString PaymentScreenState::logoUrl() const
{
    return KioskConfig::logo();
}

bool PaymentScreenState::testMode() const
{
    return KioskConfig::isTestPaymentEnabled();
}

bool PaymentScreenState::offline() const
{
    return KioskConfig::internetOffline() || (m_screen.terminal && m_screen.terminal->providerUnreachable());
}

QString PaymentScreenState::offlineText() const
{
    // The kiosk's own connection is the backend's poll to judge; a provider that does not answer
    // while the kiosk is online is named as what it is.
    if (!KioskConfig::internetOffline() && m_screen.terminal && m_screen.terminal->providerUnreachable())
        return QStringLiteral("Card Machine Not Responding – Payment paused, retrying…");
    return worldpayLook() ? QStringLiteral("No Internet – Please wait, do not cancel…")
                          : QStringLiteral("No Internet – Payment paused, retrying…");
}

// Refreshing outranks the step, but only for Worldpay. A Worldpay terminal in Waiting shows
// "prompt" once it has a notification text and "waiting" before that; for the other providers
// Waiting is "waiting" either way. Without a terminal, also after it has been destroyed, the view
// is "connecting".
QString PaymentScreenState::view() const
{
    const PaymentTerminal* terminal = m_screen.terminal;
    if (!terminal)
        return QStringLiteral("connecting");
    if (worldpayLook() && terminal->refreshing())
        return QStringLiteral("refresh");
    switch (terminal->step()) {
    case Step::Connecting:
        return QStringLiteral("connecting");
    case Step::Waiting:
        return worldpayLook() && !terminal->notificationText().isEmpty() ? QStringLiteral("prompt") : QStringLiteral("waiting");
    case Step::Presenting:
        return QStringLiteral("presenting");
    case Step::Processing:
        return QStringLiteral("processing");
    case Step::Success:
        return QStringLiteral("success");
    case Step::Failed:
        // The notice that sends the customer to staff waits until the payment says so.
        if (terminal->outcomeUncertain() && terminal->staffNoticePending())
            return QStringLiteral("processing");
        return QStringLiteral("failed");
    }
    // Reached only by a step value that none of the cases names.
    return QStringLiteral("connecting");
}

// Goes by view() and not by the terminal's step, so the icon also follows the refresh view and a
// failure that is still shown as processing. Views without an icon of their own get "terminal".
QString PaymentScreenState::stepIcon() const
{
    const QString shown = view();
    if (shown == QLatin1String("waiting"))
        return QStringLiteral("send");
    if (shown == QLatin1String("processing"))
        return worldpayLook() ? QStringLiteral("sync") : QStringLiteral("card");
    if (shown == QLatin1String("refresh"))
        return QStringLiteral("refresh");
    return QStringLiteral("terminal");
}

QString PaymentScreenState::stepMessage() const
{
    const QString shown = view();
    if (worldpayLook()) {
        if (shown == QLatin1String("waiting"))
            return QStringLiteral("Sending payment to terminal...");
        if (shown == QLatin1String("processing"))
            return QStringLiteral("Processing payment...");
        if (shown == QLatin1String("refresh"))
            return QStringLiteral("Refreshing terminal token...");
        return QStringLiteral("Connecting to terminal...");
    }
    // For Dojo and Teya the terminal's own status line wins over the fixed texts, whichever step
    // view is showing.
    if (!status().isEmpty())
        return status();
    if (shown == QLatin1String("waiting"))
        return QStringLiteral("Sending Payment...");
    if (shown == QLatin1String("processing"))
        return QStringLiteral("Processing...");
    return QStringLiteral("Connecting...");
}

bool PaymentScreenState::stepCancelShown() const
{
    return is("dojo");
}

bool PaymentScreenState::topCancelShown() const
{
    const QString shown = view();
    return is("teya") && shown != QLatin1String("success") && shown != QLatin1String("failed");
}

// For Dojo and Teya a status line from the terminal replaces the fixed title.
QString PaymentScreenState::presentTitle() const
{
    if (worldpayLook())
        return QStringLiteral("Present Your Card");
    return status().isEmpty() ? QStringLiteral("Place Your Card") : status();
}

// Hidden only for Dojo with a status line, which presentTitle() is then already showing as the
// title.
bool PaymentScreenState::presentHintShown() const
{
    return !is("dojo") || status().isEmpty();
}

// Only Dojo's status line can replace the fixed title; a Teya status is not used here, although
// stepMessage() and presentTitle() do use it.
QString PaymentScreenState::successTitle() const
{
    if (worldpayLook())
        return QStringLiteral("Payment Approved!");
    if (is("dojo") && !status().isEmpty())
        return status();
    return QStringLiteral("Payment Successful!");
}

QString PaymentScreenState::promptAnimation() const
{
    // Lower-cased because the searches below are case-sensitive: "Enter PIN" has to match "pin".
    const QString prompt = m_screen.terminal ? m_screen.terminal->notificationText().toLower() : QString();
    // The order decides when a prompt holds several of the words: "Insert chip and enter PIN"
    // gives "pin", not "chip". A prompt with none of them, or no prompt at all, gives "card".
    if (prompt.contains(QLatin1String("pin")))
        return QStringLiteral("pin");
    if (prompt.contains(QLatin1String("chip")) || prompt.contains(QLatin1String("wait")))
        return QStringLiteral("chip");
    return QStringLiteral("card");
}

QString PaymentScreenState::failedLook() const
{
    const PaymentTerminal* terminal = m_screen.terminal;
    // Must come before the search for "cancel": an uncertain payment whose message mentions a
    // cancellation would otherwise be titled as cancelled, and failedButtons() would offer another
    // try.
    if (terminal && terminal->outcomeUncertain())
        return QStringLiteral("uncertain");
    // The cancelled look rests on the wording of the error message, in any case: "Cancelled on
    // terminal" matches. Changing such a message changes the look and the title. Worldpay failures
    // keep the plain failed look.
    if (!worldpayLook() && terminal && terminal->errorMessage().contains(QLatin1String("cancel"), Qt::CaseInsensitive))
        return QStringLiteral("cancelled");
    return QStringLiteral("failed");
}

QString PaymentScreenState::failedTitle() const
{
    const QString look = failedLook();
    if (look == QLatin1String("uncertain"))
        return QStringLiteral("Payment Issue");
    if (look == QLatin1String("cancelled"))
        return QStringLiteral("Payment Cancelled");
    return QStringLiteral("Payment Failed");
}

QString PaymentScreenState::failedText() const
{
    // Only Worldpay gets a substitute for an empty message; for the others the empty text is
    // passed on and means no text line.
    const QString message = m_screen.terminal ? m_screen.terminal->errorMessage() : QString();
    if (worldpayLook() && message.isEmpty())
        return QStringLiteral("An error occurred during payment.");
    return message;
}

QString PaymentScreenState::countdownText() const
{
    // Without a terminal the line shows the full starting value instead of a running countdown.
    const int seconds = m_screen.terminal ? m_screen.terminal->autoHomeSeconds() : PaymentTerminal::autoHomeStartSeconds;
    return QStringLiteral("Returning to cart in %1 seconds").arg(seconds);
}

// An uncertain outcome leaves a single button and never "tryAgain", since the first payment may
// have gone through and a second could charge the customer twice. Worldpay puts "settings" in
// place of "close" or "tryAgain" when the terminal needs its settings: a plain failure then gives
// "cancel" and "settings".
QStringList PaymentScreenState::failedButtons() const
{
    const bool uncertain = failedLook() == QLatin1String("uncertain");
    if (!worldpayLook())
        return uncertain ? QStringList{QStringLiteral("close")} : QStringList{QStringLiteral("close"), QStringLiteral("tryAgain")};
    const bool settings = m_screen.terminal && m_screen.terminal->needsSettings();
    if (uncertain)
        return {settings ? QStringLiteral("settings") : QStringLiteral("close")};
    return {QStringLiteral("cancel"), settings ? QStringLiteral("settings") : QStringLiteral("tryAgain")};
}

void PaymentScreenState::cancelPayment()
{
    // A second press while a cancellation is already requested is dropped here, so the terminal
    // gets one cancelSession() call for it.
    if (m_screen.terminal && !m_screen.terminal->cancelRequested())
        m_screen.terminal->cancelSession();
}

void PaymentScreenState::pressFailedButton(const QString& button)
{
    PaymentTerminal* terminal = m_screen.terminal;
    // Checked against the buttons valid at this moment: a "tryAgain" that arrives after the
    // outcome became uncertain does nothing. It also stops unknown names, which leaves "settings"
    // as the only one to reach the last branch.
    if (!terminal || !failedButtons().contains(button))
        return;
    if (button == QLatin1String("close"))
        terminal->closeFailed();
    else if (button == QLatin1String("cancel"))
        terminal->cancelFailed();
    else if (button == QLatin1String("tryAgain"))
        terminal->tryAgain();
    else
        terminal->goToSettings();
}

void PaymentScreenState::cancelFromTop()
{
    // Repeats the visibility rule, so a late tap once success or failure is showing cancels
    // nothing.
    if (m_screen.terminal && topCancelShown())
        m_screen.terminal->cancelAndClose();
}

void PaymentScreenState::openStaffEntry()
{
    // The PIN dialog is a coroutine that nobody here waits for; the call from QML returns while it
    // is still open.
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}
