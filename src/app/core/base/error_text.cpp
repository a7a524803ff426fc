/*
 * Turns a failure into customer text: the exception's type alone selects the offline notice, and
 * any other message loses its first exception prefix and outer whitespace.
 */
#include "core/base/error_text.h"

#include "core/base/transport_error.h"

#include <QRegularExpression>

namespace {

const QString kOfflineText = QStringLiteral(
    "No Internet Connection\n\nThe kiosk is currently offline. Please inform a member of staff at the counter.");

const QRegularExpression& exceptionPrefix()
{
    // The letters are optional, so a bare "Exception: " matches too.
    static const QRegularExpression prefix(QStringLiteral("\\b[A-Za-z]*Exception: "));
    return prefix;
}

}  // namespace

namespace error_text {

bool isNetworkError(const std::exception& error)
{
    // The pointer form of the cast gives null for other error types instead of throwing.
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->isConnectivity();
}

QString friendly(const std::exception& error)
{
    return isNetworkError(error) ? kOfflineText : friendly(QString::fromUtf8(error.what()));
}

QString withoutFirstExceptionPrefix(const QString& errorText)
{
    const QRegularExpressionMatch match = exceptionPrefix().match(errorText);
    if (!match.hasMatch())
        return errorText;
    // Only the matched span is cut: "Failed: TimeoutException: no reply" becomes "Failed: no
    // reply".
    return QString(errorText).remove(match.capturedStart(), match.capturedLength());
}

QString withoutExceptionPrefixes(const QString& errorText)
{
    return QString(errorText).remove(exceptionPrefix());
}

QString friendly(const QString& errorText)
{
    return withoutFirstExceptionPrefix(errorText).trimmed();
}

}  // namespace error_text
