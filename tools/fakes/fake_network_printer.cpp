/*
 * Plays a network printer at the level of real TCP connections. setBehaviour opens, closes or
 * rebuilds the listening server on the port kept in m_port, and take wires an accepted connection
 * by the behaviour in force at that moment. When a connection that is being read closes, its bytes
 * join m_received and ticketReceived is emitted.
 */
#include "fake_network_printer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

constexpr int defaultBacklog = 50;

// Closing with a zero linger time sends a reset instead of the orderly close.
void reset(QTcpSocket* socket)
{
    // The option must be set before abort(), which gives up the descriptor.
    const linger abortive{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket->abort();
    // Deletion is deferred because this runs inside the socket's own readyRead signal.
    socket->deleteLater();
}

}  // namespace

FakeNetworkPrinter::FakeNetworkPrinter(QObject* parent) : QObject(parent)
{
}

FakeNetworkPrinter::~FakeNetworkPrinter() = default;

bool FakeNetworkPrinter::listen(quint16 port)
{
    m_port = port;
    return open(defaultBacklog);
}

quint16 FakeNetworkPrinter::port() const
{
    return m_port;
}

QString FakeNetworkPrinter::errorString() const
{
    return m_error;
}

bool FakeNetworkPrinter::open(int backlog)
{
    m_queueFiller.reset();
    m_server = std::make_unique<QTcpServer>();
    m_server->setListenBacklogSize(backlog);
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeNetworkPrinter::acceptConnections);
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        m_error = m_server->errorString();
        return false;
    }
    // After a start on port 0 this holds the port the system chose, so a later reopen listens on
    // the same one.
    m_port = m_server->serverPort();
    return true;
}

void FakeNetworkPrinter::setBehaviour(Behaviour behaviour)
{
    m_behaviour = behaviour;
    if (behaviour == Behaviour::refuse) {
        m_server.reset();
        return;
    }
    if (behaviour != Behaviour::stall) {
        // A server that is already accepting stays as it is; only one closed by refuse or blocked
        // by stall is opened anew.
        if (!m_server || m_queueFiller)
            open(defaultBacklog);
        return;
    }
    // A queue of one that this printer never serves, taken by a connection of its own: the
    // system then drops every further connection attempt unanswered.
    open(0);
    m_server->pauseAccepting();
    m_queueFiller = std::make_unique<QTcpSocket>();
    m_queueFiller->connectToHost(QHostAddress::LocalHost, m_port);
    m_queueFiller->waitForConnected(1000);
}

QList<QByteArray> FakeNetworkPrinter::received() const
{
    return m_received;
}

void FakeNetworkPrinter::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // A pending connection belongs to the server; the new parent keeps it alive when
        // setBehaviour replaces that server.
        socket->setParent(this);
        take(socket);
    }
}

void FakeNetworkPrinter::take(QTcpSocket* socket)
{
    switch (m_behaviour) {
    case Behaviour::neverRead:
        // Qt stops reading from the system once this much waits unread.
        socket->setReadBufferSize(1);
        return;
    case Behaviour::reset:
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { reset(socket); });
        return;
    default:
        break;
    }
    auto ticket = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [socket, ticket] { ticket->append(socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, ticket] {
        // Takes what is still buffered at the close; a connection that sent nothing is recorded as
        // an empty ticket.
        ticket->append(socket->readAll());
        m_received.append(*ticket);
        socket->deleteLater();
        emit ticketReceived(*ticket);
    });
}
