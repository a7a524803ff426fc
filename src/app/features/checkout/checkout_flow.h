#pragma once

#include "features/checkout/checkout_order.h"
#include "features/checkout/order_placement.h"
#include "features/checkout/payment_routes.h"
#include "payments/payment_record.h"
#include "payments/payment_settler.h"
#include "payments/payment_terminal.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What the cart page hands the checkout once the customer has answered the allergy question: the
// order as it stands then, and the few things the checkout may ask of the page.
struct CheckoutStart
{
    CheckoutOrder order;
    // The cart page, the context of the checkout's sheets; gone once the page closed.
    QPointer<QObject> page;
    // The menu that owns the cart: the same cart through all its "Pay Now"s.
    QPointer<QObject> owner;
    // The menu empties its cart (the kiosk returns to its first route).
    std::function<void()> clearCart;
    // A notice on the cart page for some seconds.
    std::function<void(const QString& text, int seconds)> showNotice;
    // The Dojo terminal the menu holds, if any.
    std::optional<Json> dojoTerminal;
};

// One checkout, from the payment step to the confirmation, on the order taken at the allergy
// answer: the order log, the payment route, the card payment on its terminal, the order placement,
// both prints and the confirmation. The cart page starts it and hears how it ends through
// isProcessing; every running step keeps it alive, so a step goes on to its end when the page
// closes meanwhile.
//
// A card payment's story is kept by the payment journal: a capture whose order is not placed yet,
// or a payment whose outcome is not known yet, holds its cart's card payments until the settler has
// settled it, and a capture placed later shows its confirmation while the cart page is still up.
class CheckoutFlow : public QObject, public std::enable_shared_from_this<CheckoutFlow>
{
    Q_OBJECT

public:
    static std::shared_ptr<CheckoutFlow> create(CheckoutStart start);
    ~CheckoutFlow() override;

    bool isProcessing() const { return m_isProcessing; }
    const CheckoutOrder& order() const { return m_order; }

    // The payment step: the order log, then the only route, or the customer's choice.
    QCoro::Task<> _showPaymentMethodsSheet();
    // Places the order (pay at the counter, or a card order with nothing to pay) and, once the
    // backend has numbered and both receipts printed, opens the confirmation. True when it opened.
    QCoro::Task<bool> _placeOrder(QString paymentMethod, QString paymentLabel, std::optional<int> orderLogId);
    // The card routes: the checks, "payment_initiated", the payment screen on the provider's
    // terminal and the reading of its result. Each takes over isProcessing.
    QCoro::Task<> _processWorldpayPayment(QString licenseKey);
    QCoro::Task<> _processTeyaPayment();
    QCoro::Task<> _processDojPayment();
    // The Teya access token, refreshed when it has expired; none when Teya must be set up again.
    static QCoro::Task<std::optional<QString>> _resolveTeyaToken();
    // The terminals' success handler: places the captured payment's order while the payment screen
    // still shows; closes the screen as not successful when the order could not be placed.
    QCoro::Task<> _onPaymentCaptured(PaymentCapture capture);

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
        QDateTime sentAt;
    };

    // A card payment of a cart that is not settled: its order is not placed yet, or nobody knows
    // yet whether it was taken, or it ended unknown. That cart starts no other card payment.
    struct HeldPayment
    {
        QPointer<QObject> owner;
        QString entryId;
        // It ended unknown: only staff can tell, so the hold stays while the cart does.
        bool unknown = false;
    };

    explicit CheckoutFlow(CheckoutStart start);

    // The cart page is still open over its menu.
    bool _mounted() const;
    void _setProcessing(bool processing);
    void _startPaymentRoute(PaymentRoute route);
    // True when the step was taken over by a placement of this cart whose reply was lost: continued
    // as placed when the backend stored it, else sent again under the same order log.
    QCoro::Task<bool> _resumeUnconfirmedPlacement();
    // True when the step was taken over by this cart's held card payment: its captured order is
    // placed now, or its outcome became known as a placed order.
    QCoro::Task<bool> _resumeHeldPayment();
    // Places a captured payment's order with the customer watching: the progress, then the
    // confirmation or the notice. True when the confirmation opened.
    QCoro::Task<bool> _placeCapturedOrder(QString entryId);
    void _showConfirmation(const QString& orderNumber, double total, const QString& paymentLabel,
                           const std::optional<QString>& customerError, const std::optional<QString>& kitchenError);
    // A captured order the settler placed while this cart page is still up.
    void _onSettledOrderPlaced(const QString& entryId, const CapturedPlacement& placement);
    // What the checkout knows of a card payment, for its journal entries.
    PaymentJournalEntry _journalTemplate(const QString& provider, const PaymentRequest& request, Json terminal) const;
    // The amount in the ISO currency of the configured symbol; none (with a message) for an unknown one.
    std::optional<PaymentRequest> _cardAmount();
    // Pushes the payment screen for the terminal and starts it; the route's result, none when the
    // cart page went before the screen could open.
    QCoro::Task<std::optional<QVariant>> _showPaymentScreen(std::unique_ptr<PaymentTerminal> terminal, PaymentRequest request,
                                                           Json terminalIds);
    QCoro::Task<> _readPaymentResult(QString provider, QVariant route);
    // The payment screen closed on an entry still open and not taken: nobody knows yet whether the
    // card was charged. No failure is logged; the cart's card payments wait for the settler.
    void _holdUnsettled(const QString& entryId);
    // Ends the payment step on the cart: the buttons work again and the idle timer runs.
    void _resetCart();
    void _showSnackBar(const QString& text, int seconds);
    // A card payment that could not reach its terminal: the cart again, with the reason.
    void _abandonCardPayment(const QString& reason, int seconds);
    // A provider step failed before the terminal: the kiosk's own lost connection shows the
    // overlay; the provider's, like any other failure, a notice.
    void _abandonAfterFailure();
    // "Cancel" on the cancel confirmation: the menu empties its cart and the kiosk returns to its
    // first route.
    void _returnHome();

    // Shows a text that sends its customer to staff about these payments once it is written down
    // that someone may act on them by hand: a kiosk stopped in between errs toward a late ticket.
    static QCoro::Task<> _sendCustomerToStaff(QStringList entryIds, std::function<void()> show);
    // The failure sheet of a taken payment's order, which sends its customer to staff.
    static QCoro::Task<> _showCapturedFailure(QString entryId, QString notice);
    static void _hold(QObject* owner, const QString& entryId);
    static std::optional<HeldPayment> _heldFor(const QObject* owner);
    static void _onEntryClosed(const QString& entryId, PaymentSettler::Outcome outcome);

    CheckoutStart m_start;
    CheckoutOrder m_order;
    std::optional<int> m_orderLogId;
    bool m_isProcessing = false;
    QString m_worldpayLicenseKey;

    // The running card payment: its terminal, route and journal, whether its success handler is
    // still placing the order, and whether the order was placed.
    QPointer<PaymentTerminal> m_terminal;
    int m_paymentRouteId = -1;
    PaymentRecord m_record;
    bool m_successRunning = false;
    bool m_placed = false;
    // A confirmation is showing or on its way: a late settlement opens no second one.
    bool m_confirmed = false;

    // One kiosk, one cart at a time: the last placement whose reply was lost.
    static std::optional<UnconfirmedPlacement> s_unconfirmed;
    static QList<HeldPayment> s_held;
};
