/*
 * Carries a card sale for the payment screen from its journal entry to the result. startPayment
 * opens the journal record, sends the sale, writes down how it ended and only then hands over to
 * onResult or onFailure. m_attempt identifies the newest attempt, so older ones leave the screen
 * alone; m_running counts the payment coroutines still alive and decides whether a cancel has a
 * sale to abort and whether another start is allowed. The screen may be deleted during an await,
 * so the payment steps test a guarded pointer before they touch it again.
 */
#include "payments/worldpay/worldpay_payment_terminal.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "payments/payment_journal.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kProcessingPause = 600ms;
constexpr Clock::Duration kCancelledPause = 1500ms;
constexpr Clock::Duration kApprovedPause = 2s;
// Between two tries to reach Worldpay.
constexpr Clock::Duration kUnreachablePause = 3s;

const QString kCancelledOnTerminal = QStringLiteral("Payment cancelled on terminal.");

void logStep(const QString& line)
{
    WorldpayLog::info(QStringLiteral("_WorldpayPaymentDialogState → ") + line);
}

// An absent or null field gives an empty text, and a value that is not a string its JSON form: the
// number 42 becomes "42".
QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? toQString(it->get<std::string>()) : toQString(it->dump());
}

// The first payment of the result, an empty object when there is none.
Json firstPayment(const Json& result)
{
    // With an empty object in its place, a result without payments reads as an empty outcome and
    // ends as not taken instead of throwing.
    const auto payments = result.find("payments");
    if (payments == result.end() || !payments->is_array() || payments->empty() || !(*payments)[0].is_object())
        return Json::object();
    return (*payments)[0];
}

