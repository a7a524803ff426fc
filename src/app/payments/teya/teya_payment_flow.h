#pragma once

#include "core/base/json.h"
#include "payments/payment_terminal.h"

struct PaymentTerminalFactory;

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The Teya payment behind the payment screen. It creates a payment request for the checkout's
// amount on the chosen terminal, reads its status every 2 s (at most 90 counted reads; a read lost
// to the network waits 3 s more and is not counted), follows the terminal through the steps and
// ends in a capture (the success handler, 2 s after the success view shows) or a failure.
//
// Three ways cancel it: the step views' cancel (cancelSession) and the idle timer's cancel routine
// (cancelPayment) end in the failure view with "Payment was cancelled."; the top "Cancel"
// (cancelAndClose, or closeFailed before an outcome) closes the screen. Each cancels the request at
// Teya and then reads its final state, so a card captured at that moment still ends as a placed
// order, and one whose outcome stays unknown ends in the failure view with the staff notice and a
// text that says so, never that the payment was cancelled, the top "Cancel" included.
//
// A creation refused for the sign-in (Teya ended the session, and renewing it gave no token)
// closes the screen with "tryAgain": the checkout's token check then finds the sign-in forgotten
// and shows the customer the expired-session notice, nothing having been made at Teya.
//
// An outcome that stays unknown (no final state after the time-out or a cancel, a creation whose
// answer was lost) sets outcomeUncertain: the failure view shows the staff notice with the
// reference and only "Close", and the close result carries "outcomeUncertain" and "reference" so
// the checkout neither logs a failed payment nor starts another card attempt.
//
// The checkout wires the idle timer: paymentProcessing to InactivityService::isPaymentProcessing,
// cancelPayment as its payment cancel routine.
class TeyaPaymentFlow : public PaymentTerminal
{
    Q_OBJECT
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY cancellingChanged)
    Q_PROPERTY(QString paymentRequestId READ paymentRequestId NOTIFY paymentRequestIdChanged)

public:
    TeyaPaymentFlow(QString accessToken, QString storeId, QString terminalId, QObject* parent = nullptr);
    // A request still open on the terminal is cancelled; a capture not yet handed over goes now.
    ~TeyaPaymentFlow() override;

    // The checkout's Teya terminals and their access token come from here.
    static void registerWith(PaymentTerminalFactory& factory);

    QString provider() const override;
    void start(const PaymentRequest& request) override;
    void cancelSession() override;
    void tryAgain() override;
    // After a failure the failure view's "Close"; before an outcome the top "Cancel".
    void closeFailed() override;
    void cancelAndClose() override;

    // The idle timer's payment cancel routine: done once Teya's final state is known.
    QCoro::Task<> cancelPayment();

    // The top "Cancel" was used: it shows a spinner and takes no more taps.
    bool cancelling() const { return m_cancelling; }
    QString paymentRequestId() const { return m_paymentRequestId; }

signals:
    void cancellingChanged();
    void paymentRequestIdChanged();
    // A creation request came back, with or without a request.
    void creationEnded();

protected:
    QVariantMap autoHomeResult() const override;
    QVariantMap closeResult() const override;

private:
    enum class CancelRoute { FailureView, CloseScreen };

    QCoro::Task<> startPayment();
    void startPolling(const QString& id);
    QCoro::Task<> pollStatus(QString id);
    void applyStatusEvents(const Json& events);
    void handleStatusData(const QString& status);
    QCoro::Task<> succeed(QString id);
    void fail(const QString& message, bool uncertain);
    QCoro::Task<> cancelAndSettle(CancelRoute route);
    QCoro::Task<QString> recoverLostRequest();
    // Reads the request until Teya gives an outcome, for a bounded time: its status, or empty when
    // none came. Touches no flow, so it may outlive one.
    static QCoro::Task<QString> settledStatus(QString accessToken, QString id);
    static QString requestIdOf(const Json& reply);
    void onInternetStatusChanged();
    // Teya did not answer the creation: it is sent again under the same key a little later.
    QCoro::Task<> retryCreationLater();
    QVariantMap withUncertainty(QVariantMap result) const;

    // Renewed when POSLink refuses it at the creation; the request is read and cancelled with it.
    QString m_accessToken;
    const QString m_storeId;
    const QString m_terminalId;
    // Names this checkout's payment at Teya: a creation sent again never makes a second request.
    const QString m_idempotencyKey;
    PaymentRequest m_request;
    bool m_started = false;
    QString m_paymentRequestId;
    int m_seenEventCount = 0;
    bool m_creating = false;
    // The last creation failed after it may have reached Teya: a request may exist unseen.
    bool m_requestMayExist = false;
    bool m_pollingStarted = false;
    bool m_cancelling = false;
    bool m_cancelStarted = false;
    // The journal's entry for this payment is open: every creation of it goes under the one key.
    bool m_recordBegun = false;
    std::optional<PaymentCapture> m_undeliveredCapture;
};
