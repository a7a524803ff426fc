/*
 * Registers a customer as a guest and stores what the backend hands out, either for a screen that
 * awaits it or from the sheet's "No". Both go through registerGuestFor(), which turns an exception
 * into a reported error and false, so they only have to branch on the result. The stored guest
 * reference and coupons outlive the sheet. forgetPreviousCustomer() has to run before a new
 * registration, because registerGuest() leaves an old reference in place when the reply brings
 * none.
 */
#include "shell/view_url.h"
#include "features/home/loyalty_sheet.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "features/home/get_started_screen.h"
#include "shell/push_route.h"
#include "core/backend/kiosk_api.h"
#include "shell/error_handler.h"
#include "core/base/fire_and_forget.h"

#include <QPointer>

namespace {

// Not a coroutine: GCC 12 mishandles braced temporaries inside a co_await expression.
QCoro::Task<Json> postRegistration()
{
    const std::string greeting = KioskConfig::guestLoginText().toStdString();
    return KioskApi::post(QStringLiteral("guest/register"), {{"name", greeting}, {"login_text_option", greeting}});
}

}  // namespace

namespace loyalty_modal {

void showLoyaltyModal(QObject*)
{
    pushRoute(route());
}

Navigator::Route route()
{
    return {QString(), viewUrl(QStringLiteral("features/home/LoyaltySheet.qml")), {}, Navigator::Kind::Sheet};
}

QCoro::Task<> registerGuest()
{
    const Json data = co_await postRegistration();
    const Json* guestRef = item_fields::valueAt(data, "guest_ref");
    const QString ref = guestRef ? item_fields::textOf(*guestRef) : QString();
    if (!ref.isEmpty())
        co_await KioskStorage::saveGuestRef(ref);
    const Json* coupons = item_fields::valueAt(data, "coupons");
    // A missing value or one that is no array becomes an empty list, and saving that replaces the
    // coupons stored before.
    const Json kept = coupons && coupons->is_array() ? *coupons : Json::array();
    co_await KioskStorage::saveCoupons(kept);
}

QCoro::Task<bool> registerGuestFor(QObject* context)
{
    // The screen may close during the request. The pointer is then null, and a failure ends in
    // false without a message.
    const QPointer<QObject> caller(context);
    try {
        co_await registerGuest();
        co_return true;
    } catch (const std::exception& error) {
        if (caller)
            ErrorHandler::handleError(caller, error);
    }
    co_return false;
}

QCoro::Task<> forgetPreviousCustomer()
{
    co_await KioskStorage::clearGuestRef();
    co_await KioskStorage::clearCoupons();
}

}  // namespace loyalty_modal

LoyaltySheetState::LoyaltySheetState(QObject* parent)
    : QObject(parent)
{
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &LoyaltySheetState::brandColorChanged);
}

QColor LoyaltySheetState::brandColor() const
{
    return KioskConfig::brandColor();
}

void LoyaltySheetState::onNoTapped()
{
    fireAndForget(_onNoTapped());
}

void LoyaltySheetState::onYesTapped()
{
    Navigator::instance()->popRoute(m_routeId);
}

QCoro::Task<> LoyaltySheetState::_onNoTapped()
{
    // One tap, one navigation: a second "No" finds the registration running or the sheet covered.
    if (m_isRegistering || Navigator::instance()->topRouteId() != m_routeId)
        co_return;
    const QPointer<LoyaltySheetState> self(this);
    setRegistering(true);
    const bool registered = co_await loyalty_modal::registerGuestFor(this);
    // Closed meanwhile ("Yes" or a dismissal): what was stored stays, nothing else follows.
    if (!self)
        co_return;
    // Reset before the result is tested, so after a failure the sheet stays open and accepts
    // another "No".
    setRegistering(false);
    if (!registered)
        co_return;
    // The sheet goes first, so the order route lies directly on the screen below and going back
    // does not return to the question.
    Navigator::instance()->popRoute(m_routeId);
    pushRoute(GetStartedScreenState::orderRoute());
}

void LoyaltySheetState::setRegistering(bool registering)
{
    if (m_isRegistering == registering)
        return;
    m_isRegistering = registering;
    emit isRegisteringChanged();
}