// Looks for the words anywhere in the text and in any case; a hit inside a longer word counts too.
bool asksForTheCard(const QString& notification)
{
    const QString lower = notification.toLower();
    for (const char* word : {"tap", "insert", "swipe", "present"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// An invalid QVariant keeps "no receipt" apart from a receipt that is empty.
QVariant orNone(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

Json connectedStatus(const QString& licenseKey)
{
    return {{"gateway", "worldpay"}, {"status", "connected"}, {"terminal_id", licenseKey.toStdString()}};
}

// After a captured payment the key is refreshed in the background; nothing of it reaches the
// screen, which may be gone by then.
QCoro::Task<> refreshAfterSale(QString licenseKey, WorldpayTerminalSetup setup)
{
    // Key and setup are copies, so this can finish after the screen is deleted. No one waits for
    // it, hence errors end in the log.
    try {
        QCoro::Task<QString> refresh = WorldpayService::refreshToken(licenseKey, setup.paypointRef, setup.posId, setup.isLive);
        const QString newKey = co_await std::move(refresh);
        co_await WorldpayStorage::saveWorldpayLicenseKey(newKey);
        const QString path = QStringLiteral("kiosk/update-payment-status");
        const Json body = connectedStatus(newKey);
        const KioskApi::PostOptions options{.skipSessionExpiry = true};
        // Has its own try: otherwise a failed post would reach the outer handler and be logged as
        // a failed refresh, although the key is already stored.
        try {
            co_await KioskApi::post(path, body, options);
        } catch (const std::exception&) {
            // The announcement's outcome is ignored: the new key is stored either way.
        }
        WorldpayLog::info(QStringLiteral("Background token refresh succeeded after payment."));
    } catch (const std::exception& error) {
        WorldpayLog::info(QStringLiteral("Background token refresh failed: ") + QString::fromUtf8(error.what()));
    }
}

// The failure must not be null, which writeDown checks before the call. An exception that is not a
// WorldpayError counts as certain.
bool failureIsUncertain(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WorldpayError& error) {
        return error.outcomeUncertain();
    } catch (...) {
        return false;
    }
}

// How the sale ended, as the journal keeps it: the capture marked the moment it is seen, before
// any pause; an entry whose sale may have been charged without a result stays open for the
// settler, which tells staff; any other end took nothing. False only for a capture the journal
// could not write down.
QCoro::Task<bool> writeDown(PaymentRecord record, Json result, std::exception_ptr failure, std::optional<QString> receipt)
{
    // Leaves the entry as it is and still answers true, for the answer only tells whether a
    // capture went unrecorded.
    if (failure && failureIsUncertain(failure))
        co_return true;
    const Json payment = firstPayment(result);
    // Only the exact outcome "succeeded" is a capture; a declined, cancelled or missing outcome
    // goes to notTaken.
    if (!failure && text(payment, "outcome") == QLatin1String("succeeded"))
        co_return co_await record.captured(text(payment, "gatewayTransactionReference"), receipt);
    co_await record.notTaken();
    co_return true;
}

QString notRecordedText()
{
    return QStringLiteral("The payment could not be written down before the sale, so the sale was not sent.");
}

// What cannot be written down does not go: the sale stops before its SEND when the journal could
// not take its merchant reference.
QCoro::Task<> writeReference(PaymentRecord record, QString merchantRef)
{
    const bool written = co_await record.sending(merchantRef);
    // failWith knows this kind and ends the screen through closeNotRecorded.
    if (!written)
        throw WorldpayError(WorldpayError::Kind::notRecorded, notRecordedText());
}

}  // namespace

// Counts a payment coroutine in m_running for as long as its frame lives, so an early return or an
// exception lowers the count as well. If the terminal is deleted first, the guarded pointer is
// null and nothing is lowered.
class WorldpayPaymentTerminal::Running
{
public:
    explicit Running(WorldpayPaymentTerminal* terminal) : m_terminal(terminal) { ++terminal->m_running; }
    ~Running()
    {
        if (m_terminal)
            --m_terminal->m_running;
    }

private:
    QPointer<WorldpayPaymentTerminal> m_terminal;
};

WorldpayPaymentTerminal::WorldpayPaymentTerminal(WorldpayTerminalSetup setup, QObject* parent)
    : PaymentTerminal(parent), m_setup(std::move(setup))
{
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this,
            &WorldpayPaymentTerminal::onInternetStatusChanged);
}

// A screen deleted in the middle of a sale asks for a cancel. A finished one does not, though its
// coroutine may still be in its closing pause. The call is static, so it needs nothing of this
// object later.
WorldpayPaymentTerminal::~WorldpayPaymentTerminal()
{
    if (m_running > 0 && !finished())
        fireAndForget(WorldpayService::cancelSession());
}

void WorldpayPaymentTerminal::registerWith(PaymentTerminalFactory& factory)
{
    factory.worldpay = [](const WorldpayTerminalSetup& setup) { return std::make_unique<WorldpayPaymentTerminal>(setup); };
}

QString WorldpayPaymentTerminal::provider() const
{
    return QStringLiteral("worldpay");
}

// The request is kept because later attempts read the amount and the journal record from it again.
void WorldpayPaymentTerminal::start(const PaymentRequest& request)
{
    m_request = request;
    fireAndForget(startPayment(m_setup.licenseKey));
}

void WorldpayPaymentTerminal::cancelSession()
{
    if (!cancelRequested())
        fireAndForget(cancelFlow());
}

// Also does nothing while an attempt is still winding up, so that two sales do not run side by
// side.
void WorldpayPaymentTerminal::tryAgain()
{
    // A sale that may have been charged is never sent a second time.
    if (outcomeUncertain() || m_running > 0)
        return;
    resetForRetry();
    // Lets the new try repair a denied key once more.
    m_refreshUsed = false;
    fireAndForget(startPayment(m_refreshedKey.value_or(m_setup.licenseKey)));
}

// Can be awaited, unlike cancelSession, and leaves a finished or closed screen alone.
QCoro::Task<> WorldpayPaymentTerminal::cancelPayment()
{
    if (!finished() && !isClosed() && !cancelRequested())
        co_await cancelFlow();
}

QVariantMap WorldpayPaymentTerminal::autoHomeResult() const
{
    return resultMap({{QStringLiteral("autoHome"), true}});
}

QVariantMap WorldpayPaymentTerminal::closeResult() const
{
    const QString error = errorMessage();
    return resultMap({{QStringLiteral("error"), error.isEmpty() ? QVariant() : QVariant(error)}});
}

QVariantMap WorldpayPaymentTerminal::settingsResult() const
{
    QVariantMap result = closeResult();
    result.insert(QStringLiteral("openControlPanel"), true);
    return result;
}

// Marks each result built here as unsuccessful; a captured payment leaves through
// callSuccessHandler instead.
QVariantMap WorldpayPaymentTerminal::resultMap(QVariantMap keys) const
{
    keys.insert(QStringLiteral("success"), false);
    keys.insert(QStringLiteral("worldpayCustomerReceipt"), orNone(m_customerReceipt));
    // The card may have been charged: the checkout must not count the payment as failed.
    if (outcomeUncertain())
        keys.insert(QStringLiteral("outcomeUncertain"), true);
    return keys;
}

// Runs one attempt. Until the sale's end is in the journal, the work goes on even without a
// screen; after that an attempt that is outdated or has lost its screen stops.
QCoro::Task<> WorldpayPaymentTerminal::startPayment(QString licenseKey)
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    const int attempt = ++m_attempt;
    const Running running(this);
    WorldpayLog::info(QStringLiteral("_WorldpayPaymentDialogState._startPayment → begin"));
    setStepUnlessFinished(Step::Connecting);
    // A copy, because the journal is still written when the screen and m_request are gone.
    const PaymentRecord record = m_request.record;
    // What cannot be written down does not go: no connection, no sale.
    const bool recorded = co_await record.begin();
    if (!recorded) {
        if (self && isCurrent(attempt))
            closeNotRecorded();
        co_return;
    }
    Json result;
    std::exception_ptr failure;
    // Turns false only when a capture could not be written down; onResult then skips its pauses.
    bool onDisk = true;
    {
        // The sale's end reaches the journal even once the screen is gone; until then the settler
        // leaves its entry alone.
        const PaymentJournal::Claim saleRunning(record.openEntry());
        // Shared with the callback, so the receipt reaches the journal even when the screen, and
        // m_customerReceipt with it, is gone.
        const auto receipt = std::make_shared<std::optional<QString>>();
        // What an attempt that is no longer the current one still hears changes nothing on screen.
        const auto onReceipt = [self, attempt, receipt](const QString& type, const QString& text) {
            if (type != QLatin1String("customer"))
                return;
            *receipt = text;
            if (self && self->isCurrent(attempt))
                self->m_customerReceipt = text;
        };
        const auto onStatus = [self, attempt](const QString& status) {
            if (self && self->isCurrent(attempt))
                self->onStatusUpdate(status);
        };
        const auto beforeSend = [record](QString merchantRef) { return writeReference(record, std::move(merchantRef)); };
        try {
            // Thrown inside the try so that a screen lost during record.begin() still leads to
            // writeDown.
            if (!self)
                throw WorldpayError(WorldpayError::Kind::cancelled, QStringLiteral("The payment screen went before the sale started"));
            // The members are read while the screen is known to exist; from the await on, only
            // local copies are used until self is tested again.
            QCoro::Task<Json> sale = WorldpayService::initiatePayment(m_request.amountMinor, licenseKey, onReceipt, onStatus,
                                                                      m_setup.paypointRef, m_setup.posId, m_setup.isLive,
                                                                      beforeSend);
            result = co_await std::move(sale);
        } catch (...) {
            // Catches everything, so that writeDown runs whatever ended the sale. The exception is
            // kept because the handler itself cannot await.
            failure = std::current_exception();
        }
        const std::optional<QString> heard = *receipt;
        QCoro::Task<bool> writing = writeDown(record, result, failure, heard);
        onDisk = co_await std::move(writing);
    }
    if (!self || !isCurrent(attempt))
        co_return;
    if (failure)
        co_await onFailure(failure, licenseKey, attempt);
    else
        co_await onResult(std::move(result), licenseKey, attempt, !onDisk);
}

