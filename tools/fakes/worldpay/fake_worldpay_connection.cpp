/*
 * Serves one WebSocket of the kiosk. A message goes from receive() through readKioskFrame() to
 * handle(), which picks the method for its command; answers go from deliver() through out() to
 * sendText(). Flags for CONNECT, the receipt, the request and DISCONNECT track the order of
 * frames, and a breach is often only recorded while the exchange goes on. Registration and refresh
 * timelines play on this object's own player, but a sale is handed to the fake, since it belongs
 * to the paypoint's terminal.
 */
#include "fake_worldpay_connection.h"

#include "fake_worldpay_checks.h"

#include <QTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::optional<FakeWorldpay::Exchange> exchangeOfSubscription(const QString& destination)
{
    if (destination == QLatin1String("/client/v1/pos/registration"))
        return FakeWorldpay::Exchange::registration;
    if (destination == QLatin1String("/client/v1/pos/registration/refresh"))
        return FakeWorldpay::Exchange::refresh;
    // Payment results and errors both count as the sale exchange, so a kiosk can subscribe to both
    // on one connection without a violation.
    if (destination.startsWith(QLatin1String("/client/v1/payment/")) || destination == QLatin1String("/client/v1/error"))
        return FakeWorldpay::Exchange::sale;
    return std::nullopt;
}

// The abort destination has no entry, because onSend() deals with it before asking here.
std::optional<FakeWorldpay::Exchange> exchangeOfRequest(const QString& destination)
{
    if (destination == QLatin1String("/v1/pos/registration"))
        return FakeWorldpay::Exchange::registration;
    if (destination == QLatin1String("/v1/pos/registration/refresh"))
        return FakeWorldpay::Exchange::refresh;
    if (destination == QLatin1String("/v1/payment"))
        return FakeWorldpay::Exchange::sale;
    return std::nullopt;
}

bool carriesLicenseKey(const QString& body)
{
    const QByteArray bytes = body.toUtf8();
    const Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    // value() may be called on objects only. A body that isn't JSON, or whose key is empty or not
    // a string, counts as carrying no key.
    const Json key = json.is_object() ? json.value("pointOfSaleLicenseKey", Json()) : Json();
    return key.is_string() && !key.get<std::string>().empty();
}

QString replyDestination(std::optional<FakeWorldpay::Exchange> exchange)
{
    if (exchange == FakeWorldpay::Exchange::registration)
        return QStringLiteral("/client/v1/pos/registration");
    if (exchange == FakeWorldpay::Exchange::refresh)
        return QStringLiteral("/client/v1/pos/registration/refresh");
    // A sale has no single reply destination, so its message steps must name their own.
    return {};
}

}  // namespace

FakeWorldpayConnection::FakeWorldpayConnection(FakeWorldpay* fake, QWebSocket* socket, int index)
    : QObject(fake), m_fake(fake), m_socket(socket), m_player(this)
{
    // The server makes its sockets its own children; detached, this one is no longer deleted along
    // with the server.
    m_socket->setParent(nullptr);
    // Set before the first violation(), which puts the index into its text.
    m_record.index = index;
    const QNetworkRequest request = socket->request();
    m_record.path = request.url().path(QUrl::FullyEncoded);
    m_record.paypointReference = FakeWorldpayChecks::paypointReference(request);
    if (request.hasRawHeader("Authorization"))
        m_record.authorization = QString::fromUtf8(request.rawHeader("Authorization"));
    m_host = QUrl(QStringLiteral("//") + QString::fromUtf8(request.rawHeader("Host"))).host();
    // The upgrade has already been accepted at this point, so its problems are recorded and the
    // connection stays open.
    for (const QString& problem : FakeWorldpayChecks::upgrade(request))
        violation(problem);

    connect(socket, &QWebSocket::textMessageReceived, this, &FakeWorldpayConnection::receive);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this] { violation(QStringLiteral("binary message; frames go in text messages")); });
    connect(socket, &QWebSocket::disconnected, this, &FakeWorldpayConnection::onClosed);
}

