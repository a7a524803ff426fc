#include "payments/worldpay/worldpay_sale.h"

#include "payments/worldpay/worldpay_endpoint.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "core/base/fire_and_forget.h"
#include "core/base/transport_error.h"

#include <QStringDecoder>

#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kResultLimit = 180s;
constexpr Clock::Duration kAbortGrace = 3s;
// The sale's messages carry receipts and card details: the console gets their lengths only.
constexpr int kRawLogLimit = 0;

const QString kLogName = QStringLiteral("initiatePayment");
const QString kClosedError = QStringLiteral("Connection closed without payment response");

struct SaleState
{
    std::shared_ptr<WorldpaySale> active;
    // The latest sale's connection, also after an abort emptied the active slot.
    std::weak_ptr<WorldpayConnection> latestConnection;
    QString publisherId;
    QString merchantRef;
};

SaleState& saleState()
{
    static SaleState state;
    return state;
}

QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

Json parseBody(const QString& body)
{
    const QByteArray bytes = body.toUtf8();
    return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
}

// The outcome of the result's first payment, empty when there is none.
QString firstOutcome(const Json& result)
{
    const auto payments = result.find("payments");
    if (payments == result.end() || !payments->is_array() || payments->empty() || !(*payments)[0].is_object())
        return {};
    return text((*payments)[0], "outcome");
}

Json saleBody(const QString& merchantRef, qint64 amountMinor)
{
    Json body;
    body["paymentType"] = "sale";
    body["merchantTransactionReference"] = toStdString(merchantRef);
    body["instruction"]["value"]["amount"] = amountMinor;
    body["instruction"]["paymentInstrument"]["type"] = "card/present";
    return body;
}

Json abortBody(const QString& merchantRef)
{
    Json body;
    body["merchantTransactionReference"] = toStdString(merchantRef);
    return body;
}

QCoro::Task<> closeAfterAbort(std::shared_ptr<WorldpayConnection> connection)
{
    co_await Clock::sleep(kAbortGrace);
    co_await WorldpayConnection::disconnectAndClose(connection);
}

}  // namespace

WorldpaySale::WorldpaySale(std::shared_ptr<WorldpayConnection> connection, QString posId, qint64 amountMinor,
                           QString merchantRef, WorldpayService::ReceiptHandler onReceipt,
                           WorldpayService::StatusHandler onStatusUpdate)
    : WorldpayExchange(std::move(connection), kLogName,
                       {{QStringLiteral("sub-notification"), QStringLiteral("/client/v1/payment/notification")},
                        {QStringLiteral("sub-receipt"), QStringLiteral("/client/v1/payment/receipt")},
                        {QStringLiteral("sub-result"), QStringLiteral("/client/v1/payment/result")},
                        {QStringLiteral("sub-complete"), QStringLiteral("/client/v1/payment/complete")},
                        {QStringLiteral("sub-error"), QStringLiteral("/client/v1/error")}},
                       QStringLiteral("/v1/payment"), std::move(posId))
    , m_amountMinor(amountMinor)
    , m_merchantRef(std::move(merchantRef))
    , m_onReceipt(std::move(onReceipt))
    , m_onStatusUpdate(std::move(onStatusUpdate))
{
}

std::shared_ptr<WorldpaySale>& WorldpaySale::active()
{
    return saleState().active;
}

bool WorldpaySale::inProgress()
{
    const std::shared_ptr<WorldpayConnection> connection = saleState().latestConnection.lock();
    return connection && connection->isOpen();
}

QCoro::Task<> WorldpaySale::waitUntilNoneInProgress()
{
    const std::shared_ptr<WorldpayConnection> connection = saleState().latestConnection.lock();
    if (connection && connection->isOpen())
        co_await qCoro(connection.get(), &WorldpayConnection::closed, Clock::realDuration(kResultLimit));
}

QString WorldpaySale::connectedLine() const
{
    return QStringLiteral(" ← CONNECTED. Subscribing to all payment destinations + sending...");
}

QString WorldpaySale::requestBody()
{
    return toQString(saleBody(m_merchantRef, m_amountMinor).dump());
}

void WorldpaySale::logRequest(const QString& body)
{
    log(QStringLiteral(" → Sending Sale request (Payment request) /v1/payment body: ") + body);
}

void WorldpaySale::onSubscriptionsConfirmed()
{
    m_onStatusUpdate(QStringLiteral("waiting"));
}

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
        WorldpayConnection::closeInBackground(connection());
    } else if (subscription == QLatin1String("sub-error")) {
        log(QStringLiteral(" ← error received: ") + frame.body);
        fail(std::make_exception_ptr(
            WorldpayError(WorldpayError::kindOfRefusal(frame.body), QStringLiteral("Worldpay Error: ") + frame.body)));
        WorldpayConnection::closeInBackground(connection());
    }
}

void WorldpaySale::onNotification(const Json& body)
{
    if (!body.is_object())
        return;
    const QString notification = text(body, "notificationText");
    log(QStringLiteral(" ← notification: ") + notification);
    if (!notification.isEmpty())
        m_onStatusUpdate(notification);
}

void WorldpaySale::onReceipt(const Json& body)
{
    if (!body.is_object())
        return;
    const QString type = text(body, "type");
    const QString content = text(body, "content");
    if (content.isEmpty())
        return;
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString receipt = bytes ? utf8(*bytes) : QString();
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
    const Json result = parseBody(body);
    if (!result.is_object()) {
        log(QStringLiteral(" ← result decode error: the result is not a JSON object"));
        // The provider answered, but what it answered cannot be read: the card may have been charged.
        fail(std::make_exception_ptr(
            WorldpayError(WorldpayError::Kind::invalidReply, QStringLiteral("Invalid payment response"), true)));
        return;
    }
    log(QStringLiteral(" ← v1/payment/result received. outcome=") + firstOutcome(result) + QStringLiteral(" result=") +
        text(result, "result"));
    if (hasEnded())
        return;
    m_result = result;
    succeed();
}

