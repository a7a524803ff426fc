#pragma once

#include "ordering/cart_item.h"
#include "shell/navigator.h"
#include "ordering/availability_check.h"
#include "core/base/json.h"
#include "ui/text_editing_controller.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What the menu screen hands the cart page. The cart never owns the cart list: it reads the menu
// state's list and changes it only through the four callbacks, each of which changes the list at
// once, so the page's next rebuild shows the change.
struct CartScreen
{
    const QList<CartItem>* cartItems = nullptr;  // the menu state's list
    int orderType = 1;                           // OrderType: 1 takeaway, 2 dine in, 3 delivery
    std::function<void()> onClearCart;
    // Sets the quantity of the line at index; 0 removes the line.
    std::function<void(int index, int quantity)> onUpdateQuantity;
    // Drops the product from the menu's grid (the availability re-check only).
    std::function<void(int productId)> onRemoveProductId;
    // Opens the product sheet for the line; completes when the sheet closes.
    std::function<QCoro::Task<>(int index, CartItem line)> onEditItem;
    std::optional<Json> dojoTerminal;
    // The menu state that owns the list; the page stops touching the list once it is gone.
    QPointer<QObject> owner;

    // The cart page: an unnamed full-screen route.
    Navigator::Route route() const;
};
Q_DECLARE_METATYPE(CartScreen)

class CheckoutFlow;
struct CheckoutStart;

// The cart page's state: the lines with their controls, the Yes/No confirmations, the coupon and
// totals box and the availability re-check. CartScreen.qml only lays out what it exposes.
class CartScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The CartScreen the route carries; setting it starts the page.
    Q_PROPERTY(QVariant screen READ screenVariant WRITE setScreenVariant NOTIFY changed)
    Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)

    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY changed)
    Q_PROPERTY(QString subTotalText READ subTotalText NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)

    Q_PROPERTY(QString couponText READ couponText NOTIFY changed)
    // The coupon field's text, typed on the kiosk's own keyboard.
    Q_PROPERTY(TextEditingController* couponController READ couponController CONSTANT)
    // The keyboard shows under the page while the customer types a code.
    Q_PROPERTY(bool couponKeyboardShown READ couponKeyboardShown NOTIFY couponKeyboardChanged)
    Q_PROPERTY(bool couponApplied READ couponApplied NOTIFY changed)
    Q_PROPERTY(QString couponMessage READ couponMessage NOTIFY changed)
    Q_PROPERTY(QString couponSavingText READ couponSavingText NOTIFY changed)
    Q_PROPERTY(QString couponInfoText READ couponInfoText NOTIFY changed)

    // True while a payment step runs: the checkout's buttons do nothing meanwhile.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)

    // A checkout problem the customer should read (4 or 5 s); empty while none shows.
    Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged)

    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandingChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY brandingChanged)
    Q_PROPERTY(QString guestText READ guestText NOTIFY brandingChanged)

