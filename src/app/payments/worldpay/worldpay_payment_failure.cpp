/*
 * Sorts the exception of a failed sale into one way of ending or continuing the screen. onFailure
 * picks out an access denial that may be repaired and gives everything else to failWith, which
 * tests its cases in a fixed order. The repair refreshes the licence key and starts the payment
 * again; m_refreshUsed allows this once until tryAgain clears it, so a lasting denial cannot loop.
 * After an await the screen is touched only if it still exists and the attempt is still the
 * current one, whereas storage is updated regardless.
 */
#include "payments/worldpay/worldpay_payment_terminal.h"

#include "core/base/error_text.h"
#include "core/base/transport_error.h"
#include "core/base/fire_and_forget.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

// How a sale that failed ends on the screen: uncertain, cancelled, Worldpay out of reach, the
// licence-key repair, or not taken with "Try Again".

namespace {

const QString kCancelledText = QStringLiteral("Payment cancelled on terminal.");
const QString kExpiredKeyText = QStringLiteral(
    "Your Worldpay license key has expired.\n\nTap \"Go to Settings\" to re-register with a new activation code from the "
    "Worldpay merchant portal.");
const QString kUnreachableText =
    QStringLiteral("The card terminal could not be reached.\nPlease try again or choose another way to pay.");

void logFailureStep(const QString& line)
{
    WorldpayLog::info(QStringLiteral("_WorldpayPaymentDialogState → ") + line);
}

QString accessDeniedText(const QString& paypointRef)
{
    return QStringLiteral("Worldpay terminal \"%1\" rejected the session (Access Denied).\n\nPlease check that your Terminal "
                          "ID (Paypoint Reference) is correct in Settings, and ensure the terminal is assigned to this POS "
                          "in the Worldpay portal.")
        .arg(paypointRef);
}

// Only a WorldpayError can be uncertain; an exception of another type is taken to mean that the
// sale took nothing.
bool isUncertain(const std::exception& error)
{
    const auto* worldpay = dynamic_cast<const WorldpayError*>(&error);
    return worldpay && worldpay->outcomeUncertain();
}

}  // namespace

QCoro::Task<> WorldpayPaymentTerminal::onFailure(std::exception_ptr failure, QString licenseKey, int attempt)
{
    // A coroutine cannot await inside a catch handler, so the handler only sets this flag and the
    // repair runs after it.
    bool repair = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        logFailureStep(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
        // A refusal after the sale was sent is uncertain like any other end without a result: it
        // is never retried.
        repair = !isUncertain(error) && !cancelRequested() && WorldpayService::isAccessDeniedError(error);
        if (!repair)
            failWith(error);
    }
    if (repair)
        co_await onAccessDenied(licenseKey, attempt);
}

// The order of the tests matters, since one exception can meet several of them.
void WorldpayPaymentTerminal::failWith(const std::exception& error)
{
    const auto* worldpay = dynamic_cast<const WorldpayError*>(&error);
    if (worldpay && worldpay->kind() == WorldpayError::Kind::notRecorded) {
        closeNotRecorded();
        return;
    }
    // Tested before the cancel: a cancel asked for after the sale was sent does not prove that the
    // card was not charged, so such an end must not show as cancelled.
    if (isUncertain(error)) {
        // The cast cannot fail, because isUncertain is true only for a WorldpayError.
        endUncertain(dynamic_cast<const WorldpayError&>(error).message());
        return;
    }
    // From here on nothing reached the terminal.
    if (cancelRequested()) {
        closeCancelled();
        return;
    }
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    if (transport && transport->kind() == TransportError::Kind::Timeout) {
        endNotTaken(kUnreachableText);
        return;
    }
    if (!worldpay && error_text::isNetworkError(error)) {
        // Worldpay out of reach is Worldpay's trouble: the kiosk's own connection is the backend's
        // poll to judge. The screen says the card machine does not respond, and the sale starts again.
        setProviderUnreachable(true);
        // Left to run on its own: startPayment is still counted in m_running here, and
        // startAgainIfWaiting starts nothing until that count is back at zero.
        fireAndForget(startAgainAfterPause());
        return;
    }
    endNotTaken(worldpay ? worldpay->message() : error_text::friendly(error));
}

void WorldpayPaymentTerminal::endNotTaken(const QString& text, bool needsSettings)
{
    fail(text, needsSettings, false);
}

// The message is set first because closeResult reads it.
void WorldpayPaymentTerminal::closeCancelled()
{
    setErrorMessage(kCancelledText);
    setFinished(true);
    closeWith(closeResult());
}

// The uncertain flag makes tryAgain refuse and adds outcomeUncertain to the result the checkout
// gets.
void WorldpayPaymentTerminal::endUncertain(const QString& text)
{
    fail(text, false, true);
}

// Repairs a denied session by a key refresh and a new payment, or ends the screen with a way to
// the settings.
QCoro::Task<> WorldpayPaymentTerminal::onAccessDenied(QString licenseKey, int attempt)
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    // Copied before the first await, since the members go with the screen while the refresh may
    // still be running.
    const WorldpayTerminalSetup setup = m_setup;
    // The stored key is judged, which may be newer than the one this sale used. If there is none
    // or it has expired, the configuration is cleared even when the screen has gone.
    const std::optional<QString> stored = co_await WorldpayStorage::loadWorldpayLicenseKey();
    if (!stored || WorldpayService::isJwtExpired(*stored)) {
        co_await WorldpayStorage::clearWorldpayConfig();
        logFailureStep(QStringLiteral("license key cleared (JWT expired)"));
        if (self && isCurrent(attempt))
            endNotTaken(kExpiredKeyText, true);
        co_return;
    }
    if (!self || !isCurrent(attempt))
        co_return;
    // A denial that follows a successful refresh is put down to the setup rather than the key, so
    // the text asks for the paypoint reference to be checked.
    if (m_refreshUsed) {
        logFailureStep(QStringLiteral("access denied after retry — terminal \"%1\" unavailable.").arg(setup.paypointRef));
        endNotTaken(accessDeniedText(setup.paypointRef), true);
        co_return;
    }

    logFailureStep(QStringLiteral("access denied, JWT valid — auto-refreshing token and retrying..."));
    m_refreshUsed = true;
    setRefreshing(true);
    setFinished(false);
    setStep(Step::Connecting);
    QString newKey;
    try {
        QCoro::Task<QString> refresh = WorldpayService::refreshToken(licenseKey, setup.paypointRef, setup.posId, setup.isLive);
        newKey = co_await std::move(refresh);
    } catch (const std::exception& error) {
        logFailureStep(QStringLiteral("token refresh also failed: ") + QString::fromUtf8(error.what()));
        if (self && isCurrent(attempt))
            endNotTaken(accessDeniedText(setup.paypointRef), true);
        co_return;
    }
    // Worldpay has retired the old key: the new one is stored whatever became of this screen.
    co_await WorldpayStorage::saveWorldpayLicenseKey(newKey);
    if (!self || !isCurrent(attempt))
        co_return;
    logFailureStep(QStringLiteral("token refreshed, retrying payment"));
    setRefreshing(false);
    // Kept because m_setup still holds the retired key; later starts and the refresh after the
    // sale prefer this one.
    m_refreshedKey = newKey;
    // A cancel pressed during the refresh left the closing to this attempt, so it is honoured
    // before another sale starts.
    if (cancelRequested()) {
        closeCancelled();
        co_return;
    }
    // Raises the attempt number, so whatever the denied attempt still hears is ignored; the outer
    // startPayment only waits for this one to end.
    co_await startPayment(newKey);
}
