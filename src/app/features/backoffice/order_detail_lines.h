#pragma once

#include "core/base/json.h"

#include <QString>
#include <QStringList>

// The texts of the order detail screen that come from a record's nested parts: the option lines of
// an item and the lines of a transaction event.
namespace order_detail_lines {

// Every selected option of an item, one line each, in the families' order, then its note.
QStringList optionLines(const Json& item);
// The label of a list-form option's type: "size" gives "Size", "extra_sauce" "Extra Sauce", a type
// of two numbers none.
QString formatOptionType(const QString& optionType);
// "payment_initiated" gives "Payment Initiated".
QString eventTitle(const Json& event);
// The ids and the payment of an event, joined by ", "; empty when it has none.
QString eventDetails(const Json& event);

}  // namespace order_detail_lines
