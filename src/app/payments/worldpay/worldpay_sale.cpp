/*
 * Runs one card sale as a coroutine over its own STOMP connection, while callbacks from that
 * connection move it along. run() takes its turn at the terminal, opens the connection, waits for
 * the subscriptions, sends the request and waits for an outcome; meanwhile the message and socket
 * handlers call succeed() or fail(), which end that wait. The latest sale sits in one static slot,
 * through which cancelSession(), the next run() and the in-progress checks reach it. requestSent()
 * is the dividing line throughout: a failure before it means nothing was taken, a failure after it
 * leaves the outcome uncertain.
 */
#include "payments/worldpay/worldpay_sale.h"

#include "payments/worldpay/worldpay_endpoint.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_terminal_lock.h"
#include "core/base/signal_within.h"
#include "core/base/transport_error.h"

#include <QStringDecoder>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// One budget for subscribing, the before-send handler and the result together; it also bounds
// waitUntilNoneInProgress().
constexpr Clock::Duration kResultLimit = 180s;
// How long the terminal's answer to the abort sent at the time limit is waited for.
constexpr Clock::Duration kAbortAnswerLimit = 3s;
// The sale's messages carry receipts and card details: the console gets their lengths only.
constexpr int kSaleLogLimit = 0;

const QString kLogName = QStringLiteral("initiatePayment");
const QString kClosedError = QStringLiteral("Connection closed without payment response");

// The slot holds the sale after run() has returned, so its still open connection can be found and
// closed later. A new run() replaces it.
std::shared_ptr<WorldpaySale>& latestSale()
{
    static std::shared_ptr<WorldpaySale> sale;
    return sale;
}

// A missing key and a value that is not a string both read as empty, so callers test for emptiness
// alone.
QString saleText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Malformed text does not throw: the last argument turns exceptions off and gives a discarded
// value, for which is_object() is false. The callers' object check therefore covers bad JSON too.
Json parseBody(const QString& body)
{
    const QByteArray bytes = body.toUtf8();
    return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
}

// The outcome of the result's first payment, empty when there is none.
QString firstOutcome(const Json& result)
{
    const auto payments = result.find("payments");
    // The order matters: the array must be known to have an element before [0] is read.
    if (payments == result.end() || !payments->is_array() || payments->empty() || !(*payments)[0].is_object())
        return {};
    return saleText((*payments)[0], "outcome");
}

// The amount goes out as the integer it came in as, with no decimal conversion: 1250 is sent as
// 1250. Indexing a missing key creates the nested objects.
Json saleBody(const QString& merchantRef, qint64 amountMinor)
{
    Json body;
    body["paymentType"] = "sale";
    body["merchantTransactionReference"] = toStdString(merchantRef);
    body["instruction"]["value"]["amount"] = amountMinor;
    body["instruction"]["paymentInstrument"]["type"] = "card/present";
    return body;
}

// Names the sale by the same reference as its request, which is how the abort is tied to it.
Json abortBody(const QString& merchantRef)
{
    Json body;
    body["merchantTransactionReference"] = toStdString(merchantRef);
    return body;
}

// For the ends where no request went out: run() throws it, and abort() hands it to fail().
WorldpayError cancelledBeforeSent()
{
    return WorldpayError(WorldpayError::Kind::cancelled, QStringLiteral("Payment cancelled before it reached the terminal"));
}

// Marks the sale running for as long as run() lasts, however it ends.
class Running
{
public:
    // The flag must outlive this guard. In run() the shared pointer to the sale is declared first,
    // so it is destroyed after the guard.
    explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Running() { m_flag = false; }

private:
    bool& m_flag;
};

}  // namespace

