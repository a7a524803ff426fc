/*
 * Stores a failure's details and sorts the provider's refusal texts into two kinds.
 */
#include "payments/worldpay/worldpay_error.h"

#include <QRegularExpression>

WorldpayError::WorldpayError(Kind kind, const QString& message, bool outcomeUncertain)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
    , m_outcomeUncertain(outcomeUncertain)
{
}

WorldpayError::Kind WorldpayError::kindOfRefusal(const QString& text)
{
    // A status counts only as a whole number at the start: "401 x" is accessDenied, "4010 x" and
    // "code 401" are refused.
    static const QRegularExpression denial(
        QStringLiteral("access is denied|access denied|unauthorized|^\\s*(401|403)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return denial.match(text).hasMatch() ? Kind::accessDenied : Kind::refused;
}
