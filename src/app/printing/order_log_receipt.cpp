/*
 * Rebuilds a customer receipt from a stored order record and prints it on the staff printer. The
 * record's loosely shaped JSON is read by small helpers that turn each item's options into plain
 * text lines, which the layout then writes between the shop heading and the totals. Printing
 * checks the chosen printer, builds the whole document, checks the connection again and only then
 * sends the bytes. Failures while building or sending reach the caller as printer errors.
 */
#include "printing/order_log_receipt.h"

#include "core/backend/host_channel.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/session/kiosk_storage.h"
#include "ordering/order_log_dates.h"
#include "printing/builtin_printer_service.h"
#include "printing/escpos.h"
#include "printing/printer_error.h"
#include "printing/receipt_text.h"
#include "printing/staff_printer_check.h"

#include <QDebug>

namespace {


// The subtotal stays optional so that a record without one can be told from a subtotal of zero;
// the other amounts read as zero when absent.
struct Amounts {
    double total = 0;
    std::optional<double> subtotal;
    double deliveryFee = 0;
    double discount = 0;
};

Amounts readAmounts(const OrderLogRecord& record)
{
    return {record.amount("total").value_or(0), record.amount("subtotal"), record.amount("delivery_fee").value_or(0),
            record.amount("discount_amount").value_or(0)};
}

// An order log keeps the payment method this kiosk sent: 1 at the counter, 2 by card.
QString paymentLabel(const OrderLogRecord& record)
{
    // A record without a method counts as paid at the counter. Values not known here are printed
    // in capitals, so "voucher" becomes "VOUCHER".
    const QString method = record.text("payment_method");
    if (method.isEmpty() || method == QLatin1String("1"))
        return QStringLiteral("Pay at Counter");
    if (method.toLower() == QLatin1String("card") || method == QLatin1String("2"))
        return QStringLiteral("Pay by Card");
    return method.toUpper();
}

// The named objects of a list value, in order.
QList<Json> objectsAt(const Json& options, const char* key)
{
    QList<Json> result;
    // A missing key or a value that is not a list gives an empty result, so callers can loop
    // without testing first.
    const Json* list = item_fields::valueAt(options, key);
    if (list && list->is_array()) {
        for (const Json& entry : *list) {
            if (entry.is_object())
                result.append(entry);
        }
    }
    return result;
}

QString nameIn(const Json& object)
{
    const Json* name = item_fields::valueAt(object, "name");
    return name ? item_fields::textOf(*name) : QString();
}

// Accepts lists of named objects, of plain strings, or a mix of both. Entries of another shape are
// skipped.
void addNamedEntries(QStringList& lines, const Json& options, const char* key, const QString& prefix)
{
    const Json* list = item_fields::valueAt(options, key);
    if (!list || !list->is_array())
        return;
    for (const Json& entry : *list) {
        if (entry.is_object() && item_fields::valueAt(entry, "name"))
            lines.append(prefix + nameIn(entry));
        else if (entry.is_string())
            lines.append(prefix + item_fields::textOf(entry));
    }
}

// Walks two levels, the groups and then the selections in each. The group's own name is not
// printed.
void addSelectionLines(QStringList& lines, const Json& options, const char* key, const char* selectionKey)
{
    for (const Json& group : objectsAt(options, key)) {
        for (const Json& selection : objectsAt(group, selectionKey)) {
            if (item_fields::valueAt(selection, "name"))
                lines.append(nameIn(selection));
        }
    }
}

QStringList objectOptionLines(const Json& options, const QString& symbol)
{
    QStringList lines;
    for (const Json& combo : objectsAt(options, "combo_items")) {
        const QString name = item_fields::text(combo, "item_name");
        if (!name.isEmpty())
            lines.append(name);
    }
    // This pass handles a size or crust stored as a single object. A crust stored as a list fails
    // the object test here and is picked up by the loop below, so it is not printed twice.
    for (const auto& [key, label] : {std::pair{"size", "Size: "}, std::pair{"crust", "Crust: "}}) {
        const Json* choice = item_fields::valueAt(options, key);
        if (choice && choice->is_object() && item_fields::valueAt(*choice, "name"))
            lines.append(QLatin1String(label) + nameIn(*choice));
    }
    // This kiosk sends its crusts as a list, one object per crust group.
    for (const Json& crust : objectsAt(options, "crust")) {
        if (item_fields::valueAt(crust, "name"))
            lines.append(QStringLiteral("Crust: ") + nameIn(crust));
    }
    if (const QString spicy = item_fields::text(options, "spicy_level"); !spicy.isEmpty())
        lines.append(QStringLiteral("Spicy Level: ") + spicy);
    for (const Json& group : objectsAt(options, "customize_groups")) {
        // A group without a selected value was left as it was and gets no line.
        const QString selected = item_fields::text(group, "selected");
        if (selected.isEmpty())
            continue;
        const Json* label = item_fields::firstValue(group, {"type_name", "group_name"});
        // An "Onion" group with "remove" prints as "Onion (No)", and with "extra" as "Onion
        // (extra)". Without either label key the line starts with "Customize".
        const QString choice = selected.toLower() == QLatin1String("remove") ? QStringLiteral("No") : selected;
        lines.append((label ? item_fields::textOf(*label) : QStringLiteral("Customize")) + QStringLiteral(" (") + choice
                     + QLatin1Char(')'));
    }
    for (const Json& extra : objectsAt(options, "additional_ingredients")) {
        const QString name = nameIn(extra);
        if (name.isEmpty())
            continue;
        // This kiosk sends an extra's unit price as "extra_price".
        const Json* priceValue = item_fields::firstValue(extra, {"price", "extra_price"});
        // A price that is missing or not a number counts as zero here and is just left off the
        // line, whereas an item's own price must be a number.
        const double price = priceValue && priceValue->is_number() ? priceValue->get<double>() : 0;
        const QString pricePart = price > 0 ? QLatin1Char('(') + money::text(symbol, price) + QLatin1Char(')') : QString();
        lines.append(QStringLiteral("Extra ") + name + QLatin1Char(' ') + pricePart);
    }
    addSelectionLines(lines, options, "choose_groups", "selected_options");
    addNamedEntries(lines, options, "sides", "Sides: ");
    addNamedEntries(lines, options, "drinks", "Drink: ");
    addSelectionLines(lines, options, "groups", "selected_items");
    return lines;
}

// Options may be an object with known keys or a plain list. From a list only the entries' names
// are used, with no labels or prices. The customer's note comes last in either case.
QStringList optionLines(const Json& item, const QString& symbol)
{
    QStringList lines;
    if (const Json* options = item_fields::valueAt(item, "options")) {
        if (options->is_object()) {
            lines = objectOptionLines(*options, symbol);
        } else if (options->is_array()) {
            for (const Json& option : *options) {
                if (option.is_object() && !nameIn(option).isEmpty())
                    lines.append(nameIn(option));
            }
        }
    }
    if (const QString note = item_fields::text(item, "special_instructions"); !note.isEmpty())
        lines.append(QStringLiteral("Note: ") + note);
    return lines;
}

QString priceText(const Json& item, const QString& symbol)
{
    // An item without a price prints as zero, but a price of another type, such as the string
    // "4.50", stops the whole receipt, because nothing in build catches the exception.
    const Json* price = order_log_item::priceValue(item);
    if (!price)
        return symbol + QStringLiteral("0.00");
    if (!price->is_number())
        throw OrderLogRecordError("An item's price is not a number.");
    return money::text(symbol, price->get<double>());
}

void itemBlock(EscPosDocument& out, const Json& item, const QString& symbol)
{
    const QString quantity = order_log_item::quantityText(item);
    const QString price = priceText(item, symbol);
    // The name wraps to what the quantity and price leave free. The floor of 1 keeps the width
    // positive when those two alone fill the line.
    QStringList nameLines = wrapLine(order_log_item::name(item), std::max(1, receipt_columns::items - int(quantity.size() + price.size())));
    // An item with an empty name still needs one line to carry its quantity and price, and last()
    // below requires a list that is not empty.
    if (nameLines.isEmpty())
        nameLines.append(QString());
    out.printMode(PrintMode::doubleHeight | PrintMode::emphasised);
    for (qsizetype index = 0; index + 1 < nameLines.size(); ++index)
        out.line(nameLines[index]);
    const QString& last = nameLines.last();
    // With a last name line of 10 characters, a quantity of 2 and a price of 5, the gap is items -
    // 17. The two separating spaces are not part of that sum, so the finished row is items + 2
    // characters wide.
    const int gap = std::max(0, receipt_columns::items - int(last.size() + quantity.size() + price.size()));
    // This leaves the line open, so the price lands on the same row in bold but without the double
    // height of the name.
    out.text(last + QLatin1Char(' ') + quantity + QLatin1Char(' ') + QString(gap, QLatin1Char(' ')));
    out.printMode(PrintMode::emphasised).line(price).printMode(PrintMode::normal);
    for (const QString& option : optionLines(item, symbol))
        out.line(QStringLiteral("  - ") + option);
}

// Writes the receipt from top to bottom into one document. Centring, emphasis and sizes stay on
// until they are switched off, so moving a block means moving its mode changes with it.
QByteArray build(const OrderLogRecord& record, const Amounts& amounts, const ShopDetails& shop)
{
    const QString& symbol = shop.currencySymbol;
    EscPosDocument out;
    out.preamble().align(EscPosDocument::Align::centre);
    out.printMode(PrintMode::doubleWidth | PrintMode::doubleHeight | PrintMode::emphasised);
    out.line(QStringLiteral("CUSTOMER RECEIPT"));
    out.printMode(PrintMode::normal).rule();

    out.characterSize(CharSize::triple).emphasis(true);
    // A void record shows this heading in place of its order number.
    out.line(record.isVoid() ? QStringLiteral("Void Orders") : record.orderNumber());
    out.emphasis(false).characterSize(CharSize::normal).feed(1);

    out.printMode(PrintMode::doubleHeight);
    out.line(paymentLabel(record)).line(record.orderTypeLabel());
    out.printMode(PrintMode::normal).rule();

    out.align(EscPosDocument::Align::centre);
    // Details the shop has not filled in are skipped, so they leave no blank lines.
    for (const QString& text : {shopNames(shop), shop.branchAddress, shop.branchPhone, shop.branchEmail}) {
        if (!text.isEmpty())
            out.line(text);
    }
    out.align(EscPosDocument::Align::left).rule();

    const auto infoRow = [&out](const QString& label, const QString& value) {
        // Padding the label to a fixed width lines the values up in one column. A longer label is
        // not cut and pushes its value to the right.
        out.line(label.leftJustified(receipt_columns::infoLabel) + QLatin1Char(' ') + value);
    };
    const Json* createdAt = item_fields::valueAt(record.json(), "created_at");
    infoRow(QStringLiteral("Date & Time:"), order_log_dates::listDateTime(createdAt));
    infoRow(QStringLiteral("Customer:"), record.text("customer_name", QStringLiteral("Guest")));
    // The kiosk that took the order; a record that names none prints no kiosk rather than this one.
    if (const std::optional<QString> kiosk = record.kioskName(); kiosk && !kiosk->isEmpty())
        infoRow(QStringLiteral("Kiosk:"), *kiosk);
    out.rule();

    const QList<Json> items = record.items(OrderLogRecord::printedItemKeys);
    for (qsizetype index = 0; index < items.size(); ++index) {
        itemBlock(out, items[index], symbol);
        // Blank lines go between items only, not before the closing rule.
        if (index + 1 < items.size())
            out.line();
    }
    out.rule();

    const QString total = money::text(symbol, amounts.total);
    // A record without a subtotal repeats the total here, even when a delivery fee or discount is
    // listed below it; nothing is recalculated.
    const QString subtotal = amounts.subtotal ? money::text(symbol, *amounts.subtotal) : total;
    out.line(amountLine(QStringLiteral("Subtotal"), subtotal, receipt_columns::amount));
    if (amounts.deliveryFee > 0)
        out.line(amountLine(QStringLiteral("Delivery"), money::text(symbol, amounts.deliveryFee), receipt_columns::amount));
    // The discount is stored as a positive number and the minus sign is added in print. Zero or
    // negative values give no row.
    if (amounts.discount > 0)
        out.line(amountLine(QStringLiteral("Discount"), QLatin1Char('-') + money::text(symbol, amounts.discount), receipt_columns::amount));
    out.emphasis(true);
    // The total row has a column width of its own, separate from the amount rows above.
    out.line(amountLine(QStringLiteral("TOTAL"), total, receipt_columns::total));
    out.emphasis(false).rule().align(EscPosDocument::Align::centre);
    out.line(QStringLiteral("Thank you for your order!"));
    out.align(EscPosDocument::Align::left).feed(8).cut();
    return out.bytes();
}

}  // namespace

