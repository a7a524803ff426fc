/*
 * Runs a loopback HTTP or HTTPS server that answers from registered routes and can misbehave on
 * request. Arriving bytes go into a per-connection buffer; serve takes requests off it one at a
 * time, records each, picks a fault for it and hands both to respond, which runs the route through
 * answer and writes the result. A connection's busy flag holds back later requests while an answer
 * is owed. Routes and faults are both tried in the order they were added, and the first match
 * wins.
 */
#include "fake_http_server.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <sys/socket.h>

namespace {

// A pattern ending in a slash is a prefix: "/files/" matches "/files/a", while "/files" matches
// only itself.
bool pathMatches(const QString& pattern, const QString& path)
{
    return pattern.endsWith(u'/') ? path.startsWith(pattern) : path == pattern;
}

// Closes with a reset instead of an orderly close, as a peer that crashed or a middlebox would.
void resetConnection(QTcpSocket* socket)
{
    // Lingering switched on with a time of zero makes the close discard unsent data and send a
    // reset.
    const linger noLinger{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    socket->abort();
}

}  // namespace

class FakeHttpServer::Listener : public QTcpServer
{
public:
    QSslConfiguration tls;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (tls.isNull()) {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            addPendingConnection(socket);
            return;
        }
        auto* socket = new QSslSocket(this);
        // The configuration must be in place before encryption starts, since the handshake uses
        // it.
        socket->setSslConfiguration(tls);
        socket->setSocketDescriptor(descriptor);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

// Per-socket state: bytes not yet parsed, and whether an answer is still owed (a delay or a stall),
// in which case further requests on the connection wait their turn.
class FakeHttpServer::Connection : public QObject
{
public:
    // The socket is the parent, so this state is deleted together with it.
    explicit Connection(QTcpSocket* socket) : QObject(socket), socket(socket) {}

