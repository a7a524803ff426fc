/*
 * Sorts a payment request's status strings into a few effects, and derives screen texts and
 * yes-or-no answers from them. effectOf holds the central table, which isLive reads; isOutcome in
 * turn leans on which effects failureText has words for. meansPaying and friendlyEventStatus work
 * on the raw string with lists of their own, so a new status has to be weighed in each of the
 * three places. The tables are built on first use and stay constant.
 */
#include "payments/teya/teya_status.h"

#include <QHash>
#include <QStringList>

namespace teya_status {

// The lookup is exact and case-sensitive: "CAPTURED" gives Success, "captured" gives None, so the
// caller upper-cases first.
Effect effectOf(const QString& status)
{
    static const QHash<QString, Effect> effects = [] {
        QHash<QString, Effect> map;
        map.insert(QStringLiteral("INITIATE_REQUESTED"), Effect::Waiting);
        for (const char* s : {"NEW", "PENDING", "INITIATED", "IN_PROGRESS", "WAITING_FOR_CARD", "PENDING_CARD_PRESENTATION"})
            map.insert(QLatin1String(s), Effect::Presenting);
        // With automatic capture an authorised payment goes on to a captured status.
        for (const char* s : {"AUTHORIZING", "PROCESSING", "AUTHORIZED"})
            map.insert(QLatin1String(s), Effect::Processing);
        for (const char* s : {"SUCCESSFUL", "APPROVED", "COMPLETED", "CAPTURED", "SUCCESS", "ACCEPTED"})
            map.insert(QLatin1String(s), Effect::Success);
        map.insert(QStringLiteral("DECLINED"), Effect::Declined);
        for (const char* s : {"CANCELLED", "CANCELED"})
            map.insert(QLatin1String(s), Effect::Cancelled);
        for (const char* s : {"FAILED", "ERROR"})
            map.insert(QLatin1String(s), Effect::Failed);
        return map;
    }();
    // An unknown or empty status gives None, which is neither an outcome nor live.
    return effects.value(status, Effect::None);
}

QString stepText(Effect effect)
{
    switch (effect) {
    case Effect::Waiting:
        return QStringLiteral("Sending to terminal...");
    case Effect::Presenting:
        return QStringLiteral("Please present your card");
    case Effect::Processing:
        return QStringLiteral("Processing payment...");
    default:
        return {};
    }
}

// isOutcome counts an effect as a failed outcome when it has a text here, so giving a further
// effect a text also makes it an outcome.
QString failureText(Effect effect)
{
    switch (effect) {
    case Effect::Declined:
        return QStringLiteral("Payment declined by the card issuer.");
    case Effect::Cancelled:
        return QStringLiteral("Payment was cancelled.");
    case Effect::Failed:
        return QStringLiteral("Payment failed. Please try again.");
    default:
        return {};
    }
}

bool meansPaying(const QString& status)
{
    static const QStringList idle = {"PENDING", "INITIATE_REQUESTED", "WAITING_FOR_CARD"};
    // Whatever is not listed counts as paying, so an unknown status holds the idle timer too, and
    // so does a final one such as "CAPTURED".
    return !status.isEmpty() && !idle.contains(status);
}

bool isOutcome(Effect effect)
{
    return effect == Effect::Success || !failureText(effect).isEmpty();
}

bool isLive(const QString& status)
{
    const Effect effect = effectOf(status);
    // "CANCELLING" is compared by name because effectOf has no entry for it and gives None.
    return effect == Effect::Waiting || effect == Effect::Presenting || effect == Effect::Processing || status == u"CANCELLING";
}

QString friendlyEventStatus(const QString& eventStatus)
{
    // The keys mix the events' spelling ("CardRead") with upper-case request statuses
    // ("IN_PROGRESS"), since the status is looked up as it came, without changing its case.
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> map;
        const auto add = [&map](std::initializer_list<const char*> statuses, const char* text) {
            for (const char* status : statuses)
                map.insert(QLatin1String(status), QLatin1String(text));
        };
        add({"InitiateRequested"}, "Connecting to terminal...");
        add({"Initiated"}, "Terminal connected");
        add({"WaitingForCard", "WAITING_FOR_CARD", "PENDING_CARD_PRESENTATION"}, "Please present your card");
        add({"CardPresented"}, "Card detected...");
        add({"CardRead"}, "Reading card...");
        add({"PinEntry"}, "Enter your PIN on the terminal");
        add({"Processing", "IN_PROGRESS"}, "Processing payment...");
        add({"Authorizing", "AUTHORIZING"}, "Authorizing...");
        add({"Authorized"}, "Authorized");
        add({"Captured", "CAPTURED", "Successful", "SUCCESSFUL"}, "Payment approved!");
        add({"Declined", "DECLINED"}, "Payment declined by card issuer");
        add({"Cancelled", "CANCELLED", "Canceled", "CANCELED"}, "Payment was cancelled");
        add({"Failed", "FAILED"}, "Payment failed");
        add({"NEW", "PENDING"}, "Sending to terminal...");
        return map;
    }();
    if (const auto found = texts.constFind(eventStatus); found != texts.constEnd())
        return *found;
    QString spelled;
    for (const QChar c : eventStatus) {
        // "CardRemoved" becomes " Card Removed", and the trim drops the leading space. Only A to Z
        // start a new word; an unlisted upper-case "ABC" comes out as "A B C".
        if (c >= u'A' && c <= u'Z')
            spelled += u' ';
        spelled += c;
    }
    return spelled.trimmed();
}

}  // namespace teya_status
