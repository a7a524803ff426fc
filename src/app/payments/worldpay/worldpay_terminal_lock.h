#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The Worldpay terminal takes one thing at a time on its licence key: a sale, from the moment it
// starts opening until it has ended, or a key refresh. Two sales on the terminal could both take the
// customer's card, and a refresh retires the key that a sale or another refresh presents.
class WorldpayTerminalLock : public QObject
{
    Q_OBJECT

public:
    // The lock, held until this goes out of scope.
    class Hold
    {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        // The key to present: the caller's, or the one a refresh gave for it while the caller waited.
        const QString& licenseKey() const { return m_licenseKey; }

    private:
        friend class WorldpayTerminalLock;
        explicit Hold(QString licenseKey);
        void release();

        QString m_licenseKey;
        bool m_held = true;
    };

    static bool isHeld();
    // Waits until the lock is free and takes it. None when giveUp turned true while waiting (asked
    // again whenever the lock is released or nudge() runs).
    static QCoro::Task<std::optional<Hold>> acquire(QString licenseKey, std::function<bool()> giveUp = {});
    // A refresh holding the lock got a new key for the one it presented, which Worldpay has retired:
    // whoever takes the lock with the old key goes on with the new one, even one that read the old
    // key from storage before the new one was saved there.
    static void keyReplaced(const QString& retired, const QString& issued);
    // The waiters ask their giveUp again.
    static void nudge();

signals:
    void changed();

private:
    static WorldpayTerminalLock* instance();
    void announceChange();
    QString currentKey(QString licenseKey) const;

    bool m_held = false;
    // The latest replacements, newest last: a key is never more than a few refreshes stale.
    QList<std::pair<QString, QString>> m_replacements;
};
