/*
 * Runs the TLS WebSocket server and holds what its connections share: the scripts, the terminals'
 * sales, the used message ids, the issued and retired keys, and the violations. Each accepted
 * socket becomes a FakeWorldpayConnection, which calls back here for its CONNECT reply and its
 * timeline, and to start or abort a sale. Sales are listed here and not in their connection, so
 * one can outlast the socket that asked for it. listen() has to come before setHoldUpgrades(),
 * which does nothing without a server.
 */
#include "fake_worldpay.h"

#include "fake_tls.h"
#include "fake_worldpay_connection.h"
#include "fake_worldpay_sale.h"

#include <QDateTime>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The form a JSON Web Token's parts take: "-" and "_" in place of "+" and "/", and no "=" padding.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

QStringList FakeWorldpay::Connection::commands() const
{
    QStringList result;
    for (const FakeStompFrame& frame : frames)
        result.append(frame.command);
    return result;
}

QList<FakeStompFrame> FakeWorldpay::Connection::framesOf(const QString& command) const
{
    QList<FakeStompFrame> result;
    for (const FakeStompFrame& frame : frames) {
        if (frame.command == command)
            result.append(frame);
    }
    return result;
}

// One timeline per exchange is enough as a default, since the last one in a queue is reused.
FakeWorldpay::FakeWorldpay(QObject* parent) : QObject(parent)
{
    setTimeline(Exchange::registration, {FakeWorldpayStep::newLicenseKey()});
    setTimeline(Exchange::refresh, {FakeWorldpayStep::newLicenseKey()});
    setTimeline(Exchange::sale, FakeWorldpayTimelines::approvedSale());
}

FakeWorldpay::~FakeWorldpay()
{
    // Connections are QObject children of the fake; left to ~QObject they would be deleted only
    // after the members of this class are gone.
    clear();
}

bool FakeWorldpay::listen(quint16 port)
{
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("FakeWorldpay"), QWebSocketServer::SecureMode);
    m_server->setSslConfiguration(FakeTls::signedByAuthority());
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &FakeWorldpay::acceptConnections);
    // The server's one hook into the upgrade; a refused origin is answered with 403.
    connect(m_server.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* authenticator) { authenticator->setAllowed(!m_refuseUpgrades); });
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 FakeWorldpay::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl FakeWorldpay::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QString FakeWorldpay::errorString() const
{
    return m_error;
}

void FakeWorldpay::setTimeline(Exchange exchange, const FakeWorldpayTimeline& timeline)
{
    m_timelines[exchange] = {timeline};
}

void FakeWorldpay::queueTimeline(Exchange exchange, const FakeWorldpayTimeline& timeline)
{
    m_timelines[exchange].append(timeline);
}

void FakeWorldpay::setConnectReply(ConnectReply reply)
{
    m_connectReplies = {reply};
}

void FakeWorldpay::queueConnectReply(ConnectReply reply)
{
    m_connectReplies.append(reply);
}

void FakeWorldpay::setConnectedDelay(int ms)
{
    m_connectedDelayMs = ms;
}

void FakeWorldpay::setHoldUpgrades(bool hold)
{
    // Without a server the wish is dropped, not remembered for a later listen().
    if (!m_server)
        return;
    if (hold)
        m_server->pauseAccepting();
    else
        m_server->resumeAccepting();
}

void FakeWorldpay::setBeforeReceipt(Exchange exchange, const FakeWorldpayTimeline& steps)
{
    m_beforeReceipt[exchange] = steps;
}

void FakeWorldpay::setRefuseUpgrades(bool refuse)
{
    m_refuseUpgrades = refuse;
}

void FakeWorldpay::setCrlfLineEnds(bool crlf)
{
    m_crlf = crlf;
}

void FakeWorldpay::setDuplicateReceipts(bool duplicate)
{
    m_duplicateReceipts = duplicate;
}

QString FakeWorldpay::makeLicenseKey(qint64 expirySecondsSinceEpoch)
{
    // The serial keeps two keys with the same expiry second apart. Retired keys are looked up by
    // their text, so equal keys would be retired together.
    static int serial = 0;
    const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
    const Json payload{{"sub", "fake-pos"}, {"jti", ++serial}, {"exp", expirySecondsSinceEpoch}};
    // The third part is constant text and not a computed signature, so a reader can decode the key
    // but not verify it.
    return QString::fromLatin1(base64Url(QByteArray::fromStdString(header.dump())) + '.' +
                               base64Url(QByteArray::fromStdString(payload.dump())) + '.' +
                               base64Url("fake-signature"));
}

QStringList FakeWorldpay::issuedKeys() const
{
    return m_issuedKeys;
}

QList<FakeWorldpay::Sale> FakeWorldpay::sales() const
{
    QList<Sale> result;
    for (const FakeWorldpaySale* sale : m_sales)
        result.append(sale->record());
    return result;
}

int FakeWorldpay::capturedSaleCount() const
{
    return int(std::count_if(m_sales.cbegin(), m_sales.cend(), [](const FakeWorldpaySale* sale) { return sale->record().captured; }));
}

int FakeWorldpay::openSaleCount() const
{
    return int(std::count_if(m_sales.cbegin(), m_sales.cend(), [](const FakeWorldpaySale* sale) { return sale->record().open; }));
}

int FakeWorldpay::connectionCount() const
{
    return int(m_connections.size());
}