void WorldpayPaymentTerminal::onStatusUpdate(const QString& status)
{
    logStep(QStringLiteral("onStatusUpdate: ") + status);
    // Any status shows that Worldpay answers, so the notice is cleared even if the rest of the
    // update is skipped.
    setProviderUnreachable(false);
    // Once the customer cancelled, the screen shows the cancel until the sale ends.
    if (finished() || cancelRequested())
        return;
    // A plain marker without text for the customer; other statuses are shown as they come.
    if (status == QLatin1String("waiting")) {
        setStep(Step::Waiting);
        return;
    }
    setPaymentProcessing(true);
    setNotificationText(status);
    // "Insert card" leads to Presenting, "Authorising" to Waiting.
    setStep(asksForTheCard(status) ? Step::Presenting : Step::Waiting);
}

// Turns the reply into a captured, cancelled or declined end. placeAtOnce is true when the capture
// is not on disk.
QCoro::Task<> WorldpayPaymentTerminal::onResult(Json result, QString licenseKey, int attempt, bool placeAtOnce)
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    if (finished())
        co_return;
    const Json payment = firstPayment(result);
    const QString outcome = text(payment, "outcome");
    const QString paymentId = text(payment, "gatewayTransactionReference");
    logStep(QStringLiteral("response received: outcome=") + outcome + QStringLiteral(" gatewayRef=") + paymentId);

    setStepUnlessFinished(Step::Processing);
    // While a capture is missing from the journal, each pause lengthens the time in which a stop
    // of the program would lose it.
    if (!placeAtOnce)
        co_await Clock::sleep(kProcessingPause);
    if (!self || !isCurrent(attempt))
        co_return;

    // The same test as in writeDown, so the screen and the journal agree on what was captured.
    if (outcome == QLatin1String("succeeded")) {
        co_await endCaptured(paymentId, licenseKey, placeAtOnce);
        co_return;
    }
    if (outcome == QLatin1String("cancelled") || outcome == QLatin1String("aborted") ||
        outcome == QLatin1String("user_cancelled")) {
        setPaymentProcessing(false);
        setErrorMessage(kCancelledOnTerminal);
        setStep(Step::Failed);
        // Set before the pause, so that late statuses, cancelPayment and the destructor leave this
        // end alone.
        setFinished(true);
        co_await Clock::sleep(kCancelledPause);
        if (self)
            closeWith(closeResult());
        co_return;
    }
    // An outcome that is empty or unknown lands here too and is named in the text.
    endNotTaken(QStringLiteral("Payment declined (outcome: %1).\nPlease try again or use a different card.").arg(outcome));
}

