#include "features/checkout/order_placement.h"

#include "core/backend/crash_report_service.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/session/kiosk_storage.h"
#include "ordering/order_log_update.h"
#include "payments/worldpay/worldpay_storage.h"
#include "printing/builtin_printer_service.h"
#include "printing/customer_receipt.h"
#include "printing/kitchen_printer.h"
#include "printing/receipt_console.h"
#include "shell/error_handler.h"

#include <QDebug>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString placeOrderPath() { return QStringLiteral("kiosk/place-order"); }
QString noNumberMessage() { return QStringLiteral("Order was not assigned a number. Please contact staff."); }
QString printerErrorType() { return QStringLiteral("printer_error"); }
QString menuScreen() { return QStringLiteral("Menu"); }
QString paymentInitiatedTag() { return QStringLiteral("payment_initiated"); }
QString orderPlacedTag() { return QStringLiteral("success"); }
QString customerReceiptTitle() { return QStringLiteral("USB CUSTOMER RECEIPT"); }
QString orderLateTag() { return QStringLiteral("order_late"); }

// A placement still unanswered after 30 s is reported once; the report never changes the placement.
// Destroying the timer cancels the report.
std::unique_ptr<QTimer> startNoAnswerReport(const QString& paymentLabel)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    const QString label = QStringLiteral("Place Order (%1)").arg(paymentLabel);
    QObject::connect(timer.get(), &QTimer::timeout, [label] { fireAndForget(CrashReportService::reportNoResponse(label)); });
    timer->start(Clock::realMs(30s));
    return timer;
}

void logPreparationFailure(const std::exception& error)
{
    qWarning().noquote() << "[ERROR] update-order-log (payment_initiated) catch failed:" << error.what();
}

// The order-level "payment_initiated". A card order names the stored provider, so the flags are
// read first; either way nobody waits for it.
QCoro::Task<> sendPaymentInitiated(int orderLogId, bool payAtCounter)
{
    try {
        const bool teyaActive = !payAtCounter && co_await KioskStorage::loadTeyaActive();
        const bool worldpayActive = !payAtCounter && co_await WorldpayStorage::loadWorldpayActive();
        const Json body = OrderLogUpdate::orderPaymentInitiated(payAtCounter, teyaActive, worldpayActive);
        co_await OrderLogUpdate::sendLogged(orderLogId, body, paymentInitiatedTag());
    } catch (const std::exception& error) {
        logPreparationFailure(error);
    }
}

std::optional<QString> printingReport(const std::optional<QString>& customerError, const std::optional<QString>& kitchenError)
{
    QStringList parts;
    if (customerError)
        parts << QStringLiteral("Customer Receipt Printer Error: ") + *customerError;
    if (kitchenError)
        parts << QStringLiteral("Kitchen Printer Error: ") + *kitchenError;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("\n\n"));
}

// The stored choice of receipt printer; none leaves the choice to the host.
std::optional<QString> storedPrinterName(const Json& settings)
{
    const auto name = settings.find("windows_printer_name");
    if (name == settings.end() || name->is_null())
        return std::nullopt;
    if (!name->is_string())
        throw std::runtime_error("The stored receipt printer name is not text.");
    return QString::fromStdString(name->get<std::string>());
}

void logSent(qsizetype bytes)
{
    qInfo().noquote() << QStringLiteral("[BuiltinPrinter] Customer receipt sent successfully (%1 bytes)").arg(bytes);
}

QString printFailed(const std::exception& error)
{
    qWarning().noquote() << "[BuiltinPrinter] Customer receipt failed: " + QString::fromUtf8(error.what());
    return ErrorHandler::getFriendlyError(error);
}

void logPlacedFailure(const std::exception& error)
{
    qWarning().noquote() << QStringLiteral("[ERROR] update-order-log (%1) failed: %2").arg(orderPlacedTag(), QString::fromUtf8(error.what()));
}

QCoro::Task<> markDone(PlacementProgress progress, PlacementStep step)
{
    if (progress.stepDone)
        co_await progress.stepDone(step);
}

// "order_placed" in the order log; written down as done once the backend took it.
QCoro::Task<> logPlaced(int orderLogId, Json body, PlacementProgress progress)
{
    try {
        co_await OrderLogUpdate::send(orderLogId, std::move(body));
    } catch (const std::exception& error) {
        logPlacedFailure(error);
        co_return;
    }
    co_await markDone(progress, PlacementStep::PlacedLogged);
}

