#pragma once

#include <nlohmann/json.hpp>

// The order logs as the staff screens list them: each log the kiosk created, as an order-log
// record with its id, the number of the order placed under it, its status, the payment method and
// type its updates last gave, and its events.
namespace fake_order_logs {

// One record; `log` is {"created", "events", "order_number" once an order was placed under it}.
nlohmann::ordered_json record(int id, const nlohmann::ordered_json& log);

}  // namespace fake_order_logs
