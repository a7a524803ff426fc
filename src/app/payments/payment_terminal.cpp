/*
 * Holds the state a payment screen reads and funnels its endings into one close. A provider's flow
 * calls the protected setters, which store a value and signal the screen, some only when it
 * differs. Endings without a capture pass a result map to closeWith, which lets just the first
 * through; an approved payment goes to the success handler instead and leaves the screen open. The
 * failure countdown shares that close, so a button press and the last tick cannot both end the
 * screen.
 */
#include "payments/payment_terminal.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"

#include <QPointer>

#include <utility>

PaymentTerminal::PaymentTerminal(QObject* parent)
    : QObject(parent)
{
    m_autoHomeTimer.setInterval(Clock::realMs(std::chrono::seconds(1)));
    connect(&m_autoHomeTimer, &QTimer::timeout, this, &PaymentTerminal::tickAutoHome);
}

QString PaymentTerminal::unconfirmedCancelText()
{
    return QStringLiteral("The outcome of your payment is not known yet. If your card was charged, please see a member of "
                          "staff.");
}

void PaymentTerminal::closeFailed()
{
    closeWith(closeResult());
}

void PaymentTerminal::cancelFailed()
{
    closeWith(closeResult());
}

void PaymentTerminal::goToSettings()
{
    closeWith(settingsResult());
}

void PaymentTerminal::cancelAndClose()
{
    if (m_cancelling || m_finished)
        return;
    stopAutoHomeCountdown();
    // Set before closing, so whoever handles the closed signal already reads the screen as
    // cancelling.
    m_cancelling = true;
    emit stateChanged();
    closeWith(closeResult());
}

QCoro::Task<> PaymentTerminal::cancelPayment()
{
    // The cancel is asked for before the task is returned; completion says nothing of whether the
    // provider confirmed it.
    if (!m_finished && !m_closed)
        cancelSession();
    co_return;
}

void PaymentTerminal::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged();
}

void PaymentTerminal::setStatusText(const QString& text)
{
    m_statusText = text;
    emit stateChanged();
}

void PaymentTerminal::setErrorMessage(const QString& text)
{
    m_errorMessage = text;
    emit stateChanged();
}

void PaymentTerminal::setOutcomeUncertain(bool uncertain)
{
    // Worked out before the field changes: only a step from certain to uncertain calls the
    // handler, so repeating true sends no second notice.
    const bool noticeDue = uncertain && !m_outcomeUncertain && m_staffNotice;
    m_outcomeUncertain = uncertain;
    if (noticeDue) {
        m_staffNoticePending = true;
        // The handler may call show late or twice: the guarded pointer covers a terminal already
        // destroyed, and the exchange turns a second call into nothing.
        const QPointer<PaymentTerminal> self(this);
        const std::function<void()> show = [self] {
            if (self && std::exchange(self->m_staffNoticePending, false))
                emit self->stateChanged();
        };
        fireAndForget(m_staffNotice(show));
    }
    emit stateChanged();
}

void PaymentTerminal::setCancelRequested(bool requested)
{
    m_cancelRequested = requested;
    emit stateChanged();
}

void PaymentTerminal::setFinished(bool finished)
{
    m_finished = finished;
    emit stateChanged();
}

void PaymentTerminal::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    emit stateChanged();
}

void PaymentTerminal::setNeedsSettings(bool needsSettings)
{
    m_needsSettings = needsSettings;
    emit stateChanged();
}

void PaymentTerminal::setNotificationText(const QString& text)
{
    m_notificationText = text;
    // Counts even when the text repeats, so the same prompt twice still reads as two.
    ++m_notificationCount;
    emit notificationChanged();
}

void PaymentTerminal::setPaymentProcessing(bool processing)
{
    if (m_paymentProcessing == processing)
        return;
    m_paymentProcessing = processing;
    emit paymentProcessingChanged();
}

void PaymentTerminal::setProviderUnreachable(bool unreachable)
{
    if (m_providerUnreachable == unreachable)
        return;
    m_providerUnreachable = unreachable;
    emit stateChanged();
}

void PaymentTerminal::resetForRetry()
{
    // Stopped first, or the failed attempt's countdown could close the screen during the new one.
    stopAutoHomeCountdown();
    m_finished = false;
    m_errorMessage.clear();
    m_statusText.clear();
    m_cancelRequested = false;
    m_outcomeUncertain = false;
    m_needsSettings = false;
    m_refreshing = false;
    emit stateChanged();
}

QCoro::Task<> PaymentTerminal::callSuccessHandler(PaymentCapture capture)
{
    if (m_onSuccess)
        co_await m_onSuccess(std::move(capture));
}

void PaymentTerminal::closeWith(QVariantMap result)
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls back into a close finds it done.
    m_closed = true;
    stopAutoHomeCountdown();
    emit closed(result);
}

void PaymentTerminal::closeNotRecorded()
{
    setPaymentProcessing(false);
    // Finished at once, so cancelAndClose and cancelPayment do nothing while the close is queued.
    setFinished(true);
    // From the event loop: the journal answers at once, while the screen is still being pushed.
    QMetaObject::invokeMethod(
        this, [this] { closeWith({{QStringLiteral("success"), false}, {QStringLiteral("notRecorded"), true}}); },
        Qt::QueuedConnection);
}

void PaymentTerminal::startAutoHomeCountdown()
{
    m_autoHomeSeconds = autoHomeStartSeconds;
    emit autoHomeSecondsChanged();
    m_autoHomeTimer.setInterval(Clock::realMs(std::chrono::seconds(1)));
    m_autoHomeTimer.start();
}

void PaymentTerminal::stopAutoHomeCountdown()
{
    m_autoHomeTimer.stop();
}

QVariantMap PaymentTerminal::autoHomeResult() const
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("autoHome"), true}};
}

QVariantMap PaymentTerminal::closeResult() const
{
    return {{QStringLiteral("success"), false}};
}

QVariantMap PaymentTerminal::settingsResult() const
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("openControlPanel"), true}};
}

void PaymentTerminal::tickAutoHome()
{
    // The timer keeps running while offline, so a count held at 42 goes on to 41 once back online.
    if (KioskConfig::internetOffline())
        return;
    m_autoHomeSeconds = std::max(0, m_autoHomeSeconds - 1);
    emit autoHomeSecondsChanged();
    if (m_autoHomeSeconds == 0)
        closeWith(autoHomeResult());
}
