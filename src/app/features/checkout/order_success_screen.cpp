/*
 * Runs the order confirmation from its route to its completion callback. The route carries the
 * screen's data to the state object, and the first data set there starts both the countdown and
 * the print warnings, which run independently. The countdown or a tap leads to _complete, which
 * runs the callback at most once. Since the route can leave while timers or coroutines are
 * pending, mounted() is asked before they go on to open a warning or complete by timeout.
 */
#include "shell/view_url.h"
#include "features/checkout/order_success_screen.h"

#include "core/config/kiosk_config.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "features/checkout/printer_warning_sheet.h"

#include <QUrl>

namespace {

const QString kCustomerWarningTitle = QStringLiteral("Customer receipt could not be printed");
const QString kKitchenWarningTitle = QStringLiteral("Kitchen receipt could not be printed");
const QString kWarningMessage = QStringLiteral("Please inform a staff member at the counter.");

// 36 degrees.
constexpr double kDecorTurnDegrees = 180.0 / 5;  // π/5

}  // namespace

Navigator::Route OrderSuccessScreen::route() const
{
    return {.name = QStringLiteral("Order Confirmed"),
            .source = viewUrl(QStringLiteral("features/checkout/OrderSuccessScreen.qml")),
            .properties = {{QStringLiteral("screen"), QVariant::fromValue(*this)}},
            .slideInMs = 400,
            .opaque = false};
}

OrderSuccessScreenState::OrderSuccessScreenState(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(Clock::realMs(tickInterval));
    connect(&m_timer, &QTimer::timeout, this, &OrderSuccessScreenState::_tick);
    connect(KioskConfig::instance(), &KioskConfig::logoChanged, this, &OrderSuccessScreenState::logoUrlChanged);
}

// Only the first call counts: a later one would restart the countdown and show the warnings again.
void OrderSuccessScreenState::setScreen(OrderSuccessScreen screen)
{
    if (m_started)
        return;
    m_screen = std::move(screen);
    m_started = true;
    initState();
    emit screenChanged();
}

void OrderSuccessScreenState::setScreenVariant(const QVariant& screen)
{
    // A variant holding something else is ignored and leaves the countdown unstarted.
    if (screen.canConvert<OrderSuccessScreen>())
        setScreen(screen.value<OrderSuccessScreen>());
}

void OrderSuccessScreenState::setRouteId(int routeId)
{
    if (m_routeId == routeId)
        return;
    m_routeId = routeId;
    emit routeIdChanged();
}

void OrderSuccessScreenState::initState()
{
    m_countdown = m_screen.countdownSeconds;
    emit countdownChanged();
    // After the first frame: the customer sees the order number behind the warnings.
    QTimer::singleShot(0, this, [this] { fireAndForget(_showPrintWarnings()); });
    // The countdown does not wait for the warnings.
    m_timer.start();
}

bool OrderSuccessScreenState::mounted() const
{
    // Until a route id is set it is -1, which counts as mounted so that early ticks do not stop
    // the timer.
    return m_routeId < 0 || Navigator::instance()->hasRoute(m_routeId);
}

QString OrderSuccessScreenState::paymentCaption() const
{
    // The label's wording decides, in any letter case: "Pay at Counter" matches, "Pay by Card"
    // does not.
    return m_screen.paymentLabel.toLower().contains(QStringLiteral("counter")) ? QStringLiteral("PLEASE PAY AT THE COUNTER")
                                                                              : QStringLiteral("PAYMENT BY CARD");
}

QString OrderSuccessScreenState::totalCaption() const
{
    // A card order is paid already: an amount "due" would send the customer to the counter.
    return m_screen.paymentLabel.toLower().contains(QStringLiteral("counter")) ? QStringLiteral("Total Amount Due")
                                                                              : QStringLiteral("Total Paid");
}

QString OrderSuccessScreenState::currencySymbol() const
{
    return KioskConfig::currencySymbol();
}

QString OrderSuccessScreenState::totalText() const
{
    return KioskConfig::priceText(m_screen.total);
}

QString OrderSuccessScreenState::logoUrl() const
{
    return KioskConfig::logo();
}

QString OrderSuccessScreenState::countdownText() const
{
    return QStringLiteral("Returning to home in %1 seconds...").arg(m_countdown);
}

int OrderSuccessScreenState::slideMs() const
{
    return Clock::realMs(slideDuration);
}

QVariantList OrderSuccessScreenState::_buildAngleDecor(bool isLeft) const
{
    // The upper stroke rises and the lower one falls towards the number on both sides.
    const double upper = isLeft ? -kDecorTurnDegrees : kDecorTurnDegrees;
    // Left gives -36, 0, 36 and right gives 36, 0, -36.
    return {upper, 0.0, -upper};
}

void OrderSuccessScreenState::complete()
{
    fireAndForget(_complete());
}

void OrderSuccessScreenState::openStaffEntry()
{
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}

void OrderSuccessScreenState::_tick()
{
    // The state can outlive its route for a while, and the count must not go on to complete a
    // screen that has left.
    if (!mounted()) {
        m_timer.stop();
        return;
    }
    --m_countdown;
    emit countdownChanged();
    // Starting from 10, the ninth tick reaches 1 and slides the view one full width to the left;
    // the tenth reaches 0 and stops the timer. A start value of 1 or less never hits 1 after the
    // decrement, so it completes without a slide.
    if (m_countdown == 1) {
        m_slideOffset = QPointF(-1, 0);
        emit slideOffsetChanged();
    }
    if (m_countdown <= 0) {
        m_timer.stop();
        // Completes once the slide has uncovered the first route.
        QTimer::singleShot(Clock::realMs(slideDuration), this, [this] {
            // Asked again because the route may have left during the delay.
            if (mounted())
                fireAndForget(_complete());
        });
    }
}

QCoro::Task<> OrderSuccessScreenState::_complete()
{
    // A tap and the end of the countdown can both get here; the flag is set before the first
    // suspension, so the second caller returns at once.
    if (m_completed)
        co_return;
    m_completed = true;
    m_timer.stop();
    if (!m_screen.onComplete)
        co_return;
    // The callback is kept here: closing the route destroys this state while it still runs.
    const auto onComplete = m_screen.onComplete;
    QCoro::Task<> completing = onComplete(this);
    // No member may be touched after this await, as the state may be gone by then.
    co_await completing;
}

QCoro::Task<> OrderSuccessScreenState::_showPrintWarnings()
{
    // Guards against the state being destroyed while the customer warning is awaited. What the
    // kitchen warning needs from m_screen is read now, before any suspension.
    const QPointer self(this);
    const bool kitchenFailed = m_screen.kitchenPrintError.has_value();
    if (mounted() && m_screen.customerPrintError) {
        QCoro::Task<> customerWarning = printer_warning_sheet::show(kCustomerWarningTitle, kWarningMessage);
        co_await customerWarning;
    }
    // The order of the tests matters: self must be known to be alive before mounted() is called on
    // it.
    if (kitchenFailed && self && self->mounted()) {
        QCoro::Task<> kitchenWarning = printer_warning_sheet::show(kKitchenWarningTitle, kWarningMessage);
        co_await kitchenWarning;
    }
}
