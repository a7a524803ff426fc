#include "features/checkout/placed_order_lookup.h"

#include "core/backend/kiosk_api.h"
#include "core/base/item_fields.h"

#include <QDebug>

namespace {

// The log was created moments before the lost reply, so it stands among the newest ones.
constexpr int kPagesRead = 3;
constexpr int kPageSize = 20;

QString listPath() { return QStringLiteral("control-panel/order-logs"); }

KioskApi::QueryParams pageParams(int page)
{
    return {{QStringLiteral("limit"), QString::number(kPageSize)}, {QStringLiteral("page"), QString::number(page)}};
}

// The record's order number; none while it has none or the record is void.
std::optional<QString> numberOf(const Json& record)
{
    const QString number = item_fields::text(record, "order_number").trimmed();
    if (number.isEmpty() || number == QLatin1String("-"))
        return std::nullopt;
    return number;
}

}  // namespace

QCoro::Task<PlacedOrderLookup> PlacedOrderLookup::find(int orderLogId)
{
    const QString wanted = QString::number(orderLogId);
    for (int page = 1; page <= kPagesRead; ++page) {
        const std::optional<Json> data = co_await KioskApi::get(listPath(), pageParams(page));
        const Json* orders = data ? item_fields::valueAt(*data, "orders") : nullptr;
        if (!orders || !orders->is_array())
            co_return PlacedOrderLookup{};
        for (const Json& record : *orders) {
            if (record.is_object() && item_fields::text(record, "id") == wanted)
                co_return PlacedOrderLookup{.answered = true, .orderNumber = numberOf(record)};
        }
        if (orders->size() < size_t(kPageSize))
            break;
    }
    qInfo().noquote() << "[Checkout] Order log" << wanted << "is not among the newest logs; its order was not stored";
    co_return PlacedOrderLookup{.answered = true};
}
