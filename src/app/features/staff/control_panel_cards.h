#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

// The control panel's action cards: which ones a member of staff sees, in which order and with
// which label, by their permissions, the network state and the screen width.
namespace control_panel_cards {

struct Card
{
    QString id;  // what a tap does: "printer", "orderLogs", "reports", "updates", "itemManagement",
                 // "orders", "wifi", "exit"
    QString label;
};

// Four columns from 600 logical pixels on, two below.
int columnsFor(qreal screenWidth);
// A card's permission hides it only when it is false; an absent name shows it.
bool shows(const Json& permissions, const char* name);
// A section's permission opens it only when it is absent or true.
bool grants(const Json& permissions, const char* name);
// Offline: "Wi-Fi Settings" and "Exit Kiosk" whatever the permissions.
QList<Card> cardsFor(const Json& permissions, bool offline, int columns);

}  // namespace control_panel_cards
