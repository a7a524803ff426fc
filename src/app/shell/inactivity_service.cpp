/*
 * Keeps one single-shot idle countdown and calls a stored action when it runs out. Pointer events
 * and resume() lead to reset(), which restarts the countdown only while the service is active and
 * no payment holds it; expire() checks the payment flags again before it calls the action. The
 * payment setters and stop() also close the registered dialog, first by a signal and then through
 * Navigator. start() supplies the action, so resume() without it counts down to an empty callback.
 */
#include "shell/inactivity_service.h"

#include "core/config/kiosk_config.h"
#include "shell/navigator.h"
#include "core/base/clock.h"

#include <QDebug>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kIdleTime = 30s;

}  // namespace

InactivityService::InactivityService(QObject* parent)
    : QObject(parent)
{
    // One expiry per start: afterwards nothing counts until something calls reset() again, for
    // instance the next pointer event.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InactivityService::expire);
}

InactivityService* InactivityService::instance()
{
    static auto* service = new InactivityService;
    return service;
}

InactivityService* InactivityService::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void InactivityService::start(Callback onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    m_active = true;
    reset();
}

void InactivityService::notePointerActivity()
{
    reset();
    emit pointerActivity();
}

void InactivityService::reset()
{
    // Returning here does not stop a countdown that is already running; the code that sets a hold
    // calls cancelTimer() itself.
    if (!m_active || m_isPaymentProcessing || m_paymentScreenShowing)
        return;
    m_timer.start(Clock::realMs(kIdleTime));
}

void InactivityService::expire()
{
    // An expiry while offline is dropped, not postponed, and the next reset() begins a full new
    // countdown.
    if (KioskConfig::internetOffline() || m_isPaymentProcessing || m_paymentScreenShowing)
        return;
    // A copy: the action may start the service again with another one.
    if (const Callback action = m_onTimeout)
        action();
}

void InactivityService::pause()
{
    m_active = false;
    cancelTimer();
}

void InactivityService::resume()
{
    // The call is ignored, not remembered. Since pause() cleared m_active when the payment began,
    // clearing the flag does not restart the countdown; a later resume() or start() does.
    if (m_isPaymentProcessing)
        return;
    m_active = true;
    reset();
}

void InactivityService::stop()
{
    dismissDialog();
    cancelTimer();
    m_onTimeout = nullptr;
    m_active = false;
    m_paymentScreenShowing = false;
    if (m_isPaymentProcessing) {
        // Cleared before the signal, because KioskApp reads the flag in its slot and then
        // schedules the route it held back.
        m_isPaymentProcessing = false;
        emit isPaymentProcessingChanged();
    }
    paymentCancelCallback = nullptr;
}

void InactivityService::registerDialog(QObject* dialogContext)
{
    m_dialogContext = dialogContext;
    // A dialog view knows its route; otherwise it is the route on top while the dialog registers.
    const QVariant routeId = dialogContext ? dialogContext->property("routeId") : QVariant();
    m_dialogRouteId = routeId.isValid() ? routeId.toInt() : Navigator::instance()->topRouteId();
    m_dialogShowing = true;
}

void InactivityService::unregisterDialog()
{
    m_dialogContext = nullptr;
    m_dialogRouteId = -1;
    m_dialogShowing = false;
}

void InactivityService::dismissDialog()
{
    // The counter goes up on every call, so QML sees a change each time. A handler may call
    // unregisterDialog() during the signal, which is why the registration is checked only
    // afterwards.
    ++m_dismissSignal;
    emit dismissSignalChanged();
    if (!m_dialogShowing || !m_dialogContext)
        return;
    // Only the dialog's own route is closed, and never the first route: when the dialog has already
    // closed itself on the signal above, the route under it must not be closed as well.
    if (Navigator::instance()->depth() > 1)
        Navigator::instance()->popRoute(m_dialogRouteId);
    unregisterDialog();
}

void InactivityService::setIsPaymentProcessing(bool processing)
{
    if (m_isPaymentProcessing != processing) {
        m_isPaymentProcessing = processing;
        emit isPaymentProcessingChanged();
    }
    if (processing) {
        dismissDialog();
        pause();
    }
}

void InactivityService::setPaymentScreenShowing(bool showing)
{
    m_paymentScreenShowing = showing;
    if (!showing) {
        reset();
        return;
    }
    dismissDialog();
    cancelTimer();
}

QCoro::Task<> InactivityService::cancelActivePayment()
{
    if (!paymentCancelCallback)
        co_return;
    // A copy, because stop() or unregisterPaymentCancelCallback() may clear the member while the
    // coroutine is suspended, and the running routine still needs its captures.
    const AsyncCallback cancel = paymentCancelCallback;
    try {
        co_await cancel();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Inactivity] cancelActivePayment error: " + QString::fromUtf8(e.what());
    }
}

void InactivityService::unregisterPaymentCancelCallback()
{
    paymentCancelCallback = nullptr;
}

void InactivityService::cancelTimer()
{
    m_timer.stop();
}
