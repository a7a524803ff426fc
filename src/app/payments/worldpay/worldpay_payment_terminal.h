#pragma once

#include "core/base/json.h"
#include "payments/payment_terminal.h"
#include "payments/payment_terminal_factory.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

// The Worldpay payment flow behind the checkout's payment screen: one sale at a time through
// WorldpayService, the steps as the terminal reports, one licence-key repair per attempt chain
// (refresh and retry when Worldpay refuses a key that has not expired), and three ends:
// - captured: the result says the card was charged; the capture goes to the success handler;
// - not taken: nothing was sent, or the result says declined or cancelled; the screen closes or
//   offers "Try Again" (or, when the journal could not write the sale down, closes for the
//   checkout to offer the counter);
// - uncertain: the sale was sent and no result came; the uncertain look, never "Try Again", and
//   the result map says "outcomeUncertain".
//
// The screen owns the idle timer and the offline overlay: it holds the idle timer while a prompt
// from the terminal is up (notificationCount moves) and registers cancelPayment() with it.
class WorldpayPaymentTerminal : public PaymentTerminal
{
    Q_OBJECT

public:
    explicit WorldpayPaymentTerminal(WorldpayTerminalSetup setup, QObject* parent = nullptr);
    // A payment left before its outcome is aborted at the terminal.
    ~WorldpayPaymentTerminal() override;

    // Makes this flow the checkout's Worldpay terminal.
    static void registerWith(PaymentTerminalFactory& factory);

    QString provider() const override;
    void start(const PaymentRequest& request) override;
    void cancelSession() override;
    void tryAgain() override;
    QCoro::Task<> cancelPayment() override;

    std::optional<QString> customerReceipt() const { return m_customerReceipt; }
    std::optional<QString> refreshedKey() const { return m_refreshedKey; }

protected:
    QVariantMap autoHomeResult() const override;
    QVariantMap closeResult() const override;
    QVariantMap settingsResult() const override;

private:
    // Counts the attempts running, the repair's retry within its attempt included.
    class Running;

    // One attempt of the sale with all its outcomes.
    QCoro::Task<> startPayment(QString licenseKey);
    // placeAtOnce: the capture is not on disk, so its order goes without the pauses.
    QCoro::Task<> onResult(Json result, QString licenseKey, int attempt, bool placeAtOnce);
    QCoro::Task<> onFailure(std::exception_ptr failure, QString licenseKey, int attempt);
    // Every failure but a refused key: uncertain, cancelled, Worldpay out of reach or not taken.
    void failWith(const std::exception& error);
    // One refresh and retry per attempt chain while the stored key is valid; an expired or missing
    // key is removed, and staff must register again.
    QCoro::Task<> onAccessDenied(QString licenseKey, int attempt);
    // The ends of an attempt. Captured: the success handler places the order.
    QCoro::Task<> endCaptured(QString paymentId, QString licenseKey, bool placeAtOnce);
    // Not taken, and the customer may try again.
    void endNotTaken(const QString& text, bool needsSettings = false);
    // Not taken, for the customer cancelled before the sale reached the terminal: closes at once.
    void closeCancelled();
    void endUncertain(const QString& text);
    QCoro::Task<> cancelFlow();
    void onStatusUpdate(const QString& text);
    void onInternetStatusChanged();
    // Worldpay could not be reached: the sale starts again after a pause.
    QCoro::Task<> startAgainAfterPause();
    void startAgainIfWaiting();
    // Sets the step unless an outcome has been reached.
    void setStepUnlessFinished(Step step);
    void fail(const QString& text, bool needsSettings, bool outcomeUncertain);
    QVariantMap resultMap(QVariantMap keys) const;
    bool isCurrent(int attempt) const { return attempt == m_attempt; }

    WorldpayTerminalSetup m_setup;
    PaymentRequest m_request;
    int m_attempt = 0;
    int m_running = 0;
    bool m_refreshUsed = false;
    std::optional<QString> m_refreshedKey;
    std::optional<QString> m_customerReceipt;
};
