#include "payments/worldpay/worldpay_service.h"

#include "core/base/clock.h"

#include <cmath>

// The licence key's expiry, read from the payload of the JSON Web Token; nothing is verified.

namespace {

// The "exp" claim in seconds (fractions allowed): none when it is absent or null, NaN when it is
// not a number.
std::optional<double> expirySeconds(const Json& payload)
{
    const auto exp = payload.find("exp");
    if (exp == payload.end() || exp->is_null())
        return std::nullopt;
    return exp->is_number() ? exp->get<double>() : std::nan("");
}

}  // namespace

std::optional<Json> WorldpayService::decodeJwtPayload(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    if (payload.size() % 4 == 2)
        payload += "==";
    else if (payload.size() % 4 == 3)
        payload += "=";
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    // The JSON reader refuses text that is not UTF-8.
    Json json = Json::parse(bytes.decoded.cbegin(), bytes.decoded.cend(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

bool WorldpayService::isJwtExpired(const QString& token)
{
    const std::optional<Json> payload = decodeJwtPayload(token);
    if (!payload)
        return true;
    const std::optional<double> exp = expirySeconds(*payload);
    if (!exp)
        return false;
    // A claim that is not a number cannot be trusted to lie ahead.
    if (std::isnan(*exp))
        return true;
    return double(Clock::now().toMSecsSinceEpoch()) > *exp * 1000.0;
}

std::optional<QDateTime> WorldpayService::jwtExpiryDate(const QString& token)
{
    const std::optional<Json> payload = decodeJwtPayload(token);
    if (!payload)
        return std::nullopt;
    const std::optional<double> exp = expirySeconds(*payload);
    if (!exp || std::isnan(*exp))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(*exp * 1000.0))).toLocalTime();
}
