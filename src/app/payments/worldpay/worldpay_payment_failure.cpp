#include "payments/worldpay/worldpay_payment_terminal.h"

#include "core/base/error_text.h"
#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

#include <QRegularExpression>

// How a sale that failed ends on the screen: cancelled, uncertain, offline, the licence-key repair,
// or a failure with its countdown.

namespace {

const QString kCancelledText = QStringLiteral("Payment cancelled on terminal.");
const QString kExpiredKeyText = QStringLiteral(
    "Your Worldpay license key has expired.\n\nTap \"Go to Settings\" to re-register with a new activation code from the "
    "Worldpay merchant portal.");

void log(const QString& line)
{
    WorldpayLog::info(QStringLiteral("_WorldpayPaymentDialogState → ") + line);
}

QString accessDeniedText(const QString& paypointRef)
{
    return QStringLiteral("Worldpay terminal \"%1\" rejected the session (Access Denied).\n\nPlease check that your Terminal "
                          "ID (Paypoint Reference) is correct in Settings, and ensure the terminal is assigned to this POS "
                          "in the Worldpay portal.")
        .arg(paypointRef);
}

}  // namespace

QCoro::Task<> WorldpayPaymentTerminal::onFailure(std::exception_ptr failure, QString licenseKey, int attempt)
{
    bool accessDenied = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        log(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
        accessDenied = !cancelRequested() && WorldpayService::isAccessDeniedError(error);
        if (!accessDenied)
            failWith(error);
    }
    if (accessDenied)
        co_await onAccessDenied(licenseKey, attempt);
}

void WorldpayPaymentTerminal::failWith(const std::exception& error)
{
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    const auto* worldpay = dynamic_cast<const WorldpayError*>(&error);
    if (cancelRequested()) {
        setErrorMessage(kCancelledText);
        closeWith(closeResult());
        return;
    }
    if (transport && transport->kind() == TransportError::Kind::Timeout) {
        static const QRegularExpression prefix(QStringLiteral("^TimeoutException: "));
        fail(QString(transport->message()).remove(prefix), false, true);
        return;
    }
    if (worldpay && worldpay->outcomeUncertain()) {
        fail(worldpay->message(), false, true);
        return;
    }
    if (!worldpay && error_text::isNetworkError(error)) {
        // Worldpay cannot be reached: the kiosk shows itself offline, and the sale starts again once
        // the network is back.
        KioskConfig::setInternetOffline(true);
        return;
    }
    const QString display = worldpay ? worldpay->message() : error_text::friendly(error);
    const QString lower = display.toLower();
    fail(display, false, lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")));
}

QCoro::Task<> WorldpayPaymentTerminal::onAccessDenied(QString licenseKey, int attempt)
{
    const QPointer<WorldpayPaymentTerminal> self(this);
    const std::optional<QString> stored = co_await WorldpayStorage::loadWorldpayLicenseKey();
    if (!stored || WorldpayService::isJwtExpired(*stored)) {
        co_await WorldpayStorage::clearWorldpayConfig();
        log(QStringLiteral("license key cleared (JWT expired)"));
        if (self && isCurrent(attempt))
            fail(kExpiredKeyText, true, false);
        co_return;
    }
    if (!self || !isCurrent(attempt))
        co_return;
    if (m_refreshUsed) {
        log(QStringLiteral("access denied after retry — terminal \"%1\" unavailable.").arg(m_setup.paypointRef));
        fail(accessDeniedText(m_setup.paypointRef), true, false);
        co_return;
    }

    log(QStringLiteral("access denied, JWT valid — auto-refreshing token and retrying..."));
    m_refreshUsed = true;
    setRefreshing(true);
    setFinished(false);
    setStep(Step::Connecting);
    QString newKey;
    try {
        QCoro::Task<QString> refresh = WorldpayService::refreshToken(licenseKey, m_setup.paypointRef, m_setup.posId, m_setup.isLive);
        newKey = co_await std::move(refresh);
    } catch (const std::exception& error) {
        log(QStringLiteral("token refresh also failed: ") + QString::fromUtf8(error.what()));
        if (self && isCurrent(attempt))
            fail(accessDeniedText(m_setup.paypointRef), true, false);
        co_return;
    }
    if (!self || !isCurrent(attempt))
        co_return;
    log(QStringLiteral("token refreshed, retrying payment"));
    setRefreshing(false);
    co_await WorldpayStorage::saveWorldpayLicenseKey(newKey);
    if (!self)
        co_return;
    m_refreshedKey = newKey;
    co_await startPayment(newKey);
}