    QTcpSocket* socket;
    QByteArray buffer;
    bool busy = false;
    bool continued = false;  // "100 Continue" sent for the request being read
};

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), m_listener(std::make_unique<Listener>())
{
    connect(m_listener.get(), &QTcpServer::newConnection, this, &FakeHttpServer::acceptConnections);
}

// Defined here because destroying the listener needs its full type, which only this file has.
FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen(quint16 port, const QSslConfiguration& tls)
{
    m_listener->tls = tls;
    m_tls = !tls.isNull();
    // Accepts connections from this machine only. Port 0 lets the system choose a free one, which
    // port() then reports.
    return m_listener->listen(QHostAddress::LocalHost, port);
}

quint16 FakeHttpServer::port() const
{
    return m_listener->serverPort();
}

QUrl FakeHttpServer::origin() const
{
    QUrl url;
    url.setScheme(m_tls ? "https" : "http");
    url.setHost("127.0.0.1");
    url.setPort(port());
    return url;
}

QString FakeHttpServer::errorString() const
{
    return m_listener->errorString();
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes.append({method, path, std::move(handler)});
}

void FakeHttpServer::injectFault(const QString& path, const FakeFault& fault, int times)
{
    injectFault([path](const FakeHttpRequest& request) { return pathMatches(path, request.path); }, fault, times);
}

void FakeHttpServer::injectFault(Match match, const FakeFault& fault, int times)
{
    m_faults.append({std::move(match), fault, times});
}

void FakeHttpServer::clearFaults()
{
    m_faults.clear();
}

void FakeHttpServer::setRewrite(Rewrite rewrite)
{
    m_rewrite = std::move(rewrite);
}

QList<FakeHttpRequest> FakeHttpServer::journal() const
{
    return m_journal;
}

void FakeHttpServer::clearJournal()
{
    m_journal.clear();
}

void FakeHttpServer::acceptConnections()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        auto* connection = new Connection(socket);
        // The connection is the context object, so the handler goes away with it.
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { serve(connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before the handler was connected may raise no further signal, so they
        // are served here.
        if (socket->bytesAvailable() > 0)
            serve(connection);
    }
}

void FakeHttpServer::serve(Connection* connection)
{
    // Reads even while busy: a request that arrives during a delay is kept in the buffer and
    // served afterwards.
    connection->buffer += connection->socket->readAll();
    while (!connection->busy) {
        FakeHttpParse parse = takeHttpRequest(connection->buffer);
        if (parse.status == FakeHttpParse::Status::Incomplete) {
            // This point is reached again each time part of the body arrives, and the flag keeps
            // the interim reply to one per request.
            if (parse.expectsContinue && !connection->continued) {
                connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                connection->continued = true;
            }
            return;
        }
        connection->continued = false;
        if (parse.status == FakeHttpParse::Status::Invalid) {
            connection->socket->write(FakeHttpReply::json(400, {{"message", "Bad Request"}}).serialize(false));
            // After a misshapen request there is no telling where the next one begins, so the
            // connection ends.
            connection->socket->disconnectFromHost();
            return;
        }
        // Recorded before any fault applies, so tests also see requests that are dropped or
        // stalled.
        m_journal.append(parse.request);
        emit requestReceived(parse.request);

        // An injected fault takes precedence, and the rewrite is then not called. The rewrite is
        // handed the route's own answer, so the route has already run by the time it decides.
        std::optional<FakeFault> injected = takeFault(parse.request);
        if (!injected && m_rewrite)
            injected = m_rewrite(parse.request, answer(parse.request));
        const FakeFault fault = injected.value_or(FakeFault{});
        if (fault.action == FakeFault::Action::Stall) {
            connection->busy = true;
            return;
        }
        if (fault.delay.count() > 0) {
            connection->busy = true;
            // Tied to the connection, so the timer does nothing if the client has gone by then.
            // The request is copied because the parsed one ends with this call.
            QTimer::singleShot(fault.delay, connection, [this, connection, request = parse.request, fault] {
                connection->busy = false;
                // Resumes with requests that were buffered during the delay, provided the
                // connection is still usable.
                if (respond(connection, request, fault))
                    serve(connection);
            });
            return;
        }
        if (!respond(connection, parse.request, fault))
            return;
    }
}

// Returns true only when the connection stays open and the next request may be served. The faults
// handled in the switch do not run the route here; the ones after it may.
bool FakeHttpServer::respond(Connection* connection, const FakeHttpRequest& request, const FakeFault& fault)
{
    QTcpSocket* socket = connection->socket;
    switch (fault.action) {
    case FakeFault::Action::Drop:
        resetConnection(socket);
        return false;
    case FakeFault::Action::Endless:
        // Nothing more is read on this connection.
        connection->busy = true;
        streamForever(socket, fault.reply.value_or(FakeHttpReply{}));
        return false;
    case FakeFault::Action::Garbage: {
        // The bytes include a zero, so the length is passed explicitly, less the terminator.
        static const char bytes[] = "\x16\x03\x01 not HTTP \xff\xfe\x00\r\n\r\n";
        socket->write(bytes, sizeof bytes - 1);
        socket->disconnectFromHost();
        return false;
    }
    default:
        break;
    }
    // The flag is not cleared again, so later requests on this connection are not served either.
    if (fault.action == FakeFault::Action::AnswerLost) {
        answer(request);
        connection->busy = true;
        return false;
    }
    // Otherwise the route runs only when it answers itself, so a failed call changes no state of the fake.
    FakeHttpReply reply = fault.reply && fault.action == FakeFault::Action::Answer ? *fault.reply : answer(request);
    // Needs a reply in the fault, which answerAfterActing supplies.
    if (fault.action == FakeFault::Action::ActThenAnswer)
        reply = *fault.reply;
    // The route has run by now, which is what sets this apart from Drop.
    if (fault.action == FakeFault::Action::LoseReply) {
        resetConnection(socket);
        return false;
    }
    if (fault.action == FakeFault::Action::Truncated) {
        // A 20-byte body is announced as 4116 bytes, so the client is still waiting for 4096 when
        // the connection closes.
        QByteArray bytes = reply.serialize(false);
        bytes.replace("Content-Length: " + QByteArray::number(reply.body.size()),
                      "Content-Length: " + QByteArray::number(reply.body.size() + 4096));
        socket->write(bytes);
        socket->disconnectFromHost();
        return false;
    }
    socket->write(reply.serialize(request.keepAlive()));
    socket->flush();
    emit answered(request);
    if (request.keepAlive())
        return true;
    socket->disconnectFromHost();
    return false;
}

void FakeHttpServer::streamForever(QTcpSocket* socket, const FakeHttpReply& head)
{
    QByteArray start = head.serialize(false);
    // No length: the body runs until the connection closes, which this side never does.
    start.replace("Content-Length: " + QByteArray::number(head.body.size()) + "\r\n", "");
    socket->write(start);
    static const QByteArray chunk(64 * 1024, '[');
    // Refills the queue to at least 256 KiB each time some of it is sent, so the stream goes on
    // without memory growing.
    const auto topUp = [socket] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

std::optional<FakeFault> FakeHttpServer::takeFault(const FakeHttpRequest& request)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->match(request))
            continue;
        // Copied first, since erasing the entry would destroy it. A fault injected for 2 times
        // serves two matching requests and is then gone.
        const FakeFault fault = it->fault;
        if (it->remaining != kUntilCleared && --it->remaining == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

FakeHttpReply FakeHttpServer::answer(const FakeHttpRequest& request)
{
    for (const Route& route : m_routes) {
        if (route.method == request.method && pathMatches(route.path, request.path)) {
            FakeHttpReply reply = route.handler(request);
            // Emitted before the reply is returned, so directly connected listeners finish before
            // it can be written.
            emit routeRan(request);
            return reply;
        }
    }
    // A known path with the wrong method ends here too, and no routeRan is emitted.
    return FakeHttpReply::json(404, {{"message", "Not Found"}});
}
