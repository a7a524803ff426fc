#include "fake_order_logs.h"

#include <set>
#include <string>

using Json = nlohmann::ordered_json;

namespace fake_order_logs {
namespace {

// The status the log's events have led to: "success" once placed, "failed" after a failure.
std::string statusOf(const Json& events)
{
    std::string status = "pending";
    for (const Json& event : events) {
        const std::string name = event.value("event", "");
        if (name == "order_placed")
            status = "success";
        else if (name == "order_failed" || name == "payment_failed")
            status = "failed";
    }
    return status;
}

// The payment's state as the backend keeps it from the events: "paid" once a capture was recorded
// (a later failure does not give the money back), "failed" after a failed payment, "pending" until
// then. An order paid at the counter stays "pending": the kiosk took no money.
std::string paymentStatusOf(const Json& events)
{
    std::string status = "pending";
    for (const Json& event : events) {
        const std::string name = event.value("event", "");
        if (name == "payment_captured")
            return "paid";
        if (name == "payment_failed")
            status = "failed";
    }
    return status;
}

// The events as the backend keeps them: the provider's reference ("dojo_session_id",
// "teya_payment_request_id", "worldpay_payment_id") and the order number that an update sends
// under "event_data" stand on the event itself.
Json keptEvents(const Json& events)
{
    Json kept = Json::array();
    for (const Json& event : events) {
        Json record = event;
        if (event.is_object() && event.value("event_data", Json()).is_object()) {
            for (const auto& [key, value] : event["event_data"].items()) {
                if (!record.contains(key))
                    record[key] = value;
            }
        }
        kept.push_back(std::move(record));
    }
    return kept;
}

// The keys of an order line itself; every other key the kiosk sends is one of the line's options.
const std::set<std::string> kLineKeys = {"item_type", "item_id",    "combo_id",       "item_name",
                                         "combo_name", "quantity", "item_price", "item_total_price"};

// The latest value an update gave the key, as the backend keeps it on the log; null when none did.
Json latest(const Json& events, const char* key)
{
    Json value;
    for (const Json& event : events) {
        if (event.contains(key))
            value = event[key];
    }
    return value;
}

}  // namespace

Json record(int id, const Json& log)
{
    const Json& created = log["created"];
    const Json& events = log["events"];
    Json result = {{"id", id},
                   {"order_number", log.value("order_number", Json())},
                   {"status", statusOf(events)},
                   {"payment_status", paymentStatusOf(events)},
                   {"order_type", created.value("order_type", Json())},
                   {"payment_method", latest(events, "payment_method")},
                   {"payment_type", latest(events, "payment_type")},
                   {"total", created.value("total", Json())},
                   {"subtotal", created.value("subtotal", Json())},
                   {"discount_amount", created.value("coupon_amount", Json(0))},
                   {"delivery_fee", 0},
                   {"items", recordedItems(created.value("items", Json::array()))},
                   {"transaction_log", keptEvents(events)}};
    if (const Json reference = latest(events, "transaction_id"); !reference.is_null())
        result["transaction_id"] = reference;
    return result;
}

Json recordedItems(const Json& items)
{
    if (!items.is_array())
        return items;
    Json recorded = Json::array();
    for (const Json& item : items) {
        if (!item.is_object()) {
            recorded.push_back(item);
            continue;
        }
        Json line = Json::object();
        Json options = Json::object();
        for (const auto& [key, value] : item.items())
            (kLineKeys.contains(key) ? line[key] : options[key]) = value;
        if (!options.empty())
            line["options"] = std::move(options);
        recorded.push_back(std::move(line));
    }
    return recorded;
}

}  // namespace fake_order_logs
