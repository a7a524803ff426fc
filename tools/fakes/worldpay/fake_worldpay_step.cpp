/*
 * Builds the steps that a fake payment conversation is scripted from, and four ready-made sale
 * timelines. The static functions fill in a step of one kind, most message bodies being JSON
 * written here. The modifiers such as after() return changed copies, so calls can be chained.
 * Nothing is sent here: a step is plain data until a player hands it on.
 */
#include "fake_worldpay_step.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Each static function ends up here, directly or through message(). Fields it doesn't set keep the
// struct's defaults: no delay, no time-out, neither joined nor split.
FakeWorldpayStep step(FakeWorldpayStep::Kind kind)
{
    FakeWorldpayStep result;
    result.kind = kind;
    return result;
}

// dump() without an argument writes the JSON on one line without spaces, and ordered_json keeps
// the keys in the order they are listed.
QString compact(const Json& json)
{
    return QString::fromStdString(json.dump());
}

}  // namespace

FakeWorldpayStep FakeWorldpayStep::licenseKey(const QString& key)
{
    return reply(compact({{"pointOfSaleLicenseKey", key.toStdString()}}));
}

FakeWorldpayStep FakeWorldpayStep::newLicenseKey()
{
    return step(Kind::newLicenseKey);
}

FakeWorldpayStep FakeWorldpayStep::reply(const QString& body)
{
    // The reply has no destination of its own, and the empty one marks it as such.
    return message({}, body);
}

FakeWorldpayStep FakeWorldpayStep::notification(const QString& text)
{
    return message(QStringLiteral("/client/v1/payment/notification"),
                   compact({{"notificationText", text.toStdString()}}));
}

FakeWorldpayStep FakeWorldpayStep::receipt(const QString& type, const QString& text)
{
    const QByteArray content = text.toUtf8().toBase64();
    return message(QStringLiteral("/client/v1/payment/receipt"),
                   compact({{"type", type.toStdString()}, {"content", content.toStdString()}}));
}

// Carries the outcome and reference instead of a finished body, because an abort can still change
// both. FakeWorldpaySale writes the JSON when the step is played.
FakeWorldpayStep FakeWorldpayStep::result(const QString& outcome, const QString& gatewayReference)
{
    FakeWorldpayStep result = step(Kind::result);
    result.destination = QStringLiteral("/client/v1/payment/result");
    result.outcome = outcome;
    result.gatewayReference = gatewayReference;
    return result;
}

// Being a plain message, this goes out as it stands even after an abort. It doesn't close the
// sale's record, so a later result step is still sent.
FakeWorldpayStep FakeWorldpayStep::resultBody(const QString& body)
{
    return message(QStringLiteral("/client/v1/payment/result"), body);
}

FakeWorldpayStep FakeWorldpayStep::resultOfAnotherSale(const QString& outcome)
{
    const Json payment{{"outcome", outcome.toStdString()}, {"gatewayTransactionReference", "GW-OTHER-SALE"}};
    return resultBody(compact({{"merchantTransactionReference", "OTHERSALE01"},
                               {"result", outcome.toStdString()},
                               {"payments", Json::array({payment})}}));
}

// Ends the ready-made sale timelines; FakeWorldpaySale also sends it itself after an abort or a
// time-out that stops the timeline.
FakeWorldpayStep FakeWorldpayStep::complete()
{
    return message(QStringLiteral("/client/v1/payment/complete"), QStringLiteral("{}"));
}

FakeWorldpayStep FakeWorldpayStep::paymentError(const QString& body)
{
    return message(QStringLiteral("/client/v1/error"), body);
}

FakeWorldpayStep FakeWorldpayStep::message(const QString& destination, const QString& body)
{
    FakeWorldpayStep result = step(Kind::message);
    result.destination = destination;
    result.body = body;
    return result;
}

FakeWorldpayStep FakeWorldpayStep::errorFrame(const std::optional<QString>& message, const QString& body)
{
    FakeWorldpayStep result = step(Kind::errorFrame);
    // Kept optional so that an absent message differs from an empty one.
    result.errorMessage = message;
    result.body = body;
    return result;
}

