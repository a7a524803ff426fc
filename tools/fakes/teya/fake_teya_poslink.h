#pragma once

#include "fake_http_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class FakeTeyaIdentity;

// Teya's POSLink API as the kiosk meets it: the merchant's stores and their terminals, and payment
// requests that follow a scripted timeline, one step per status read, as a terminal would move
// through them while the customer pays. Every call needs an access token the identity host issued;
// a creation carrying an "Idempotency-Key" already seen gives back the request made for it.
class FakeTeyaPosLink
{
public:
    // How a list of stores or terminals is wrapped: a bare JSON list, an object holding it under
    // "stores" or "terminals", or an object holding it under another key after an empty list.
    enum class ListShape { Bare, Named, Elsewhere };

    struct Step
    {
        QString status;
        QString event;  // appended to "statusEvents" when the step is reached; none when empty
    };
    struct Timeline
    {
        QString createdStatus = QStringLiteral("NEW");  // none in the creation answer when empty
        QList<Step> reads;                               // the last step holds from then on
        bool capturedAtCancel = false;                   // a cancel finds the card just captured
        bool plainIdKey = false;                         // the id under "id", not "payment_request_id"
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

    // In the order created.
    QStringList paymentRequestIds() const;
    // The request as a read would show it now, without moving it on.
    nlohmann::ordered_json paymentRequest(const QString& id) const;
    int readCount(const QString& id) const;
    // Payment requests that took the customer's money.
    int successfulRequestCount() const;
    QList<FakeHttpRequest> requestsTo(const QString& pathPrefix) const;

private:
    struct PaymentRequest
    {
        nlohmann::ordered_json object;
        Timeline timeline;
        int reads = 0;
        bool settled = false;  // cancelled: the timeline no longer moves it
    };

    FakeHttpReply stores(const FakeHttpRequest& request) const;
    FakeHttpReply terminals(const FakeHttpRequest& request) const;
    FakeHttpReply create(const FakeHttpRequest& request);
    FakeHttpReply read(const FakeHttpRequest& request);
    FakeHttpReply cancel(const FakeHttpRequest& request);

    bool authorized(const FakeHttpRequest& request) const;
    FakeHttpReply list(const char* name, const nlohmann::ordered_json& items) const;
    PaymentRequest* findRequest(const FakeHttpRequest& request, const QString& prefix);
    nlohmann::ordered_json answerOf(const PaymentRequest& request) const;

    FakeHttpServer& m_server;
    const FakeTeyaIdentity& m_identity;
    nlohmann::ordered_json m_stores = nlohmann::ordered_json::array();
    QHash<QString, nlohmann::ordered_json> m_terminals;  // store id → list
    ListShape m_shape = ListShape::Bare;
    Timeline m_timeline = paidTimeline();
    QStringList m_order;
    QHash<QString, PaymentRequest> m_requests;
    QHash<QString, QString> m_idempotencyKeys;  // key → payment request id
};
