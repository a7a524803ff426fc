/*
 * Sends kitchen tickets to a network printer over TCP and turns failures into text for staff.
 * printOrderTicket reads the settings and calls sendDocument, which wraps send; send runs one
 * TicketConnection and waits for its finished signal. The connection moves through connecting,
 * writing and closing under one timer, and the first outcome it reaches is the one reported.
 * Errors travel as KitchenPrinterError up to sendDocument, which returns their text, and
 * failureText words that text for the screen.
 */
#include "printing/kitchen_printer.h"

#include "core/session/kiosk_storage.h"
#include "printing/kitchen_ticket.h"
#include "printing/printer_address.h"
#include "printing/receipt_console.h"
#include "core/base/error_text.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

constexpr quint16 defaultPort = 9100;

// The system's error numbers as Linux gives them; Qt names the error, not its number, and the
// diagnosis of a failed connection knows these on every system.
constexpr int refusedCode = 111;
constexpr int networkUnreachableCode = 101;
constexpr int hostUnreachableCode = 113;
constexpr int accessCode = 13;
constexpr int addressInUseCode = 98;

// A system code of 0 means no system number is known for the failure.
KitchenPrinterError socketError(const QString& message, int systemCode = 0)
{
    return KitchenPrinterError(KitchenPrinterError::Kind::Socket, message, systemCode);
}

KitchenPrinterError timedOut(const QString& message)
{
    return KitchenPrinterError(KitchenPrinterError::Kind::TimedOut, message);
}

// The failure of a connection as the socket reported it.
KitchenPrinterError connectionError(QAbstractSocket::SocketError error, const QString& text)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        // The wording matters: failureText finds its advice by looking for "refused" and "timed
        // out" in these messages.
        return socketError(QStringLiteral("Connection refused"), refusedCode);
    case QAbstractSocket::RemoteHostClosedError:
        return socketError(QStringLiteral("The printer closed the connection before the whole ticket was sent."));
    case QAbstractSocket::SocketTimeoutError:
        return timedOut(QStringLiteral("Connection timed out"));
    case QAbstractSocket::SocketAccessError:
        return socketError(text, accessCode);
    case QAbstractSocket::AddressInUseError:
        return socketError(text, addressInUseCode);
    default:
        break;
    }
    // Errors without a case of their own are told apart by their message text. A text that matches
    // nothing is passed on as it is, with code 0.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("timed out")))
        return timedOut(QStringLiteral("Connection timed out"));
    if (lower.contains(QLatin1String("network unreachable")))
        return socketError(text, networkUnreachableCode);
    if (lower.contains(QLatin1String("host unreachable")))
        return socketError(text, hostUnreachableCode);
    if (lower.contains(QLatin1String("address in use")))
        return socketError(text, addressInUseCode);
    return socketError(text);
}

// One ticket over one connection, as a small state machine: connect, write, close. It reports
// once, through finished; failure() then tells what went wrong, if anything.
class TicketConnection : public QObject
{
    Q_OBJECT

public:
    TicketConnection(QHostAddress address, quint16 port, std::function<QByteArray()> document,
                     KitchenPrinter::Limits limits)
        : m_address(std::move(address)), m_port(port), m_document(std::move(document)), m_limits(limits)
    {
        // One timer serves both phases: it is started with the connect limit and restarted with
        // the send limit once connected.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &TicketConnection::onTimeout);
        connect(&m_socket, &QTcpSocket::connected, this, &TicketConnection::onConnected);
        connect(&m_socket, &QTcpSocket::bytesWritten, this, &TicketConnection::onBytesWritten);
        connect(&m_socket, &QTcpSocket::disconnected, this, &TicketConnection::onDisconnected);
        connect(&m_socket, &QTcpSocket::errorOccurred, this, &TicketConnection::onError);
    }