// The base is built before the members, so it reads posId before the move into m_posId empties it.
// The subscription ids listed here are the ones onMessage() compares with; change both together.
WorldpaySale::WorldpaySale(QString posId, qint64 amountMinor, WorldpayService::ReceiptHandler onReceipt,
                           WorldpayService::StatusHandler onStatusUpdate, WorldpayService::SendHandler beforeSend)
    : WorldpayExchange(kLogName,
                       {{QStringLiteral("sub-notification"), QStringLiteral("/client/v1/payment/notification")},
                        {QStringLiteral("sub-receipt"), QStringLiteral("/client/v1/payment/receipt")},
                        {QStringLiteral("sub-result"), QStringLiteral("/client/v1/payment/result")},
                        {QStringLiteral("sub-complete"), QStringLiteral("/client/v1/payment/complete")},
                        {QStringLiteral("sub-error"), QStringLiteral("/client/v1/error")}},
                       QStringLiteral("/v1/payment"), posId)
    , m_posId(std::move(posId))
    , m_amountMinor(amountMinor)
    , m_onReceipt(std::move(onReceipt))
    , m_onStatusUpdate(std::move(onStatusUpdate))
    , m_beforeSend(std::move(beforeSend))
{
    // Lets waitUntilSubscribed() wait on one signal, which fires when the subscriptions are
    // confirmed or when the sale ends first.
    connect(this, &WorldpayExchange::ended, this, &WorldpaySale::advanced);
}

std::shared_ptr<WorldpaySale> WorldpaySale::latest()
{
    return latestSale();
}

bool WorldpaySale::inProgress()
{
    const std::shared_ptr<WorldpaySale>& sale = latestSale();
    return sale && (sale->isRunning() || (sale->connection() && sale->connection()->isOpen()));
}

QCoro::Task<> WorldpaySale::waitUntilNoneInProgress()
{
    // The local shared pointers keep the sale and its connection alive during the wait, even if a
    // new sale takes the slot meanwhile.
    const std::shared_ptr<WorldpaySale> sale = latestSale();
    const std::shared_ptr<WorldpayConnection> connection = sale ? sale->connection() : nullptr;
    if (connection && connection->isOpen()) {
        auto closing = signalWithin(connection.get(), &WorldpayConnection::closed, kResultLimit);
        co_await std::move(closing);
    }
}

QCoro::Task<Json> WorldpaySale::run(QUrl url, QString licenseKey)
{
    // Keeps the sale alive until the coroutine ends, whatever the caller does with its own
    // pointer.
    const std::shared_ptr<WorldpaySale> self = shared_from_this();
    // The slot is taken before the first wait, so cancelSession() can reach this sale while it
    // still queues for the terminal.
    const std::shared_ptr<WorldpaySale> earlier = std::exchange(latestSale(), self);
    const Running running(m_running);
    // One sale at a time on the terminal: an earlier one still running is given up, and this one
    // goes once that has ended.
    if (earlier && earlier->isRunning())
        earlier->abort();
    // Lets the wait for the terminal end early when abort() has set the flag. An empty hold is
    // then reported as a cancelled sale.
    const std::function<bool()> givenUp = [this] { return m_abortRequested; };
    QCoro::Task<std::optional<WorldpayTerminalLock::Hold>> turn = WorldpayTerminalLock::acquire(licenseKey, givenUp);
    const std::optional<WorldpayTerminalLock::Hold> hold = co_await std::move(turn);
    if (!hold)
        throw cancelledBeforeSent();
    // An earlier sale that has had its result may still wait for the end of its payment flow.
    if (earlier && earlier->connection() && earlier->connection()->isOpen())
        WorldpayConnection::closeInBackground(earlier->connection());

    // The key comes from the hold and not from the argument, here and in the CONNECT authorization
    // below, so both present the same one.
    const QNetworkRequest request = WorldpayEndpoint::upgradeRequest(url, hold->licenseKey());
    QCoro::Task<std::shared_ptr<WorldpayConnection>> opening = WorldpayConnection::open(request, kLogName, kSaleLogLimit);
    const std::shared_ptr<WorldpayConnection> connection = co_await std::move(opening);
    log(QStringLiteral(" → STOMP connection opened"));
    // An abort while the connection was opening could only leave its flag, so it is read here
    // before anything is sent.
    if (m_abortRequested) {
        WorldpayConnection::closeInBackground(connection);
        throw cancelledBeforeSent();
    }
    // The reference must be set before start(): the request and the abort carry it, and onResult()
    // accepts a result only if it matches.
    m_merchantRef = WorldpayService::_genMerchantRef();
    log(QStringLiteral(" → merchantTransactionReference: ") + m_merchantRef);
    log(QStringLiteral(" → sending CONNECT frame (x-wp-authorization)"));
    start(connection, url.host(), WorldpayEndpoint::wpAuthorization(hold->licenseKey()));

    // The clock starts here, so time spent queuing for the terminal or opening the connection is
    // not counted.
    const qint64 startedMs = Clock::monotonicMs();
    const bool subscribed = co_await waitUntilSubscribed(kResultLimit);
    if (subscribed)
        co_await send();
    const Clock::Duration spent(Clock::monotonicMs() - startedMs);
    // Waits for what is left of the limit: if subscribing and sending took 30 s, 150 s remain. If
    // the limit is used up, the wait is still one tick long, not zero or negative.
    bool ended = co_await waitForOutcome(std::max(kResultLimit - spent, Clock::Duration(1)));
    if (!ended) {
        log(QStringLiteral(" ← TIMEOUT after 180s"));
        if (requestSent()) {
            // The terminal must not take the card once nobody listens: abort first, and take its
            // answer if it comes at once.
            sendAbort();
            ended = co_await waitForOutcome(kAbortAnswerLimit);
        }
        // The request went out and even the abort brought no answer, so the error is marked
        // uncertain.
        if (!ended && requestSent()) {
            fail(std::make_exception_ptr(
                WorldpayError(WorldpayError::Kind::noResult, QStringLiteral("Worldpay payment timed out"), true)));
        } else if (!ended) {
            // Nothing was sent, so this is a plain transport timeout without the uncertain mark.
            fail(std::make_exception_ptr(
                TransportError(TransportError::Kind::Timeout, QStringLiteral("TimeoutException: Worldpay payment timed out"))));
        }
    }
    if (!failure()) {
        const QString outcome = firstOutcome(m_result);
        log(QStringLiteral(" → payment flow progressing (awaiting complete notification in background). outcome=") +
            (outcome.isEmpty() ? QStringLiteral("?") : outcome));
        // The connection stays open on success. It is closed by the complete message in
        // onMessage(), by cancelSession() or by the next sale's run().
        co_return m_result;
    }
    // Rethrown here to get at the text for the log; the last line of run() passes the failure to
    // the caller.
    try {
        std::rethrow_exception(failure());
    } catch (const std::exception& error) {
        log(QStringLiteral(" → failed: ") + QString::fromUtf8(error.what()));
    }
    // A sale that went to the terminal is aborted on every way out.
    if (requestSent())
        sendAbort();
    // Closing has to come after the abort, because sendAbort() does nothing on a connection that
    // is no longer open.
    stopListening();
    WorldpayConnection::closeInBackground(connection);
    std::rethrow_exception(failure());
}

