#pragma once

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <utility>

// One answer of a fake: status, content type and body.
struct FakeHttpReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;  // further headers, such as "Location"

    static FakeHttpReply json(int status, const nlohmann::ordered_json& body);
    QByteArray serialize(bool keepAlive) const;
};

// What a route does instead of its usual answer. A fault without a reply, drop or stall only delays
// the route's own answer. Note that QNetworkAccessManager sends a request again when its connection
// closes before any reply, so a dropped request reaches the client as an error only when the resent
// one is dropped too.
struct FakeFault
{
    enum class Action { Answer, ActThenAnswer, Drop, Stall, LoseReply, AnswerLost, Endless, Truncated, Garbage };

    Action action = Action::Answer;
    std::optional<FakeHttpReply> reply;  // replaces the route's own answer
    std::chrono::milliseconds delay{0};  // before the answer or the drop

    static FakeFault answer(FakeHttpReply reply);
    // The route runs and keeps what the request changed, then this answer goes instead of its own:
    // a backend that stored the request and then failed, or a gateway that answers while the
    // backend goes on.
    static FakeFault answerAfterActing(FakeHttpReply reply);
    // A body that is not JSON: the HTML error page of a proxy in front of the backend.
    static FakeFault malformed(int status = 200);
    static FakeFault delayed(std::chrono::milliseconds delay);
    // The connection is reset without a reply.
    static FakeFault dropped();
    // The request is read and never answered; the connection stays open.
    static FakeFault stalled();
    // The route runs and keeps what the request changed, then the connection is reset before the
    // reply: the client cannot tell whether its request took effect.
    static FakeFault replyLost();
    // The route runs, so what the request asked for is done, but its answer never leaves; the
    // connection stays open.
    static FakeFault answerLost();
    // A status and headers, then a body without a length that never ends.
    static FakeFault endless(int status = 200);
    // The answer announces more bytes than it sends, and the connection closes.
    static FakeFault truncated();
    // Bytes that are not HTTP at all, then the connection closes.
    static FakeFault garbage();
};
