/*
 * Decodes a document's bytes back to text and logs it, framed, as a single message.
 */
#include "printing/receipt_console.h"

#include "printing/builtin_printer_service.h"

#include <QDebug>
#include <QStringList>

void debugPrintReceipt(const QString& title, const QByteArray& bytes)
{
    const QString dashes(11, QChar(u'─'));
    QStringList lines{QStringLiteral("┌") + dashes + QStringLiteral(" %1 (%2 bytes) ").arg(title).arg(bytes.size()) +
                      dashes};
    for (const QString& line : BuiltinPrinterService::decodeEscPos(bytes).split(QLatin1Char('\n')))
        lines << QStringLiteral("│ ") + line;
    lines << QStringLiteral("└") + QString(52, QChar(u'─'));
    // Without noquote() the debug stream would put quotes around the text and escape its line
    // breaks.
    qInfo().noquote() << lines.join(QLatin1Char('\n'));
}