QCoro::Task<bool> WorldpaySale::waitUntilSubscribed(Clock::Duration limit)
{
    if (!m_subscribed && !hasEnded()) {
        auto subscribing = signalWithin(this, &WorldpaySale::advanced, limit);
        co_await std::move(subscribing);
    }
    // The wait also returns on the time limit or on a failure, so both conditions are checked
    // again; false means the request must not be sent.
    co_return m_subscribed && !hasEnded();
}

QCoro::Task<> WorldpaySale::send()
{
    // The handler gets the reference before the request goes, so the sale can be recorded first.
    // If it throws, the sale fails unsent.
    if (m_beforeSend) {
        try {
            QCoro::Task<> written = m_beforeSend(m_merchantRef);
            co_await std::move(written);
        } catch (...) {
            // What cannot be written down does not go.
            fail(std::current_exception());
        }
    }
    // The sale may have failed or been given up while the handler was awaited.
    if (hasEnded() || m_abortRequested)
        co_return;
    sendRequest();
    // Sending may itself end the sale, and then no "waiting" is reported.
    if (!hasEnded())
        m_onStatusUpdate(QStringLiteral("waiting"));
}

void WorldpaySale::abort()
{
    // Without effect outside run(), on a second call, or once there is an outcome.
    if (!m_running || m_abortRequested || hasEnded())
        return;
    m_abortRequested = true;
    if (requestSent()) {
        // The sale is not failed here: run() goes on waiting, since a result may still arrive.
        sendAbort();
        return;
    }
    // Not sent, and now it never will be.
    if (connection())
        fail(std::make_exception_ptr(cancelledBeforeSent()));
    // For a sale still queuing in run(), which has no connection to fail yet: the lock is prompted
    // after the flag is set.
    WorldpayTerminalLock::nudge();
}