void WorldpaySale::logErrorFrame(const StompFrame&, const QString& text)
{
    log(QStringLiteral(" ← ERROR: ") + text);
}

void WorldpaySale::onSocketError(const QString& error)
{
    if (requestSent()) {
        fail(std::make_exception_ptr(WorldpayError(WorldpayError::Kind::connectionLost,
                                                   QStringLiteral("Connection lost without payment response (") + error + u')',
                                                   true)));
        return;
    }
    fail(std::make_exception_ptr(TransportError(TransportError::Kind::Network, QStringLiteral("SocketException: ") + error)));
}

void WorldpaySale::onClosed()
{
    log(QStringLiteral(" ← WebSocket closed"));
    // Once the sale has gone, only the provider knows whether the card was charged.
    fail(std::make_exception_ptr(WorldpayError(WorldpayError::Kind::connectionLost, kClosedError, requestSent())));
}

bool WorldpayService::saleInProgress()
{
    return WorldpaySale::inProgress();
}

QCoro::Task<Json> WorldpayService::initiatePayment(qint64 amountMinor, QString licenseKey, ReceiptHandler onReceipt,
                                                   StatusHandler onStatusUpdate, QString paypointRef, QString posId,
                                                   bool live)
{
    SaleState& sale = saleState();
    sale.publisherId = posId;
    const QUrl url = _wsUrl(paypointRef, live);
    WorldpayLog::info(kLogName + QStringLiteral(" → connecting to ") + url.toString());
    WorldpayLog::info(kLogName + QStringLiteral(" → posId: %1, amount: %2, production: %3")
                                     .arg(posId)
                                     .arg(amountMinor)
                                     .arg(live ? QStringLiteral("true") : QStringLiteral("false")));
    WorldpayEndpoint::requireSingleLine(posId, QStringLiteral("POS ID"));
    const QNetworkRequest request = WorldpayEndpoint::upgradeRequest(url, licenseKey);
    QCoro::Task<std::shared_ptr<WorldpayConnection>> opening = WorldpayConnection::open(request, kLogName, kRawLogLimit);
    const std::shared_ptr<WorldpayConnection> connection = co_await std::move(opening);
    WorldpayLog::info(kLogName + QStringLiteral(" → STOMP connection opened"));

    // An earlier sale still waiting for its end has had its result; its connection goes now.
    if (sale.active && sale.active->connection()->isOpen())
        WorldpayConnection::closeInBackground(sale.active->connection());
    sale.merchantRef = _genMerchantRef();
    const auto exchange = std::make_shared<WorldpaySale>(connection, posId, amountMinor, sale.merchantRef,
                                                         std::move(onReceipt), std::move(onStatusUpdate));
    sale.active = exchange;
    sale.latestConnection = connection;
    WorldpayLog::info(kLogName + QStringLiteral(" → merchantTransactionReference: ") + sale.merchantRef);

    WorldpayLog::info(kLogName + QStringLiteral(" → sending CONNECT frame (x-wp-authorization)"));
    exchange->start(url.host(), WorldpayEndpoint::wpAuthorization(licenseKey));
    const bool ended = co_await exchange->waitForOutcome(kResultLimit);
    std::exception_ptr failure = exchange->failure();
    if (!ended) {
        WorldpayLog::info(kLogName + QStringLiteral(" ← TIMEOUT after 180s"));
        failure = std::make_exception_ptr(
            TransportError(TransportError::Kind::Timeout, QStringLiteral("TimeoutException: Worldpay payment timed out")));
    }
    if (!failure) {
        const QString outcome = firstOutcome(exchange->result());
        WorldpayLog::info(kLogName +
                          QStringLiteral(" → payment flow progressing (awaiting complete notification in background). outcome=") +
                          (outcome.isEmpty() ? QStringLiteral("?") : outcome));
        co_return exchange->result();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        WorldpayLog::info(kLogName + QStringLiteral(" → failed: ") + QString::fromUtf8(error.what()));
    }
    exchange->stopListening();
    WorldpayConnection::closeInBackground(connection);
    if (sale.active == exchange)
        sale.active.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<> WorldpayService::cancelSession()
{
    SaleState& sale = saleState();
    const std::shared_ptr<WorldpaySale> exchange = std::exchange(sale.active, nullptr);
    if (!exchange)
        co_return;
    WorldpayLog::info(QStringLiteral("Cancelling session..."));
    const std::shared_ptr<WorldpayConnection> connection = exchange->connection();
    if (sale.publisherId.isEmpty() || sale.merchantRef.isEmpty() || !connection->isOpen()) {
        WorldpayConnection::closeInBackground(connection);
        co_return;
    }
    try {
        connection->sendRequest(QStringLiteral("/v1/payment/abort"), sale.publisherId,
                                toQString(abortBody(sale.merchantRef).dump()));
        WorldpayLog::info(QStringLiteral("Sent cancel frame for ") + sale.merchantRef);
    } catch (const std::exception& error) {
        WorldpayLog::info(QStringLiteral("Error cancelling session: ") + QString::fromUtf8(error.what()));
    }
    fireAndForget(closeAfterAbort(connection));
}