    // Starts from the event loop, so that nothing is reported before the caller listens.
    void startLater()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_timer.start(Clock::realDuration(m_limits.connect));
                m_socket.connectToHost(m_address, m_port);
            },
            Qt::QueuedConnection);
    }

    const std::optional<KitchenPrinterError>& failure() const { return m_failure; }

signals:
    void finished();

private:
    void onConnected()
    {
        // The ticket is built once the printer has accepted the connection, so an unreachable
        // printer costs no rendering. An empty function or an empty ticket writes nothing, and the
        // job then just shows whether the printer can be reached.
        const QByteArray bytes = m_document ? m_document() : QByteArray();
        if (!bytes.isEmpty()) {
            const QString target = QStringLiteral("%1:%2").arg(m_address.toString()).arg(m_port);
            debugPrintReceipt(QStringLiteral("KITCHEN ORDER RECEIPT (TCP %1)").arg(target), bytes);
            qInfo().noquote()
                << QStringLiteral("[KitchenPrinter] Sending %1 bytes to %2 ...").arg(bytes.size()).arg(target);
        }
        // Restarting replaces the connect limit. The new limit covers both writing the ticket and
        // closing the connection.
        m_timer.start(Clock::realDuration(m_limits.send));
        m_socket.write(bytes);
        // Called directly because an empty ticket causes no bytesWritten signal, and the
        // connection would otherwise stay open until the timer ran out.
        onBytesWritten();
    }

    void onBytesWritten()
    {
        // The signal can come several times for one ticket, so the close waits until the socket's
        // buffer is empty. The state test keeps a later call from closing again, as the socket
        // then is no longer in ConnectedState.
        if (m_socket.bytesToWrite() == 0 && m_socket.state() == QAbstractSocket::ConnectedState) {
            m_allWritten = true;
            m_socket.disconnectFromHost();
        }
    }

    void onDisconnected()
    {
        // A disconnect counts as success only after every byte was handed over; an earlier one is
        // left to onError or the timer.
        if (m_allWritten)
            finish({});
    }

    void onError(QAbstractSocket::SocketError error)
    {
        // Once every byte is out, the printer closing its side is no failure of ours.
        if (m_allWritten && error == QAbstractSocket::RemoteHostClosedError)
            return;
        finish(connectionError(error, m_socket.errorString()));
    }

    void onTimeout()
    {
        // The state tells which phase ran out of time. m_allWritten is needed as well, because
        // during the close the socket has already left ConnectedState.
        finish(timedOut(m_socket.state() == QAbstractSocket::ConnectedState || m_allWritten
                            ? QStringLiteral("Sending the ticket timed out")
                            : QStringLiteral("Connection timed out")));
    }

    void finish(std::optional<KitchenPrinterError> failure)
    {
        if (m_finished)
            return;
        // Set before abort(), which can emit disconnected at once. If the time ran out during the
        // close, that signal would reach finish() again through onDisconnected and replace the
        // failure with success.
        m_finished = true;
        m_timer.stop();
        m_failure = std::move(failure);
        if (m_failure)
            m_socket.abort();
        // Reported from the event loop: the listener ends this object's life.
        QMetaObject::invokeMethod(this, &TicketConnection::finished, Qt::QueuedConnection);
    }

    QHostAddress m_address;
    quint16 m_port;
    std::function<QByteArray()> m_document;
    KitchenPrinter::Limits m_limits;
    QTcpSocket m_socket;
    QTimer m_timer;
    std::optional<KitchenPrinterError> m_failure;
    // Set when the socket's buffer has emptied; from then on the printer closing its side is the
    // expected end.
    bool m_allWritten = false;
    bool m_finished = false;
};

// The port is expected as text. " 9101 " gives 9101, while "0", "70000", "abc", a JSON number or a
// missing entry gives the default 9100.
quint16 portOf(const Json& settings)
{
    const auto port = settings.find("port");
    if (port == settings.end() || !port->is_string())
        return defaultPort;
    bool ok = false;
    const uint value = QString::fromStdString(port->get<std::string>()).trimmed().toUInt(&ok);
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : defaultPort;
}

