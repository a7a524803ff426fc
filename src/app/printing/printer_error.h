#pragma once

#include <QString>

#include <stdexcept>

// A staff print that failed, with the text to show staff. The print runner shows that text as it
// stands; it is never prefixed with the type's name.
class PrinterError : public std::runtime_error
{
public:
    explicit PrinterError(const QString& message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
