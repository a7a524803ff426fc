#pragma once

#include "core/base/json.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// How the Teya store and terminal lists read Teya's objects: each card's lines, the store's id and
// address, and which terminal is the one set up now. Teya's objects vary by account, so each value
// is looked for under the names Teya has been seen to use.
namespace teya_list_rows {

// "store_id", else "id"; empty when neither is there.
QString storeId(const Json& store);
// "name", else "Store".
QString storeName(const Json& store);
// The address object's lines, else the store's own, else the address as text, else "—".
QString formatStoreAddress(const Json& store);
// A store card: "name", "storeId", "address", "status" (empty hides the line), "ready".
QVariantMap storeRow(const Json& store);
// A terminal card: "name", "terminalId", "serial", "status" (empty hides the line), "ready",
// "lastUpdated" (empty hides the line), "selected".
QVariantMap terminalRow(const Json& terminal, const std::optional<Json>& current);

// The card of the terminal set up now: both ids ("terminal_id", else "id") equal and not empty.
bool isSelected(const std::optional<Json>& current, const Json& terminal);
// "Active terminal: Front (T1)", or the id alone without a name; empty without a current terminal.
QString activeBanner(const std::optional<Json>& current);

}  // namespace teya_list_rows
