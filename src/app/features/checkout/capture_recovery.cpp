/*
 * Works through the stored captured orders one at a time: look the order up in its log, send it if
 * no number is found there, then clear it from the store and report it to the log. A pass can be
 * set off by start(), the timer or the return of the connection, and m_running keeps two from
 * overlapping. The timer runs on only while a pass leaves something behind.
 */
#include "features/checkout/capture_recovery.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "features/checkout/captured_orders.h"
#include "features/checkout/placed_order_lookup.h"
#include "ordering/order_log_update.h"
#include "shell/error_handler.h"

#include <QDebug>

namespace {

using namespace std::chrono_literals;

QString placeOrderPath() { return QStringLiteral("kiosk/place-order"); }
QString orderPlacedTag() { return QStringLiteral("success"); }

void logPlaced(const CapturedOrder& order, const QString& number)
{
    // Placed without its customer: the receipts were printed for nobody, so none is printed.
    qInfo().noquote() << QStringLiteral("[Checkout] Captured %1 payment %2 placed as order %3")
                             .arg(order.provider, order.reference, number);
}

}  // namespace

CaptureRecovery* CaptureRecovery::instance()
{
    static CaptureRecovery* recovery = new CaptureRecovery();
    return recovery;
}

CaptureRecovery::CaptureRecovery(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { fireAndForget(placePendingOrders()); });
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, [this] {
        // An active timer means that an earlier pass left orders; without one there is nothing to
        // hurry.
        if (m_timer.isActive() && !KioskConfig::internetOffline())
            fireAndForget(placePendingOrders());
    });
}

void CaptureRecovery::start()
{
    fireAndForget(placePendingOrders());
}

QCoro::Task<> CaptureRecovery::placePendingOrders()
{
    // The awaits below return to the event loop, so a second trigger can arrive mid-pass; without
    // this guard both passes could send the same order.
    if (m_running)
        co_return;
    m_running = true;
    const QList<CapturedOrder> orders = co_await captured_orders::load();
    bool left = false;
    for (const CapturedOrder& order : orders) {
        if (m_claimed.contains(order.reference)) {
            // A claimed order counts as left, so the timer keeps running and a later pass takes it
            // if the claim was released meanwhile.
            left = true;
            continue;
        }
        std::optional<QString> number;
        if (order.orderLogId) {
            const PlacedOrderLookup lookup = co_await PlacedOrderLookup::find(*order.orderLogId);
            // Without an answer nobody knows whether the order is already stored, and sending it
            // could place it twice, so the pass ends here.
            if (!lookup.answered) {
                left = true;
                break;
            }
            number = lookup.orderNumber;
        }
        Json orderId;
        bool failed = false;
        if (!number) {
            try {
                const Json data = co_await KioskApi::post(placeOrderPath(), order.order);
                // A reply without an order number does not count as placed; the order stays
                // stored.
                const QString placed = item_fields::text(data, "order_number");
                if (!placed.isEmpty()) {
                    number = placed;
                    orderId = data.value("order_id", Json());
                }
            } catch (const std::exception& error) {
                qWarning().noquote() << "[Checkout] Captured payment" << order.reference << "still not placed:" << error.what();
                failed = ErrorHandler::isNetworkError(error);
            }
        }
        if (!number) {
            left = true;
            // A network error would likely meet the next order too, so the pass stops; after a
            // refusal it goes on. With A claimed, B refused and C accepted, C is cleared while A
            // and B wait for the timer.
            if (failed)
                break;
            continue;
        }
        // Cleared before the log is told, so that a slow or failed log update cannot cause the
        // order to be sent again.
        co_await captured_orders::clear(order.reference);
        if (order.orderLogId)
            fireAndForget(OrderLogUpdate::sendLogged(*order.orderLogId, OrderLogUpdate::orderPlaced(*number, orderId), orderPlacedTag()));
        logPlaced(order, *number);
    }
    if (left)
        m_timer.start(Clock::realMs(60s));
    else
        m_timer.stop();
    m_running = false;
}
