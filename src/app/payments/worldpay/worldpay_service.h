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
    // Presents the licence key and gives a new one; Worldpay retires the presented key. It waits
    // while a sale or another refresh has the terminal, and for the end of a sale's payment flow;
    // when the refresh it waited for retired this key, it gives that refresh's new key.
    static QCoro::Task<QString> refreshToken(QString licenseKey, QString paypointRef, QString posId, bool live);

    // One card sale of amountMinor on the terminal: the status handler hears "waiting" once the
    // sale is sent and each notification text, the receipt handler each receipt of this sale; the
    // result is the provider's result object for this sale, whatever its outcome. It waits until
    // any earlier sale (given up, if still running) and any key refresh have ended. Failures after
    // the sale was sent are WorldpayError with outcomeUncertain. The connection stays open for the
    // end of the payment flow after the result.
    static QCoro::Task<Json> initiatePayment(qint64 amountMinor, QString licenseKey, ReceiptHandler onReceipt,
                                             StatusHandler onStatusUpdate, QString paypointRef, QString posId,
                                             bool live);
    // Gives up the latest sale: one not yet sent never is (it fails as cancelled); a sent one is
    // aborted at the terminal and still waits for its result up to its time limit. Never fails.
    static QCoro::Task<> cancelSession();
    // True from the start of the latest sale until its connection has closed.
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
