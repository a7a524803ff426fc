#pragma once

#include "fake_stomp_frame.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <optional>

// A bare STOMP client over QWebSocket, trusting the build's test authority: it says to the fake
// Worldpay what a test tells it to, right or wrong, and keeps what comes back.
class WorldpayTestClient : public QObject
{
    Q_OBJECT

public:
    explicit WorldpayTestClient(QUrl origin);

    // Opens "/ipc-app/payment/<reference>" (the reference as given, already encoded); true once
    // the upgrade is through.
    bool open(const QString& encodedReference, const std::optional<QByteArray>& authorization = std::nullopt,
              const QByteArray& subprotocol = {});
    void send(const QString& text);
    void sendFrame(const QString& command, const QList<std::pair<QString, QString>>& headers, const QString& body = {});
    // A SEND as the kiosk writes it, with fresh random ids.
    void sendRequest(const QString& destination, const QString& body);
    // CONNECT as the kiosk writes it, with the key of the upgrade when there is one.
    void sendConnect(const std::optional<QString>& key = std::nullopt);
    void subscribe(const QString& id, const QString& destination, bool withReceipt);

    // Waits until this many messages have come in all; false when they did not.
    bool waitForMessages(qsizetype count);
    bool waitForClose();

    QStringList messages;
    QString errorString;
    bool closed = false;
    QWebSocket socket;

private:
    QUrl m_origin;
};

// The one frame of a message of the fake (its LF form).
FakeStompFrame frameOf(const QString& message);
