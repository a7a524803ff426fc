#include "features/checkout/placed_order_lookup.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"
#include "core/base/item_fields.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kPageSize = 100;
// A list that never ends (a backend that ignores the page) is not read for ever.
constexpr int kMostPages = 200;
// The backend's calendar and the kiosk's clock may each be a day or so off.
constexpr int kRoomDays = 2;

QString listPath() { return QStringLiteral("control-panel/order-logs"); }

KioskApi::QueryParams pageParams(int page, const QDate& from, const QDate& to)
{
    return {{QStringLiteral("limit"), QString::number(kPageSize)},
            {QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("from_date"), from.toString(Qt::ISODate)},
            {QStringLiteral("to_date"), to.toString(Qt::ISODate)}};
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

QCoro::Task<PlacedOrderLookup> PlacedOrderLookup::find(int orderLogId, QDateTime createdAround)
{
    const QString wanted = QString::number(orderLogId);
    const QDate created = createdAround.toLocalTime().date();
    const QDate today = Clock::now().toLocalTime().date();
    const QDate from = std::min(created, today).addDays(-kRoomDays);
    const QDate to = std::max(created, today).addDays(kRoomDays);
    Json previous;
    for (int page = 1; page <= kMostPages; ++page) {
        const KioskApi::QueryParams params = pageParams(page, from, to);
        std::optional<Json> data;
        std::optional<PlacedOrderLookup> failed;
        try {
            data = co_await KioskApi::getOrThrowTransport(listPath(), params);
        } catch (const std::exception& error) {
            qWarning().noquote() << "[Checkout] The order-logs list failed:" << error.what();
            // A request that may have reached the backend (a time-out, a dropped connection) is its
            // trouble, not the kiosk's being out of reach.
            const auto* transport = dynamic_cast<const TransportError*>(&error);
            failed = PlacedOrderLookup{.unreachable = transport && transport->neverSent()};
        }
        if (failed)
            co_return *failed;
        const Json* orders = data ? item_fields::valueAt(*data, "orders") : nullptr;
        if (!orders || !orders->is_array())
            co_return PlacedOrderLookup{};
        if (!orders->empty() && *orders == previous) {
            qWarning().noquote() << "[Checkout] The order-logs list repeats its pages; order log" << wanted << "stays unchecked";
            co_return PlacedOrderLookup{};
        }
        previous = *orders;
        for (const Json& record : *orders) {
            if (record.is_object() && item_fields::text(record, "id") == wanted)
                co_return PlacedOrderLookup{.answered = true, .orderNumber = numberOf(record)};
        }
        if (orders->empty()) {
            qInfo().noquote() << "[Checkout] Order log" << wanted << "is not in the list";
            co_return PlacedOrderLookup{.answered = true};
        }
    }
    qWarning().noquote() << "[Checkout] The order-logs list did not end; order log" << wanted << "stays unchecked";
    co_return PlacedOrderLookup{};
}
