/*
 * Lays out a placed order as one run of ESC/POS bytes: heading, item lines, then totals and the
 * cut. The writing helpers share one document, and printer modes carry over from call to call, so
 * a helper that enlarges or emboldens text sets it back before the next one writes. The item lines
 * can also be built alone; when the order already holds such bytes, they go in as they are and its
 * cart lines are not laid out again.
 */
#include "printing/kitchen_ticket.h"

#include "printing/escpos.h"
#include "printing/kitchen_mod_lines.h"
#include "printing/receipt_text.h"

namespace {

constexpr int ticketColumns = 21;  // a double-width line
// Stays in force through the option lines as well, until the totals set their own spacing.
constexpr int itemLineSpacing = 60;
constexpr int totalsLineSpacing = 40;

void ticketHeader(EscPosDocument& doc, const ReceiptOrder& order)
{
    doc.preamble().align(EscPosDocument::Align::centre);
    doc.printMode(PrintMode::doubleHeight).line(QStringLiteral("KITCHEN ORDER")).printMode(PrintMode::normal).rule();
    if (order.late) {
        doc.printMode(PrintMode::doubleHeight).emphasis(true).line(QStringLiteral("*** LATE ORDER ***")).emphasis(false);
        doc.printMode(PrintMode::normal).line(QStringLiteral("Check with staff before making it")).rule();
    }
    const QString names = shopNames(order.shop);
    if (!names.isEmpty())
        doc.line(names).rule();
    doc.characterSize(CharSize::triple).emphasis(true).line(order.orderNumber).emphasis(false);
    doc.characterSize(CharSize::normal);
    doc.printMode(PrintMode::doubleHeight).line(orderTypeLabel(order.orderType)).printMode(PrintMode::normal).rule();
    doc.align(EscPosDocument::Align::left).printMode(PrintMode::normal);
    doc.encoded(infoRowBytes(QStringLiteral("Date & Time:"), printedDateTime()));
    if (!order.shop.kioskName.isEmpty())
        doc.encoded(infoRowBytes(QStringLiteral("Kiosk:"), order.shop.kioskName));
    doc.rule();
}

// Preparation lines in normal print, then the side and drink lines in bold double height.
void ticketOptionLines(EscPosDocument& doc, const ShopDetails& shop, const QList<OptionPick>& picks, bool isMeal)
{
    for (const QString& text : kitchenModLines(shop, picks, {isMeal, true, false}))
        doc.line(QStringLiteral("  ") + text);
    const QStringList sidesAndDrinks = kitchenModLines(shop, picks, {isMeal, false, true});
    // Leaves before the size changes, so a line without sides or drinks sends no mode switches.
    if (sidesAndDrinks.isEmpty())
        return;
    doc.characterSize(CharSize::doubleHeight).emphasis(true);
    for (const QString& text : sidesAndDrinks)
        doc.line(QStringLiteral("  ") + text);
    doc.emphasis(false).characterSize(CharSize::normal);
}

bool isSideOrDrinkItem(const ComboLine& item)
{
    // Groups after the first count as sides or drinks whatever they are called; only the first is
    // judged by its name. A first group "Cold Drinks" matches through "drink", while "Mains" does
    // not.
    if (item.groupIndex > 0)
        return true;
    const QString name = item.group->name.toLower();
    for (const char* marker : {"side", "drink", "fries", "beverage"}) {
        if (name.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// The line's product must be set, as it is dereferenced here. A meal deal without selections
// prints just its headline and the blank line.
void ticketLine(EscPosDocument& doc, const ShopDetails& shop, const CartItem& line)
{
    doc.printMode(PrintMode::doubleWidth | PrintMode::doubleHeight).lineSpacing(itemLineSpacing);
    // The width is counted in double-width characters, so the name and price are fitted to
    // ticketColumns and not to the document's full line width.
    doc.encoded(twoColWrap(QString::number(line.quantity) + QStringLiteral("x ") + line.displayName(),
                           amountText(shop, line.total()), ticketColumns));
    doc.fontA().printMode(PrintMode::normal);
    if (line.product->isCombo) {
        for (const ComboLine& item : comboLines(line)) {
            // The count is per deal and is not multiplied by the line's quantity. Two colas in one
            // deal print as "2 × Cola", a single cola from a later group as "Cola", and a single
            // burger from a first group "Mains" as "- Burger".
            const QString prefix = item.count >= 2       ? QString::number(item.count) + QStringLiteral(" × ")
                                   : isSideOrDrinkItem(item) ? QString()
                                                             : QStringLiteral("- ");
            doc.characterSize(CharSize::doubleHeight).emphasis(true);
            doc.line(QStringLiteral("  ") + prefix + item.product->name);
            doc.emphasis(false).characterSize(CharSize::normal).printMode(PrintMode::normal);
            // Items inside a deal are listed as non-meal items, whatever the line's own meal flag
            // says.
            ticketOptionLines(doc, shop, optionPicks(addonOf(*item.product), item.selection), false);
        }
    } else {
        ticketOptionLines(doc, shop, optionPicks(addonOf(*line.product), line), line.isMeal);
    }
    doc.printMode(PrintMode::normal).line();
}

void ticketTotals(EscPosDocument& doc, const ReceiptOrder& order)
{
    const int width = EscPosDocument::lineWidth;
    doc.rule().printMode(PrintMode::normal).lineSpacing(totalsLineSpacing);
    doc.line(rightAligned(QStringLiteral("Subtotal: ") + amountText(order.shop, order.subtotal), width));
    if (order.couponApplied && order.discount > 0) {
        doc.line(rightAligned(QStringLiteral("Coupon (") + order.couponCode + QStringLiteral("): -") +
                                  amountText(order.shop, order.discount),
                              width));
    }
    // Double width halves the characters that fit, so this row is aligned within ticketColumns
    // while the rows above use the full width.
    doc.printMode(PrintMode::doubleWidth | PrintMode::doubleHeight)
        .line(rightAligned(QStringLiteral("Total: ") + amountText(order.shop, order.total), ticketColumns))
        .printMode(PrintMode::normal);
    // The feed moves the totals past the cutter before the paper is cut.
    doc.rule().feed(6).cut();
}

}  // namespace

// Adds no preamble and no cut, so the bytes can be placed in the middle of a larger ticket.
QByteArray kitchenTicketLines(const ReceiptOrder& order)
{
    EscPosDocument doc;
    for (const CartItem& line : order.lines)
        ticketLine(doc, order.shop, line);
    return doc.bytes();
}

QByteArray generateOrderReceiptBytes(const ReceiptOrder& order)
{
    EscPosDocument doc;
    ticketHeader(doc, order);
    // Ready-made lines win whenever they are present, even if order.lines has changed since. The
    // totals come from the order's own amounts and are not summed from these lines.
    doc.encoded(order.printedLines ? order.printedLines->kitchen : kitchenTicketLines(order));
    ticketTotals(doc, order);
    return doc.bytes();
}
