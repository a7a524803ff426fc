#pragma once

#include "core/base/json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Worldpay's cloud payment service: STOMP frames in WebSocket text messages. Each exchange opens
// its own connection with its own heart-beat: the point-of-sale registration, the licence-key
// refresh and the card sale with its abort. Failures are TransportError for the transport and
// WorldpayError for the rest, each typed by its kind.
//
// The provider's address is the setting KIOSK_WORLDPAY_URL (scheme, host and port) when it is set,
// else Worldpay's live or test service by the live flag.
class WorldpayService
{
public:
    using ReceiptHandler = std::function<void(const QString& type, const QString& text)>;
    using StatusHandler = std::function<void(const QString& text)>;

    // Registers the kiosk as a point of sale with the merchant's activation code; gives the new
    // licence key (never empty).
    static QCoro::Task<QString> registerPointOfSale(QString paypointRef, QString activationCode, QString posId,
                                                    QString posReference, bool live);
    // Presents the licence key and gives a new one. While a sale is in progress it waits for the
    // sale's connection to end before it starts.
    static QCoro::Task<QString> refreshToken(QString licenseKey, QString paypointRef, QString posId, bool live);

    // One card sale of amountMinor on the terminal: the status handler hears "waiting" once the
    // sale is sent and each notification text, the receipt handler each receipt; the result is the
    // provider's result object, whatever its outcome. The connection stays open for the end of the
    // payment flow after the result.
    static QCoro::Task<Json> initiatePayment(qint64 amountMinor, QString licenseKey, ReceiptHandler onReceipt,
                                             StatusHandler onStatusUpdate, QString paypointRef, QString posId,
                                             bool live);
    // Aborts the sale in progress on its own connection and closes that 3 s later; never fails.
    static QCoro::Task<> cancelSession();
    // True while the latest sale's connection is open.
    static bool saleInProgress();

    // The licence key is a JSON Web Token; only its "exp" is read, nothing is verified.
    static std::optional<Json> decodeJwtPayload(const QString& token);
    static bool isJwtExpired(const QString& token);
    static std::optional<QDateTime> jwtExpiryDate(const QString& token);
    // Worldpay refused the key or the terminal: by the failure's kind, not by its text.
    static bool isAccessDeniedError(const std::exception& error);

    // The endpoint of a terminal. Throws WorldpayError invalidInput for a paypoint reference
    // outside the provider's alphabet (1 to 20 of A-Z a-z 0-9 - _).
    static QUrl _wsUrl(const QString& paypointRef, bool live);
    // A random (version 4) UUID.
    static QString _genId();
    // The current time in microseconds since the epoch in upper-case base 36.
    static QString _genMerchantRef();
    static QString _merchantRefAt(qint64 microsecondsSinceEpoch);
};
