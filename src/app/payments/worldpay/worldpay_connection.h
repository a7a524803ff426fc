#pragma once

#include "payments/worldpay/stomp_frame.h"

#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <memory>

#include <qcoro/qcorotask.h>

// One WebSocket connection to Worldpay's cloud service. It owns its heart-beat, so connections
// opening and closing beside it (a key refresh beside a sale) never stop it; it cuts the incoming
// messages into frames and logs them without credentials.
class WorldpayConnection : public QObject
{
    Q_OBJECT

public:
    // Opens the socket within 15 s (kiosk time) and starts the heart-beat. A failure throws:
    // TransportError for the transport (Timeout after the limit), WorldpayError accessDenied when
    // the upgrade is refused with 401 or 403. logName names the exchange in the console; the raw
    // text of each incoming message is logged up to rawLogLimit characters, credentials left out,
    // or only its length when the limit is 0.
    static QCoro::Task<std::shared_ptr<WorldpayConnection>> open(QNetworkRequest request, QString logName,
                                                                 int rawLogLimit);
    ~WorldpayConnection() override;

    bool isOpen() const;
    bool heartbeatRunning() const;

    // Throws WorldpayError invalidInput, sending nothing, when a header would break the frame.
    void send(const QString& command, const StompHeaders& headers, const QString& body = {});
    // A SEND of a JSON body with fresh random correlation and message ids.
    void sendRequest(const QString& destination, const QString& publisherId, const QString& body);

    // Stops the heart-beat; on an open socket sends DISCONNECT, waits 150 ms and closes with 1000.
    // Never fails: errors are logged. Holds the connection until it is done.
    static QCoro::Task<> disconnectAndClose(std::shared_ptr<WorldpayConnection> connection);
    // Starts that without waiting for it.
    static void closeInBackground(const std::shared_ptr<WorldpayConnection>& connection);

signals:
    void frameReceived(const StompFrame& frame);
    // A WebSocket error event once the socket is open.
    void socketError(const QString& error);
    void closed();
    // For open(): the upgrade is through (empty text) or failed (the error).
    void opened(const QString& error);

private:
    WorldpayConnection(QString logName, int rawLogLimit);

    void receive(const QString& message);
    void onError();
    void beat();

    QWebSocket m_socket;
    QTimer m_heartbeat;
    StompFrameReader m_reader;
    QString m_logName;
    int m_rawLogLimit;
    bool m_open = false;
    bool m_everOpened = false;
    bool m_closing = false;
    // A frame beyond its bound came: nothing more is read.
    bool m_dropped = false;
};
