#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

// Places the captured orders that the session store still holds (a card payment taken whose order
// the backend never accepted): at start-up, whenever the kiosk comes back online and once a minute
// while any is left. The order log tells first whether a lost reply had stored the order after all,
// so each order reaches the backend exactly once. A checkout still showing its customer claims its
// own capture and places it itself, with the receipts.
class CaptureRecovery : public QObject
{
    Q_OBJECT

public:
    static CaptureRecovery* instance();

    // Wired once when the app starts; places what a crash or a restart left behind.
    void start();
    // One pass over the stored captured orders.
    QCoro::Task<> placePendingOrders();

    void claim(const QString& reference) { m_claimed.insert(reference); }
    void release(const QString& reference) { m_claimed.remove(reference); }

private:
    explicit CaptureRecovery(QObject* parent = nullptr);

    QTimer m_timer;
    QSet<QString> m_claimed;
    bool m_running = false;
};
