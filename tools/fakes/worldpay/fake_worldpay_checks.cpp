/*
 * Compares the kiosk's upgrade request and frames with what is demanded and returns the
 * differences as text. The checks keep no state and don't stop at the first problem, so one frame
 * can yield several; whatever depends on earlier frames is left to the connection that calls them.
 * Headers are compared as a whole list of names first, then by value. A SEND body is judged by
 * rebuilding it from its own values and comparing the two texts.
 */
#include "fake_worldpay_checks.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const QString paymentPath = QStringLiteral("/ipc-app/payment/");

QStringList expectHeaders(const FakeStompFrame& frame, const QStringList& names)
{
    // Comparing the whole list catches a missing, extra, repeated or misplaced header in one step;
    // values are not looked at here.
    if (frame.headerNames() == names)
        return {};
    return {frame.command + QStringLiteral(" headers are ") + frame.headerNames().join(u',') +
            QStringLiteral(", expected ") + names.join(u',')};
}

QStringList expectValue(const FakeStompFrame& frame, const QString& name, const QString& expected)
{
    const std::optional<QString> value = frame.header(name);
    // A missing header is an empty optional, which differs even from an empty expected text.
    if (value == expected)
        return {};
    return {frame.command + u' ' + name + QStringLiteral(" is \"") + value.value_or(QStringLiteral("(none)")) +
            QStringLiteral("\", expected \"") + expected + u'"'};
}

QStringList expectEmptyBody(const FakeStompFrame& frame)
{
    if (frame.body.isEmpty())
        return {};
    return {frame.command + QStringLiteral(" has a body")};
}

bool isRandomUuid(const QString& id)
{
    // Lower case only, with the version digit 4 and a variant digit of 8, 9, a or b, as a random
    // UUID has them.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(id).hasMatch();
}

bool isInteger(const Json& value)
{
    // Goes by how the number was written: 1200 is an integer, 1200.0 is not.
    return value.is_number_integer();
}

// The body of each request, rebuilt from what the kiosk sent in the order and shape the provider
// takes; a body that differs from its rebuilt self is out of shape.
std::optional<Json> expectedBody(const QString& destination, const Json& body)
{
    // Text that failed to parse gives a discarded value, which is no object either, so broken JSON
    // ends here too.
    if (!body.is_object())
        return std::nullopt;
    // A value that is not a string becomes null in the rebuilt body: a reference sent as 5 is
    // rebuilt as null, and the two texts then differ.
    const auto text = [&body](const char* key) -> Json {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? *it : Json();
    };
    if (destination == QLatin1String("/v1/pos/registration")) {
        return Json{{"pointOfSaleId", text("pointOfSaleId")},
                    {"pointOfSaleReference", text("pointOfSaleReference")},
                    {"pointOfSaleActivationCode", text("pointOfSaleActivationCode")}};
    }
    // The only body that equals this one is "{}".
    if (destination == QLatin1String("/v1/pos/registration/refresh"))
        return Json::object();
    if (destination == QLatin1String("/v1/payment")) {
        Json amount;
        const Json instruction = body.value("instruction", Json::object());
        // Each level is tested before going deeper, because value() throws on anything but an
        // object.
        if (instruction.is_object() && instruction.contains("value") && instruction["value"].is_object())
            amount = instruction["value"].value("amount", Json());
        if (!isInteger(amount))
            amount = Json();
        // ordered_json keeps the order of insertion, so the order of these assignments is the key
        // order demanded of the kiosk. Moving a line changes what is accepted.
        Json result;
        result["paymentType"] = "sale";
        result["merchantTransactionReference"] = text("merchantTransactionReference");
        result["instruction"]["value"]["amount"] = amount;
        result["instruction"]["paymentInstrument"]["type"] = "card/present";
        return result;
    }
    if (destination == QLatin1String("/v1/payment/abort"))
        return Json{{"merchantTransactionReference", text("merchantTransactionReference")}};
    return std::nullopt;
}

}  // namespace

