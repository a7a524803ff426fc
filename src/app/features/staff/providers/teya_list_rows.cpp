/*
 * Reads store and terminal objects whose key names vary and turns them into the maps the cards
 * show. Each value is looked up under several names in order of preference, and what is missing
 * becomes a dash, a fixed word or an empty text. Terminal cards, the selected mark and the banner
 * all take the id from the same helper, so they agree on which terminal is meant.
 */
#include "features/staff/providers/teya_list_rows.h"

#include "core/base/item_fields.h"
#include "features/staff/providers/provider_formats.h"

#include <QStringList>

using provider_formats::firstText;

namespace teya_list_rows {

namespace {

const QString kNoValue = QStringLiteral("—");

QString orNoValue(const QString& text)
{
    return text.isEmpty() ? kNoValue : text;
}

// Skips empty parts so that no stray commas appear: "1 High St", "", "Leeds" gives "1 High St,
// Leeds".
QString joinedParts(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(QStringLiteral(", "));
}

QString terminalIdOf(const Json& terminal)
{
    return firstText(terminal, {"terminal_id", "id"});
}

QString terminalStatus(const Json& terminal)
{
    // The search stops at the first key present, even if its text is empty. An empty "status"
    // therefore hides a filled "state", and "is_active" decides next.
    const QString status = firstText(terminal, {"status", "state", "operational_status", "connection_status"});
    if (!status.isEmpty())
        return status;
    const Json* active = item_fields::valueAt(terminal, "is_active");
    // Only a real boolean counts; a text or number here leaves the status empty, which also makes
    // the card not ready.
    if (active && active->is_boolean())
        return active->get<bool>() ? QStringLiteral("Active") : QStringLiteral("Inactive");
    return {};
}

}  // namespace

QString storeId(const Json& store)
{
    return firstText(store, {"store_id", "id"});
}

QString storeName(const Json& store)
{
    // A "name" that is present is used even when it is empty; the word "Store" stands in only for
    // a missing key.
    return item_fields::valueAt(store, "name") ? firstText(store, {"name"}) : QStringLiteral("Store");
}

QString formatStoreAddress(const Json& store)
{
    // May be null, an object or a plain value, and the last line of the method depends on which.
    // Address parts are preferred in any case, so a plain text address is used only when the store
    // has none of its own.
    const Json* address = item_fields::valueAt(store, "address");
    if (address && address->is_object()) {
        const QString inner = joinedParts({firstText(*address, {"address_line_1", "line_1", "street"}),
                                           firstText(*address, {"address_line_2", "line_2"}),
                                           firstText(*address, {"city"}),
                                           firstText(*address, {"postcode", "postal_code", "zip_code"})});
        // An address object without any known part does not end the search; the store's own fields
        // are tried next.
        if (!inner.isEmpty())
            return inner;
    }
    const QString flat = joinedParts({firstText(store, {"address_line_1", "street"}), firstText(store, {"city"}),
                                      firstText(store, {"postcode", "postal_code"})});
    if (!flat.isEmpty())
        return flat;
    return address && !address->is_object() ? orNoValue(item_fields::textOf(*address)) : kNoValue;
}

QVariantMap storeRow(const Json& store)
{
    const QString status = firstText(store, {"status"});
    return {{QStringLiteral("name"), item_fields::valueAt(store, "name") ? firstText(store, {"name"}) : QStringLiteral("Unknown Store")},
            {QStringLiteral("storeId"), orNoValue(storeId(store))},
            {QStringLiteral("address"), formatStoreAddress(store)},
            {QStringLiteral("status"), status},
            {QStringLiteral("ready"), provider_formats::isReadyStatus(status)}};
}

QVariantMap terminalRow(const Json& terminal, const std::optional<Json>& current)
{
    // Read once, so the text and the "ready" flag rest on the same value. With only "is_active"
    // set to true the status is "Active", which isReadyStatus accepts in any letter case.
    const QString status = terminalStatus(terminal);
    return {{QStringLiteral("name"), orNoValue(firstText(terminal, {"terminal_name", "name"}).trimmed())},
            {QStringLiteral("terminalId"), orNoValue(terminalIdOf(terminal))},
            {QStringLiteral("serial"),
             orNoValue(firstText(terminal, {"serial_number", "serialNumber", "hardware_serial", "device_serial"}))},
            {QStringLiteral("status"), status},
            {QStringLiteral("ready"), provider_formats::isReadyStatus(status)},
            {QStringLiteral("lastUpdated"), provider_formats::formatDate(firstText(terminal, {"updated_at", "updatedAt"}))},
            {QStringLiteral("selected"), isSelected(current, terminal)}};
}

bool isSelected(const std::optional<Json>& current, const Json& terminal)
{
    if (!current)
        return false;
    const QString currentId = terminalIdOf(*current);
    // Two terminals without ids would otherwise count as the same one.
    return !currentId.isEmpty() && currentId == terminalIdOf(terminal);
}

QString activeBanner(const std::optional<Json>& current)
{
    if (!current)
        return {};
    const QString id = terminalIdOf(*current);
    const QString name = firstText(*current, {"name"}).trimmed();
    return QStringLiteral("Active terminal: ") + (name.isEmpty() ? id : name + QStringLiteral(" (") + id + u')');
}

}  // namespace teya_list_rows