void WorldpaySale::sendAbort()
{
    if (m_abortSent || !connection() || !connection()->isOpen())
        return;
    // Set before the attempt, so a send that throws is not repeated. It also keeps run() from
    // sending a second abort after a timeout or a cancel.
    m_abortSent = true;
    try {
        connection()->sendRequest(QStringLiteral("/v1/payment/abort"), m_posId, toQString(abortBody(m_merchantRef).dump()));
        WorldpayLog::info(QStringLiteral("Sent cancel frame for ") + m_merchantRef);
    } catch (const std::exception& error) {
        // The error stops here, so that it cannot replace the failure run() is about to pass on.
        WorldpayLog::info(QStringLiteral("Error cancelling session: ") + QString::fromUtf8(error.what()));
    }
}

QString WorldpaySale::connectedLine() const
{
    return QStringLiteral(" ← CONNECTED. Subscribing to all payment destinations + sending...");
}

// Relies on m_merchantRef, which run() sets before start().
QString WorldpaySale::requestBody()
{
    return toQString(saleBody(m_merchantRef, m_amountMinor).dump());
}

void WorldpaySale::logRequest(const QString& body)
{
    log(QStringLiteral(" → Sending Sale request (Payment request) /v1/payment body: ") + body);
}

void WorldpaySale::onSubscribed()
{
    // The sale goes from run(), once; a repeated receipt changes nothing.
    if (!std::exchange(m_subscribed, true))
        emit advanced();
}

// Sorts messages by the subscription ids given in the constructor; one with another id is logged
// and otherwise ignored.
void WorldpaySale::onMessage(const StompFrame& frame)
{
    const QString subscription = frame.header(u"subscription");
    log(QStringLiteral(" ← MESSAGE sub=%1 body of %2 characters").arg(subscription).arg(frame.body.size()));
    if (subscription == QLatin1String("sub-notification")) {
        onNotification(parseBody(frame.body));
    } else if (subscription == QLatin1String("sub-receipt")) {
        onReceipt(parseBody(frame.body));
    } else if (subscription == QLatin1String("sub-result")) {
        onResult(frame.body);
    } else if (subscription == QLatin1String("sub-complete")) {
        log(QStringLiteral(" ← v1/payment/complete notification received"));
        // Only the end of this sale's flow, after its result, closes the connection.
        if (hasEnded() && !failure())
            WorldpayConnection::closeInBackground(connection());
    } else if (subscription == QLatin1String("sub-error")) {
        log(QStringLiteral(" ← error received: ") + frame.body);
        // The kind is derived from the refusal text, so that a refused key can be told apart by
        // isAccessDeniedError().
        failWith(WorldpayError::kindOfRefusal(frame.body), QStringLiteral("Worldpay Error: ") + frame.body);
    }
}

void WorldpaySale::onNotification(const Json& body)
{
    if (!body.is_object())
        return;
    const QString notification = saleText(body, "notificationText");
    log(QStringLiteral(" ← notification: ") + notification);
    // An empty or missing text is not passed on, so the status on display stays as it was.
    if (!notification.isEmpty())
        m_onStatusUpdate(notification);
}

void WorldpaySale::onReceipt(const Json& body)
{
    if (!body.is_object())
        return;
    // A receipt before this sale was sent belongs to another.
    if (!requestSent()) {
        log(QStringLiteral(" ← receipt before the sale was sent: not this sale's"));
        return;
    }
    const QString type = saleText(body, "type");
    const QString content = saleText(body, "content");
    if (content.isEmpty())
        return;
    // Strict decoding: a stray character makes the result false instead of being skipped, so a
    // damaged receipt is dropped and not handed on garbled.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString receipt = bytes ? utf8(*bytes) : QString();
    // The decoder works when its output is turned into a QString, so hasError() must be asked
    // after that. A bad receipt is logged and dropped; the sale goes on.
    if (!bytes || utf8.hasError()) {
        log(QStringLiteral(" ← receipt decode error: ") +
            (bytes ? QStringLiteral("the receipt is not UTF-8") : QStringLiteral("the receipt is not Base64")));
        return;
    }
    log(QStringLiteral(" ← receipt type=") + type);
    m_onReceipt(type, receipt);
}

