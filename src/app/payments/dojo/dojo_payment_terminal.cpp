/*
 * Takes a card payment on a Dojo terminal: it creates a payment intent, opens a terminal session
 * for it and reads that session until it ends. start and tryAgain launch _startPayment, which goes
 * on to _pollStatus; from there the result reaches _succeed or _fail, by way of _endInDoubt and
 * _settle when it is unclear. The object can be destroyed, closed, cancelled or retried while a
 * coroutine is suspended, so the coroutines hold a QPointer and check it, together with the
 * attempt number, before they use members again. The request's payment record is updated along the
 * way and stays open while the outcome is unknown.
 */
#include "payments/dojo/dojo_payment_terminal.h"

#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "payments/dojo/dojo_notifications.h"
#include "payments/payment_terminal_factory.h"

#include <QDebug>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

// With the one-second pause before each read, 90 passes last at least 90 seconds. Passes that end
// in a network error are not counted.
constexpr int kCountedPasses = 90;
constexpr Clock::Duration kPollInterval = 1s;
constexpr Clock::Duration kOfflinePause = 3s;
constexpr Clock::Duration kSuccessDelay = 2s;
// How long a payment ending in doubt keeps reading the session before it decides.
constexpr Clock::Duration kSettleTime = 30s;

const QString kDojoCancelledText = QStringLiteral("Payment was cancelled.");
const QString kDeclinedText = QStringLiteral("Payment declined by the card issuer.");
const QString kExpiredText = QStringLiteral("Payment timed out. Please check the terminal.");
const QString kNoResponseText = QStringLiteral("Payment timed out or received no response.");
const QString kConnectionIssue = QStringLiteral("Card Machine Connection Issue: ");

// Text comes back without quotes and any other value as its JSON form, so a number 15 gives "15".
// A missing key, null or a non-object gives an empty text, which the callers treat as "not told".
QString dojoText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? toQString(it->get<std::string>()) : toQString(it->dump());
}

Json eventsOf(const Json& session)
{
    return session.is_object() ? session.value("notificationEvents", Json()) : Json();
}

// "Expired" is final here but has no entry in _settledOutcome: the session is over, yet that
// status does not say whether the card was charged.
bool isFinalStatus(const QString& status)
{
    return status == u"Captured" || status == u"Declined" || status == u"Canceled" || status == u"Expired";
}

void markOffline()
{
    if (!KioskConfig::internetOffline())
        KioskConfig::setInternetOffline(true);
}

// The session's status, or an empty one when it cannot be read.
QCoro::Task<QString> readFinalStatus(DojoAccount account, QString sessionId)
{
    // A failed read ends as an empty status, which _settle takes as not settled and so reads again
    // while time is left.
    try {
        const Json session = co_await DojoService::getSessionStatus(account, sessionId);
        co_return dojoText(session, "status");
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] Reading the final state failed: " + QString::fromUtf8(error.what());
    }
    co_return QString();
}

// Runs beside the poll; a failure is only logged, and the next read that still asks for the
// signature answers again.
QCoro::Task<> answerSignature(DojoAccount account, QString sessionId)
{
    try {
        co_await DojoService::acceptSignature(account, sessionId);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] acceptSignature error: " + QString::fromUtf8(error.what());
    }
}

}  // namespace

DojoPaymentTerminal::DojoPaymentTerminal(DojoAccount account, QString terminalId, QObject* parent)
    : PaymentTerminal(parent)
    , m_account(std::move(account))
    , m_terminalId(std::move(terminalId))
{
}

// A session still running would stay open on the terminal without its screen. If the session id is
// not known yet, _startPayment finds the object gone and does the cancelling itself.
DojoPaymentTerminal::~DojoPaymentTerminal()
{
    if (!finished() && m_terminalSessionId)
        fireAndForget(DojoService::cancelSession(m_account, m_paymentIntentId, *m_terminalSessionId));
}

QString DojoPaymentTerminal::provider() const
{
    return QStringLiteral("dojo");
}

void DojoPaymentTerminal::start(const PaymentRequest& request)
{
    // Kept because tryAgain starts the next attempt from the same request.
    m_request = request;
    // Raising the number makes coroutines of an earlier attempt stop at their next check.
    fireAndForget(_startPayment(++m_attempt));
}

void DojoPaymentTerminal::registerWith(PaymentTerminalFactory& factory)
{
    factory.dojo = [](const DojoTerminalSetup& setup) -> std::unique_ptr<PaymentTerminal> {
        return std::make_unique<DojoPaymentTerminal>(
            DojoAccount{setup.apiKey, setup.resellerId, setup.softwareHouseId}, setup.terminalId);
    };
}

