#pragma once

#include <QString>

#include <stdexcept>

// The failure of a staff print (a reprint, a report), carrying the one text staff are shown.
class PrintJobError : public std::runtime_error
{
public:
    explicit PrintJobError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
