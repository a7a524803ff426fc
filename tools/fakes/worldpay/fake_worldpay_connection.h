#pragma once

#include "fake_worldpay.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;

// One WebSocket connection of the kiosk to the fake Worldpay: it reads and checks the kiosk's
// frames, answers CONNECT and SUBSCRIBE, and plays the exchange's timeline once the request came.
class FakeWorldpayConnection : public QObject
{
    Q_OBJECT

public:
    FakeWorldpayConnection(FakeWorldpay* fake, QWebSocket* socket, int index);
    ~FakeWorldpayConnection() override;

    const FakeWorldpay::Connection& record() const { return m_record; }

private:
    void receive(const QString& message);
    void handle(const FakeStompFrame& frame);
    void onConnect(const FakeStompFrame& frame);
    void onSubscribe(const FakeStompFrame& frame);
    void onSend(const FakeStompFrame& frame);
    void onAbort(const FakeStompFrame& frame);
    void onClosed();

    void playNext();
    void play(const FakeWorldpayStep& step);
    QString messageFrame(const QString& destination, const QString& body);
    QString resultBody(const FakeWorldpayStep& step);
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
    QHash<QString, QString> m_subscriptions;  // destination to the kiosk's subscription id
    bool m_connected = false;
    bool m_receiptGiven = false;
    bool m_requestReceived = false;
    bool m_disconnectReceived = false;
    bool m_closedByFake = false;

    FakeWorldpayTimeline m_timeline;
    qsizetype m_next = 0;
    bool m_delayDone = false;
    bool m_holding = false;
    bool m_captured = false;
    QString m_pending;
    int m_sentMessages = 0;
};
