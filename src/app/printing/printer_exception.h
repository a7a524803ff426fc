#pragma once

#include <QString>

#include <stdexcept>

// The failure of a staff-side print, with the text staff see in the printer error sheet.
class PrinterException : public std::runtime_error
{
public:
    explicit PrinterException(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};
