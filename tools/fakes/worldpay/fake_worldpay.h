#pragma once

#include "fake_stomp_frame.h"
#include "fake_worldpay_step.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class FakeWorldpayConnection;
class QWebSocketServer;

// Worldpay's cloud payment service on loopback: STOMP frames in WebSocket text messages over TLS
// with the build's test authority. It answers CONNECT and SUBSCRIBE as the provider does, plays a
// scripted timeline once the kiosk's request arrives, checks the upgrade and every frame the kiosk
// sends and records them, and counts the kiosk's heart-beats per connection. Runs on the thread's
// event loop, beside the code under test.
class FakeWorldpay : public QObject
{
    Q_OBJECT

public:
    enum class Exchange { registration, refresh, sale };
    enum class ConnectReply {
        connected,     // CONNECTED
        accessDenied,  // an ERROR frame "Access is denied"
        silent,        // no answer at all
    };

    // What one WebSocket connection of the kiosk brought.
    struct Connection
    {
        int index = 0;
        QString path;  // as sent, percent-encoded
        QString paypointReference;
        std::optional<QString> authorization;
        std::optional<Exchange> exchange;
        // The kiosk's text messages, exactly, heart-beats included.
        QStringList messages;
        QList<FakeStompFrame> frames;
        int heartbeats = 0;
        QString merchantReference;
        bool aborted = false;
        // The sale's result was a capture: the customer's card was charged.
        bool captured = false;
        bool open = true;
        bool closedByKiosk = false;
        int closeCode = 0;

        QStringList commands() const;
        // The frames of one command, in order.
        QList<FakeStompFrame> framesOf(const QString& command) const;
    };

    explicit FakeWorldpay(QObject* parent = nullptr);
    ~FakeWorldpay() override;

    // Port 0 takes a free port.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "wss://127.0.0.1:<port>": the provider address the kiosk is pointed at.
    QUrl url() const;
    QString errorString() const;

    // Each new connection of the exchange takes the oldest queued timeline; the last one stays for
    // every further connection. setTimeline empties the queue first.
    void setTimeline(Exchange exchange, const FakeWorldpayTimeline& timeline);
    void queueTimeline(Exchange exchange, const FakeWorldpayTimeline& timeline);
    void setConnectReply(ConnectReply reply);
    // Refuses every upgrade with 403 while set.
    void setRefuseUpgrades(bool refuse);
    // Frames and heart-beats of the fake end their lines with CR LF.
    void setCrlfLineEnds(bool crlf);
    // The receipt of the subscriptions comes twice, in one WebSocket message.
    void setDuplicateReceipts(bool duplicate);

    // A licence key as the provider issues it: a JSON Web Token whose payload holds "exp".
    static QString makeLicenseKey(qint64 expirySecondsSinceEpoch);

    // The keys issued by newLicenseKey steps, oldest first.
    QStringList issuedKeys() const;

    int connectionCount() const;
    // Sales whose result was a capture.
    int capturedSaleCount() const;
    Connection connection(int index) const;
    QList<Connection> connections() const;
    // Everything the kiosk did that the provider would not take, oldest first.
    QStringList violations() const;
    void clearViolations();
    void clear();

signals:
    void connectionOpened(int index);
    void frameReceived(int index, const QString& command);
    void heartbeatReceived(int index);
    void connectionClosed(int index);

private:
    friend class FakeWorldpayConnection;

    void acceptConnections();
    FakeWorldpayTimeline takeTimeline(Exchange exchange);
    void addViolation(int index, const QString& problem);
    // False when another SEND of the kiosk already carried this message id.
    bool takeMessageId(const QString& id);
    QString issueLicenseKey();

    std::unique_ptr<QWebSocketServer> m_server;
    QString m_error;
    QList<FakeWorldpayConnection*> m_connections;
    QHash<Exchange, QList<FakeWorldpayTimeline>> m_timelines;
    ConnectReply m_connectReply = ConnectReply::connected;
    bool m_refuseUpgrades = false;
    bool m_crlf = false;
    bool m_duplicateReceipts = false;
    QStringList m_violations;
    QSet<QString> m_messageIds;
    QStringList m_issuedKeys;
};
