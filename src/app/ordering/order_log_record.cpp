/*
 * Wraps one order object of the log and reads its fields on request, without changing it. Number,
 * type and payment questions are built on text, so they compare the text form of a value. Amounts
 * have two readings: amount throws when the value is no number, while shownAmount falls back to 0.
 * The order_log_item functions read single item objects, such as those that items returns.
 */
#include "ordering/order_log_record.h"

#include "core/base/item_fields.h"

#include <cmath>

// Anything but an object becomes an empty one, so lookups find nothing and the record counts as
// void for want of an order number.
OrderLogRecord::OrderLogRecord(Json json) : m_json(json.is_object() ? std::move(json) : Json::object())
{
}

bool OrderLogRecord::has(const char* key) const
{
    return item_fields::valueAt(m_json, key) != nullptr;
}

QString OrderLogRecord::text(const char* key, const QString& fallback) const
{
    const Json* value = item_fields::valueAt(m_json, key);
    // The fallback stands in for a missing value only, not for one whose text is empty.
    return value ? item_fields::textOf(*value) : fallback;
}

QString OrderLogRecord::orderNumber() const
{
    return text("order_number").trimmed();
}

bool OrderLogRecord::isVoid() const
{
    const QString number = orderNumber();
    const QString status = text("status");
    // Any one of these signs is enough. orderNumber trims, so a number made of blanks counts as
    // missing.
    return number.isEmpty() || number == QLatin1String("-") || status == QLatin1String("0")
           || status == QLatin1String("failed") || text("payment_status").toLower() == QLatin1String("failed");
}

QString OrderLogRecord::orderTypeLabel() const
{
    const QString type = text("order_type");
    // Accepts the code or a word in any letter case: "2" and "Dine-in" both give "Dine In". An
    // unknown type is shown as it was received.
    const QString lower = type.toLower();
    if (type == QLatin1String("2") || lower.contains(QLatin1String("dine")))
        return QStringLiteral("Dine In");
    if (type == QLatin1String("3") || lower.contains(QLatin1String("deli")))
        return QStringLiteral("Delivery");
    if (type.isEmpty() || type == QLatin1String("1"))
        return QStringLiteral("Takeaway");
    return type;
}

bool OrderLogRecord::isPaid() const
{
    const QString status = text("payment_status").toLower();
    return status == QLatin1String("success") || status == QLatin1String("paid");
}

std::optional<QString> OrderLogRecord::kioskName() const
{
    if (!has("kiosk_name"))
        return std::nullopt;
    return text("kiosk_name");
}

std::optional<double> OrderLogRecord::amount(const char* key) const
{
    const Json* value = item_fields::valueAt(m_json, key);
    if (!value)
        return std::nullopt;
    // A number inside a string, such as "12.50", throws here, while shownAmount reads it as 12.5.
    if (!value->is_number())
        throw OrderLogRecordError(QStringLiteral("The order's %1 is not a number.").arg(QLatin1String(key)).toStdString());
    return value->get<double>();
}

double OrderLogRecord::shownAmount(const char* key) const
{
    return shownAmountOf(item_fields::valueAt(m_json, key));
}

double shownAmountOf(const Json* value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double parsed = value->is_string() ? item_fields::textOf(*value).trimmed().toDouble(&ok) : 0;
    return ok && std::isfinite(parsed) ? parsed : 0;
}

QList<Json> OrderLogRecord::items(std::initializer_list<const char*> keys) const
{
    QList<Json> result;
    for (const char* key : keys) {
        const Json* list = item_fields::valueAt(m_json, key);
        if (!list || !list->is_array() || list->empty())
            continue;
        for (const Json& item : *list) {
            if (item.is_object())
                result.append(item);
        }
        // The first key with a non-empty array wins and later keys are not merged in, even if that
        // array held no objects.
        break;
    }
    return result;
}

namespace order_log_item {

QString name(const Json& item)
{
    const Json* value = item_fields::firstValue(item, {"item_name", "combo_name", "name"});
    return value ? item_fields::textOf(*value) : QString();
}

QString quantityText(const Json& item)
{
    const Json* value = item_fields::valueAt(item, "quantity");
    // An item without a quantity is shown as "x1".
    return QLatin1Char('x') + (value ? item_fields::textOf(*value) : QStringLiteral("1"));
}

const Json* priceValue(const Json& item)
{
    // The result points into the item, so it must not outlive it. It may be null, which
    // shownAmountOf accepts and reads as 0.
    return item_fields::firstValue(item, {"total_price", "item_total_price", "item_price", "price"});
}

}  // namespace order_log_item
