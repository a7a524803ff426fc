/*
 * Lays out the customer's receipt as ESC/POS bytes. The blocks write in order into one document:
 * header, shop details, card payment, cart lines, totals. Printer settings such as alignment and
 * print mode carry over from one block to the next, so each block relies on how the one before
 * left them. The cart lines can also be produced alone, and an order that already carries printed
 * lines has those used in place of fresh ones.
 */
#include "printing/customer_receipt.h"

#include "printing/customization_lines.h"
#include "printing/escpos.h"
#include "printing/receipt_text.h"

#include <algorithm>

namespace {


// Padding the label to a fixed width lines the values up in one column; a longer label is not cut
// but pushes its value right.
QString infoRow(const QString& label, const QString& value)
{
    return label.leftJustified(receipt_columns::infoLabel) + QLatin1Char(' ') + value;
}

void header(EscPosDocument& doc, const ReceiptOrder& order)
{
    // The centring set here is still in force when shopBlock prints the shop's names and address.
    doc.preamble().align(EscPosDocument::Align::centre);
    doc.printMode(PrintMode::doubleWidth | PrintMode::doubleHeight | PrintMode::emphasised)
        .line(QStringLiteral("CUSTOMER RECEIPT"))
        .printMode(PrintMode::normal)
        .rule();
    if (!order.orderNumber.isEmpty()) {
        doc.characterSize(CharSize::triple).emphasis(true).line(order.orderNumber).emphasis(false);
        doc.characterSize(CharSize::normal).line();
    }
    doc.printMode(PrintMode::doubleHeight)
        .line(order.paymentLabel)
        .line(orderTypeLabel(order.orderType))
        .printMode(PrintMode::normal)
        .rule();
}

void shopBlock(EscPosDocument& doc, const ShopDetails& shop)
{
    for (const QString& line : {shopNames(shop), shop.branchAddress, shop.branchPhone, shop.branchEmail}) {
        if (!line.isEmpty())
            doc.line(line);
    }
    // Ends the centring begun in the header; everything from here to the closing thanks is meant
    // to start at the left edge.
    doc.align(EscPosDocument::Align::left).rule();
    doc.line(infoRow(QStringLiteral("Date & Time:"), printedDateTime()));
    doc.line(infoRow(QStringLiteral("Customer:"), QStringLiteral("Guest")));
    if (!shop.kioskName.isEmpty())
        doc.line(infoRow(QStringLiteral("Kiosk:"), shop.kioskName));
    doc.rule();
}

void cardPaymentBlock(EscPosDocument& doc, const std::optional<QString>& receiptText)
{
    // Returns before printing anything, so an order without a card text gets neither an empty
    // heading nor a second rule.
    if (!receiptText || receiptText->trimmed().isEmpty())
        return;
    doc.align(EscPosDocument::Align::centre)
        .printMode(PrintMode::emphasised)
        .line(QStringLiteral("CARD PAYMENT RECEIPT"))
        .printMode(PrintMode::normal)
        .align(EscPosDocument::Align::left);
    for (QString line : receiptText->split(QLatin1Char('\n'))) {
        // Strips only the end of the line, including the carriage return of a CRLF text. Leading
        // spaces stay, as they may hold the text's own layout.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        doc.line(line);
    }
    doc.rule();
}

// Builds the lines under a cart item. A combo lists its products, "- Burger" for one and "2 ×
// Fries" for two, each followed by its own indented options; any other product lists just its
// options. The line's product must not be null.
QStringList optionTexts(const ShopDetails& shop, const CartItem& line)
{
    QStringList texts;
    const auto addIndented = [&texts](const QStringList& options) {
        for (const QString& option : options)
            texts << QStringLiteral("  - ") + option;
    };
    if (line.product->isCombo) {
        for (const ComboLine& item : comboLines(line)) {
            texts << (item.count == 1 ? QStringLiteral("- ") : QString::number(item.count) + QStringLiteral(" × ")) +
                         item.product->name;
            addIndented(buildCustomizationLines(shop, optionPicks(addonOf(*item.product), item.selection)));
        }
        return texts;
    }
    addIndented(buildCustomizationLines(shop, optionPicks(addonOf(*line.product), line)));
    return texts;
}

void cartLine(EscPosDocument& doc, const ShopDetails& shop, const CartItem& line)
{
    const QString quantity = QStringLiteral("x") + QString::number(line.quantity);
    const QString price = amountText(shop, line.unitPrice * line.quantity);
    doc.printMode(PrintMode::doubleHeight | PrintMode::emphasised);
    // Double height leaves the character width alone, so normal column counts apply. With "x2" and
    // a five-character price, the name gets seven columns less than the item width.
    QStringList names = wrapLine(line.displayName(), receipt_columns::items - int(quantity.size()) - int(price.size()));
    // Only the last piece of a wrapped name shares its line with quantity and price. takeLast
    // needs a non-empty list, so wrapLine has to return at least one piece.
    const QString last = names.takeLast();
    for (const QString& name : names)
        doc.line(name);
    const int gap = receipt_columns::items - int(last.size() + quantity.size() + price.size());
    // Ends without a line feed, so the price follows on the same line at normal height.
    doc.text(last + QLatin1Char(' ') + quantity + QLatin1Char(' ') + QString(std::max(gap, 0), QLatin1Char(' ')))
        .printMode(PrintMode::emphasised)
        .line(price)
        .printMode(PrintMode::normal);

    const MenuProduct& product = *line.product;
    // The offer shows only while the unit price, extras included, is below the strike price.
    if (product.strikePrice && *product.strikePrice > 0 && line.unitPrice < *product.strikePrice) {
        // The unit price cancels out, leaving strike price minus base price, times quantity. With
        // price 8, strike price 10, unit price 9 and quantity 2 it is 11 × 2 − 9 × 2 = 4, so
        // extras do not change the saving.
        const double saving = (line.unitPrice - product.price + *product.strikePrice) * line.quantity -
                              line.unitPrice * line.quantity;
        doc.printMode(PrintMode::normal)
            .line(QStringLiteral("  WAS: ") + amountText(shop, *product.strikePrice) + QStringLiteral("  SAVE: ") +
                  amountText(shop, saving));
    }
    for (const QString& text : optionTexts(shop, line))
        doc.line(text);
}

void totals(EscPosDocument& doc, const ReceiptOrder& order)
{
    doc.rule().line(amountLine(QStringLiteral("Subtotal"), amountText(order.shop, order.subtotal), receipt_columns::amount));
    // Without a discount the line is left out. The amount is stored as a positive number and gets
    // its minus sign here.
    if (order.discount > 0) {
        doc.line(amountLine(QStringLiteral("Discount"), QStringLiteral("-") + amountText(order.shop, order.discount),
                            receipt_columns::amount));
    }
    doc.emphasis(true)
        .line(amountLine(QStringLiteral("TOTAL"), amountText(order.shop, order.total), receipt_columns::total))
        .emphasis(false);
    // The feed moves the last printed lines past the cutter, which sits beyond the print head;
    // without it the cut would go through the text.
    doc.rule()
        .align(EscPosDocument::Align::centre)
        .line(QStringLiteral("Thank you for your order!"))
        .align(EscPosDocument::Align::left)
        .feed(8)
        .cut();
}

}  // namespace

// Gives the cart lines alone, without preamble or cut, so they can be placed inside another
// document. Blank lines separate the items, with none before the first or after the last, and an
// empty cart gives no item text.
QByteArray customerReceiptLines(const ReceiptOrder& order)
{
    EscPosDocument doc;
    for (qsizetype i = 0; i < order.lines.size(); ++i) {
        if (i > 0)
            doc.line();
        cartLine(doc, order.shop, order.lines[i]);
    }
    return doc.bytes();
}

QByteArray generateReceiptBytes(const ReceiptOrder& order)
{
    EscPosDocument doc;
    header(doc, order);
    shopBlock(doc, order.shop);
    cardPaymentBlock(doc, order.worldpayReceiptText);
    // Lines already printed for this order take precedence over building them again. Either way
    // they are finished printer bytes, so they go in through encoded and not as text.
    doc.encoded(order.printedLines ? order.printedLines->customer : customerReceiptLines(order));
    totals(doc, order);
    return doc.bytes();
}
