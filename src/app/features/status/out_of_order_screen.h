#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Shown while the kiosk may not take orders. Two looks: unavailable (light) when the configuration
// marks the branch, vendor or kiosk as not active, out of order (dark) when all three are active and
// the kiosk was stopped for another reason (the backend's 403). No controls; the root app leaves it
// through the splash screen when the kiosk is active again.
class OutOfOrderScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool light READ light NOTIFY changed)
    Q_PROPERTY(QString kioskName READ kioskName NOTIFY changed)
    Q_PROPERTY(QString vendorName READ vendorName NOTIFY changed)
    Q_PROPERTY(QString branchName READ branchName NOTIFY changed)
    Q_PROPERTY(QString dots READ _dots NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds dotInterval{600};

    explicit OutOfOrderScreenState(QObject* parent = nullptr);

    bool light() const { return m_light; }
    QString kioskName() const { return m_kioskName; }
    QString vendorName() const { return m_vendorName; }
    QString branchName() const { return m_branchName; }
    // "." repeated dot-count times.
    QString _dots() const;

    // One dot more (after three, none) and the configuration's values again.
    void advance();

signals:
    void changed();

private:
    void readConfig();

    QTimer m_dotTimer;
    int m_dotCount = 0;
    bool m_light = false;
    QString m_kioskName;
    QString m_vendorName;
    QString m_branchName;
};
