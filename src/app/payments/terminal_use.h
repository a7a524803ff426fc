#pragma once

#include "core/base/clock.h"
#include "core/base/json.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Who has a card terminal now: a customer's payment, from just before its screen opens until the
// screen has gone. A payment that finds the terminal still held (a screen still closing) waits a
// few seconds at most, so the customer is never left without an answer.
class TerminalUse : public QObject
{
    Q_OBJECT

public:
    // The terminal, held until this goes out of scope.
    class Hold
    {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        friend class TerminalUse;
        explicit Hold(QString key);
        void release();

        QString m_key;
    };

    // A provider's terminal by the ids a journal entry keeps of it.
    static QString keyOf(const QString& provider, const Json& terminal);
    // Waits until it is free, at most this long (kiosk time): none when it is still held then.
    static QCoro::Task<std::optional<Hold>> take(QString key, Clock::Duration limit);

signals:
    void released();

private:
    static TerminalUse* instance();

    QSet<QString> m_held;
};
