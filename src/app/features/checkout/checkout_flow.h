#pragma once

#include "features/cart/cart_screen.h"
#include "features/checkout/captured_orders.h"
#include "features/checkout/checkout_order.h"
#include "features/checkout/payment_routes.h"
#include "payments/payment_terminal.h"
#include "printing/receipt_order.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// One cart page's checkout, from "Pay Now" to the order confirmation: the allergy question, the
// payment step with its order log, the payment route, the order placement, both prints and the
// confirmation. The cart page starts it; every running step keeps it alive, so a step goes on to
// its end when the page closes meanwhile. It keeps what it needs itself: the order taken, the order
// log id and the cart page's callbacks; the page it only asks whether it is still open. A card
// payment the terminal took is written down before its order is placed and placed again until the
// backend has it, never paid for twice.
class CheckoutFlow : public QObject, public std::enable_shared_from_this<CheckoutFlow>
{
    Q_OBJECT
    // True while a payment step runs: the checkout's buttons do nothing meanwhile. The sheets read it.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY processingChanged)

public:
    // How often a taken payment whose order the backend has not accepted is sent again meanwhile.
    static constexpr std::chrono::seconds captureRetryInterval{15};

    static std::shared_ptr<CheckoutFlow> create(CartScreenState* cart, CartScreen screen);
    ~CheckoutFlow() override;

    bool isProcessing() const { return m_isProcessing; }
    // The order as the running payment step took it.
    const CheckoutOrder& order() const { return m_order; }

    // "Pay Now": the allergy question, then the payment step.
    void _showAllergiesModal();
    void _showAllergyWarningModal();
    // The payment step: takes the order, creates the order log and takes the only route, or lets the
    // customer choose.
    QCoro::Task<> _showPaymentMethodsSheet();
    // Places the order taken and, once the backend has numbered it, prints both receipts and opens
    // the confirmation. True when the confirmation opened.
    QCoro::Task<bool> _placeOrder(QString paymentMethod, QString paymentLabel, std::optional<int> orderLogId,
                                  std::optional<QString> worldpayReceiptText = std::nullopt);
    // The card routes: the checks, "payment_initiated", the payment screen on the provider's
    // terminal and the reading of its result. Each takes over isProcessing.
    QCoro::Task<> _processWorldpayPayment(QString licenseKey);
    QCoro::Task<> _processTeyaPayment();
    QCoro::Task<> _processDojPayment();
    // The Teya access token, refreshed when it has expired; none when Teya must be set up again.
    static QCoro::Task<std::optional<QString>> _resolveTeyaToken();
    // The terminals' success handler: records the capture, then places the order while the payment
    // screen still shows; closes the screen as not successful when the order could not be placed.
    QCoro::Task<> _onPaymentCaptured(PaymentCapture capture);
    // The receipt on the printer attached to the kiosk: none when handed over, else the text to show.
    static QCoro::Task<std::optional<QString>> _printBuiltinCustomerReceipt(ReceiptOrder order);
    // The ticket on the kitchen's network printer: none when sent or not set up, else the text to show.
    static QCoro::Task<std::optional<QString>> _autoPrintReceipt(ReceiptOrder order);

signals:
    void processingChanged();

private:
    // A placement whose reply never came (a time-out or a dropped connection): the backend may have
    // stored it. Before that cart can be sent again, the order log tells whether it was.
    struct UnconfirmedPlacement
    {
        QPointer<QObject> owner;  // the menu that owns the cart
        CheckoutOrder order;
        int orderLogId = 0;
        QString paymentMethod;
        QString paymentLabel;
        std::optional<QString> receiptText;
    };

    // What a card terminal is asked to take.
    struct CardAmount
    {
        PaymentRequest request;
    };

    CheckoutFlow(CartScreenState* cart, CartScreen screen);

    // The cart page is still open over its menu.
    bool _mounted() const;
    void _setProcessing(bool processing);
    QCoro::Task<> _askAllergies();
    QCoro::Task<> _askCancel();
    void _startPaymentRoute(PaymentRoute route);
    // Until the coupon verifications and availability re-checks still out have ended.
    QCoro::Task<> _waitForCartChecks();
    // True when the step was taken over by a placement of this cart whose reply was lost: continued
    // as placed when the backend stored it, else sent again under the same order log.
    QCoro::Task<bool> _resumeUnconfirmedPlacement();
    // The part of a placement after the backend numbered the order: both prints, the confirmation.
    QCoro::Task<bool> _finishPlacedOrder(QString orderNumber, QString paymentLabel, std::optional<QString> receiptText,
                                         int progressRouteId);
    QCoro::Task<bool> _continueAsPlaced(QString orderNumber, QString paymentLabel, std::optional<QString> receiptText);
    // True when the step was taken over by this cart's card payment whose order is still to be placed.
    QCoro::Task<bool> _resumeCapturedOrder();
    // The backend is reachable again, or the retry timer ran out: a capture still to be placed goes
    // in without the customer's tap and without sheets.
    void _retryCapturedOrderQuietly();
    QCoro::Task<> _retryCapturedOrder();
    // The amount in the ISO currency of the configured symbol; none (with a message) for an unknown one.
    std::optional<CardAmount> _cardAmount();
    // Pushes the payment screen for the terminal and starts it; the route's result, none when the
    // cart page went before the screen could open.
    QCoro::Task<std::optional<QVariant>> _showPaymentScreen(std::unique_ptr<PaymentTerminal> terminal, CardAmount amount);
    QCoro::Task<> _readPaymentResult(QString provider, QVariant route);
    // Ends the payment step on the cart: the buttons work again and the idle timer runs.
    void _resetCart();
    void _showSnackBar(const QString& text, int seconds);
    // A card payment that could not reach its terminal: the cart again, with the reason.
    void _abandonCardPayment(const QString& reason, int seconds);
    // A provider step failed before the terminal: offline shows the overlay, anything else a notice.
    void _abandonAfterFailure(bool networkError);
    // "Cancel" on the cancel confirmation: the menu empties its cart and the kiosk returns to its
    // first route.
    void _returnHome();

    QPointer<CartScreenState> m_cart;
    CartScreen m_screen;
    CheckoutOrder m_order;
    std::optional<int> m_orderLogId;
    bool m_isProcessing = false;
    std::optional<Json> m_dojoTerminal;
    QString m_worldpayLicenseKey;

    // The running card payment: its terminal and route, whether its success handler is still
    // placing the order, whether the order was placed, and the capture while its order is not.
    QPointer<PaymentTerminal> m_terminal;
    int m_paymentRouteId = -1;
    bool m_successRunning = false;
    bool m_placed = false;
    // The running payment was taken by the terminal (its order may still be unplaced).
    bool m_paymentTaken = false;
    // An attempt to place the taken payment's order runs: no second one may start beside it.
    bool m_captureAttempt = false;
    std::optional<CapturedOrder> m_capture;
    CheckoutOrder m_capturedOrder;
    QTimer m_captureRetry;
    // The running placement was started by a retry nobody tapped for: its failure shows no sheet.
    bool m_quietRetry = false;

    // One kiosk, one cart at a time: the last placement whose reply was lost.
    static std::optional<UnconfirmedPlacement> s_unconfirmed;
};
