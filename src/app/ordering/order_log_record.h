#pragma once

#include "core/base/json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <initializer_list>
#include <optional>
#include <stdexcept>

// A record amount that is present but no number.
class OrderLogRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An order or order-log entry as the backend lists it for the back office: a JSON object in which
// any field may be absent, and null counts as absent. The list, the detail screen and the reprint
// read it through the same rules here; nobody changes it.
class OrderLogRecord
{
public:
    static constexpr std::initializer_list<const char*> shownItemKeys = {"items", "order_items", "orderItems", "products"};
    static constexpr std::initializer_list<const char*> printedItemKeys = {"items", "order_items"};

    OrderLogRecord() = default;
    explicit OrderLogRecord(Json json);

    const Json& json() const { return m_json; }

    // The text form of a field (a number 15 gives "15"); the fallback only when it is absent.
    QString text(const char* key, const QString& fallback = {}) const;
    bool has(const char* key) const;

    // The order number as text, trimmed.
    QString orderNumber() const;
    // No usable number ("" or "-"), a "status" of "0" or "failed", or a failed payment.
    bool isVoid() const;
    // "Dine In", "Delivery", "Takeaway", or the code itself when it is none of them.
    QString orderTypeLabel() const;
    // Whether the payment went through ("success" or "paid", in any letter case).
    bool isPaid() const;
    // The kiosk that took the order, when the record names one.
    std::optional<QString> kioskName() const;

    // An amount as the record gives it; none when absent. Throws OrderLogRecordError when the
    // value is no number.
    std::optional<double> amount(const char* key) const;
    // An amount for the screens: a number, or a text holding one; 0 otherwise.
    double shownAmount(const char* key) const;

    // The elements that are objects of the first of the keys holding a non-empty list.
    QList<Json> items(std::initializer_list<const char*> keys) const;

private:
    Json m_json = Json::object();
};

Q_DECLARE_METATYPE(OrderLogRecord)

// An amount for the screens: a number, or a text holding one; 0 otherwise (also when absent).
double shownAmountOf(const Json* value);

// One line of a record's items.
namespace order_log_item {

// The first present of "item_name", "combo_name", "name"; empty when none is.
QString name(const Json& item);
// "x" and the quantity's text form; "x1" when absent.
QString quantityText(const Json& item);
// The first present of "total_price", "item_total_price", "item_price", "price".
const Json* priceValue(const Json& item);

}  // namespace order_log_item
