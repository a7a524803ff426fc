#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Before a staff print (an order log, the daily report): the built-in printer's check, whose
// failure is a PrinterError with the check's message less its "Exception: " prefixes.
QCoro::Task<> verifyStaffPrinter(std::optional<QString> printerName);
