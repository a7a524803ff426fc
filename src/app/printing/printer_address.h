#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// A network printer's address as staff type it: four decimal numbers from 0 to 255 joined by dots,
// nothing else. A leading zero is still decimal ("010" is ten, never octal eight), and a name is
// never looked up: the printer the check reached is the one the tickets go to.
namespace printer_address {

// The four groups of one to three digits, without their values being looked at.
bool hasDottedForm(const QString& text);
// The address, when the text has the dotted form and every group is 255 or less.
std::optional<QHostAddress> parse(const QString& text);

}  // namespace printer_address
