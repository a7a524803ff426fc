#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// One request as a fake received it. The journal keeps these so that tests can read what the kiosk
// sent; the "Authorization" header is kept for them, and nothing here is ever logged.
struct FakeHttpRequest
{
    QByteArray method;
    QByteArray version;
    QByteArray target;                                 // as sent: path and query, still encoded
    QString path;                                      // percent-decoded
    QList<std::pair<QString, QString>> query;          // decoded, in the order sent
    QList<std::pair<QByteArray, QByteArray>> headers;  // as sent
    QByteArray body;
    nlohmann::ordered_json json = nlohmann::ordered_json::value_t::discarded;  // the body, when it is JSON

    // Case-insensitive; empty when the header is absent.
    QByteArray header(QByteArrayView name) const;
    // The token of an "Authorization: Bearer <token>" header; nullopt without one.
    std::optional<QByteArray> bearerToken() const;
    std::optional<QString> queryValue(QStringView key) const;
    bool keepAlive() const;
};

// Takes one complete HTTP/1.1 request (request line, headers, a body of a Content-Length or in
// chunks) off the front of a connection's buffer. An incomplete request stays in the buffer until
// more bytes arrive.
struct FakeHttpParse
{
    enum class Status { Incomplete, Complete, Invalid };
    Status status = Status::Incomplete;
    // Incomplete, with the whole head there: the client waits for "100 Continue" before its body.
    bool expectsContinue = false;
    FakeHttpRequest request;
};

FakeHttpParse takeHttpRequest(QByteArray& buffer);

// Form decoding of a query string, as the backend's framework does it: "+" is a space, then %XX.
QList<std::pair<QString, QString>> decodeQuery(QByteArrayView rawQuery);
