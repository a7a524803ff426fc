/*
 * Runs the countdown and lets just one ending through. A tick, an answer or the dismiss signal may
 * each end the dialog, and m_closing is the latch: whichever comes first sets it, and the others
 * then return without acting. The endings differ in who closes: a dismissal or a payment pops the
 * dialog's own route, while the answers leave that to the callbacks.
 */
#include "shell/inactivity_dialog.h"

#include "core/config/kiosk_config.h"
#include "shell/navigator.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"

InactivityDialogState::InactivityDialogState(QObject* parent)
    : QObject(parent)
{
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &InactivityDialogState::brandColorChanged);
    connect(&m_countdownTimer, &QTimer::timeout, this, &InactivityDialogState::_tick);
}

InactivityDialogState::~InactivityDialogState()
{
    // The listener and the countdown end with the object.
    if (m_started)
        InactivityService::instance()->unregisterDialog();
}

void InactivityDialogState::setCallbacks(QObject* callbacks)
{
    // An object of another type casts to null and so clears the callbacks.
    auto* typed = qobject_cast<InactivityDialogCallbacks*>(callbacks);
    if (m_callbacks == typed)
        return;
    m_callbacks = typed;
    emit callbacksChanged();
}

void InactivityDialogState::setRouteId(int routeId)
{
    if (m_routeId == routeId)
        return;
    m_routeId = routeId;
    emit routeIdChanged();
}

QString InactivityDialogState::countdownText() const
{
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // 30 gives "00:30", and 90 would give "01:30".
    return twoDigits(m_secondsLeft / 60) + QLatin1Char(':') + twoDigits(m_secondsLeft % 60);
}

QColor InactivityDialogState::brandColor() const
{
    return KioskConfig::brandColor();
}

void InactivityDialogState::start()
{
    // A second call would connect the dismiss signal twice and register again.
    if (m_started)
        return;
    m_started = true;
    InactivityService* service = InactivityService::instance();
    connect(service, &InactivityService::dismissSignalChanged, this, &InactivityDialogState::_onDismissSignal);
    service->registerDialog(this);
    m_countdownTimer.start(Clock::realMs(tick));
}

void InactivityDialogState::_tick()
{
    if (m_closing) {
        m_countdownTimer.stop();
        return;
    }
    if (InactivityService::instance()->isPaymentProcessing()) {
        m_countdownTimer.stop();
        m_closing = true;
        closeSelf();
        return;
    }
    // Stops at 1, not 0: from 30, 29 ticks bring the count to 1 and the 30th leaves, so "00:00"
    // never shows.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        emit secondsLeftChanged();
        return;
    }
    m_countdownTimer.stop();
    m_closing = true;
    fireAndForget(_handleLeave());
}

void InactivityDialogState::stay()
{
    if (m_closing)
        return;
    m_closing = true;
    m_countdownTimer.stop();
    // The answer closes the dialog (through the idle timer's dismissal), not the dialog itself.
    if (m_callbacks && m_callbacks->onStay) {
        // A copy, so the function outlives its own call even if the answer destroys the callbacks
        // object.
        const std::function<void()> onStay = m_callbacks->onStay;
        onStay();
    }
}

void InactivityDialogState::leave()
{
    if (m_closing)
        return;
    fireAndForget(_handleLeave());
}

QCoro::Task<> InactivityDialogState::_handleLeave()
{
    m_closing = true;
    m_countdownTimer.stop();
    // Kept before the wait: the answer runs also when the dialog was taken down meanwhile.
    const std::function<void()> onLeave = m_callbacks ? m_callbacks->onLeave : nullptr;
    // Only the local copy is used after this wait, since the dialog may be gone by then.
    co_await InactivityService::instance()->cancelActivePayment();
    if (onLeave)
        onLeave();
}

void InactivityDialogState::_onDismissSignal()
{
    if (m_closing)
        return;
    m_closing = true;
    m_countdownTimer.stop();
    closeSelf();
}

void InactivityDialogState::closeSelf()
{
    // The initial id of -1 means no route was assigned, and nothing is popped.
    if (m_routeId >= 0)
        Navigator::instance()->popRoute(m_routeId);
}
