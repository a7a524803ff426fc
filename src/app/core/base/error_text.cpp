#include "core/base/error_text.h"

#include "core/base/transport_error.h"

namespace {

const char* const kNetworkMarkers[] = {
    "socketexception",        "clientexception",   "failed host lookup", "timeoutexception",
    "no_internet",            "connection closed", "connection refused", "connection reset",
    "network is unreachable", "xmlhttprequest error", "handshakeexception",
};

const QString kOfflineText = QStringLiteral(
    "No Internet Connection\n\nThe kiosk is currently offline. Please inform a member of staff at the counter.");

}  // namespace

namespace error_text {

bool isNetworkError(const std::exception& error)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transport->isConnectivity();
    return isNetworkError(QString::fromUtf8(error.what()));
}

bool isNetworkError(const QString& errorText)
{
    const QString lower = errorText.toLower();
    for (const char* marker : kNetworkMarkers) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

QString friendly(const std::exception& error)
{
    return isNetworkError(error) ? kOfflineText : friendly(QString::fromUtf8(error.what()));
}

QString friendly(const QString& errorText)
{
    if (isNetworkError(errorText))
        return kOfflineText;
    QString text = errorText;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text.trimmed();
}

}  // namespace error_text