public:
    explicit CartScreenState(QObject* parent = nullptr);
    ~CartScreenState() override;

    void setScreen(CartScreen screen);
    QVariant screenVariant() const;
    void setScreenVariant(const QVariant& screen);
    int routeId() const { return m_routeId; }
    void setRouteId(int routeId);

    // One map per line for the view: name, summary, chip, imageUrl, quantity, price.
    QVariantList lines() const;
    int lineCount() const { return int(items().size()); }
    QString subTotalText() const;
    QString discountText() const;
    QString totalText() const;

    QString couponText() const { return m_couponController->text(); }
    TextEditingController* couponController() const { return m_couponController; }
    bool couponKeyboardShown() const { return m_couponKeyboardShown; }
    bool couponApplied() const { return !m_appliedCoupon.is_null(); }
    QString couponMessage() const { return m_couponMessage; }
    QString couponSavingText() const;
    QString couponInfoText() const { return _getCouponInfoText().value_or(QString()); }

    QColor brandColor() const;
    QString logoUrl() const;
    QString guestText() const;

    // Read by the receipts and the order requests.
    double discount() const { return m_discount; }
    QString couponCode() const { return m_couponCode; }
    int orderType() const { return m_screen.orderType; }
    const QList<CartItem>& items() const;
    bool isProcessing() const;
    QString snackBarText() const { return m_snackBarText; }
    void showSnackBar(const QString& text, int seconds);
    // What a checkout starts from now: the order as it stands, and the page's hooks.
    CheckoutStart _checkoutStart();
    // The page is open over the menu that owns the cart list.
    bool _mounted() const;
    // No coupon verification and no availability re-check is still out: the cart on screen is the
    // one the customer will pay for.
    bool _checksSettled() const { return m_pendingChecks == 0; }

    // The view's actions.
    Q_INVOKABLE void increment(int index);
    Q_INVOKABLE void decrement(int index);
    Q_INVOKABLE void confirmRemove(int index);
    Q_INVOKABLE void edit(int index);
    Q_INVOKABLE void confirmClear();
    // Typing in the coupon field: the field then holds this text.
    void editCouponText(const QString& text);
    // A tap on the coupon field shows the keyboard; a tap elsewhere on the page hides it.
    Q_INVOKABLE void openCouponKeyboard();
    Q_INVOKABLE void closeCouponKeyboard();
    Q_INVOKABLE void applyCoupon();
    // The keyboard's return key: the keyboard goes and the code is applied.
    Q_INVOKABLE void applyCouponFromKeyboard();
    Q_INVOKABLE void removeCoupon() { _removeCoupon(); }
    Q_INVOKABLE void payNow();
    Q_INVOKABLE void openStaffEntry();
    // "BACK", "Order More" and "Start New Order": back to the menu, nothing cleared.
    Q_INVOKABLE void leave();

    // Amounts before rounding: the lines' sum, and that sum less the discount, never below 0.
    double _subTotal() const;
    double _total() const;

    // "Pay Now": the allergy question, and the checkout on its answer.
    void _showAllergiesModal();
    void _showAllergyWarningModal();

    QCoro::Task<> _showDeleteItemConfirm(int index, CartItem line);
    QCoro::Task<> _showClearCartConfirm();
    QCoro::Task<> _handleEditTap(int index);

    QCoro::Task<> _loadStoredCoupons();
    QCoro::Task<> _applyCoupon();
    void _removeCoupon();
    std::optional<QString> _getCouponInfoText() const;
    void _showCouponWarningModal(const QString& message, const QStringList& eligibleNames,
                                 const QStringList& excludedNames);

    QCoro::Task<> _checkAvailability();
    void _showAvailabilitySheet(const QList<AvailabilityChange>& changes);
    void _applyAvailabilityChanges(const QList<AvailabilityChange>& changes);

    Json _buildOrderItems() const;

signals:
    void changed();
    // The last coupon verification or availability re-check still out has ended (or the page went).
    void checksSettled();
    void snackBarChanged();
    void routeIdChanged();
    void brandingChanged();
    void couponKeyboardChanged();

private:
    // Counts one coupon verification or availability re-check while it runs.
    class PendingCheck
    {
    public:
        explicit PendingCheck(CartScreenState* cart);
        ~PendingCheck();
        PendingCheck(const PendingCheck&) = delete;
        PendingCheck& operator=(const PendingCheck&) = delete;

    private:
        QPointer<CartScreenState> m_cart;
    };

    void initState();
    QCoro::Task<> _askAllergies();
    QCoro::Task<> _askCancel();
    // Once no late answer can change the cart any more, the checkout starts on the order as it
    // stands then.
    QCoro::Task<> _startCheckout();
    void _setStartingCheckout(bool starting);
    // Every change of the lines passes here: the coupon follows the cart, then the view rebuilds.
    void rebuild();
    // Drops the coupon and its discount, leaving the message under the field; tells nobody.
    void _dropCoupon(const QString& message);
    // Any change of the field's text after an apply or a refusal starts over.
    void _onCouponTextChanged();
    void _setCouponFailure(const QString& message);
    void _setCouponApplied(const Json& coupon, const QString& code, double discount);
    void _followCartWithCoupon();
    QCoro::Task<> _showAvailabilitySheetAndApply(QList<AvailabilityChange> changes);

    CartScreen m_screen;
    bool m_started = false;
    int m_routeId = -1;

    TextEditingController* m_couponController;  // the coupon field, as typed
    bool m_couponKeyboardShown = false;
    Json m_storedCoupons = Json::array();
    double m_discount = 0;
    QString m_couponCode;
    QString m_couponMessage;
    Json m_appliedCoupon;  // the verified record while applied (null otherwise), so the discount can follow the cart
    int m_applyGeneration = 0;
    int m_pendingChecks = 0;
    // The latest checkout; it outlives the page while a step of it runs.
    std::shared_ptr<CheckoutFlow> m_checkout;
    bool m_startingCheckout = false;
    QString m_snackBarText;
    QTimer m_snackBarTimer;
};
