/*
 * Keeps captured orders as a JSON array inside the kiosk's stored session, each entry identified
 * by its payment reference. Saving and clearing hand KioskStorage::update a function that edits
 * the session, and both rebuild the list through without(); loading turns the entries back into
 * CapturedOrder values. With no session there is nowhere to write, and save() then leaves things
 * as they are.
 */
#include "features/checkout/captured_orders.h"

#include "core/base/item_fields.h"
#include "core/session/kiosk_storage.h"

namespace {

constexpr const char* kKey = "captured_orders";

Json storedList(const std::optional<Json>& session)
{
    // No session, a session that is not an object, a missing key or a value that is not an array
    // all read as an empty list, so callers need no checks of their own.
    const Json* list = session && session->is_object() ? item_fields::valueAt(*session, kKey) : nullptr;
    return list && list->is_array() ? *list : Json::array();
}

// Every entry but the one with this reference.
Json without(const Json& list, const QString& reference)
{
    Json kept = Json::array();
    for (const Json& entry : list) {
        // Entries that are not objects are kept: they cannot be matched to a reference, so they
        // are not dropped here.
        if (!entry.is_object() || item_fields::text(entry, "reference") != reference)
            kept.push_back(entry);
    }
    return kept;
}

}  // namespace

Json CapturedOrder::toJson() const
{
    // Absent optionals are written as JSON null, which fromJson tells apart by type: null is
    // neither an integer nor a string, so the field stays empty.
    Json stored = {{"provider", provider.toStdString()},
                   {"reference", reference.toStdString()},
                   {"order_log_id", orderLogId ? Json(*orderLogId) : Json()},
                   {"payment_label", paymentLabel.toStdString()},
                   {"customer_receipt", customerReceipt ? Json(customerReceipt->toStdString()) : Json()},
                   {"order", order}};
    return stored;
}

std::optional<CapturedOrder> CapturedOrder::fromJson(const Json& stored)
{
    // The order body is the one part that must be there, since without it there is nothing to
    // send.
    if (!stored.is_object() || !stored.contains("order") || !stored["order"].is_object())
        return std::nullopt;
    CapturedOrder captured{.provider = item_fields::text(stored, "provider"),
                           .reference = item_fields::text(stored, "reference"),
                           .paymentLabel = item_fields::text(stored, "payment_label"),
                           .order = stored["order"]};
    const Json logId = stored.value("order_log_id", Json());
    if (logId.is_number_integer())
        captured.orderLogId = logId.get<int>();
    const Json receipt = stored.value("customer_receipt", Json());
    if (receipt.is_string())
        captured.customerReceipt = QString::fromStdString(receipt.get<std::string>());
    return captured;
}

namespace captured_orders {

QCoro::Task<> save(CapturedOrder order)
{
    const Json entry = order.toJson();
    // The change function captures copies of the entry and the reference, so it does not depend on
    // the order parameter.
    const QString reference = order.reference;
    // Named before the await: GCC 12 may destroy a temporary in a co_await expression twice.
    const KioskStorage::Change add = [entry, reference](std::optional<Json>& session) {
        if (!session || !session->is_object())
            return;
        // Dropping the old entry first makes a repeated save a replacement: with A and B stored,
        // saving A again gives B, A and not two entries for A.
        Json list = without(storedList(session), reference);
        list.push_back(entry);
        (*session)[kKey] = list;
    };
    co_await KioskStorage::update(add);
}

QCoro::Task<QList<CapturedOrder>> load()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    QList<CapturedOrder> orders;
    for (const Json& entry : storedList(session)) {
        // An entry that cannot be read is skipped, not deleted; it stays in the store.
        if (std::optional<CapturedOrder> order = CapturedOrder::fromJson(entry))
            orders.append(*order);
    }
    co_return orders;
}

QCoro::Task<> clear(QString reference)
{
    const KioskStorage::Change remove = [reference](std::optional<Json>& session) {
        if (!session || !session->is_object() || !session->contains(kKey))
            return;
        const Json list = without(storedList(session), reference);
        // The key goes with its last entry, so a session without captured orders carries no empty
        // list. Clearing an unknown reference leaves the entries as they were.
        if (list.empty())
            session->erase(kKey);
        else
            (*session)[kKey] = list;
    };
    co_await KioskStorage::update(remove);
}

}  // namespace captured_orders
