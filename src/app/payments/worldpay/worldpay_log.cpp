/*
 * Prints the Worldpay console lines and replaces credentials in a text by their lengths. The two
 * steps are separate: info prints its line as given, so callers pass a text that may hold a key or
 * code through withoutCredentials first.
 */
#include "payments/worldpay/worldpay_log.h"

#include <QDebug>
#include <QRegularExpression>

namespace WorldpayLog {

void info(const QString& line)
{
    qInfo().noquote() << QStringLiteral("[Worldpay] ") + line;
}

QString withoutCredentials(const QString& text)
{
    // Groups 1 and 2 are a JSON name with its opening quote and the value, escaped quotes
    // included; groups 3 and 4 are the header name and the rest of its line.
    static const QRegularExpression credential(
        QStringLiteral(R"re(("pointOfSale(?:LicenseKey|ActivationCode)"\s*:\s*")((?:[^"\\]|\\.)*)"|)re"
                       R"re((x-wp-authorization\s*:)([^\r\n\x00]*))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = credential.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match starts at -1, which tells the two alternatives
        // apart.
        const bool jsonValue = match.capturedStart(1) >= 0;
        const QString name = jsonValue ? match.captured(1) : match.captured(3);
        const qsizetype length = jsonValue ? match.capturedLength(2) : match.capturedLength(4);
        // For example, "pointOfSaleLicenseKey":"abc" becomes "pointOfSaleLicenseKey":"(left out, 3
        // characters)".
        result += text.mid(from, match.capturedStart() - from) + name +
                  QStringLiteral("(left out, %1 characters)").arg(length) + (jsonValue ? QStringLiteral("\"") : QString());
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

QString cut(const QString& text, int limit)
{
    return text.size() <= limit ? text : text.left(limit);
}

}  // namespace WorldpayLog
