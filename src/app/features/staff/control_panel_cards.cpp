/*
 * Filters a fixed table of cards by a permission map, with a separate short list for offline use.
 * The functions hold no state: cardsFor takes the column count as an argument and asks shows about
 * each online card, while grants is the stricter test for opening a section.
 */
#include "features/staff/control_panel_cards.h"

namespace control_panel_cards {

int columnsFor(qreal screenWidth)
{
    return screenWidth >= 600 ? 4 : 2;
}

bool shows(const Json& permissions, const char* name)
{
    const auto value = permissions.find(name);
    // The type test must come before get<bool>(), which throws on other types. A text value such
    // as "no" therefore shows the card, while grants refuses it.
    return value == permissions.end() || !value->is_boolean() || value->get<bool>();
}

bool grants(const Json& permissions, const char* name)
{
    const auto value = permissions.find(name);
    return value == permissions.end() || (value->is_boolean() && value->get<bool>());
}

QList<Card> cardsFor(const Json& permissions, bool offline, int columns)
{
    if (offline)
        return {{QStringLiteral("wifi"), QStringLiteral("Wi-Fi Settings")}, {QStringLiteral("exit"), QStringLiteral("Exit Kiosk")}};
    const QString itemManagement = columns == 4 ? QStringLiteral("Item\nManagement") : QStringLiteral("Item Management");
    // The table's order is the order on screen.
    const struct {
        const char* permission;
        QString id;
        QString label;
    } all[] = {
        {"printer_setup", QStringLiteral("printer"), QStringLiteral("Setup Kitchen\nPrinter")},
        {"order_logs", QStringLiteral("orderLogs"), QStringLiteral("Order Logs")},
        {"reports", QStringLiteral("reports"), QStringLiteral("Reports")},
        {"updates", QStringLiteral("updates"), QStringLiteral("Check for\nupdates")},
        {"item_management", QStringLiteral("itemManagement"), itemManagement},
        {"orders", QStringLiteral("orders"), QStringLiteral("Orders")},
    };
    QList<Card> cards;
    for (const auto& card : all) {
        if (shows(permissions, card.permission))
            cards.append({card.id, card.label});
    }
    return cards;
}

}  // namespace control_panel_cards
