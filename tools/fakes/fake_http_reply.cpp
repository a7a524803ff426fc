/*
 * Builds the bytes of an HTTP/1.1 reply, and the fault descriptions that the fake server acts on.
 * The fault factories only fill in a FakeFault; nothing happens until the server reads its action,
 * reply and delay.
 */
#include "fake_http_reply.h"

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Clients go by the number, so a status outside this list can still be sent with a filler
    // phrase.
    default: return "Status";
    }
}

}  // namespace

FakeHttpReply FakeHttpReply::json(int status, const nlohmann::ordered_json& body)
{
    return {status, "application/json", QByteArray::fromStdString(body.dump())};
}

QByteArray FakeHttpReply::serialize(bool keepAlive) const
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // An empty content type leaves the header out altogether.
    if (!contentType.isEmpty())
        bytes += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    // The length is counted from the body here, so a caller's own headers should not carry one.
    // The server's truncated and endless faults find this exact text and replace it, so its
    // spelling must stay in step with theirs.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

FakeFault FakeFault::answer(FakeHttpReply reply)
{
    return {.reply = std::move(reply)};
}

FakeFault FakeFault::malformed(int status)
{
    return answer({status, "text/html; charset=UTF-8",
                   "<!DOCTYPE html><html><body><h1>Something went wrong</h1></body></html>"});
}

FakeFault FakeFault::answerAfterActing(FakeHttpReply reply)
{
    return {.action = Action::ActThenAnswer, .reply = std::move(reply)};
}

FakeFault FakeFault::delayed(std::chrono::milliseconds delay)
{
    // The action stays Answer with no reply set, so the route still runs, only later.
    return {.delay = delay};
}

FakeFault FakeFault::dropped()
{
    return {.action = Action::Drop};
}

FakeFault FakeFault::stalled()
{
    return {.action = Action::Stall};
}

FakeFault FakeFault::replyLost()
{
    return {.action = Action::LoseReply};
}

FakeFault FakeFault::answerLost()
{
    return {.action = Action::AnswerLost};
}

FakeFault FakeFault::endless(int status)
{
    // The body is left empty because the server supplies the endless bytes; only the status and
    // headers of this reply are used.
    return {.action = Action::Endless, .reply = FakeHttpReply{status, "application/json", {}}};
}

FakeFault FakeFault::truncated()
{
    return {.action = Action::Truncated};
}

FakeFault FakeFault::garbage()
{
    return {.action = Action::Garbage};
}