FakeWorldpayStep FakeWorldpayStep::close()
{
    return step(Kind::close);
}

FakeWorldpayStep FakeWorldpayStep::drop()
{
    return step(Kind::drop);
}

FakeWorldpayStep FakeWorldpayStep::holdUntilAbort()
{
    return step(Kind::holdUntilAbort);
}

FakeWorldpayStep FakeWorldpayStep::cardTakenAtAbort()
{
    return step(Kind::cardTakenAtAbort);
}

FakeWorldpayStep FakeWorldpayStep::heartbeat()
{
    return step(Kind::heartbeat);
}

FakeWorldpayStep FakeWorldpayStep::raw(const QString& text)
{
    FakeWorldpayStep result = step(Kind::raw);
    result.body = text;
    return result;
}

// Works on a copy and leaves the original as it was. For example,
// holdUntilAbort().timingOutAfter(500).after(200) waits 200 ms, then holds for at most 500 ms.
FakeWorldpayStep FakeWorldpayStep::after(int ms) const
{
    FakeWorldpayStep result = *this;
    result.delayMs = ms;
    return result;
}

// In a sale only holdUntilAbort reads this value; on cardTakenAtAbort it has no effect.
FakeWorldpayStep FakeWorldpayStep::timingOutAfter(int ms) const
{
    FakeWorldpayStep result = *this;
    result.timeoutMs = ms;
    return result;
}

FakeWorldpayStep FakeWorldpayStep::joinedWithNext() const
{
    FakeWorldpayStep result = *this;
    result.joinNext = true;
    return result;
}

FakeWorldpayStep FakeWorldpayStep::splitInTwo() const
{
    FakeWorldpayStep result = *this;
    result.split = true;
    return result;
}

namespace FakeWorldpayTimelines {

// No step has a delay or a hold, so the player runs through all six in one pass, without returning
// to the event loop in between.
FakeWorldpayTimeline approvedSale(const QString& gatewayReference)
{
    return {
        FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
        FakeWorldpayStep::notification(QStringLiteral("PROCESSING")),
        FakeWorldpayStep::receipt(QStringLiteral("merchant"), QStringLiteral("MERCHANT COPY\nVISA ****1234\nAPPROVED")),
        FakeWorldpayStep::receipt(QStringLiteral("customer"), QStringLiteral("CUSTOMER COPY\nVISA ****1234\nAPPROVED")),
        FakeWorldpayStep::result(QStringLiteral("succeeded"), gatewayReference),
        FakeWorldpayStep::complete(),
    };
}

// The "succeeded" result is reached only once an abort has released the hold. By then the sale
// counts as aborted, so "cancelled" goes out without GW-REF-0001.
FakeWorldpayTimeline saleWaitingForCard()
{
    return {
        FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
        FakeWorldpayStep::holdUntilAbort(),
        FakeWorldpayStep::result(QStringLiteral("succeeded"), QStringLiteral("GW-REF-0001")),
        FakeWorldpayStep::complete(),
    };
}

// An outcome other than "succeeded" leaves the sale's record not captured, and the result has no
// gateway reference.
FakeWorldpayTimeline declinedSale(const QString& outcome)
{
    return {
        FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
        FakeWorldpayStep::receipt(QStringLiteral("customer"), QStringLiteral("CUSTOMER COPY\nDECLINED")),
        FakeWorldpayStep::result(outcome),
        FakeWorldpayStep::complete(),
    };
}

// The hold marks the card as taken before the abort comes. After the release the receipt goes out,
// and the result stays "succeeded" with GW-REF-0001, although the record also says aborted.
FakeWorldpayTimeline saleTakingTheCardAsTheAbortArrives()
{
    return {
        FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
        FakeWorldpayStep::cardTakenAtAbort(),
        FakeWorldpayStep::receipt(QStringLiteral("customer"), QStringLiteral("CUSTOMER COPY\nVISA ****1234\nAPPROVED")),
        FakeWorldpayStep::result(QStringLiteral("succeeded"), QStringLiteral("GW-REF-0001")),
        FakeWorldpayStep::complete(),
    };
}

}  // namespace FakeWorldpayTimelines
