#include "fake_order_logs.h"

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
                   {"order_type", created.value("order_type", Json())},
                   {"payment_method", latest(events, "payment_method")},
                   {"payment_type", latest(events, "payment_type")},
                   {"total", created.value("total", Json())},
                   {"subtotal", created.value("subtotal", Json())},
                   {"items", created.value("items", Json::array())},
                   {"transaction_log", events}};
    return result;
}

}  // namespace fake_order_logs
