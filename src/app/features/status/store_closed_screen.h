#pragma once

#include "core/base/json.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Shown while the branch is closed: who and where the kiosk is, the shop's opening hours and the
// branch's current time. It has no controls; the root app leaves it when the branch opens again.
class StoreClosedScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY changed)
    Q_PROPERTY(QString kioskName READ kioskName NOTIFY changed)
    Q_PROPERTY(QString vendorName READ vendorName NOTIFY changed)
    Q_PROPERTY(QString branchName READ branchName NOTIFY changed)
    Q_PROPERTY(QString openingHours READ openingHours NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY changed)

public:
    static constexpr std::chrono::seconds clockRefresh{30};

    explicit StoreClosedScreenState(QObject* parent = nullptr);

    QColor brandColor() const { return m_brandColor; }
    QString kioskName() const { return m_kioskName; }
    QString vendorName() const { return m_vendorName; }
    QString branchName() const { return m_branchName; }
    QString openingHours() const { return m_openingHours; }
    QString clockText() const { return m_clockText; }

    // Takes the clock and the configuration's values again.
    void _updateClock();
    // One line per day ("Mon: 09:00 – 12:00, 13:00 – 17:00"), in the order the days first appear;
    // empty when no entry is switched on.
    static QString _formatHours(const Json& openingHours);
    // "HH:mm" of now in the named zone; the machine's local time when the zone is empty or unknown.
    static QString _clockAt(const QDateTime& now, const QString& timeZone);

signals:
    void changed();

private:
    QTimer m_clockTimer;
    QColor m_brandColor;
    QString m_kioskName;
    QString m_vendorName;
    QString m_branchName;
    QString m_openingHours;
    QString m_clockText;
};
