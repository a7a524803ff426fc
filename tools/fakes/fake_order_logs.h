#pragma once

#include <nlohmann/json.hpp>

// The order logs as the staff screens list them: each log the kiosk created, as an order-log
// record with its id, the number of the order placed under it, its status, the payment status its
// events led to, the payment method and type and the transaction id its updates last gave, the
// amounts and the coupon's discount of its creation, and its events, each with what its update sent
// under "event_data" (the provider's reference, the order number) on the event itself.
namespace fake_order_logs {

// One record; `log` is {"created", "events", "order_number" once an order was placed under it}.
nlohmann::ordered_json record(int id, const nlohmann::ordered_json& log);

// The items of an order as the back office lists them: each line as the kiosk sent it, with its
// option keys ("size", "additional_ingredients", "groups" ...) gathered under "options".
nlohmann::ordered_json recordedItems(const nlohmann::ordered_json& items);

}  // namespace fake_order_logs
