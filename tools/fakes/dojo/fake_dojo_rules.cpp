/*
 * Judges the requests a fake Dojo receives and builds the bodies of its refusals. checkHeaders
 * stops at the first broken rule and gives it with a status, while intentErrors and sessionErrors
 * go through the whole body and gather what they find under dotted field names. problem can then
 * wrap such findings in a JSON reply. Nothing is kept between calls, so the arguments alone decide
 * the outcome.
 */
#include "fake_dojo_rules.h"

#include <QRegularExpression>

namespace FakeDojoRules {

namespace {

using Json = nlohmann::ordered_json;

// Looks for the name itself, in any letter case, so a header sent with an empty value still counts
// as sent.
bool hasHeader(const FakeHttpRequest& request, QByteArrayView name)
{
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An id header is sent exactly when the account has that id.
std::optional<Breach> checkId(const FakeHttpRequest& request, QByteArrayView name, const QString& expected)
{
    const QString label = QString::fromLatin1(name.toByteArray());
    if (expected.isEmpty()) {
        if (hasHeader(request, name))
            return Breach{400, label + " sent for an account without one"};
        return std::nullopt;
    }
    if (!hasHeader(request, name))
        return Breach{400, label + " missing"};
    // A missing id is 400, a different one 403. Letter case counts in the value, though not in the
    // header's name.
    if (request.header(name) != expected.toUtf8())
        return Breach{403, label + " does not match the account"};
    return std::nullopt;
}

// The type and the key are tested before the lookup, because indexing a const nlohmann object with
// an absent key is undefined. Callers can therefore pass null.
bool isText(const Json& object, const char* key)
{
    return object.is_object() && object.contains(key) && object[key].is_string() &&
           !object[key].get_ref<const std::string&>().empty();
}

// Indexing a new field adds a null, which push_back turns into an array, so a field's first error
// needs no set-up.
void addError(Json& errors, const char* field, const char* message)
{
    errors[field].push_back(message);
}

}  // namespace

std::optional<Breach> checkHeaders(const FakeHttpRequest& request, CallKind kind, const FakeDojoAccount& account)
{
    // The key goes in as it is, without Base64: key abc needs "Basic abc". Being first, this test
    // gives 401 whatever else is wrong.
    if (request.header("Authorization") != "Basic " + account.apiKey.toUtf8())
        return Breach{401, "Authorization is not \"Basic \" and the account's key"};
    if (request.header("version") != kApiVersion)
        return Breach{400, "version is not " + QString::fromLatin1(kApiVersion.toByteArray())};
    if (request.header("Accept") != "application/json")
        return Breach{400, "Accept is not application/json"};
    const QByteArray contentType = request.header("Content-Type");
    if (kind == CallKind::Read && hasHeader(request, "Content-Type"))
        return Breach{400, "Content-Type on a read"};
    if (kind != CallKind::Read && contentType != "application/json")
        return Breach{415, "Content-Type is not application/json on a write"};
    if (auto breach = checkId(request, "software-house-id", account.softwareHouseId))
        return breach;
    // A cancel is refused for naming a reseller even when the account has one, so it must not
    // reach the last check.
    if (kind == CallKind::Cancel) {
        if (hasHeader(request, "reseller-id"))
            return Breach{400, "reseller-id on a cancel"};
        return std::nullopt;
    }
    return checkId(request, "reseller-id", account.resellerId);
}

Json intentErrors(const Json& body)
{
    Json errors = Json::object();
    if (!body.is_object())
        return {{"body", Json::array({"A JSON object is required."})}};

    // value() throws on anything but an object, hence the test on amount. A missing part becomes
    // null and fails the checks below.
    const Json amount = body.value("amount", Json());
    const Json value = amount.is_object() ? amount.value("value", Json()) : Json();
    // 1050 passes; 0, -5, 10.5 and "1050" are refused. The type is tested first because get would
    // throw on null or a string.
    if (!value.is_number_integer() || value.get<long long>() <= 0)
        addError(errors, "amount.value", "The amount must be a whole number of minor units above 0.");
    static const QRegularExpression isoCode(QStringLiteral("^[A-Z]{3}$"));
    if (!isText(amount, "currencyCode") ||
        !isoCode.match(QString::fromStdString(amount["currencyCode"].get<std::string>())).hasMatch())
        addError(errors, "amount.currencyCode", "The currency code must be an ISO 4217 code.");
    if (!isText(body, "reference"))
        addError(errors, "reference", "The reference field is required.");
    const Json captureMode = body.value("captureMode", Json());
    if (captureMode != "Auto" && captureMode != "Manual")
        addError(errors, "captureMode", "The capture mode must be Auto or Manual.");
    const Json methods = body.value("paymentMethods", Json());
    if (!methods.is_array() || methods.empty())
        addError(errors, "paymentMethods", "At least one payment method is required.");
    return errors;
}

Json sessionErrors(const Json& body)
{
    Json errors = Json::object();
    if (!body.is_object())
        return {{"body", Json::array({"A JSON object is required."})}};
    if (!isText(body, "terminalId"))
        addError(errors, "terminalId", "The terminalId field is required.");
    const Json details = body.value("details", Json());
    if (!details.is_object() || details.value("sessionType", Json()) != "Sale")
        addError(errors, "details.sessionType", "Only Sale sessions are supported.");
    // Without details, sale is null and isText turns it down, so {"terminalId": "t1"} gets both
    // the session type and the payment intent error.
    const Json sale = details.is_object() ? details.value("sale", Json()) : Json();
    if (!isText(sale, "paymentIntentId"))
        addError(errors, "details.sale.paymentIntentId", "The paymentIntentId field is required.");
    return errors;
}

FakeHttpReply problem(int status, const QString& title, const QString& detail, const Json& errors)
{
    // An empty detail or an empty set of errors is left out of the body.
    Json body = {{"title", title.toStdString()}, {"status", status}};
    if (!detail.isEmpty())
        body["detail"] = detail.toStdString();
    if (errors.is_object() && !errors.empty())
        body["errors"] = errors;
    return FakeHttpReply::json(status, body);
}

QString titleOf(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 409: return QStringLiteral("Conflict");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QStringLiteral("Error");
    }
}

}  // namespace FakeDojoRules
