#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

// How the kiosk reaches Worldpay: the upgrade request and the values that go into headers.
namespace WorldpayEndpoint {

// The upgrade request of the endpoint; with a licence key it carries "Authorization": the key
// unchanged when it begins with "Bearer", else "Bearer " and the key.
QNetworkRequest upgradeRequest(const QUrl& url, const std::optional<QString>& licenseKey);
// The key for "x-wp-authorization": without a leading "Bearer" and the blanks after it, trimmed.
QString wpAuthorization(const QString& licenseKey);
// Throws WorldpayError invalidInput when the value holds CR, LF or NUL, which would break a header;
// what names the setting, never its value.
void requireSingleLine(const QString& value, const QString& what);

}  // namespace WorldpayEndpoint
