#pragma once

#include "fake_worldpay.h"
#include "fake_worldpay_player.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;

// One WebSocket connection of the kiosk to the fake Worldpay: it reads and checks the kiosk's
// frames, answers CONNECT and SUBSCRIBE, plays the registration's or refresh's timeline once the
// request came, and hands a sale request to its paypoint's terminal.
class FakeWorldpayConnection : public QObject
{
    Q_OBJECT

public:
    FakeWorldpayConnection(FakeWorldpay* fake, QWebSocket* socket, int index);
    ~FakeWorldpayConnection() override;

    const FakeWorldpay::Connection& record() const { return m_record; }
    // Sends what the step says, while the connection is open.
    void deliver(const FakeWorldpayStep& step);

private:
    void receive(const QString& message);
    void handle(const FakeStompFrame& frame);
    void onConnect(const FakeStompFrame& frame);
    void answerConnect(FakeWorldpay::ConnectReply reply);
    void onSubscribe(const FakeStompFrame& frame);
    void onSend(const FakeStompFrame& frame);
    void onAbort(const FakeStompFrame& frame);
    void onClosed();

    QString messageFrame(const QString& destination, const QString& body);
    // Sends the text as the step asks: alone, joined with the next step's or cut in two.
    void out(const QString& text, const FakeWorldpayStep& step);
    void sendText(const QString& text);
    QString frame(const QString& command, const QList<std::pair<QString, QString>>& headers,
                  const QString& body = {}) const;
    void violation(const QString& problem);

    FakeWorldpay* m_fake;
    std::unique_ptr<QWebSocket> m_socket;
    FakeWorldpay::Connection m_record;
    QString m_host;
    // The licence key the CONNECT presented, without "Bearer".
    QString m_presentedKey;
    QHash<QString, QString> m_subscriptions;  // destination to the kiosk's subscription id
    bool m_connected = false;
    bool m_receiptGiven = false;
    bool m_requestReceived = false;
    bool m_disconnectReceived = false;
    bool m_closedByFake = false;

    FakeWorldpayPlayer m_player;
    QString m_pending;
    int m_sentMessages = 0;
};