// Starts the cancel and returns at once; cancelPayment is the form for callers that need to wait
// for it.
void DojoPaymentTerminal::cancelSession()
{
    fireAndForget(_cancel());
}

QCoro::Task<> DojoPaymentTerminal::cancelPayment()
{
    co_await _cancel();
}

QCoro::Task<> DojoPaymentTerminal::_cancel()
{
    // Once a payment has ended there is nothing to cancel. This also makes a second cancel return
    // at once, because the first sets the finished flag before it waits for anything.
    if (finished() || isClosed())
        co_return;
    setCancelRequested(true);
    // Stops the poll at its next _running check, so that it cannot report a result of its own
    // while the cancel settles the session.
    setFinished(true);
    setPaymentProcessing(false);
    if (!m_terminalSessionId) {
        // Still being created: the start cancels whatever its creation returns, and no new attempt
        // begins before it has.
        m_creationToCancel = true;
        _fail(kDojoCancelledText, false);
        co_return;
    }
    co_await _cancelAndSettle(m_attempt, m_paymentIntentId, *m_terminalSessionId);
}

void DojoPaymentTerminal::tryAgain()
{
    // An uncertain outcome rules out a retry, since the card may already have been charged and a
    // second attempt could charge it again.
    if (!finished() || outcomeUncertain() || isClosed() || step() != Step::Failed || m_creationToCancel)
        return;
    resetForRetry();
    // Left set, this would make _succeed ignore the capture of the new attempt.
    m_captured = false;
    fireAndForget(_startPayment(++m_attempt));
}

QCoro::Task<> DojoPaymentTerminal::_startPayment(int attempt)
{
    const QPointer<DojoPaymentTerminal> self(this);
    // Copied because the clean-up calls below still need these values when the object is already
    // gone.
    const DojoAccount account = m_account;
    const QString terminalId = m_terminalId;
    const PaymentRequest request = m_request;
    m_paymentIntentId.reset();
    m_terminalSessionId.reset();
    m_seenEventCount = 0;
    setStep(Step::Connecting);

    bool failed = false;
    bool network = false;
    // The session was asked for and no answer told of it: one may be live on the terminal.
    bool sessionUnknown = false;
    // Kept apart from network errors: a reply without an id is an answer, but it leaves just as
    // open whether a session exists.
    bool sessionWithoutId = false;
    QString failure;
    PaymentRecord record = request.record;
    // What cannot be written down does not go: no intent, no session.
    const bool recorded = co_await record.begin();
    if (!recorded) {
        if (self && self->m_attempt == attempt) {
            self->m_creationToCancel = false;
            self->closeNotRecorded();
        }
        co_return;
    }
    try {
        const Json intent = co_await DojoService::createPaymentIntent(account, request.amountMinor,
                                                                      request.currencyCode, request.orderLogId);
        const QString intentId = dojoText(intent, "id");
        // Thrown before a session is asked for, so sessionUnknown is still false and the record is
        // closed as not taken.
        if (intentId.isEmpty())
            throw DojoError("No payment intent ID received from Dojo");
        // Recorded before the check below, so the intent id is written down even if the terminal
        // was removed meanwhile.
        co_await record.learnt("intent_id", intentId);
        // Cancelled or removed while the intent was made. No session exists yet, so cancelling the
        // intent is enough and the record can be closed.
        if (!self || !self->_running(attempt)) {
            co_await DojoService::cancelPaymentIntent(account, intentId);
            co_await record.notTaken();
            if (self)
                self->m_creationToCancel = false;
            co_return;
        }
        self->m_paymentIntentId = intentId;

        // Set before the request and cleared once an id has arrived, so that any exception between
        // the two leaves the question open for the code after the catch.
        sessionUnknown = true;
        const Json session = co_await DojoService::createTerminalSession(account, intentId, terminalId);
        const QString sessionId = dojoText(session, "id");
        sessionWithoutId = sessionId.isEmpty();
        if (sessionWithoutId)
            throw DojoError("No terminal session ID received from Dojo");
        sessionUnknown = false;
        co_await record.learnt("session_id", sessionId);
        // Cancelled or removed while the session was made: it must not stay open on the terminal.
        if (!self) {
            // The final state is not read here, so the record is not closed as not taken.
            co_await DojoService::cancelSession(account, intentId, sessionId);
            co_return;
        }
        if (!self->_running(attempt)) {
            // The flag is cleared after this has finished, which keeps tryAgain blocked until the
            // old session is settled.
            co_await self->_cancelAndSettle(attempt, intentId, sessionId);
            if (self)
                self->m_creationToCancel = false;
            co_return;
        }
        self->m_terminalSessionId = sessionId;
        self->setProviderUnreachable(false);
        // The reply to the creation can already carry events, which are shown without waiting for
        // the first poll.
        self->_applyNotificationEvents(eventsOf(session));
        self->setStep(Step::Waiting);
        co_await self->_pollStatus(attempt, sessionId);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] _startPayment error: " + QString::fromUtf8(error.what());
        // The handler just notes what happened, because co_await is not allowed inside a catch
        // block; the waiting steps follow below it.
        failed = true;
        network = error_text::isNetworkError(error);
        failure = error_text::friendly(error);
    }
    if (!failed)
        co_return;
    // A refused creation made no session; a lost answer to the session's creation, or one that
    // names no session, may have made one, which the settler finds through the intent.
    const bool outcomeUnknown = sessionUnknown && (network || sessionWithoutId);
    // A refusal by Dojo has sessionUnknown true but network false, so the record is closed. A lost
    // connection during the same call has both true, and the record stays open.
    if (!outcomeUnknown)
        co_await record.notTaken();
    if (!self)
        co_return;
    self->m_creationToCancel = false;
    // A later attempt or a closed screen must not be changed by the failure of this one.
    if (self->m_attempt != attempt || self->isClosed())
        co_return;
    if (outcomeUnknown) {
        // A session may be live at the terminal: never "Try Again", and the screen says so, as
        // its cancel would.
        self->_fail(self->cancelRequested() ? unconfirmedCancelText() : kConnectionIssue + failure, true);
    } else if (network || KioskConfig::internetOffline()) {
        // No session is in doubt at this point, so the screen can close and leave the network
        // failure to its caller.
        self->closeWith({{QStringLiteral("success"), false}, {QStringLiteral("network_error"), true}});
    } else if (self->_running(attempt)) {
        self->_fail(kConnectionIssue + failure, false);
    }
}

