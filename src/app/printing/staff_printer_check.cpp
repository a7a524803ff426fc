/*
 * Turns a std::exception from the connection check into a PrinterError, so callers have one type
 * to catch for a failed check.
 */
#include "printing/staff_printer_check.h"

#include "core/base/error_text.h"
#include "printing/builtin_printer_service.h"
#include "printing/printer_error.h"

QCoro::Task<> verifyStaffPrinter(std::optional<QString> printerName)
{
    try {
        co_await BuiltinPrinterService::verifyPrinterConnection(printerName);
    } catch (const std::exception& error) {
        throw PrinterError(error_text::withoutExceptionPrefixes(QString::fromUtf8(error.what())));
    }
}
