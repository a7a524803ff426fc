#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// What the inactivity dialog runs on its two answers. The opener owns it.
class InactivityDialogCallbacks : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<void()> onStay;   // "Yes"
    std::function<void()> onLeave;  // "No", or the end of the countdown
};

// The "Are you still Ordering?" dialog: a 30 s countdown, "Yes" keeps the order, "No" and the end
// of the countdown cancel a card payment in progress and then leave. It closes itself, running
// neither answer, when the idle timer's dismiss signal rises or a payment starts while it shows.
// It only ever closes its own route, so the cart or payment screen beneath it stays.
class InactivityDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* callbacks READ callbacks WRITE setCallbacks NOTIFY callbacksChanged)
    Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY secondsLeftChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY secondsLeftChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)

public:
    static constexpr int countdownSeconds = 30;
    static constexpr std::chrono::seconds tick{1};

    explicit InactivityDialogState(QObject* parent = nullptr);
    ~InactivityDialogState() override;

    QObject* callbacks() const { return m_callbacks; }
    void setCallbacks(QObject* callbacks);
    int routeId() const { return m_routeId; }
    void setRouteId(int routeId);
    int secondsLeft() const { return m_secondsLeft; }
    bool closing() const { return m_closing; }
    bool counting() const { return m_countdownTimer.isActive(); }
    // Minutes and seconds, two digits each: "00:30".
    QString countdownText() const;
    // The remaining share of the countdown, for the ring.
    double fraction() const { return double(m_secondsLeft) / countdownSeconds; }
    QColor brandColor() const;

    // Set-up when the dialog first shows: listens to the dismiss signal, registers with the idle
    // timer and starts the countdown.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stay();
    Q_INVOKABLE void leave();

    void _tick();
    QCoro::Task<> _handleLeave();
    void _onDismissSignal();

signals:
    void callbacksChanged();
    void routeIdChanged();
    void secondsLeftChanged();
    void brandColorChanged();

private:
    void closeSelf();

    QPointer<InactivityDialogCallbacks> m_callbacks;
    int m_routeId = -1;
    int m_secondsLeft = countdownSeconds;
    bool m_closing = false;
    bool m_started = false;
    QTimer m_countdownTimer;
};
