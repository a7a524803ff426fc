#pragma once

#include "core/base/json.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Who has a card terminal now: a customer's payment, from just before its screen opens until the
// screen has gone, or the settler asking the provider again for a payment request whose id was
// never learnt. The two never meet on one terminal: the settler does not ask while a payment has
// it, since asking again may start a request there, and a payment waits for a question under way.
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
    // None while someone has it.
    static std::optional<Hold> tryTake(const QString& key);
    // Waits until it is free.
    static QCoro::Task<Hold> take(QString key);

signals:
    void released();

private:
    static TerminalUse* instance();

    QSet<QString> m_held;
};