// Reads the session once per pass until it reaches an end, the attempt stops running or the
// counted passes are used up. An unclear end goes to _endInDoubt and is not reported as a plain
// failure.
QCoro::Task<> DojoPaymentTerminal::_pollStatus(int attempt, QString sessionId)
{
    const QPointer<DojoPaymentTerminal> self(this);
    const DojoAccount account = m_account;
    int counter = 0;
    while (counter < kCountedPasses) {
        if (!self || !self->_running(attempt))
            co_return;
        co_await Clock::sleep(kPollInterval);
        if (!self || !self->_running(attempt))
            co_return;

        bool network = false;
        std::optional<QString> failure;
        QString status;
        try {
            const Json session = co_await DojoService::getSessionStatus(account, sessionId);
            if (!self || !self->_running(attempt))
                co_return;
            self->setProviderUnreachable(false);
            status = dojoText(session, "status");
            self->_applyNotificationEvents(eventsOf(session));
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("[Dojo] _pollStatus error (poll #%1): ").arg(counter) +
                                        QString::fromUtf8(error.what());
            network = error_text::isNetworkError(error);
            failure = error_text::friendly(error);
        }
        if (network) {
            // Dojo out of reach is Dojo's trouble: the kiosk's own connection is the poll's to judge.
            if (self)
                self->setProviderUnreachable(true);
            // The continue skips the counter, so an outage does not use up the 90 passes. Such a
            // pass pauses for 4 seconds in all, 1 before the read and 3 after it.
            co_await Clock::sleep(kOfflinePause);
            continue;
        }
        // Needed again for the way through the catch, where the object may have gone during the
        // failed read.
        if (!self || !self->_running(attempt))
            co_return;
        // An error other than a network one says nothing about the card, so the session is read
        // further before the payment is given up.
        if (failure) {
            const QString message = kConnectionIssue + *failure;
            co_await self->_endInDoubt(attempt, sessionId, message);
            co_return;
        }

        // Any status beyond waiting for the card counts as processing; an empty one tells nothing
        // and changes nothing.
        if (!status.isEmpty() && status != u"WaitingForCard")
            self->setPaymentProcessing(true);
        if (status == u"Initiated") {
            self->setStep(Step::Presenting);
        } else if (status == u"Authorized") {
            self->setStep(Step::Processing);
        } else if (status == u"SignatureVerificationRequired") {
            self->setStep(Step::Processing);
            // Not awaited, so the poll goes on reading while the answer is under way.
            fireAndForget(answerSignature(account, sessionId));
        } else if (status == u"Captured") {
            co_await self->_succeed(attempt, sessionId);
            co_return;
        } else if (status == u"Declined" || status == u"Canceled") {
            qInfo().noquote() << "[Dojo] Poll status: " + status;
            // The screen is updated before the record, because the object may be gone by the time
            // the write returns.
            self->_fail(status == u"Declined" ? kDeclinedText : kDojoCancelledText, false);
            co_await self->m_request.record.notTaken();
            co_return;
        } else if (status == u"Expired") {
            qInfo().noquote() << "[Dojo] Poll status: Expired";
            // Expiry alone does not prove that no money was taken, so the session is read again
            // for a late result.
            co_await self->_endInDoubt(attempt, sessionId, kExpiredText);
            co_return;
        }
        ++counter;
    }
    if (!self || !self->_running(attempt))
        co_return;
    qWarning().noquote() << "[Dojo] _pollStatus: max polls (90) reached — timeout";
    co_await self->_endInDoubt(attempt, sessionId, kNoResponseText);
}

