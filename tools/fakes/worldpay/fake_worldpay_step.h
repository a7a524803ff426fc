#pragma once

#include <QList>
#include <QString>

#include <optional>

// One thing the fake Worldpay does once the kiosk's request (registration, refresh or sale) has
// arrived on a connection. A timeline is a list of them, played in order. A sale's timeline goes on
// when its connection has gone: what it would send then is lost.
struct FakeWorldpayStep
{
    enum class Kind {
        message,           // a MESSAGE on the kiosk's subscription to a destination
        newLicenseKey,     // a registration or refresh reply with a key issued just then
        result,            // the sale's result; an abort before it turns it into "cancelled"
        errorFrame,        // an ERROR frame
        close,             // the peer closes the WebSocket
        drop,              // the connection breaks without a close handshake
        holdUntilAbort,    // the terminal waits for the card until the kiosk aborts the sale
        cardTakenAtAbort,  // as holdUntilAbort, but the card is taken just as the abort arrives
        heartbeat,         // the server's heart-beat: an end of line alone
        raw,               // a WebSocket message of exactly this text
    };

    Kind kind = Kind::raw;
    // message: the destination; empty means the registration's or the refresh's own reply.
    QString destination;
    QString body;
    std::optional<QString> errorMessage;
    QString outcome;
    QString gatewayReference;
    int delayMs = 0;
    // holdUntilAbort: the terminal's own time-out; 0 waits for the abort however long it takes.
    int timeoutMs = 0;
    bool joinNext = false;
    bool split = false;

    // Registration and refresh replies.
    static FakeWorldpayStep licenseKey(const QString& key);
    // A key the fake issues when it plays the step, valid for a day.
    static FakeWorldpayStep newLicenseKey();
    // A reply of the registration or refresh with this body exactly (also empty or not JSON).
    static FakeWorldpayStep reply(const QString& body);

    // Sale messages.
    static FakeWorldpayStep notification(const QString& text);
    // The receipt text goes in Base64 of its UTF-8 bytes.
    static FakeWorldpayStep receipt(const QString& type, const QString& text);
    // No gateway reference leaves the key out.
    static FakeWorldpayStep result(const QString& outcome, const QString& gatewayReference = {});
    static FakeWorldpayStep resultBody(const QString& body);
    // The result of a sale the kiosk never sent, with its own merchant reference.
    static FakeWorldpayStep resultOfAnotherSale(const QString& outcome);
    static FakeWorldpayStep complete();
    static FakeWorldpayStep paymentError(const QString& body);
    static FakeWorldpayStep message(const QString& destination, const QString& body);

    // No message leaves the "message" header out.
    static FakeWorldpayStep errorFrame(const std::optional<QString>& message, const QString& body = {});
    static FakeWorldpayStep close();
    static FakeWorldpayStep drop();
    static FakeWorldpayStep holdUntilAbort();
    static FakeWorldpayStep cardTakenAtAbort();
    static FakeWorldpayStep heartbeat();
    static FakeWorldpayStep raw(const QString& text);

    // Waits this many real milliseconds before the step.
    FakeWorldpayStep after(int ms) const;
    // A hold that nobody aborts ends this many real milliseconds on, as the terminal gives up
    // waiting for the card: the sale ends "timed_out" with nothing taken, whatever comes next.
    FakeWorldpayStep timingOutAfter(int ms) const;
    // This step's text and the next one's go out in one WebSocket message.
    FakeWorldpayStep joinedWithNext() const;
    // This step's frame goes out in two WebSocket messages, cut in its middle.
    FakeWorldpayStep splitInTwo() const;
};

using FakeWorldpayTimeline = QList<FakeWorldpayStep>;

namespace FakeWorldpayTimelines {

// Two notifications, a customer and a merchant receipt, the captured result and the end.
FakeWorldpayTimeline approvedSale(const QString& gatewayReference = QStringLiteral("GW-REF-0001"));
// A notification, then the terminal waits for the card until the kiosk aborts: the cancelled
// result and the end follow.
FakeWorldpayTimeline saleWaitingForCard();
// The result comes with a decline outcome.
FakeWorldpayTimeline declinedSale(const QString& outcome = QStringLiteral("refused"));
// The terminal waits for the card; the customer presents it just as the kiosk's abort arrives, so
// the sale is captured all the same.
FakeWorldpayTimeline saleTakingTheCardAsTheAbortArrives();

}  // namespace FakeWorldpayTimelines
