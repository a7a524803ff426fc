#pragma once

#include "fake_worldpay.h"
#include "fake_worldpay_player.h"

#include <QObject>
#include <QPointer>

class FakeWorldpayConnection;

// One sale on a paypoint's card terminal, from the kiosk's request to its result. It runs on the
// fake's clock whether or not the connection that asked for it is still open; what it would send
// to a connection that has gone is lost, as the provider's messages would be.
class FakeWorldpaySale : public QObject
{
    Q_OBJECT

public:
    FakeWorldpaySale(FakeWorldpay* fake, FakeWorldpayConnection* connection, int connectionIndex, QString paypointReference,
                     QString merchantReference, FakeWorldpayTimeline timeline);

    const FakeWorldpay::Sale& record() const { return m_record; }
    void start();
    // The kiosk's abort. A terminal waiting (for the card, or after the result) goes on with its
    // timeline, in which a result turns "cancelled" unless the card comes just as the abort does;
    // one busy elsewhere answers at once with the cancelled result and the end.
    void abort();

private:
    // True holds the timeline until the abort.
    bool play(const FakeWorldpayStep& step);
    // The terminal gave up waiting for the card that a hold waits for.
    void timeOut();
    // The result message; as the step says, joined with the next or cut in two.
    void sendResult(const QString& outcome, const QString& gatewayReference, const FakeWorldpayStep& as = {});
    void deliver(const FakeWorldpayStep& step);

    FakeWorldpay* m_fake;
    QPointer<FakeWorldpayConnection> m_connection;
    FakeWorldpay::Sale m_record;
    FakeWorldpayTimeline m_timeline;
    FakeWorldpayPlayer m_player;
    bool m_cardTakenAtAbort = false;
};