// Reads the session until it shows a clear outcome or the settle time is over. Abandoned means
// that another path has taken over, and the caller must then change nothing. With cancelling set,
// the caller has already sent the cancel; without it, this method sends one itself before it gives
// up.
QCoro::Task<DojoPaymentTerminal::Outcome> DojoPaymentTerminal::_settle(int attempt, QString sessionId, bool cancelling)
{
    const QPointer<DojoPaymentTerminal> self(this);
    const DojoAccount account = m_account;
    const std::optional<QString> intentId = m_paymentIntentId;
    // During a cancel the finished flag is already set by _cancel, so it must not count as a
    // reason to stop. Otherwise it means that the payment was ended elsewhere.
    const auto wanted = [&self, attempt, cancelling] {
        return self && self->m_attempt == attempt && !self->isClosed() && (cancelling || !self->finished());
    };
    const qint64 deadline = Clock::monotonicMs() + kSettleTime.count();
    QString status;
    for (bool first = true;; first = false) {
        // After a cancel the first read follows at once. In the other case the poll has only just
        // read the session, so a pause comes first.
        if (!first || !cancelling)
            co_await Clock::sleep(kPollInterval);
        if (!wanted())
            co_return Outcome::Abandoned;
        status = co_await readFinalStatus(account, sessionId);
        if (!wanted())
            co_return Outcome::Abandoned;
        if (const std::optional<Outcome> settled = _settledOutcome(status))
            co_return *settled;
        // Tested after the read, so at least one read takes place however long it lasts.
        if (Clock::monotonicMs() >= deadline)
            break;
    }
    // Of the final states only "Expired" can get this far, as the other three have returned from
    // the loop. Cancelling an expired session would settle nothing, and in a cancel the request
    // has already gone out.
    if (cancelling || isFinalStatus(status))
        co_return Outcome::Unknown;

    // Still running, or unreadable: the payment is given up, so the terminal must not take the card.
    qWarning().noquote() << "[Dojo] No outcome in time; cancelling the session before giving up";
    co_await DojoService::cancelSession(account, intentId, sessionId);
    if (!wanted())
        co_return Outcome::Abandoned;
    // Read once more because the card may have been taken before the cancel arrived. Anything
    // still unclear counts as Unknown.
    status = co_await readFinalStatus(account, sessionId);
    if (!wanted())
        co_return Outcome::Abandoned;
    co_return _settledOutcome(status).value_or(Outcome::Unknown);
}

// None stands for every status that does not settle the payment, including "Expired" and the empty
// one of a failed read.
std::optional<DojoPaymentTerminal::Outcome> DojoPaymentTerminal::_settledOutcome(const QString& status)
{
    if (status == u"Captured")
        return Outcome::Captured;
    if (status == u"Declined")
        return Outcome::Declined;
    if (status == u"Canceled")
        return Outcome::Canceled;
    return std::nullopt;
}

