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
class FakeWorldpaySale;
class QWebSocketServer;

// Worldpay's cloud payment service on loopback: STOMP frames in WebSocket text messages over TLS
// with the build's test authority. It answers CONNECT and SUBSCRIBE as the provider does, plays a
// scripted timeline once the kiosk's request arrives, checks the upgrade and every frame the kiosk
// sends and records them, and counts the kiosk's heart-beats per connection. Runs on the thread's
// event loop, beside the code under test.
//
// Each paypoint is one card terminal that every connection naming it shares: one sale at a time (a
// second sale request while one is open is refused with an error message), and a sale runs on the
// fake's clock to its result whether or not its connection is still open. A key refresh retires the
// key it presented: a connection that presents a retired key is refused.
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
        // The sale this connection asked for, if any (see Sale).
        QString merchantReference;
        bool aborted = false;
        bool captured = false;
        bool open = true;
        bool closedByKiosk = false;
        int closeCode = 0;

        QStringList commands() const;
        // The frames of one command, in order.
        QList<FakeStompFrame> framesOf(const QString& command) const;
    };

    // One sale on a paypoint's terminal.
    struct Sale
    {
        int connection = 0;
        QString paypointReference;
        QString merchantReference;
        bool aborted = false;
        // The result was a capture: the customer's card was charged.
        bool captured = false;
        // No result yet: the terminal takes no other sale.
        bool open = true;
        QString outcome;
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
    // Each new connection takes the oldest queued reply; the last one stays for every further one.
    // setConnectReply empties the queue first.
    void setConnectReply(ConnectReply reply);
    void queueConnectReply(ConnectReply reply);
    // CONNECTED goes out this many real milliseconds after CONNECT.
    void setConnectedDelay(int ms);
    // While set, no new connection gets through its upgrade (it waits, as behind a dead link).
    void setHoldUpgrades(bool hold);
    // Played at once when the exchange's subscriptions are complete, before their receipt: what
    // arrives before the kiosk could send its request.
    void setBeforeReceipt(Exchange exchange, const FakeWorldpayTimeline& steps);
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
    Connection connection(int index) const;
    QList<Connection> connections() const;
    QList<Sale> sales() const;
    // Sales whose result was a capture.
    int capturedSaleCount() const;
    // Sales still without their result.
    int openSaleCount() const;
    // Everything the kiosk did that the provider would not take, oldest first.
    QStringList violations() const;
    void clearViolations();
    void clear();

signals:
    void connectionOpened(int index);
    void frameReceived(int index, const QString& command);
    void heartbeatReceived(int index);
    void connectionClosed(int index);
    // A sale's result went out (or would have, to a connection that has gone).
    void saleEnded(const QString& merchantReference);

private:
    friend class FakeWorldpayConnection;
    friend class FakeWorldpaySale;

    void acceptConnections();
    FakeWorldpayTimeline takeTimeline(Exchange exchange);
    ConnectReply takeConnectReply();
    // The connection's sale request: a new sale on its paypoint's terminal, or refused while one is open.
    void startSale(FakeWorldpayConnection* connection, const QString& merchantReference);
    // The kiosk's abort on this connection; false when it names no sale of this connection.
    bool abortSale(FakeWorldpayConnection* connection, const QString& merchantReference);
    const FakeWorldpaySale* saleOf(int connection) const;
    void addViolation(int index, const QString& problem);
    // False when another SEND of the kiosk already carried this message id.
    bool takeMessageId(const QString& id);
    QString issueLicenseKey();
    void retireKey(const QString& key);
    bool isRetired(const QString& key) const;

    std::unique_ptr<QWebSocketServer> m_server;
    QString m_error;
    QList<FakeWorldpayConnection*> m_connections;
    QList<FakeWorldpaySale*> m_sales;
    QHash<Exchange, QList<FakeWorldpayTimeline>> m_timelines;
    QHash<Exchange, FakeWorldpayTimeline> m_beforeReceipt;
    QList<ConnectReply> m_connectReplies{ConnectReply::connected};
    int m_connectedDelayMs = 0;
    bool m_refuseUpgrades = false;
    bool m_crlf = false;
    bool m_duplicateReceipts = false;
    QStringList m_violations;
    QSet<QString> m_messageIds;
    QStringList m_issuedKeys;
    QSet<QString> m_retiredKeys;
};
