/*
 * Builds the address of a terminal's endpoint and prepares the licence key for the two places that
 * carry it. Values are checked before they enter a URL or a header, and a bad one throws
 * WorldpayError invalidInput before any connection is made.
 */
#include "payments/worldpay/worldpay_endpoint.h"

#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_service.h"

#include <QRegularExpression>

namespace {

const QString kLiveOrigin = QStringLiteral("wss://ipscloud.worldpay.com:443");
const QString kTestOrigin = QStringLiteral("wss://ws.muat.worldpaypp.com:443");

}  // namespace

QUrl WorldpayService::_wsUrl(const QString& paypointRef, bool live)
{
    // "T-1_a" passes; an empty reference or "AB/12" is refused, as a slash would add a level to
    // the path.
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]{1,20}$"));
    if (!alphabet.match(paypointRef).hasMatch()) {
        throw WorldpayError(WorldpayError::Kind::invalidInput,
                            QStringLiteral("The Worldpay Terminal ID (Paypoint Reference) must be 1 to 20 letters, "
                                           "digits, \"-\" or \"_\"."));
    }
    // A setting that is not blank replaces both origins, whatever live says. Its scheme, host and
    // port are kept, but its path is overwritten below.
    const QString setting = qEnvironmentVariable("KIOSK_WORLDPAY_URL").trimmed();
    QUrl url(setting.isEmpty() ? (live ? kLiveOrigin : kTestOrigin) : setting);
    url.setPath(QStringLiteral("/ipc-app/payment/") + QString::fromLatin1(QUrl::toPercentEncoding(paypointRef)),
                QUrl::StrictMode);
    return url;
}

namespace WorldpayEndpoint {

QNetworkRequest upgradeRequest(const QUrl& url, const std::optional<QString>& licenseKey)
{
    QNetworkRequest request(url);
    if (licenseKey) {
        // Checked before the key goes into the raw header, where a line break would begin another
        // header line.
        requireSingleLine(*licenseKey, QStringLiteral("licence key"));
        const QString authorization =
            licenseKey->startsWith(QLatin1String("Bearer")) ? *licenseKey : QStringLiteral("Bearer ") + *licenseKey;
        request.setRawHeader("Authorization", authorization.toUtf8());
    }
    return request;
}

QString wpAuthorization(const QString& licenseKey)
{
    // At least one blank must follow the word: "Bearer abc " becomes "abc", while "bearerabc"
    // stays whole.
    static const QRegularExpression bearer(QStringLiteral("^bearer\\s+"), QRegularExpression::CaseInsensitiveOption);
    return QString(licenseKey).remove(bearer).trimmed();
}

void requireSingleLine(const QString& value, const QString& what)
{
    if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0))) {
        throw WorldpayError(WorldpayError::Kind::invalidInput,
                            QStringLiteral("The Worldpay %1 holds a line break and cannot be sent.").arg(what));
    }
}

}  // namespace WorldpayEndpoint
