/*
 * Tells a refused key from other failures by the error's type and kind, and makes random ids and
 * time-based sale references.
 */
#include "payments/worldpay/worldpay_service.h"

#include "payments/worldpay/worldpay_error.h"

#include <QUuid>

#include <chrono>

bool WorldpayService::isAccessDeniedError(const std::exception& error)
{
    const auto* worldpay = dynamic_cast<const WorldpayError*>(&error);
    return worldpay && worldpay->kind() == WorldpayError::Kind::accessDenied;
}

QString WorldpayService::_genId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString WorldpayService::_genMerchantRef()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return _merchantRefAt(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

QString WorldpayService::_merchantRefAt(qint64 microsecondsSinceEpoch)
{
    // Base 36 counts 0 to 9 and then letters, so 35 gives "Z" and 36 gives "10". Qt writes the
    // letters in lower case, hence toUpper().
    return QString::number(microsecondsSinceEpoch, 36).toUpper();
}
