#pragma once

#include "shell/navigator.h"
#include "core/base/json.h"

#include <optional>

// The kiosk's named full-screen routes and the views behind them. Every state screen enters with a
// 500 ms fade; the route name is what crash reports name the screen by.
namespace Routes {

inline const QString splashName = QStringLiteral("Splash Screen");
inline const QString activationName = QStringLiteral("Activation Screen");
inline const QString outOfOrderName = QStringLiteral("Out of Order Screen");
inline const QString storeClosedName = QStringLiteral("Store Closed Screen");
inline const QString homeName = QStringLiteral("Home Screen");
inline const QString controlPanelName = QStringLiteral("Control Panel Screen");

constexpr int stateFadeMs = 500;

Navigator::Route splash();
Navigator::Route activation();
Navigator::Route outOfOrder();
Navigator::Route storeClosed();
// Home with the configuration it starts from.
Navigator::Route home(const Json& config);
// The control panel; in setup mode it goes on to home with homeConfig once a payment terminal is set up.
Navigator::Route controlPanel(bool setupMode, const std::optional<Json>& homeConfig);

}  // namespace Routes
