#pragma once

#include "payments/worldpay/stomp_frame.h"
#include "payments/worldpay/worldpay_connection.h"
#include "core/base/clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The course every Worldpay exchange takes on its own connection: CONNECT; on the first CONNECTED
// the subscriptions, the last one asking for the receipt "sub-done"; on that receipt the request,
// once; then the replies, which the exchange reads. An ERROR frame, a WebSocket error or the
// socket closing end it too. The first outcome counts; what comes after it changes nothing. Whoever
// runs the exchange closes its connection once it has its outcome.
class WorldpayExchange : public QObject
{
    Q_OBJECT

public:
    struct Subscription
    {
        QString id;
        QString destination;
    };

    ~WorldpayExchange() override;

    // None until the exchange has started.
    const std::shared_ptr<WorldpayConnection>& connection() const { return m_connection; }
    bool hasEnded() const { return m_ended; }
    // The failure the exchange ended with, none when it succeeded or has not ended.
    std::exception_ptr failure() const { return m_failure; }

    // Waits for the outcome at most this long (kiosk time); false when the limit passed first.
    QCoro::Task<bool> waitForOutcome(Clock::Duration limit);
    // The replies are no longer read.
    void stopListening();

signals:
    void ended();

protected:
    WorldpayExchange(QString logName, QList<Subscription> subscriptions, QString requestDestination, QString publisherId);

    // Sends CONNECT on the open connection for the endpoint's host (with "x-wp-authorization" when
    // given) and starts listening.
    void start(std::shared_ptr<WorldpayConnection> connection, const QString& host,
               const std::optional<QString>& wpAuthorization);
    void succeed();
    void fail(std::exception_ptr failure);
    void log(const QString& line) const;
    const QString& logName() const { return m_logName; }
    bool requestSent() const { return m_requestSent; }

    virtual QString connectedLine() const = 0;
    // The request's body, made when it goes; logRequest tells the console about it.
    virtual QString requestBody() = 0;
    virtual void logRequest(const QString& body) = 0;
    virtual void onSubscriptionsConfirmed() {}
    virtual void onMessage(const StompFrame& frame) = 0;
    virtual void logErrorFrame(const StompFrame& frame, const QString& text) = 0;
    // Ends the exchange with the ERROR frame's text, refused or access denied by its words.
    virtual void onErrorFrame(const QString& text);
    virtual void onSocketError(const QString& error) = 0;
    virtual void onClosed() = 0;

private:
    void handle(const StompFrame& frame);

    std::shared_ptr<WorldpayConnection> m_connection;
    QString m_logName;
    QList<Subscription> m_subscriptions;
    QString m_requestDestination;
    QString m_publisherId;
    bool m_connected = false;
    bool m_requestSent = false;
    bool m_ended = false;
    std::exception_ptr m_failure;
};