// A missing entry, a value that is not a string and a blank text all come back as an empty string.
QString settingText(const Json& settings, const char* key)
{
    const auto value = settings.find(key);
    return value != settings.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed()
                                                         : QString();
}

}  // namespace

// Keeps the text twice: as UTF-8 in the base class for what(), and as a QString in m_message.
KitchenPrinterError::KitchenPrinterError(Kind kind, const QString& message, int systemCode)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_systemCode(systemCode)
{
}

QString KitchenPrinter::failureText(const QString& address, quint16 port, const QString& error)
{
    // The tests run in order and the first match wins, so a text with both "timed out" and
    // "network" gets the timeout advice. The unreachable message names the address without the
    // port.
    const QString lower = error.toLower();
    const QString target = QStringLiteral("%1:%2").arg(address).arg(port);
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
        return QStringLiteral("Printer connection timed out (%1).\n\nCheck the printer is powered on and connected to "
                              "the network.")
            .arg(target);
    if (lower.contains(QLatin1String("refused")))
        return QStringLiteral("Connection refused by %1.\n\nVerify the printer IP and port in the Control Panel.")
            .arg(target);
    if (lower.contains(QLatin1String("no route")) || lower.contains(QLatin1String("unreachable")) ||
        lower.contains(QLatin1String("network")))
        return QStringLiteral("Cannot reach printer at %1.\n\nEnsure the printer is on the same network.").arg(address);
    return QStringLiteral("Print failed: ") + error_text::friendly(error);
}

QCoro::Task<> KitchenPrinter::send(QString address, quint16 port, std::function<QByteArray()> document,
                                   Limits limits)
{
    // An address that does not parse fails here, before a socket is opened.
    const std::optional<QHostAddress> host = printer_address::parse(address);
    if (!host)
        throw socketError(QStringLiteral("Invalid printer address '%1'").arg(address));
    // The connection lives in this coroutine's frame while it waits, and is destroyed when send
    // returns or throws. That is why it queues its finished signal instead of emitting it from
    // inside a socket handler.
    TicketConnection connection(*host, port, std::move(document), limits);
    connection.startLater();
    co_await qCoro(&connection, &TicketConnection::finished);
    if (connection.failure())
        throw *connection.failure();
}

QCoro::Task<std::optional<QString>> KitchenPrinter::sendDocument(QString address, quint16 port,
                                                                 std::function<QByteArray()> document, Limits limits)
{
    // Turns KitchenPrinterError into a returned text; another type of exception passes on to the
    // awaiting caller. No value means the ticket was sent.
    try {
        QCoro::Task<> sending = send(std::move(address), port, std::move(document), limits);
        co_await sending;
    } catch (const KitchenPrinterError& error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> KitchenPrinter::printOrderTicket(ReceiptOrder order, Limits limits)
{
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    const auto enabled = settings.find("enabled");
    const QString address = settingText(settings, "ip");
    // "enabled" has to be the JSON value true; a missing entry or the text "true" counts as off.
    // The result is then the same as after a successful print, so no error is shown where no
    // kitchen printer is set up.
    if (enabled == settings.end() || *enabled != true || address.isEmpty())
        co_return std::nullopt;
    const quint16 port = portOf(settings);

    // The lambda refers to the order in this coroutine's frame. That holds because the frame stays
    // alive until sendDocument has finished; starting the send without awaiting it would leave the
    // reference dangling.
    const std::optional<QString> failure =
        co_await sendDocument(address, port, [&order] { return generateOrderReceiptBytes(order); }, limits);
    if (!failure) {
        qInfo().noquote() << "[KitchenPrinter] Kitchen order receipt sent successfully";
        co_return std::nullopt;
    }
    // The log keeps the plain error text, while the caller gets the longer wording with advice for
    // staff.
    qWarning().noquote() << "[KitchenPrinter] Kitchen order receipt failed: " + *failure;
    co_return failureText(address, port, *failure);
}

#include "kitchen_printer.moc"