// Settles a payment the poll could not finish and reports the result. The message is the caller's
// reason, shown unless the session turns out captured or declined.
QCoro::Task<> DojoPaymentTerminal::_endInDoubt(int attempt, QString sessionId, QString message)
{
    const QPointer<DojoPaymentTerminal> self(this);
    const Outcome outcome = co_await _settle(attempt, sessionId, false);
    if (!self || outcome == Outcome::Abandoned)
        co_return;
    if (outcome == Outcome::Captured) {
        co_await self->_succeed(attempt, sessionId);
        co_return;
    }
    // Canceled and Unknown both show the caller's message, but Unknown alone marks the outcome as
    // uncertain, which blocks tryAgain.
    if (outcome == Outcome::Declined)
        self->_fail(kDeclinedText, false);
    else
        self->_fail(message, outcome == Outcome::Unknown);
    // Unknown stays open in the journal: the settler reads it again later.
    if (outcome != Outcome::Unknown)
        co_await self->m_request.record.notTaken();
}

QCoro::Task<> DojoPaymentTerminal::_cancelAndSettle(int attempt, std::optional<QString> intentId, QString sessionId)
{
    const QPointer<DojoPaymentTerminal> self(this);
    const DojoAccount account = m_account;
    co_await DojoService::cancelSession(account, intentId, sessionId);
    if (!self)
        co_return;
    // The card may have been taken as the cancel went out: the final state decides. A capture goes
    // on to the success handler without holding up whoever awaits the cancel.
    const Outcome outcome = co_await self->_settle(attempt, sessionId, true);
    if (!self || outcome == Outcome::Abandoned)
        co_return;
    if (outcome == Outcome::Captured) {
        fireAndForget(self->_succeed(attempt, sessionId));
        co_return;
    }
    if (outcome == Outcome::Unknown) {
        // Dojo never told how the session ended: the card may have been taken meanwhile.
        self->_fail(unconfirmedCancelText(), true);
        co_return;
    }
    // Declined and Canceled both arrive here: after a cancel the customer reads that it was
    // cancelled, and in both cases no payment was taken.
    self->_fail(kDojoCancelledText, false);
    co_await self->m_request.record.notTaken();
}

// Reports a capture once per attempt. The flag is set before the first wait, so a second path that
// finds the same capture returns at once.
QCoro::Task<> DojoPaymentTerminal::_succeed(int attempt, QString sessionId)
{
    if (m_captured || m_attempt != attempt)
        co_return;
    m_captured = true;
    const QPointer<DojoPaymentTerminal> self(this);
    setPaymentProcessing(true);
    // A cancel made while the session was being created has already shown the failure and started
    // the countdown; a capture found afterwards must stop it.
    stopAutoHomeCountdown();
    setStep(Step::Success);
    setFinished(true);
    // Written down before the pause: a kiosk stopped now still places the order. One the journal
    // could not write down is placed at once: the backend's order is then its record.
    const PaymentRecord record = m_request.record;
    const bool written = co_await record.captured(sessionId);
    if (written)
        co_await Clock::sleep(kSuccessDelay);
    if (!self || self->isClosed())
        co_return;
    PaymentCapture capture;
    capture.provider = provider();
    capture.reference = sessionId;
    try {
        // A failing handler does not undo the payment: the screen stays on success, and the error
        // is logged. A network error also marks the kiosk as offline.
        co_await self->callSuccessHandler(std::move(capture));
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] Success callback error: " + QString::fromUtf8(error.what());
        if (error_text::isNetworkError(error))
            markOffline();
    }
}

// The events are taken as a list that grows from read to read, and its length tells whether there
// is news. After 3 seen events a list of 3 is ignored; one of 5 shows the fifth and passes over
// the fourth.
void DojoPaymentTerminal::_applyNotificationEvents(const Json& events)
{
    if (!events.is_array() || events.empty() || qsizetype(events.size()) <= m_seenEventCount)
        return;
    m_seenEventCount = qsizetype(events.size());
    setPaymentProcessing(true);
    const QString type = dojoText(events.back(), "notificationType");
    if (!type.isEmpty() && !finished() && !isClosed())
        setStatusText(dojoNotificationText(type));
}

void DojoPaymentTerminal::_fail(const QString& message, bool uncertain)
{
    setPaymentProcessing(false);
    // Read before the step changes, since afterwards it would be true in every case. A second
    // failure, such as an unconfirmed cancel after the first cancel text, replaces the message
    // without starting the countdown anew.
    const bool countdownRuns = step() == Step::Failed;
    setStep(Step::Failed);
    setErrorMessage(message);
    setOutcomeUncertain(uncertain);
    setFinished(true);
    if (!countdownRuns)
        startAutoHomeCountdown();
}

// The attempt number is needed besides the flags: after a retry a leftover coroutine of attempt 1
// would otherwise take the running attempt 2 for its own.
bool DojoPaymentTerminal::_running(int attempt) const
{
    return m_attempt == attempt && !finished() && !isClosed();
}
