#pragma once

#include "core/base/json.h"
#include "features/staff/providers/dojo_terminal_page.h"
#include "features/staff/providers/teya_setup_page.h"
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
// Hands the terminal staff choose to connected and, once that is done, closes with the store and
// terminal lists; closes with null whichever way it ends.
Navigator::Route teyaSetupPage(const QString& clientId, const QString& clientSecret, const QColor& accentColor,
                               const std::optional<Json>& currentTerminal, const TeyaTerminalConnected& connected);
// Hands the terminal staff tap to selected and stays open; closes with null when staff leave it.
Navigator::Route dojoTerminalPage(const QString& apiKey, const QString& resellerId, const QString& softwareHouseId,
                                  const std::optional<Json>& currentTerminal, const QColor& accentColor,
                                  const DojoTerminalSelected& selected);

}  // namespace staff_routes