QCoro::Task<> WorldpayPaymentTerminal::endCaptured(QString paymentId, QString licenseKey, bool placeAtOnce)
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    setPaymentProcessing(true);
    setStep(Step::Success);
    setFinished(true);
    // Started before the pause and not awaited, so a slow or failed refresh does not hold up the
    // success handler.
    fireAndForget(refreshAfterSale(m_refreshedKey.value_or(licenseKey), m_setup));
    if (!placeAtOnce)
        co_await Clock::sleep(kApprovedPause);
    if (!self)
        co_return;
    // Built only after self was tested, since it reads a member.
    PaymentCapture capture{provider(), paymentId, m_customerReceipt};
    co_await callSuccessHandler(std::move(capture));
}

void WorldpayPaymentTerminal::setStepUnlessFinished(Step step)
{
    if (!finished())
        setStep(step);
}

// The texts and flags go in before finished is set and the countdown starts, so whatever reacts to
// either finds them in place.
void WorldpayPaymentTerminal::fail(const QString& text, bool needsSettings, bool outcomeUncertain)
{
    setErrorMessage(text);
    setNeedsSettings(needsSettings);
    setOutcomeUncertain(outcomeUncertain);
    setRefreshing(false);
    setProviderUnreachable(false);
    setStep(Step::Failed);
    setFinished(true);
    startAutoHomeCountdown();
}

QCoro::Task<> WorldpayPaymentTerminal::cancelFlow()
{
    // Set before the await: from here on onStatusUpdate leaves the cancel text in place and a
    // second cancel does nothing.
    setCancelRequested(true);
    setPaymentProcessing(false);
    setStep(Step::Processing);
    setNotificationText(QStringLiteral("Cancelling payment..."));
    // No sale runs (the kiosk waits for the network to start one): nothing to abort.
    if (m_running == 0) {
        closeCancelled();
        co_return;
    }
    try {
        // Only asks for the cancel. The running attempt still receives the real end of the sale
        // and closes the screen by it, for the card may have been charged already. An error here
        // is logged and changes nothing else.
        co_await WorldpayService::cancelSession();
    } catch (const std::exception& error) {
        WorldpayLog::info(QStringLiteral("Cancel error: ") + QString::fromUtf8(error.what()));
    }
}

// Comes for going offline as well as online; startAgainIfWaiting sorts that out.
void WorldpayPaymentTerminal::onInternetStatusChanged()
{
    startAgainIfWaiting();
}

QCoro::Task<> WorldpayPaymentTerminal::startAgainAfterPause()
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    co_await Clock::sleep(kUnreachablePause);
    if (self)
        startAgainIfWaiting();
}

// Both the network signal and the pause end up here. Whichever comes first starts the payment,
// which raises m_running at once, so the other one finds an attempt running and does nothing.
void WorldpayPaymentTerminal::startAgainIfWaiting()
{
    // Online, and the sale could not even connect, and no attempt runs: it starts again.
    if (!KioskConfig::internetOffline() && !finished() && !cancelRequested() && step() == Step::Connecting && m_running == 0)
        fireAndForget(startPayment(m_refreshedKey.value_or(m_setup.licenseKey)));
}
