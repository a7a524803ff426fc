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

}  // namespace

Json record(int id, const Json& log)
{
    const Json& created = log["created"];
    Json result = {{"id", id},
                   {"order_number", log.value("order_number", Json())},
                   {"status", statusOf(log["events"])},
                   {"order_type", created.value("order_type", Json())},
                   {"total", created.value("total", Json())},
                   {"subtotal", created.value("subtotal", Json())},
                   {"items", created.value("items", Json::array())},
                   {"transaction_log", log["events"]}};
    return result;
}

}  // namespace fake_order_logs
