#pragma once

#include "core/base/json.h"
#include "features/staff/providers/dojo_terminal_page.h"
#include "shell/navigator.h"

#include <QColor>
#include <QString>

#include <optional>

// The sheets, dialogs and pages the control panel opens.
namespace staff_routes {

Navigator::Route paymentRequiredSheet(const QColor& accentColor);
// Starts from the panel's printer switch; closes with true when staff stored a printer switched on,
// false when they stored it switched off, null when nothing was stored.
Navigator::Route kitchenPrinterSetupSheet(bool printerEnabled);
// "No" closes it with false, "Yes" with true; dismissed, it has no result.
Navigator::Route confirmSheet(const QString& title, const QString& message);
// Not dismissible: whoever opens it closes it by its route id.
Navigator::Route loadingDialog(const QString& text, const QColor& accentColor);
Navigator::Route resultSheet(const QString& message, bool success, const QString& title, const QColor& accentColor);
// Closes with the chosen terminal's map, or null when staff backed out.
Navigator::Route teyaSetupPage(const QString& clientId, const QString& clientSecret, const QColor& accentColor,
                               const std::optional<Json>& currentTerminal);
// Hands the terminal staff tap to selected and stays open; closes with null when staff leave it.
Navigator::Route dojoTerminalPage(const QString& apiKey, const QString& resellerId, const QString& softwareHouseId,
                                  const std::optional<Json>& currentTerminal, const QColor& accentColor,
                                  const DojoTerminalSelected& selected);
// The map a set-up page closed with; none for null, an empty map or anything else.
std::optional<Json> terminalFrom(const QVariant& result);

}  // namespace staff_routes
