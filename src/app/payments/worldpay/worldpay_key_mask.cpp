/*
 * Masks a licence key behind a fixed number of bullets, so its real length does not show.
 */
#include "payments/worldpay/worldpay_key_mask.h"

QString maskedLicenseKey(const QString& key)
{
    const QString bullets(8, QChar(0x2022));
    return key.size() <= 4 ? bullets : bullets + key.right(4);
}