FakeWorldpayConnection::~FakeWorldpayConnection()
{
    // Cuts the signals first, so a disconnected signal raised while the socket goes away can't
    // call into this half-destroyed object.
    if (m_socket)
        m_socket->disconnect(this);
}

void FakeWorldpayConnection::receive(const QString& message)
{
    // Kept before any parsing, so messages also holds texts that turn out not to be frames.
    m_record.messages.append(message);
    // Only a lone "\n" counts as a heart-beat. "\r\n" falls through to readKioskFrame(), which
    // refuses it for having no NUL.
    if (message == QLatin1String("\n")) {
        ++m_record.heartbeats;
        emit m_fake->heartbeatReceived(m_record.index);
        return;
    }
    QString problem;
    const std::optional<FakeStompFrame> frame = readKioskFrame(message, &problem);
    if (!frame) {
        violation(problem);
        return;
    }
    m_record.frames.append(*frame);
    // Handled before the signal goes out, so a listener of frameReceived finds the frame's
    // violations already recorded.
    handle(*frame);
    emit m_fake->frameReceived(m_record.index, frame->command);
}

void FakeWorldpayConnection::handle(const FakeStompFrame& frame)
{
    // Both order checks only record: the frame is still handled below, so one slip doesn't hide
    // what the kiosk does next.
    if (m_disconnectReceived)
        violation(frame.command + QStringLiteral(" after DISCONNECT"));
    if (frame.command != QLatin1String("CONNECT") && !m_connected)
        violation(frame.command + QStringLiteral(" before CONNECT"));

    if (frame.command == QLatin1String("CONNECT"))
        onConnect(frame);
    else if (frame.command == QLatin1String("SUBSCRIBE"))
        onSubscribe(frame);
    else if (frame.command == QLatin1String("SEND"))
        onSend(frame);
    else if (frame.command == QLatin1String("DISCONNECT")) {
        m_disconnectReceived = true;
        for (const QString& problem : FakeWorldpayChecks::disconnect(frame))
            violation(problem);
    } else {
        violation(QStringLiteral("unknown command ") + frame.command);
    }
}

void FakeWorldpayConnection::onConnect(const FakeStompFrame& frame)
{
    if (m_connected)
        violation(QStringLiteral("CONNECT twice"));
    // Set on receipt and not when CONNECTED leaves, so frames the kiosk sends during a delayed or
    // missing answer are not reported as early.
    m_connected = true;
    for (const QString& problem : FakeWorldpayChecks::connect(frame, m_host, m_record.authorization))
        violation(problem);
    m_presentedKey = frame.header(QStringLiteral("x-wp-authorization")).value_or(QString());
    // Taken before the key is looked at, so a connection refused for a retired key still uses up
    // one queued reply.
    FakeWorldpay::ConnectReply reply = m_fake->takeConnectReply();
    if (!m_presentedKey.isEmpty() && m_fake->isRetired(m_presentedKey)) {
        violation(QStringLiteral("CONNECT presents a licence key that a refresh has retired"));
        reply = FakeWorldpay::ConnectReply::accessDenied;
    }
    // Only CONNECTED is delayed; a denial goes out at once. With this object as the timer's
    // context, the call is dropped if the connection is deleted first.
    if (reply == FakeWorldpay::ConnectReply::connected && m_fake->m_connectedDelayMs > 0) {
        QTimer::singleShot(m_fake->m_connectedDelayMs, this, [this] { answerConnect(FakeWorldpay::ConnectReply::connected); });
        return;
    }
    answerConnect(reply);
}

