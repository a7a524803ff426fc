#pragma once

#include "fake_clock.h"
#include "fake_http_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

class FakeTeyaIdentity;

// Teya's POSLink API as the kiosk meets it: the merchant's stores and their terminals, and payment
// requests that follow a scripted timeline as a terminal moves through it while the customer pays:
// a step per status read, or on the fake's own clock whether anyone reads or not. Every call needs
// an access token the identity host issued; a creation carrying an "Idempotency-Key" already seen
// gives back the request made for it. A store's requests are listed as POSLink lists them, newest
// first, filtered by terminal, status and type and a page at a time.
class FakeTeyaPosLink
{
public:
    // How a list of stores or terminals is wrapped: a bare JSON list, an object holding it under
    // "stores" or "terminals", or an object holding it under another key after an empty list.
    enum class ListShape { Bare, Named, Elsewhere };

    enum class Call { Create, Read, Cancel };

    // A step the customer brings about: moveOn reaches it, and nothing else.
    static constexpr std::chrono::milliseconds kWhenMovedOn = std::chrono::milliseconds::max();

    struct Step
    {
        QString status;
        QString event;  // appended to "statusEvents" when the step is reached; none when empty
        // When the request gets here from the step before (or from its creation): with the next
        // status read when none, else this long after on the fake's own clock.
        std::optional<std::chrono::milliseconds> after;
    };
    struct Timeline
    {
        QString createdStatus = QStringLiteral("NEW");  // none in the creation answer when empty
        QList<Step> steps;                               // the last step holds from then on
        bool capturedAtCancel = false;                   // a cancel finds the card just captured
        // A cancel is accepted, and the request shows "CANCELLING" until the terminal ends it: moveOn
        // takes its next step.
        bool cancelEndsAtTerminal = false;
        bool plainIdKey = false;                         // the id under "id", not "payment_request_id"
        QString createdAt;                               // "created_at" as given when set, else the time now
        // The status a listing shows the request under, whatever it is now (none when empty): a
        // list behind its reads. Unset: the status POSLink files it under.
        std::optional<QString> listedAs;
    };

    // The customer pays: a few steps on the terminal, then the capture.
    static Timeline paidTimeline();
    static Timeline declinedTimeline();
    // The terminal waits for a card that never comes.
    static Timeline waitingTimeline();

    FakeTeyaPosLink(FakeHttpServer& server, const FakeTeyaIdentity& identity);

    // A store object needs "id"; a terminal object needs "terminal_id" or "id".
    void addStore(const nlohmann::ordered_json& store);
    void addTerminal(const QString& storeId, const nlohmann::ordered_json& terminal);
    void setListShape(ListShape shape);
    // For the payment requests created from now on.
    void setTimeline(const Timeline& timeline);
    // The time the timed steps follow.
    FakeClock& clock();
    // The request takes its next step now, as the customer presents the card; the steps after it
    // keep their times from here. False when it has ended or has no step left.
    bool moveOn(const QString& id);
    // The next `times` calls of the kind are carried out (the request made, cancelled or read), but
    // their answers never leave: the client waits until its own limit.
    void loseNextReply(Call call, int times = 1);

    // In the order created.
    QStringList paymentRequestIds() const;
    // The request as a read would show it now, without a read's step.
    nlohmann::ordered_json paymentRequest(const QString& id);
    int readCount(const QString& id) const;
    // Payment requests that took the customer's money.
    int successfulRequestCount();
    // Payment requests neither paid nor ended: the terminal is still busy with them.
    QStringList liveRequestIds();
    QList<FakeHttpRequest> requestsTo(const QString& pathPrefix) const;

private:
    struct PaymentRequest
    {
        nlohmann::ordered_json object;
        Timeline timeline;
        int step = -1;  // the creation's status before the first step
        FakeClock::Duration enteredAt{0};
        int reads = 0;
        bool settled = false;  // cancelled: the timeline no longer moves it
    };

    FakeHttpReply stores(const FakeHttpRequest& request) const;
    FakeHttpReply terminals(const FakeHttpRequest& request) const;
    FakeHttpReply create(const FakeHttpRequest& request);
    FakeHttpReply read(const FakeHttpRequest& request);
    FakeHttpReply cancel(const FakeHttpRequest& request);
    FakeHttpReply listRequests(const FakeHttpRequest& request);

    bool authorized(const FakeHttpRequest& request) const;
    FakeHttpReply list(const char* name, const nlohmann::ordered_json& items) const;
    PaymentRequest* findRequest(const FakeHttpRequest& request, const QString& prefix);
    nlohmann::ordered_json answerOf(const PaymentRequest& request) const;
    // Every request takes the timed steps that are due by now.
    void catchUp();
    static bool movesOn(const PaymentRequest& request);
    void takeNextStep(PaymentRequest& request, FakeClock::Duration at);

    FakeHttpServer& m_server;
    FakeClock m_clock;
    const FakeTeyaIdentity& m_identity;
    nlohmann::ordered_json m_stores = nlohmann::ordered_json::array();
    QHash<QString, nlohmann::ordered_json> m_terminals;  // store id → list
    ListShape m_shape = ListShape::Bare;
    Timeline m_timeline = paidTimeline();
    QStringList m_order;
    QHash<QString, PaymentRequest> m_requests;
    QHash<QString, QString> m_idempotencyKeys;  // key → payment request id
};
