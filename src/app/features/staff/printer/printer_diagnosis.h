#pragma once

#include <QString>

#include <exception>
#include <optional>

// What the kitchen printer set-up tells staff: whether the typed address and port can be tried,
// and what a failed try means in plain words.
namespace printer_diagnosis {

inline constexpr int defaultPort = 9100;

// The port to connect to: the trimmed text as a number, 9100 when it is empty or unreadable.
int portOf(const QString& portText);

// The reason the address and port (both trimmed) cannot be tried, or nothing when they can. The
// address must be four decimal numbers from 0 to 255; an empty port means 9100.
std::optional<QString> validateIpPort(const QString& ip, const QString& portText);

// The plain-language reading of a failed connection, write or store at ip:port.
QString diagnosePrinterError(std::exception_ptr error, const QString& ip, int port);

}  // namespace printer_diagnosis