void FakeWorldpayConnection::answerConnect(FakeWorldpay::ConnectReply reply)
{
    switch (reply) {
    case FakeWorldpay::ConnectReply::connected:
        sendText(this->frame(QStringLiteral("CONNECTED"), {{QStringLiteral("version"), QStringLiteral("1.1")},
                                                           {QStringLiteral("heart-beat"), QStringLiteral("10000,10000")},
                                                           {QStringLiteral("server"), QStringLiteral("FakeWorldpay")}}));
        break;
    case FakeWorldpay::ConnectReply::accessDenied:
        sendText(this->frame(QStringLiteral("ERROR"), {{QStringLiteral("message"), QStringLiteral("Access is denied")}},
                             QStringLiteral("Access is denied")));
        break;
    // The socket stays open with no answer, which leaves the kiosk to its own timeout.
    case FakeWorldpay::ConnectReply::silent:
        break;
    }
}

void FakeWorldpayConnection::onSubscribe(const FakeStompFrame& frame)
{
    for (const QString& problem : FakeWorldpayChecks::subscribe(frame))
        violation(problem);
    const QString destination = frame.header(QStringLiteral("destination")).value_or(QString());
    const std::optional<FakeWorldpay::Exchange> exchange = exchangeOfSubscription(destination);
    if (!exchange) {
        violation(QStringLiteral("SUBSCRIBE to unknown destination ") + destination);
        return;
    }
    // Recorded only; the newer exchange then replaces the older one.
    if (m_record.exchange && m_record.exchange != exchange)
        violation(QStringLiteral("SUBSCRIBE to ") + destination + QStringLiteral(" on a connection of another exchange"));
    m_record.exchange = exchange;
    // messageFrame() needs this id, as a MESSAGE names the subscription it answers.
    m_subscriptions.insert(destination, frame.header(QStringLiteral("id")).value_or(QString()));

    const std::optional<QString> receipt = frame.header(QStringLiteral("receipt"));
    // The SUBSCRIBE that asks for a receipt counts as the last of its set; the others get no
    // answer.
    if (!receipt)
        return;
    // Runs after the subscription is stored, so a message step here already finds its id.
    for (const FakeWorldpayStep& step : m_fake->m_beforeReceipt.value(*exchange))
        deliver(step);
    // The parameter named frame hides the method of that name, hence this->.
    const QString receiptFrame = this->frame(QStringLiteral("RECEIPT"), {{QStringLiteral("receipt-id"), *receipt}});
    m_receiptGiven = true;
    // Joined into one string, the two receipts travel in a single WebSocket message, so the kiosk
    // has to split it at the NULs.
    sendText(m_fake->m_duplicateReceipts ? receiptFrame + receiptFrame : receiptFrame);
}

void FakeWorldpayConnection::onSend(const FakeStompFrame& frame)
{
    for (const QString& problem : FakeWorldpayChecks::send(frame))
        violation(problem);
    const QString messageId = frame.header(QStringLiteral("x-wp-message-id")).value_or(QString());
    if (!m_fake->takeMessageId(messageId))
        violation(QStringLiteral("message id sent twice: ") + messageId);

    const QString destination = frame.header(QStringLiteral("destination")).value_or(QString());
    // An abort is a further SEND on a connection that has already made its request, so it must
    // leave before the check for a second request.
    if (destination == QLatin1String("/v1/payment/abort")) {
        onAbort(frame);
        return;
    }
    const std::optional<FakeWorldpay::Exchange> exchange = exchangeOfRequest(destination);
    if (!exchange) {
        violation(QStringLiteral("SEND to unknown destination ") + destination);
        return;
    }
    // This check and the next record a problem but let the request through to its timeline.
    if (!m_receiptGiven)
        violation(QStringLiteral("SEND before the subscriptions' receipt"));
    if (m_record.exchange != exchange)
        violation(QStringLiteral("SEND to ") + destination + QStringLiteral(" without its subscriptions"));
    if (m_requestReceived) {
        violation(QStringLiteral("request sent twice on one connection"));
        // Stops here, since a second request would start another sale or restart the player.
        return;
    }
    m_requestReceived = true;
    // Replies are addressed by this exchange, so it follows the request even when the
    // subscriptions were for another.
    m_record.exchange = exchange;
    // Another refresh retired the key since this connection presented it.
    if (exchange == FakeWorldpay::Exchange::refresh && m_fake->isRetired(m_presentedKey)) {
        // Two connections can both CONNECT with key K while it is valid. Once the first one's
        // refresh hands out a new key, K is retired and the second one's request ends here,
        // without taking a timeline.
        violation(QStringLiteral("refresh of a licence key that another refresh has retired"));
        deliver(FakeWorldpayStep::errorFrame(QStringLiteral("Access is denied")));
        return;
    }
    if (exchange == FakeWorldpay::Exchange::sale) {
        const QByteArray body = frame.body.toUtf8();
        const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
        // A reference that is missing or not a string stays empty, and the sale is still started
        // under that empty name.
        if (json.is_object() && json.value("merchantTransactionReference", Json()).is_string())
            m_record.merchantReference = QString::fromStdString(json["merchantTransactionReference"].get<std::string>());
        m_fake->startSale(this, m_record.merchantReference);
        return;
    }
    // The timeline is taken only now, after the checks that return early, so a request refused
    // above leaves the queue as it was.
    m_player.start(m_fake->takeTimeline(*exchange), [this](const FakeWorldpayStep& step) {
        deliver(step);
        return false;
    });
}