namespace FakeWorldpayChecks {

QString paypointReference(const QNetworkRequest& request)
{
    // The path is cut while still encoded and decoded afterwards: "/ipc-app/payment/my%20till"
    // gives "my till", which upgrade() then refuses for its space.
    const QString path = request.url().path(QUrl::FullyEncoded);
    if (!path.startsWith(paymentPath))
        return {};
    return QUrl::fromPercentEncoding(path.mid(paymentPath.size()).toUtf8());
}

QStringList upgrade(const QNetworkRequest& request)
{
    QStringList problems;
    const QString path = request.url().path(QUrl::FullyEncoded);
    static const QRegularExpression reference(QStringLiteral("^[A-Za-z0-9_-]{1,20}$"));
    if (!path.startsWith(paymentPath) || !reference.match(paypointReference(request)).hasMatch())
        problems.append(QStringLiteral("upgrade path ") + path + QStringLiteral(" does not name a paypoint"));
    if (request.hasRawHeader("Sec-WebSocket-Protocol"))
        problems.append(QStringLiteral("upgrade asks for a subprotocol"));
    // A request without the header passes, as a kiosk may have no key yet. "Bearer" must be spelt
    // exactly so here, though connect() strips it in any case.
    if (request.hasRawHeader("Authorization") && !request.rawHeader("Authorization").startsWith("Bearer"))
        problems.append(QStringLiteral("upgrade Authorization does not begin with Bearer"));
    return problems;
}

QStringList connect(const FakeStompFrame& frame, const QString& host, const std::optional<QString>& authorization)
{
    QStringList names{QStringLiteral("accept-version"), QStringLiteral("host"), QStringLiteral("heart-beat")};
    // Without a key in the upgrade the name stays off the list, so a CONNECT that sends one anyway
    // fails the header check.
    if (authorization)
        names.append(QStringLiteral("x-wp-authorization"));
    QStringList problems = expectHeaders(frame, names);
    problems += expectValue(frame, QStringLiteral("accept-version"), QStringLiteral("1.0,1.1"));
    problems += expectValue(frame, QStringLiteral("host"), host);
    problems += expectValue(frame, QStringLiteral("heart-beat"), QStringLiteral("10000,10000"));
    if (authorization) {
        static const QRegularExpression bearer(QStringLiteral("^bearer\\s+"),
                                               QRegularExpression::CaseInsensitiveOption);
        // From "Bearer  abc" the pattern removes the word and its spaces, so CONNECT must carry
        // "abc".
        QString key = *authorization;
        key.remove(bearer);
        problems += expectValue(frame, QStringLiteral("x-wp-authorization"), key.trimmed());
    }
    return problems + expectEmptyBody(frame);
}

QStringList subscribe(const FakeStompFrame& frame)
{
    QStringList names{QStringLiteral("id"), QStringLiteral("destination"), QStringLiteral("ack")};
    // A receipt is optional, but when asked for it must be the last header. The destination's
    // value is checked by the connection, not here.
    if (frame.header(QStringLiteral("receipt")))
        names.append(QStringLiteral("receipt"));
    QStringList problems = expectHeaders(frame, names);
    problems += expectValue(frame, QStringLiteral("ack"), QStringLiteral("auto"));
    return problems + expectEmptyBody(frame);
}

QStringList send(const FakeStompFrame& frame)
{
    QStringList problems = expectHeaders(
        frame, {QStringLiteral("destination"), QStringLiteral("content-type"), QStringLiteral("x-wp-correlation-id"),
                QStringLiteral("x-wp-message-id"), QStringLiteral("x-wp-publisher-id"),
                QStringLiteral("content-length")});
    problems += expectValue(frame, QStringLiteral("content-type"), QStringLiteral("application/json"));
    // Bytes and characters differ outside ASCII: {"a":"é"} has 9 characters but needs a
    // content-length of 10.
    problems += expectValue(frame, QStringLiteral("content-length"), QString::number(frame.body.toUtf8().size()));
    // A missing id becomes empty text. With both missing, the frame is reported as having no UUIDs
    // and as having equal ids.
    const QString correlationId = frame.header(QStringLiteral("x-wp-correlation-id")).value_or(QString());
    const QString messageId = frame.header(QStringLiteral("x-wp-message-id")).value_or(QString());
    if (!isRandomUuid(correlationId) || !isRandomUuid(messageId))
        problems.append(QStringLiteral("SEND ids are not random UUIDs: ") + correlationId + u' ' + messageId);
    if (correlationId == messageId)
        problems.append(QStringLiteral("SEND correlation and message ids are equal"));
    if (frame.header(QStringLiteral("x-wp-publisher-id")).value_or(QString()).isEmpty())
        problems.append(QStringLiteral("SEND has no publisher id"));

    const QString destination = frame.header(QStringLiteral("destination")).value_or(QString());
    const QByteArray body = frame.body.toUtf8();
    // The last argument but one is the absent callback, and false turns exceptions off: bad JSON
    // comes back as a discarded value for expectedBody() to refuse.
    const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    const std::optional<Json> expected = expectedBody(destination, json);
    // dump() writes no spaces, so a space after a colon, an extra key or another key order makes
    // the texts differ, even where the JSON means the same.
    if (!expected)
        problems.append(QStringLiteral("SEND to ") + destination + QStringLiteral(" with an unknown body: ") + frame.body);
    else if (QString::fromStdString(expected->dump()) != frame.body)
        problems.append(QStringLiteral("SEND to ") + destination + QStringLiteral(" body out of shape: ") + frame.body);
    return problems;
}

QStringList disconnect(const FakeStompFrame& frame)
{
    // No header is allowed at all, so a DISCONNECT that asks for a receipt is a problem too.
    return expectHeaders(frame, {}) + expectEmptyBody(frame);
}

}  // namespace FakeWorldpayChecks
