/*
 * Supplies the order-type choice and the routes into and out of it. orderRoute() decides
 * beforehand whether the choice is needed at all; enabledOrderTypes() filters the fixed card table
 * by the configuration for both that decision and the cards shown. The store's status is read
 * again on each accepted tap in goToMenu(), because it can change while the screen is open.
 */
#include "shell/view_url.h"
#include "features/home/get_started_screen.h"

#include "core/config/kiosk_config.h"
#include "shell/push_route.h"
#include "shell/routes.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"

#include <QVariantMap>

namespace {

constexpr int kPushFadeMs = 350;

}  // namespace

// The row order is the order on screen. The last number is the orderType handed to the menu and is
// independent of the position: "dine_in" comes first but has 2. The keys must match those of the
// configuration.
const QList<GetStartedScreenState::OrderTypeData> GetStartedScreenState::orderTypeCards = {
    {QStringLiteral("dine_in"), QStringLiteral("EAT IN"), QStringLiteral("Enjoy your meal\nin our restaurant"), 2},
    {QStringLiteral("takeaway"), QStringLiteral("TAKEAWAY"), QStringLiteral("Pick up your order\nand go"), 1},
    {QStringLiteral("delivery"), QStringLiteral("DELIVERY"), QStringLiteral("We'll deliver your\nmeal to you"), 3},
};

Navigator::Route GetStartedScreenState::route()
{
    return {routeName, viewUrl(QStringLiteral("features/home/GetStartedScreen.qml")), {},
            Navigator::Kind::Screen, kPushFadeMs};
}

Navigator::Route GetStartedScreenState::menuRoute(int orderType)
{
    return {QStringLiteral("Menu Screen"), viewUrl(QStringLiteral("features/menu/TakeawayMenuScreen.qml")),
            {{QStringLiteral("orderType"), orderType}}, Navigator::Kind::Screen, kPushFadeMs};
}

Navigator::Route GetStartedScreenState::orderRoute()
{
    // Decided before anything is pushed, so "Order Now" never builds a choice screen only to
    // leave it at once.
    if (!storeIsActive())
        return route();
    const QList<OrderTypeData> enabled = enabledOrderTypes(KioskConfig::orderTypes());
    // Only exactly one enabled type skips the choice: with takeaway alone this is menuRoute(1).
    // With none enabled the customer still gets this screen, without cards.
    return enabled.size() == 1 ? menuRoute(enabled.first().orderType) : route();
}

GetStartedScreenState::GetStartedScreenState(QObject* parent)
    : QObject(parent)
{
    KioskConfig* config = KioskConfig::instance();
    // A configuration change while the screen is open makes QML read cards() again, so types
    // appear and disappear without a new screen.
    connect(config, &KioskConfig::orderTypesChanged, this, &GetStartedScreenState::cardsChanged);
    connect(config, &KioskConfig::brandColorChanged, this, &GetStartedScreenState::brandColorChanged);
    connect(config, &KioskConfig::logoChanged, this, &GetStartedScreenState::logoChanged);
    connect(config, &KioskConfig::guestLoginTextChanged, this, &GetStartedScreenState::guestLoginTextChanged);
}

QList<GetStartedScreenState::OrderTypeData> GetStartedScreenState::enabledOrderTypes(const Json& orderTypes)
{
    QList<OrderTypeData> enabled;
    for (const OrderTypeData& card : orderTypeCards) {
        // When the configuration is not an object, end() stands in for a failed lookup, so every
        // card is skipped and the result is empty.
        const auto entry = orderTypes.is_object() ? orderTypes.find(card.key.toStdString()) : orderTypes.end();
        if (entry == orderTypes.end() || !entry->is_object())
            continue;
        const auto flag = entry->find("enabled");
        // Only a real boolean counts: "enabled" given as 1 or as the text "true" leaves the type
        // off.
        if (flag != entry->end() && flag->is_boolean() && flag->get<bool>())
            enabled.append(card);
    }
    return enabled;
}

QVariantList GetStartedScreenState::cards() const
{
    const Json orderTypes = KioskConfig::orderTypes();
    QVariantList result;
    for (const OrderTypeData& card : enabledOrderTypes(orderTypes)) {
        // The key is sure to exist, as enabledOrderTypes() has just found it in this same copy.
        // That matters because operator[] on a const object must not be given a missing key.
        const Json& image = orderTypes[card.key.toStdString()].value("image", Json());
        result.append(QVariantMap{
            {QStringLiteral("key"), card.key},
            {QStringLiteral("title"), card.title},
            {QStringLiteral("subtitle"), card.subtitle},
            {QStringLiteral("orderType"), card.orderType},
            {QStringLiteral("image"), image.is_string() ? toQString(image.get<std::string>()) : QString()},
        });
    }
    return result;
}

QColor GetStartedScreenState::brandColor() const { return KioskConfig::brandColor(); }
QString GetStartedScreenState::logo() const { return KioskConfig::logo(); }
QString GetStartedScreenState::guestLoginText() const { return KioskConfig::guestLoginText(); }

bool GetStartedScreenState::storeIsActive()
{
    return KioskConfig::isActiveStatus(KioskConfig::branchStatus()) && KioskConfig::isActiveStatus(KioskConfig::vendorStatus());
}

// Relies on QML having set routeId: m_routeId starts at -1 and is compared with the id of the top
// route.
void GetStartedScreenState::goToMenu(int orderType)
{
    // One tap, one navigation: a second tap that comes before the menu shows finds this screen
    // covered and does nothing.
    if (Navigator::instance()->topRouteId() != m_routeId)
        return;
    if (storeIsActive()) {
        pushRoute(menuRoute(orderType));
        return;
    }
    // Pushed over this screen without a name, unlike the state screen that replaces the stack.
    Navigator::Route outOfOrder = Routes::outOfOrder();
    outOfOrder.name.clear();
    outOfOrder.fadeMs = kPushFadeMs;
    pushRoute(outOfOrder);
}

void GetStartedScreenState::back()
{
    Navigator::instance()->pop();
}

void GetStartedScreenState::openStaffEntry()
{
    // Returns without waiting for the PIN dialog, which runs on as its own coroutine.
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}