void FakeWorldpayConnection::onAbort(const FakeStompFrame& frame)
{
    const QByteArray body = frame.body.toUtf8();
    const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    const Json reference = json.is_object() ? json.value("merchantTransactionReference", Json()) : Json();
    // The exchange is already set by SUBSCRIBE, so the request flag is needed too: subscribing to
    // a sale's results starts no sale.
    if (m_record.exchange != FakeWorldpay::Exchange::sale || !m_requestReceived) {
        violation(QStringLiteral("abort without a sale on this connection"));
        return;
    }
    // The type is tested first because get() throws on a value that is not a string. A sale
    // refused as busy was not listed, so aborting it lands here as well.
    if (!reference.is_string() || !m_fake->abortSale(this, QString::fromStdString(reference.get<std::string>())))
        violation(QStringLiteral("abort names another sale: ") + frame.body);
}

void FakeWorldpayConnection::onClosed()
{
    // Makes a repeated call harmless, so connectionClosed goes out once for each connection.
    if (!m_record.open)
        return;
    m_record.open = false;
    // Any end the fake did not start counts as the kiosk's, a broken link included.
    m_record.closedByKiosk = !m_closedByFake;
    m_record.closeCode = m_socket->closeCode();
    emit m_fake->connectionClosed(m_record.index);
}

