/*
 * Presents one order record as labelled rows, item rows, totals and events for the QML screen.
 * Setting the order stores the record and emits the one change signal that every property shares.
 * The getters then build their lists afresh from the record on each read, so nothing is cached
 * that could fall out of step with it. Option and event texts come from order_detail_lines, and
 * amounts pass through the money helpers with the configured currency symbol.
 */
#include "features/backoffice/order_detail_screen.h"

#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "features/backoffice/order_detail_lines.h"
#include "ordering/order_log_dates.h"

namespace {

// The map keys here and in summary() are the names the QML side reads, so renaming one has to be
// done in both places.
QVariantMap line(const QString& label, const QString& value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

QVariantMap summary(const QString& label, const QString& value, bool bold = false, bool saving = false)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("bold"), bold},
            {QStringLiteral("saving"), saving}};
}

}  // namespace

OrderDetailScreenState::OrderDetailScreenState(QObject* parent) : QObject(parent)
{
}

void OrderDetailScreenState::setOrder(const QVariant& order)
{
    // A variant that holds no OrderLogRecord and cannot be converted to one gives a
    // default-constructed record. The signal is sent on every call, even for the same order, as
    // there is no comparison.
    m_order = order.value<OrderLogRecord>();
    emit orderChanged();
}

QString OrderDetailScreenState::moneyText(const char* key) const
{
    return money::text(KioskConfig::currencySymbol(), m_order.shownAmount(key));
}

QString OrderDetailScreenState::totalText() const
{
    return moneyText("total");
}

QVariantList OrderDetailScreenState::detailLines() const
{
    // The raw value is passed on, and may be null when the record has no date.
    const Json* createdAt = item_fields::valueAt(m_order.json(), "created_at");
    // The kiosk that took the order; a record that names none is not put down to this kiosk.
    QVariantList lines{line(QStringLiteral("Order Number"), m_order.isVoid() ? QStringLiteral("Void Orders") : m_order.orderNumber()),
                       line(QStringLiteral("Order Type"), m_order.orderTypeLabel()),
                       line(QStringLiteral("Created Date & Time"), order_log_dates::detailDateTime(createdAt)),
                       line(QStringLiteral("Kiosk Name"), m_order.kioskName().value_or(QStringLiteral("Unknown"))),
                       line(QStringLiteral("User Name"), m_order.text("customer_name", QStringLiteral("Guest"))),
                       line(QStringLiteral("Payment Method"), m_order.text("payment_method", QStringLiteral("Unknown"))),
                       line(QStringLiteral("Payment Status"), m_order.text("payment_status", QStringLiteral("Pending"))),
                       line(QStringLiteral("Order Status"), m_order.text("order_status", QStringLiteral("Pending")))};
    // Other rows fall back to a default text and stay in place; this one is left out altogether
    // when the record has no transaction id.
    if (m_order.has("transaction_id"))
        lines.append(line(QStringLiteral("Transaction ID"), m_order.text("transaction_id")));
    return lines;
}

QVariantList OrderDetailScreenState::items() const
{
    const QString symbol = KioskConfig::currencySymbol();
    QVariantList result;
    // The rows keep the order in which the record returns its items. Each price is shown as the
    // item's price value gives it; the quantity is not multiplied in here.
    for (const Json& item : m_order.items(OrderLogRecord::shownItemKeys)) {
        result.append(QVariantMap{{QStringLiteral("name"), order_log_item::name(item)},
                                  {QStringLiteral("options"), order_detail_lines::optionLines(item)},
                                  {QStringLiteral("quantity"), order_log_item::quantityText(item)},
                                  {QStringLiteral("price"), money::text(symbol, shownAmountOf(order_log_item::priceValue(item)))}});
    }
    return result;
}

QVariantList OrderDetailScreenState::summaryLines() const
{
    // A record without a subtotal shows its total here, so the first row is there in any case.
    QVariantList lines{summary(QStringLiteral("Subtotal"), moneyText(m_order.has("subtotal") ? "subtotal" : "total"))};
    // The formatted text is compared, not the number, so a fee that would read as 0.00, such as
    // 0.004, gets no row. The discount below follows the same rule.
    if (money::format(m_order.shownAmount("delivery_fee")) != QLatin1String("0.00"))
        lines.append(summary(QStringLiteral("Delivery Fee"), moneyText("delivery_fee")));
    // The minus is put in front of the finished money text, before any currency symbol, and the
    // last flag marks the row as a saving.
    if (money::format(m_order.shownAmount("discount_amount")) != QLatin1String("0.00"))
        lines.append(summary(QStringLiteral("Discount Amount"), QLatin1Char('-') + moneyText("discount_amount"), false, true));
    // Uses totalText(), so the bold row and the totalText property show the same amount.
    lines.append(summary(QStringLiteral("Total Paid"), totalText(), true));
    return lines;
}

QVariantList OrderDetailScreenState::events() const
{
    QVariantList result;
    // Events keep the order of the log. A record without a log, or with one that is no list, gives
    // an empty result.
    const Json* log = item_fields::valueAt(m_order.json(), "transaction_log");
    if (!log || !log->is_array())
        return result;
    for (const Json& event : *log) {
        if (!event.is_object())
            continue;
        result.append(QVariantMap{{QStringLiteral("title"), order_detail_lines::eventTitle(event)},
                                  {QStringLiteral("details"), order_detail_lines::eventDetails(event)},
                                  {QStringLiteral("time"), item_fields::text(event, "time")}});
    }
    return result;
}
