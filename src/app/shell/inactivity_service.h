#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QJSEngine;

// The single 30 s idle timer of the ordering screens. Every touch resets it; the screens pause and
// resume it around their own loading and dialogs; while a payment or an order placement runs, the
// payment flag closes the inactivity dialog and holds the timer. A card payment screen holds it
// for as long as it shows: it has its own time limits, and a terminal may be waiting for the card.
class InactivityService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int dismissSignal READ dismissSignal NOTIFY dismissSignalChanged)
    Q_PROPERTY(bool isPaymentProcessing READ isPaymentProcessing WRITE setIsPaymentProcessing
                   NOTIFY isPaymentProcessingChanged)

public:
    using Callback = std::function<void()>;
    using AsyncCallback = std::function<QCoro::Task<>()>;

    static InactivityService* instance();
    static InactivityService* create(QQmlEngine*, QJSEngine*);

    void start(Callback onTimeout);
    Q_INVOKABLE void reset();
    // Every pointer event of the window: restarts the idle timer and tells the home screen.
    void notePointerActivity();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();

    // The inactivity dialog registers itself (its route is the top one when it does).
    Q_INVOKABLE void registerDialog(QObject* dialogContext);
    Q_INVOKABLE void unregisterDialog();
    // Tells the dialog to close (dismissSignal + 1) and closes the registered dialog's route.
    Q_INVOKABLE void dismissDialog();

    int dismissSignal() const { return m_dismissSignal; }
    bool isPaymentProcessing() const { return m_isPaymentProcessing; }
    // True closes the dialog and holds the timer; false changes nothing else.
    void setIsPaymentProcessing(bool processing);
    // True closes the dialog and holds the timer until false, which counts afresh.
    void setPaymentScreenShowing(bool showing);

    // Runs the payment screen's cancel routine, when one is set; its failure is logged, not passed on.
    QCoro::Task<> cancelActivePayment();
    void unregisterPaymentCancelCallback();

    bool active() const { return m_active; }
    bool dialogShowing() const { return m_dialogShowing; }
    bool timerRunning() const { return m_timer.isActive(); }

    // The cancel routine of the payment screen that is showing; the payment screens write it.
    AsyncCallback paymentCancelCallback;

signals:
    void dismissSignalChanged();
    void isPaymentProcessingChanged();
    void pointerActivity();

private:
    explicit InactivityService(QObject* parent = nullptr);
    void cancelTimer();
    void expire();

    // One timer for the service's life: a reset runs on every pointer event.
    QTimer m_timer;
    Callback m_onTimeout;
    bool m_active = false;
    QPointer<QObject> m_dialogContext;
    int m_dialogRouteId = -1;
    bool m_dialogShowing = false;
    int m_dismissSignal = 0;
    bool m_isPaymentProcessing = false;
    bool m_paymentScreenShowing = false;
};
