/*
 * Builds one fixed ESC/POS page by chaining calls on a document. Their order matters, because
 * alignment and print mode act on the lines that follow them.
 */
#include "printing/printer_test_page.h"

#include "printing/escpos.h"

QByteArray printerTestPageBytes()
{
    const QString rule(32, QLatin1Char('-'));
    EscPosDocument page;
    page.encoded(QByteArrayLiteral("\x1b\x40"))
        .align(EscPosDocument::Align::centre)
        .printMode(PrintMode::doubleWidth | PrintMode::doubleHeight)
        .line(QStringLiteral("TEST PRINT"))
        .printMode(PrintMode::normal)
        .line(rule)
        .line(QStringLiteral("Printer is working!"))
        .line(rule)
        .feed(3)
        .cut();
    return page.bytes();
}
