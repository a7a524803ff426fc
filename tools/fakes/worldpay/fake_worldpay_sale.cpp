/*
 * Turns a timeline into the messages of one card sale and records how it ended. The player hands
 * each step to play(), which holds, sends the result or passes the step to the connection. A
 * result can also come from abort() or timeOut(), and m_record.open lets sendResult() run only
 * once among the three.
 */
#include "fake_worldpay_sale.h"

#include "fake_worldpay_connection.h"

#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const QString kResultDestination = QStringLiteral("/client/v1/payment/result");

}  // namespace

FakeWorldpaySale::FakeWorldpaySale(FakeWorldpay* fake, FakeWorldpayConnection* connection, int connectionIndex,
                                   QString paypointReference, QString merchantReference, FakeWorldpayTimeline timeline)
    : QObject(fake), m_fake(fake), m_connection(connection), m_timeline(std::move(timeline)), m_player(this)
{
    m_record.connection = connectionIndex;
    m_record.paypointReference = std::move(paypointReference);
    m_record.merchantReference = std::move(merchantReference);
}

void FakeWorldpaySale::start()
{
    m_player.start(m_timeline, [this](const FakeWorldpayStep& step) { return play(step); });
}

void FakeWorldpaySale::abort()
{
    m_record.aborted = true;
    // Checked before m_record.open, because a hold placed after the result has to be let go as
    // well.
    if (m_player.holding()) {
        m_player.release();
        return;
    }
    if (!m_record.open)
        return;
    // Stopped first, or the timeline's remaining steps would still play after the cancelled result
    // and the end.
    m_player.stop();
    sendResult(QStringLiteral("cancelled"), {});
    deliver(FakeWorldpayStep::complete());
}

bool FakeWorldpaySale::play(const FakeWorldpayStep& step)
{
    using Kind = FakeWorldpayStep::Kind;
    switch (step.kind) {
    case Kind::holdUntilAbort:
        if (step.timeoutMs > 0 && !m_record.aborted)
            QTimer::singleShot(step.timeoutMs, this, &FakeWorldpaySale::timeOut);
        return !m_record.aborted;
    case Kind::cardTakenAtAbort:
        // Set as the wait begins, so the abort that ends it finds the card taken and a "succeeded"
        // result stands. If an abort is already recorded, the step neither waits nor marks the
        // card.
        m_cardTakenAtAbort = !m_record.aborted;
        return !m_record.aborted;
    case Kind::result:
        // The abort before the card was taken cancels the sale; after it, it changes nothing.
        if (m_record.open) {
            const bool cancelled = m_record.aborted && !m_cardTakenAtAbort;
            sendResult(cancelled ? QStringLiteral("cancelled") : step.outcome, cancelled ? QString() : step.gatewayReference,
                       step);
        }
        return false;
    default:
        deliver(step);
        return false;
    }
}

void FakeWorldpaySale::timeOut()
{
    // An abort doesn't cancel the timer, so it can fire when the wait is over or the result is
    // already out.
    if (!m_player.holding() || !m_record.open)
        return;
    m_player.stop();
    sendResult(QStringLiteral("timed_out"), {});
    deliver(FakeWorldpayStep::complete());
}

void FakeWorldpaySale::sendResult(const QString& outcome, const QString& gatewayReference, const FakeWorldpayStep& as)
{
    // The record is final before saleEnded is emitted, so a directly connected slot reads the
    // finished sale.
    m_record.open = false;
    m_record.outcome = outcome;
    m_record.captured = outcome == QLatin1String("succeeded");
    Json payment{{"outcome", outcome.toStdString()}};
    if (!gatewayReference.isEmpty())
        payment["gatewayTransactionReference"] = gatewayReference.toStdString();
    const Json body{{"merchantTransactionReference", m_record.merchantReference.toStdString()},
                    {"result", outcome.toStdString()},
                    {"payments", Json::array({payment})}};
    // The result step itself isn't sent, so its join and split flags move to the message that
    // carries the body.
    FakeWorldpayStep message = FakeWorldpayStep::message(kResultDestination, QString::fromStdString(body.dump()));
    message.joinNext = as.joinNext;
    message.split = as.split;
    deliver(message);
    emit m_fake->saleEnded(m_record.merchantReference);
}

void FakeWorldpaySale::deliver(const FakeWorldpayStep& step)
{
    // The QPointer turns null when the connection is destroyed, while the sale, a child of the
    // fake, plays on.
    if (m_connection)
        m_connection->deliver(step);
}
