/*
 * Builds the root view and turns changes of the configuration's status into route changes. Most
 * status slots hand a route to _navigateSafe(), which stores it in m_pendingRoute and queues
 * executeNav() to replace Navigator's stack with it. While a payment is processing the stored
 * route stays where it is, and the change of the payment flag sends it through _navigateSafe()
 * again. Going offline or online takes another path and shows popups over the current stack. The
 * event filter on the view feeds the idle timer.
 */
#include "shell/view_url.h"
#include "shell/kiosk_app.h"

#include "shell/startup_error.h"
#include "core/config/config_version.h"
#include "core/config/kiosk_config.h"
#include "shell/theme.h"
#include "shell/routes.h"
#include "shell/inactivity_service.h"
#include "shell/error_handler.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickView>

namespace {

bool isPointerEvent(const QEvent* event)
{
    // Moves and releases count as well as presses, so a long drag keeps restarting the idle timer
    // until the finger is lifted.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool configSaysActive()
{
    return !KioskConfig::kioskInactive() && KioskConfig::allStatusesActive();
}

}  // namespace

KioskApp::KioskApp(QQuickView* view, QObject* parent)
    : QObject(parent), m_view(view)
{
}

void KioskApp::build()
{
    // Checked before the status listeners are connected, so with a recorded error no status change
    // can navigate away from the error screen.
    if (startupError()) {
        showStartupError();
        return;
    }

    // Connected with this app as context: they end with it.
    KioskConfig* config = KioskConfig::instance();
    connect(config, &KioskConfig::sessionExpiredChanged, this, &KioskApp::_onSessionExpired);
    connect(config, &KioskConfig::kioskInactiveChanged, this, &KioskApp::_onKioskInactiveChanged);
    connect(config, &KioskConfig::kioskClosedChanged, this, &KioskApp::_onKioskClosedChanged);
    connect(config, &KioskConfig::internetOfflineChanged, this, &KioskApp::_onInternetOfflineChanged);
    connect(config, &KioskConfig::configUpdatedChanged, this, &KioskApp::_onConfigUpdated);
    connect(config, &KioskConfig::brandColorChanged, this, [] { Theme::instance()->setBrand(KioskConfig::brandColor()); });
    connect(InactivityService::instance(), &InactivityService::isPaymentProcessingChanged, this,
            &KioskApp::onPaymentProcessingChanged);
    // The connections above report only later changes, so the values already present are applied
    // once by hand.
    Theme::instance()->setBrand(KioskConfig::brandColor());
    ConfigVersion::instance()->setVersion(KioskConfig::configUpdated());

    if (!m_view)
        return;
    m_view->setTitle(title);
    // Sees every pointer event before the screens do and lets all of them through.
    m_view->installEventFilter(this);
    // "import Kiosk" finds the module's QML types through its qmldir at qrc:/Kiosk.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
    // Loaded after the import path is added, since loading resolves the file's imports. If the
    // root view has not attached when the first route is set below, replaceAll() retries.
    m_view->setSource(QUrl(QStringLiteral("qrc:/Kiosk/Main.qml")));
    Navigator::Route first = Routes::splash();
    // Only this first showing changes the splash route's name and fade; the status slots use
    // Routes::splash() as it comes.
    first.name = Navigator::initialRouteName;
    first.fadeMs = 0;
    Navigator::instance()->replaceAll(first);
}

void KioskApp::showStartupError()
{
    // The error screen is all that shows from now on: the status listeners go.
    disconnect(KioskConfig::instance(), nullptr, this, nullptr);
    if (!m_view)
        return;
    m_view->removeEventFilter(this);
    // Initial properties are applied while the root object is created, so they have to be set
    // before the source.
    m_view->setInitialProperties({{QStringLiteral("errorText"), QStringLiteral("STARTUP ERROR:\n\n") + startupError().value_or(QString())}});
    m_view->setSource(viewUrl(QStringLiteral("features/status/StartupErrorScreen.qml")));
}

void KioskApp::_navigateSafe(Navigator::Route route)
{
    // Stored before the early return, so a newer route overwrites an older one even when nothing
    // is scheduled. If the kiosk turns inactive and then closed within one event, the first call
    // queues executeNav(), the second only swaps the route, and the store-closed screen alone is
    // shown.
    m_pendingRoute = std::move(route);
    if (m_navScheduled || InactivityService::instance()->isPaymentProcessing())
        return;
    m_navScheduled = true;
    QMetaObject::invokeMethod(this, &KioskApp::executeNav, Qt::QueuedConnection);
}

std::optional<Navigator::Route> KioskApp::heldRoute() const
{
    // A route that merely waits for the queued executeNav() is not reported as held.
    return InactivityService::instance()->isPaymentProcessing() ? m_pendingRoute : std::nullopt;
}

void KioskApp::executeNav()
{
    // Cleared before the checks: if it stayed set when a payment stops the navigation here,
    // _navigateSafe() would return early ever after and the held route would never be shown.
    m_navScheduled = false;
    // The screen that is taking money is never torn down under the customer.
    if (!m_pendingRoute || InactivityService::instance()->isPaymentProcessing())
        return;
    // The slot is emptied before replaceAll() runs, because that emits signals; a route requested
    // by one of their handlers is then kept and not wiped by a later reset.
    Navigator::Route route = std::move(*m_pendingRoute);
    m_pendingRoute.reset();
    Navigator::instance()->replaceAll(std::move(route));
}

void KioskApp::onPaymentProcessingChanged()
{
    // The parameter is taken by value, so the route has left m_pendingRoute before _navigateSafe()
    // assigns it back.
    if (!InactivityService::instance()->isPaymentProcessing() && m_pendingRoute)
        _navigateSafe(std::move(*m_pendingRoute));
}

void KioskApp::_onSessionExpired()
{
    _navigateSafe(Routes::activation());
}

void KioskApp::_onKioskInactiveChanged()
{
    _navigateSafe(KioskConfig::kioskInactive() ? Routes::outOfOrder() : Routes::splash());
}

void KioskApp::_onKioskClosedChanged()
{
    _navigateSafe(KioskConfig::kioskClosed() ? Routes::storeClosed() : Routes::splash());
}

void KioskApp::_onInternetOfflineChanged()
{
    Navigator* navigator = Navigator::instance();
    // Without an attached root view the change is dropped; unlike replaceAll(), nothing here tries
    // again.
    if (!navigator->isAttached())
        return;
    if (KioskConfig::internetOffline()) {
        ErrorHandler::showOfflinePopup(navigator);
        return;
    }
    ErrorHandler::hideOfflinePopup();
    ErrorHandler::showOnlinePopup(navigator);
}

void KioskApp::_onConfigUpdated()
{
    ConfigVersion::instance()->setVersion(KioskConfig::configUpdated());
    // A route already pending takes precedence, since _navigateSafe() would overwrite it with the
    // splash screen.
    if (!m_pendingRoute && Navigator::instance()->topRouteName() == Routes::outOfOrderName && configSaysActive())
        _navigateSafe(Routes::splash());
}

bool KioskApp::eventFilter(QObject* watched, QEvent* event)
{
    if (isPointerEvent(event))
        InactivityService::instance()->notePointerActivity();
    return QObject::eventFilter(watched, event);
}
