#include "printing/kitchen_printer.h"

#include "core/session/kiosk_storage.h"
#include "printing/kitchen_ticket.h"
#include "printing/receipt_console.h"
#include "core/base/error_text.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

constexpr quint16 defaultPort = 9100;

// One ticket over one connection, as a small state machine: connect, write, close. It reports
// once, through finished: an empty text when the bytes are out.
class TicketConnection : public QObject
{
    Q_OBJECT

public:
    TicketConnection(QString address, quint16 port, std::function<QByteArray()> document,
                     KitchenPrinter::Limits limits)
        : m_address(std::move(address)), m_port(port), m_document(std::move(document)), m_limits(limits)
    {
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

signals:
    void finished(const QString& failure);

private:
    void onConnected()
    {
        const QByteArray bytes = m_document();
        const QString target = QStringLiteral("%1:%2").arg(m_address).arg(m_port);
        debugPrintReceipt(QStringLiteral("KITCHEN ORDER RECEIPT (TCP %1)").arg(target), bytes);
        qInfo().noquote()
            << QStringLiteral("[KitchenPrinter] Sending %1 bytes to %2 ...").arg(bytes.size()).arg(target);
        m_timer.start(Clock::realDuration(m_limits.send));
        m_socket.write(bytes);
        onBytesWritten();
    }

    void onBytesWritten()
    {
        if (m_socket.bytesToWrite() == 0 && m_socket.state() == QAbstractSocket::ConnectedState) {
            m_allWritten = true;
            m_socket.disconnectFromHost();
        }
    }

    void onDisconnected()
    {
        if (m_allWritten)
            finish({});
    }

    void onError(QAbstractSocket::SocketError error)
    {
        // Once every byte is out, the printer closing its side is no failure of ours.
        if (m_allWritten && error == QAbstractSocket::RemoteHostClosedError)
            return;
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            finish(QStringLiteral("Connection refused"));
            break;
        case QAbstractSocket::RemoteHostClosedError:
            finish(QStringLiteral("The printer closed the connection before the whole ticket was sent."));
            break;
        case QAbstractSocket::HostNotFoundError:
            finish(QStringLiteral("Failed host lookup: '%1'").arg(m_address));
            break;
        case QAbstractSocket::SocketTimeoutError:
            finish(QStringLiteral("Connection timed out"));
            break;
        default:
            finish(m_socket.errorString());
            break;
        }
    }

    void onTimeout()
    {
        finish(m_socket.state() == QAbstractSocket::ConnectedState || m_allWritten
                   ? QStringLiteral("Sending the ticket timed out")
                   : QStringLiteral("Connection timed out"));
    }

    void finish(const QString& failure)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        if (!failure.isEmpty())
            m_socket.abort();
        // Reported from the event loop: the listener ends this object's life.
        QMetaObject::invokeMethod(
            this, [this, failure] { emit finished(failure); }, Qt::QueuedConnection);
    }

    QString m_address;
    quint16 m_port;
    std::function<QByteArray()> m_document;
    KitchenPrinter::Limits m_limits;
    QTcpSocket m_socket;
    QTimer m_timer;
    bool m_allWritten = false;
    bool m_finished = false;
};

quint16 portOf(const Json& settings)
{
    const auto port = settings.find("port");
    if (port == settings.end() || !port->is_string())
        return defaultPort;
    bool ok = false;
    const uint value = QString::fromStdString(port->get<std::string>()).trimmed().toUInt(&ok);
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : defaultPort;
}

QString textOf(const Json& settings, const char* key)
{
    const auto value = settings.find(key);
    return value != settings.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed()
                                                         : QString();
}

}  // namespace

QString KitchenPrinter::failureText(const QString& address, quint16 port, const QString& error)
{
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

QCoro::Task<std::optional<QString>> KitchenPrinter::sendDocument(QString address, quint16 port,
                                                                 std::function<QByteArray()> document, Limits limits)
{
    TicketConnection connection(address, port, std::move(document), limits);
    connection.startLater();
    const QString failure = co_await qCoro(&connection, &TicketConnection::finished);
    if (failure.isEmpty())
        co_return std::nullopt;
    co_return failure;
}

QCoro::Task<std::optional<QString>> KitchenPrinter::printOrderTicket(ReceiptOrder order, Limits limits)
{
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    const auto enabled = settings.find("enabled");
    const QString address = textOf(settings, "ip");
    if (enabled == settings.end() || *enabled != true || address.isEmpty())
        co_return std::nullopt;
    const quint16 port = portOf(settings);

    const std::optional<QString> failure =
        co_await sendDocument(address, port, [&order] { return generateOrderReceiptBytes(order); }, limits);
    if (!failure) {
        qInfo().noquote() << "[KitchenPrinter] Kitchen order receipt sent successfully";
        co_return std::nullopt;
    }
    qWarning().noquote() << "[KitchenPrinter] Kitchen order receipt failed: " + *failure;
    co_return failureText(address, port, *failure);
}

#include "kitchen_printer.moc"