void FakeWorldpayConnection::deliver(const FakeWorldpayStep& step)
{
    using Kind = FakeWorldpayStep::Kind;
    // A timeline may go on after the socket has closed. Its later steps do nothing here, so they
    // neither issue nor retire a key.
    if (!m_record.open)
        return;
    switch (step.kind) {
    case Kind::message: {
        const QString destination = step.destination.isEmpty() ? replyDestination(m_record.exchange) : step.destination;
        out(messageFrame(destination, step.body), step);
        // Only a refresh that hands out a key retires the old one; a scripted refusal leaves the
        // kiosk's key valid for another try.
        if (m_record.exchange == FakeWorldpay::Exchange::refresh && carriesLicenseKey(step.body))
            m_fake->retireKey(m_presentedKey);
        break;
    }
    case Kind::newLicenseKey: {
        const Json body{{"pointOfSaleLicenseKey", m_fake->issueLicenseKey().toStdString()}};
        out(messageFrame(replyDestination(m_record.exchange), QString::fromStdString(body.dump())), step);
        if (m_record.exchange == FakeWorldpay::Exchange::refresh)
            m_fake->retireKey(m_presentedKey);
        break;
    }
    case Kind::errorFrame: {
        QList<std::pair<QString, QString>> headers;
        // Without an errorMessage the ERROR frame has no message header at all, which differs from
        // an empty one.
        if (step.errorMessage)
            headers.append({QStringLiteral("message"), *step.errorMessage});
        out(frame(QStringLiteral("ERROR"), headers, step.body), step);
        break;
    }
    case Kind::close:
        // Text held back by joinNext is sent before the close, or the kiosk would not get it. A
        // drop leaves such text unsent.
        sendText(std::exchange(m_pending, QString()));
        // Set before the socket is touched, because onClosed() reads it and may run from within
        // the closing call.
        m_closedByFake = true;
        m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        break;
    case Kind::drop:
        m_closedByFake = true;
        // abort() ends the connection without a closing handshake, as a lost link would.
        m_socket->abort();
        break;
    case Kind::heartbeat:
        out(m_fake->m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"), step);
        break;
    case Kind::raw:
        // Sent as scripted, with no framing and no CR LF setting applied, so a test can send
        // broken frames.
        out(step.body, step);
        break;
    case Kind::result:
    case Kind::holdUntilAbort:
    case Kind::cardTakenAtAbort:
        // Recorded, so a script given to the wrong exchange shows up in violations().
        violation(QStringLiteral("a sale's step in a timeline that is not a sale's"));
        break;
    }
}

QString FakeWorldpayConnection::messageFrame(const QString& destination, const QString& body)
{
    const auto subscription = m_subscriptions.constFind(destination);
    if (subscription == m_subscriptions.cend()) {
        // The empty text returned here makes out() send nothing, so the kiosk's missing SUBSCRIBE
        // shows as a violation.
        violation(QStringLiteral("no subscription for ") + destination + QStringLiteral(" when its message was due"));
        return {};
    }
    // Counted up before use, so the first message of connection 0 has the id "fake-0-1".
    ++m_sentMessages;
    return frame(QStringLiteral("MESSAGE"),
                 {{QStringLiteral("destination"), destination},
                  {QStringLiteral("content-type"), QStringLiteral("application/json")},
                  {QStringLiteral("subscription"), *subscription},
                  {QStringLiteral("message-id"), QStringLiteral("fake-%1-%2").arg(m_record.index).arg(m_sentMessages)},
                  {QStringLiteral("content-length"), QString::number(body.toUtf8().size())}},
                 body);
}

void FakeWorldpayConnection::out(const QString& text, const FakeWorldpayStep& step)
{
    // Returns before m_pending is touched, so text held for joining waits for the next step that
    // has some.
    if (text.isEmpty())
        return;
    QString pending = std::exchange(m_pending, QString()) + text;
    if (step.split) {
        // Cuts inside the newest text and not inside what was held. With 10 characters held and 20
        // new, the cut is at 30 - 10 = 20: the first message has the held 10 and half of the new
        // text, the second the other 10.
        const qsizetype middle = pending.size() - text.size() / 2;
        sendText(pending.left(middle));
        pending = pending.mid(middle);
    }
    if (step.joinNext)
        m_pending = pending;
    else
        sendText(pending);
}

void FakeWorldpayConnection::sendText(const QString& text)
{
    // Empty text is skipped, such as the second half of a one-character split, and so is anything
    // after the close.
    if (!text.isEmpty() && m_record.open)
        m_socket->sendTextMessage(text);
}

QString FakeWorldpayConnection::frame(const QString& command, const QList<std::pair<QString, QString>>& headers,
                                      const QString& body) const
{
    // The fake's STOMP frames are built here, so the line-end setting holds for them all and takes
    // effect from the next frame.
    return FakeStompFrame{command, headers, body}.text(m_fake->m_crlf);
}

void FakeWorldpayConnection::violation(const QString& problem)
{
    // Only records; the socket stays open, and callers decide whether to go on.
    m_fake->addViolation(m_record.index, problem);
}
