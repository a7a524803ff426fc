/*
 * Prints the customer receipt and passes the kitchen ticket on to KitchenPrinter. For the customer
 * receipt the bytes are built first, then the stored settings name the printer, its connection is
 * verified and the bytes go out. A std::exception from those last steps becomes a text in the
 * task's result, so the awaiting code gets it as a value.
 */
#include "features/checkout/checkout_flow.h"

#include "core/session/kiosk_storage.h"
#include "printing/customer_receipt.h"
#include "printing/receipt_console.h"
#include "printing/builtin_printer_service.h"
#include "printing/kitchen_printer.h"
#include "shell/error_handler.h"

#include <QDebug>

namespace {

QString customerReceiptTitle() { return QStringLiteral("USB CUSTOMER RECEIPT"); }

// The stored choice of receipt printer; none leaves the choice to the host.
std::optional<QString> storedPrinterName(const Json& settings)
{
    const auto name = settings.find("windows_printer_name");
    if (name == settings.end() || name->is_null())
        return std::nullopt;
    // Thrown inside the caller's try block, so a malformed setting ends as a failed print.
    if (!name->is_string())
        throw std::runtime_error("The stored receipt printer name is not text.");
    return QString::fromStdString(name->get<std::string>());
}

void logSent(qsizetype bytes)
{
    qInfo().noquote() << QStringLiteral("[BuiltinPrinter] Customer receipt sent successfully (%1 bytes)").arg(bytes);
}

QString failed(const std::exception& error)
{
    qWarning().noquote() << "[BuiltinPrinter] Customer receipt failed: " + QString::fromUtf8(error.what());
    return ErrorHandler::getFriendlyError(error);
}

}  // namespace

QCoro::Task<std::optional<QString>> CheckoutFlow::_printBuiltinCustomerReceipt(ReceiptOrder order)
{
    // These two calls sit outside the try block: an exception from them reaches whoever awaits the
    // task.
    const QByteArray bytes = generateReceiptBytes(order);
    debugPrintReceipt(customerReceiptTitle(), bytes);
    std::optional<QString> failure;
    try {
        const std::optional<QString> printerName = storedPrinterName(co_await KioskStorage::loadPrinterSettings());
        co_await BuiltinPrinterService::verifyPrinterConnection(printerName);
        co_await BuiltinPrinterService::printBytes(bytes, printerName);
        logSent(bytes.size());
    } catch (const std::exception& error) {
        failure = failed(error);
    }
    co_return failure;
}

QCoro::Task<std::optional<QString>> CheckoutFlow::_autoPrintReceipt(ReceiptOrder order)
{
    // Not a coroutine: KitchenPrinter's task is returned as it is, with no try block around it
    // here.
    return KitchenPrinter::printOrderTicket(std::move(order));
}