void WorldpaySale::onResult(const QString& body)
{
    if (!requestSent()) {
        log(QStringLiteral(" ← result before the sale was sent: not this sale's"));
        return;
    }
    const Json result = parseBody(body);
    // Without an object there is no reference to compare, so the reply ends the sale. As the
    // request has been sent, the outcome is uncertain.
    if (!result.is_object()) {
        log(QStringLiteral(" ← result decode error: the result is not a JSON object"));
        failWith(WorldpayError::Kind::invalidReply, QStringLiteral("Invalid payment response"));
        return;
    }
    const QString reference = saleText(result, "merchantTransactionReference");
    // A result without a reference reads as empty, does not match, and is ignored like one of
    // another sale.
    if (reference != m_merchantRef) {
        log(QStringLiteral(" ← result of another sale (") + reference + QStringLiteral(") ignored"));
        return;
    }
    log(QStringLiteral(" ← v1/payment/result received. outcome=") + firstOutcome(result) + QStringLiteral(" result=") +
        saleText(result, "result"));
    // The first outcome stands: a later result for the same sale is logged but does not replace
    // it.
    if (hasEnded())
        return;
    // Stored before succeed(), because run() reads m_result once the wait ends.
    m_result = result;
    succeed();
}

void WorldpaySale::failWith(WorldpayError::Kind kind, const QString& text)
{
    // Once the sale has gone, only the provider knows whether the card was charged.
    fail(std::make_exception_ptr(WorldpayError(kind, text, requestSent())));
}

void WorldpaySale::logErrorFrame(const StompFrame&, const QString& text)
{
    log(QStringLiteral(" ← ERROR: ") + text);
}

void WorldpaySale::onErrorFrame(const QString& text)
{
    failWith(WorldpayError::kindOfRefusal(text), text);
}

void WorldpaySale::onSocketError(const QString& error)
{
    // The same socket error has two meanings: after the request it is an uncertain WorldpayError,
    // before it a TransportError with nothing taken.
    if (requestSent()) {
        failWith(WorldpayError::Kind::connectionLost, QStringLiteral("Connection lost without payment response (") + error + u')');
        return;
    }
    fail(std::make_exception_ptr(TransportError(TransportError::Kind::Network, QStringLiteral("SocketException: ") + error)));
}

void WorldpaySale::onClosed()
{
    log(QStringLiteral(" ← WebSocket closed"));
    // failWith() marks this uncertain only if the request had gone out.
    failWith(WorldpayError::Kind::connectionLost, kClosedError);
}

bool WorldpayService::saleInProgress()
{
    return WorldpaySale::inProgress();
}

QCoro::Task<Json> WorldpayService::initiatePayment(qint64 amountMinor, QString licenseKey, ReceiptHandler onReceipt,
                                                   StatusHandler onStatusUpdate, QString paypointRef, QString posId,
                                                   bool live, SendHandler beforeSend)
{
    // Throws for a malformed paypoint reference, before any sale is created.
    const QUrl url = _wsUrl(paypointRef, live);
    WorldpayLog::info(kLogName + QStringLiteral(" → connecting to ") + url.toString());
    WorldpayLog::info(kLogName + QStringLiteral(" → posId: %1, amount: %2, production: %3")
                                     .arg(posId)
                                     .arg(amountMinor)
                                     .arg(live ? QStringLiteral("true") : QStringLiteral("false")));
    // STOMP frames are built from lines, so the POS ID is checked before a sale uses it. An
    // exception here leaves the latest sale in its slot.
    WorldpayEndpoint::requireSingleLine(posId, QStringLiteral("POS ID"));
    // Must be owned by a shared pointer, since run() calls shared_from_this().
    const auto sale = std::make_shared<WorldpaySale>(posId, amountMinor, std::move(onReceipt), std::move(onStatusUpdate),
                                                     std::move(beforeSend));
    QCoro::Task<Json> running = sale->run(url, licenseKey);
    co_return co_await std::move(running);
}

// Returns without waiting for the sale to end; the outcome reaches whoever awaits
// initiatePayment().
QCoro::Task<> WorldpayService::cancelSession()
{
    const std::shared_ptr<WorldpaySale> sale = WorldpaySale::latest();
    if (!sale)
        co_return;
    if (sale->isRunning()) {
        WorldpayLog::info(QStringLiteral("Cancelling session..."));
        sale->abort();
        co_return;
    }
    // The sale has ended: a connection still open for the end of its payment flow closes now.
    if (sale->connection() && sale->connection()->isOpen()) {
        WorldpayLog::info(QStringLiteral("Cancelling session..."));
        WorldpayConnection::closeInBackground(sale->connection());
    }
}
