#pragma once

#include <nlohmann/json.hpp>

#include <QList>

// The order logs as the staff screens list them: each log the kiosk created, as an order-log
// record with its id, the number of the order placed under it, its status and its events.
namespace fake_order_logs {

// One record; `log` is {"created", "events", "order_number" once an order was placed under it}.
nlohmann::ordered_json record(int id, const nlohmann::ordered_json& log);
// One page of records, newest first: {"orders": [...]}.
nlohmann::ordered_json page(const QList<nlohmann::ordered_json>& logs, int page, int limit);

}  // namespace fake_order_logs
