#include "core/base/error_text.h"

#include "core/base/transport_error.h"

namespace {

const QString kOfflineText = QStringLiteral(
    "No Internet Connection\n\nThe kiosk is currently offline. Please inform a member of staff at the counter.");

}  // namespace

namespace error_text {

bool isNetworkError(const std::exception& error)
{
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->isConnectivity();
}

QString friendly(const std::exception& error)
{
    return isNetworkError(error) ? kOfflineText : friendly(QString::fromUtf8(error.what()));
}

QString friendly(const QString& errorText)
{
    QString text = errorText;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text.trimmed();
}

}  // namespace error_text