// Gives the same bytes that printing would send for this shop, without touching a printer. An item
// price of the wrong type throws from here unconverted.
QByteArray orderLogReceiptBytes(const OrderLogRecord& record, const ShopDetails& shop)
{
    return build(record, readAmounts(record), shop);
}

// The record is taken by value so that it lives in the coroutine while the awaits below suspend
// it; a reference could outlive the caller's object.
QCoro::Task<> printOrderLog(OrderLogRecord record)
{
    QCoro::Task<Json> loadSettings = KioskStorage::loadPrinterSettings();
    const Json settings = co_await loadSettings;
    const QString printerName = item_fields::text(settings, "windows_printer_name");
    // Runs outside the try block, so whatever the check throws reaches the caller unchanged. An
    // unset printer name is passed on as an empty string inside a filled optional, not as a
    // missing value.
    QCoro::Task<> check = verifyStaffPrinter(std::optional<QString>(printerName));
    co_await check;

    const Amounts amounts = readAmounts(record);
    try {
        // The document is finished before anything is sent, so a record that cannot be laid out
        // leaves no half-printed receipt.
        const QByteArray document = build(record, amounts, ShopDetails::fromConfig());
        // The printer passed its check before the document was built; this second look comes right
        // before the bytes go out.
        QCoro::Task<> recheck = BuiltinPrinterService::verifyPrinterConnection();
        co_await recheck;
        QCoro::Task<> print = BuiltinPrinterService::printBytes(document, std::optional<QString>(printerName));
        co_await print;
    } catch (const PrinterError&) {
        // Must stay ahead of the general handler, so that printer errors keep their own type and
        // content and are not wrapped again.
        throw;
    } catch (const HostChannelError& error) {
        qWarning().noquote() << "[PRINTER] printOrderLog error: " + QString::fromUtf8(error.what());
        // Uses the channel's message where there is one and falls back to its code, so the caller
        // is not handed an empty reason.
        throw PrinterError(error.message().isEmpty() ? error.code() : error.message());
    } catch (const std::exception& error) {
        qWarning().noquote() << "[PRINTER] printOrderLog error: " + QString::fromUtf8(error.what());
        // Other failures, including those from building the document, take the same error type, so
        // callers can handle a failed print in one place.
        throw PrinterError(QString::fromUtf8(error.what()));
    }
}