FakeWorldpay::Connection FakeWorldpay::connection(int index) const
{
    // value() gives null for an index out of range, negative ones too, and the caller then gets a
    // default record.
    if (!m_connections.value(index))
        return {};
    Connection record = m_connections[index]->record();
    // A sale can be aborted or captured after its connection has closed, so these two flags are
    // read from the sale at the time of asking.
    if (const FakeWorldpaySale* sale = saleOf(index)) {
        record.aborted = sale->record().aborted;
        record.captured = sale->record().captured;
    }
    return record;
}

QList<FakeWorldpay::Connection> FakeWorldpay::connections() const
{
    QList<Connection> result;
    for (int index = 0; index < m_connections.size(); ++index)
        result.append(connection(index));
    return result;
}

QStringList FakeWorldpay::violations() const
{
    return m_violations;
}

void FakeWorldpay::clearViolations()
{
    m_violations.clear();
}

void FakeWorldpay::clear()
{
    // Sales go before connections because each was built with a pointer to its connection.
    // Timelines, CONNECT replies and switches stay as set; connection indexes start at 0 again.
    qDeleteAll(m_sales);
    m_sales.clear();
    qDeleteAll(m_connections);
    m_connections.clear();
    m_violations.clear();
    m_messageIds.clear();
    m_issuedKeys.clear();
    m_retiredKeys.clear();
}

void FakeWorldpay::acceptConnections()
{
    // One signal may stand for several waiting sockets. The index is the position in
    // m_connections, which connection() relies on.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        const int index = int(m_connections.size());
        m_connections.append(new FakeWorldpayConnection(this, socket, index));
        emit connectionOpened(index);
    }
}

FakeWorldpayTimeline FakeWorldpay::takeTimeline(Exchange exchange)
{
    // With A and B queued, the first call takes A and later calls get B, which stays as the last
    // entry.
    QList<FakeWorldpayTimeline>& queue = m_timelines[exchange];
    if (queue.isEmpty())
        return {};
    return queue.size() > 1 ? queue.takeFirst() : queue.first();
}

FakeWorldpay::ConnectReply FakeWorldpay::takeConnectReply()
{
    // The list starts with one reply, and neither the setters nor this method leave it empty, so
    // first() has an element.
    return m_connectReplies.size() > 1 ? m_connectReplies.takeFirst() : m_connectReplies.first();
}

void FakeWorldpay::startSale(FakeWorldpayConnection* connection, const QString& merchantReference)
{
    const FakeWorldpay::Connection& record = connection->record();
    for (const FakeWorldpaySale* sale : std::as_const(m_sales)) {
        // The paypoint decides, not the connection: an open sale blocks its terminal even when the
        // socket that started it is gone.
        if (sale->record().open && sale->record().paypointReference == record.paypointReference) {
            addViolation(record.index, QStringLiteral("a second sale on paypoint %1 while sale %2 is open")
                                           .arg(record.paypointReference, sale->record().merchantReference));
            // The refusal comes before takeTimeline(), so a refused request uses up no script and
            // leaves no Sale record.
            connection->deliver(FakeWorldpayStep::paymentError(
                QStringLiteral(R"({"code":"TERMINAL_BUSY","message":"A payment is already in progress on this terminal"})")));
            return;
        }
    }
    auto* sale = new FakeWorldpaySale(this, connection, record.index, record.paypointReference, merchantReference,
                                      takeTimeline(Exchange::sale));
    // Listed before start(), so whatever start() sets off at once can already find the sale.
    m_sales.append(sale);
    sale->start();
}

bool FakeWorldpay::abortSale(FakeWorldpayConnection* connection, const QString& merchantReference)
{
    for (FakeWorldpaySale* sale : std::as_const(m_sales)) {
        // Both must match: an abort sent on a new connection for a sale begun on an older one
        // returns false.
        if (sale->record().connection == connection->record().index && sale->record().merchantReference == merchantReference) {
            sale->abort();
            return true;
        }
    }
    return false;
}

const FakeWorldpaySale* FakeWorldpay::saleOf(int connection) const
{
    // A connection has at most one sale, as onSend() stops at its second request; one refused as
    // busy has none and gives null.
    for (const FakeWorldpaySale* sale : m_sales) {
        if (sale->record().connection == connection)
            return sale;
    }
    return nullptr;
}

void FakeWorldpay::retireKey(const QString& key)
{
    // A connection without a key presents an empty one. Were that retired, the next refresh
    // without a key would be refused as well.
    if (!key.isEmpty())
        m_retiredKeys.insert(key);
}

bool FakeWorldpay::isRetired(const QString& key) const
{
    return m_retiredKeys.contains(key);
}

void FakeWorldpay::addViolation(int index, const QString& problem)
{
    // The problem goes in last, so a "%1" within its text is left alone.
    m_violations.append(QStringLiteral("connection %1: %2").arg(index).arg(problem));
}

bool FakeWorldpay::takeMessageId(const QString& id)
{
    // The set spans all connections, so an id reused on a later connection is caught too, until
    // clear().
    if (m_messageIds.contains(id))
        return false;
    m_messageIds.insert(id);
    return true;
}

QString FakeWorldpay::issueLicenseKey()
{
    const qint64 aDayFromNow = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
    // The key is recorded as it is made, so issuedKeys() lists it even if its message never
    // reaches the kiosk.
    m_issuedKeys.append(makeLicenseKey(aDayFromNow));
    return m_issuedKeys.last();
}