void sendPlacedUnlessDone(const PlacementRequest& request, const QString& orderNumber, const Json& orderId)
{
    if (request.orderLogId && !request.progress.done.contains(PlacementStep::PlacedLogged))
        fireAndForget(logPlaced(*request.orderLogId, OrderLogUpdate::orderPlaced(orderNumber, orderId), request.progress));
}

// Whether the order is late, asked as its kitchen ticket is about to print. Staff may have served or
// refunded the customer of a late order: its log says that it is before the ticket prints, marked late.
QCoro::Task<bool> lateNow(PlacementRequest request, QString orderNumber)
{
    if (!request.lateReason)
        co_return false;
    QCoro::Task<std::optional<QString>> asked = request.lateReason();
    const std::optional<QString> reason = co_await std::move(asked);
    if (!reason)
        co_return false;
    if (request.orderLogId) {
        const Json late = OrderLogUpdate::orderLate(orderNumber, *reason);
        co_await OrderLogUpdate::sendLogged(*request.orderLogId, late, orderLateTag());
    }
    co_return true;
}

// Both prints, one after the other, of an order the backend has numbered; a print written down as
// done is not made again.
QCoro::Task<PlacedOrder> printPlaced(PlacementRequest request, QString orderNumber)
{
    const PlacementProgress progress = request.progress;
    ReceiptOrder receipt = request.receipt;
    receipt.orderNumber = orderNumber;
    PlacedOrder placed{.orderNumber = orderNumber};
    if (!progress.done.contains(PlacementStep::CustomerPrinted)) {
        placed.customerPrintError = co_await OrderPlacement::printCustomerReceipt(receipt);
        co_await markDone(progress, PlacementStep::CustomerPrinted);
    }
    if (!progress.done.contains(PlacementStep::KitchenPrinted)) {
        receipt.late = co_await lateNow(request, orderNumber);
        placed.kitchenPrintError = co_await OrderPlacement::printKitchenTicket(receipt);
        co_await markDone(progress, PlacementStep::KitchenPrinted);
    }
    if (const std::optional<QString> report = printingReport(placed.customerPrintError, placed.kitchenPrintError))
        fireAndForget(CrashReportService::report(*report, printerErrorType(), menuScreen()));
    co_return placed;
}

// The backend's number, written down before anything else of the order happens.
QCoro::Task<> writeNumber(PlacementProgress progress, QString orderNumber)
{
    if (progress.numbered)
        co_await progress.numbered(orderNumber);
}

}  // namespace

QCoro::Task<PlacedOrder> OrderPlacement::place(PlacementRequest request)
{
    std::unique_ptr<QTimer> noAnswerReport = startNoAnswerReport(request.paymentLabel);
    const bool payAtCounter = request.paymentMethod == QLatin1String("COD");
    Json body = request.body;
    if (request.orderLogId) {
        fireAndForget(sendPaymentInitiated(*request.orderLogId, payAtCounter));
        body["order_log_id"] = *request.orderLogId;
    }
    // Sent once: after a failure the request may have arrived, so the order log is asked first.
    const Json data = co_await KioskApi::post(placeOrderPath(), body);
    noAnswerReport.reset();
    const QString orderNumber = item_fields::text(data, "order_number");
    if (orderNumber.isEmpty())
        throw KioskApiError(noNumberMessage().toStdString());
    co_await writeNumber(request.progress, orderNumber);
    sendPlacedUnlessDone(request, orderNumber, data.value("order_id", Json()));
    co_return co_await printPlaced(request, orderNumber);
}

QCoro::Task<PlacedOrder> OrderPlacement::continueAsPlaced(PlacementRequest request, QString orderNumber)
{
    co_await writeNumber(request.progress, orderNumber);
    sendPlacedUnlessDone(request, orderNumber, Json());
    co_return co_await printPlaced(request, orderNumber);
}

QCoro::Task<std::optional<QString>> OrderPlacement::printCustomerReceipt(ReceiptOrder order)
{
    const QByteArray bytes = generateReceiptBytes(order);
    debugPrintReceipt(customerReceiptTitle(), bytes);
    std::optional<QString> failure;
    try {
        const std::optional<QString> printerName = storedPrinterName(co_await KioskStorage::loadPrinterSettings());
        co_await BuiltinPrinterService::verifyPrinterConnection(printerName);
        co_await BuiltinPrinterService::printBytes(bytes, printerName);
        logSent(bytes.size());
    } catch (const std::exception& error) {
        failure = printFailed(error);
    }
    co_return failure;
}

QCoro::Task<std::optional<QString>> OrderPlacement::printKitchenTicket(ReceiptOrder order)
{
    return KitchenPrinter::printOrderTicket(std::move(order));
}
