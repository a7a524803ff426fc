/*
 * Talks to the host's printer channel with coroutines that suspend until the host answers or the
 * time limit passes. The connection check builds on the printer list, and printing writes a
 * readable copy to the console before it sends the bytes. Failures travel as exceptions, some with
 * text meant for the screen. The class keeps no state between calls, so a successful check does
 * not reserve the printer for a later print.
 */
#include "printing/builtin_printer_service.h"

#include "core/backend/host_channel.h"
#include "printing/escpos.h"

#include <QDebug>

#include <stdexcept>

using engine::ByteList;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

const QString noPrinterMessage = QStringLiteral(
    "No printer detected on this device.\n\nPlease ensure:\n• The printer is powered on\n• The USB/LAN cable is "
    "connected");

// The two corners and 62 bars make a line of 64 characters.
QString frame(QChar left, QChar right)
{
    return left + QString(62, QChar(u'═')) + right;
}

}  // namespace

const QString BuiltinPrinterService::listTimedOutText = QStringLiteral(
    "The printers could not be listed in time. Ensure the receipt printer is powered on and its cable is connected.");
const QString BuiltinPrinterService::printTimedOutText = QStringLiteral(
    "Print failed: the printer did not take the receipt in time. Ensure the receipt printer is powered on, has paper "
    "and its cable is connected.");

QCoro::Task<QStringList> BuiltinPrinterService::listPrintersRaw()
{
    QCoro::Task<EncodableValue> call = HostChannel::invokeMethod(channelName, "listPrinters", {}, listLimit, listTimedOutText);
    const EncodableValue reply = co_await std::move(call);
    QStringList names;
    // A reply that is not a list yields no names, and entries that are not strings are skipped. To
    // verifyPrinterConnection an unusable reply therefore looks the same as no printer.
    if (const EncodableList* list = reply.getIf<EncodableList>()) {
        for (const EncodableValue& name : *list) {
            if (const std::string* text = name.getIf<std::string>())
                names << QString::fromStdString(*text);
        }
    }
    co_return names;
}

QCoro::Task<> BuiltinPrinterService::verifyPrinterConnection(std::optional<QString> printerName)
{
    const QStringList printers = co_await listPrintersRaw();
    // This comes before the name check, so an empty list is an error even when no particular
    // printer is configured.
    if (printers.isEmpty())
        throw std::runtime_error(noPrinterMessage.toStdString());
    if (!printerName || printerName->isEmpty())
        co_return;
    // Both sides are trimmed and lowercased, so " Epson TM " finds "EPSON TM". The error below
    // quotes the name as configured.
    const QString wanted = printerName->trimmed().toLower();
    for (const QString& printer : printers) {
        if (printer.trimmed().toLower() == wanted)
            co_return;
    }
    throw std::runtime_error(
        QStringLiteral("Configured printer \"%1\" not found on this device. Please check connection.")
            .arg(*printerName)
            .toStdString());
}

QCoro::Task<> BuiltinPrinterService::printBytes(QByteArray bytes, std::optional<QString> printerName,
                                                std::optional<QString> jobLabel)
{
    // Logged before sending, so the console keeps the receipt's text even when the print fails.
    logReceiptToConsole(jobLabel.value_or(QStringLiteral("PRINTING RECEIPT / REPORT")), bytes,
                        printerName.value_or(QString()));
    EncodableMap arguments{{EncodableValue("bytes"), EncodableValue(ByteList(bytes.begin(), bytes.end()))}};
    // An empty name is left out like a missing one, which leaves the choice of printer to the
    // host.
    if (printerName && !printerName->isEmpty())
        arguments.emplace(EncodableValue("printerName"), EncodableValue(printerName->toStdString()));
    try {
        QCoro::Task<EncodableValue> call = HostChannel::invokeMethod(channelName, "printBytes",
                                                                     EncodableValue(std::move(arguments)), printLimit,
                                                                     printTimedOutText);
        co_await std::move(call);
    } catch (const std::exception& error) {
        qWarning().noquote() << "❌ [PRINTER ERROR] Failed to send print job: " + QString::fromUtf8(error.what());
        // Rethrown with its original type, so the caller can still tell a host refusal from other
        // errors.
        throw;
    }
    qInfo().noquote() << "✅ [PRINTER] Print job sent successfully to hardware printer.";
}

void BuiltinPrinterService::logReceiptToConsole(const QString& title, const QByteArray& bytes,
                                                const QString& printerName)
{
    QStringList lines{QString(), frame(u'╔', u'╗'),
                      QStringLiteral("║ 🖨️  [PRINTER LOG] ") + title,
                      QStringLiteral("║ Target: %1 | Total Bytes: %2")
                          .arg(printerName.isEmpty() ? QStringLiteral("Default Printer") : printerName)
                          .arg(bytes.size()),
                      frame(u'╠', u'╣')};
    // Remembers how many lines the heading took; if the count is unchanged after decoding, the
    // document had no readable text and a note is printed instead.
    const qsizetype header = lines.size();
    for (const QString& line : decodeEscPos(bytes).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << QStringLiteral("║ ") + line;
    }
    if (lines.size() == header)
        lines << QStringLiteral("║ (ESC/POS binary stream - no plain text decoded)");
    lines << frame(u'╚', u'╝') << QString();
    // The whole box goes out as one message, so other log output cannot land between its lines.
    qInfo().noquote() << lines.join(QLatin1Char('\n'));
}

// Walks the bytes once and keeps line feeds and characters that windows1252Char can show. For
// example 27 97 1 72 105 10 becomes "Hi" and a line feed: the 27 skips the 97 and the 1.
QString BuiltinPrinterService::decodeEscPos(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        if (byte == 10)
            text += QLatin1Char('\n');
        else if (byte == 27 || byte == 29)
            i += 2;  // ESC and GS with their two parameter bytes
        else if (byte == 28)
            i += 1;
        else if (const std::optional<QChar> shown = windows1252Char(byte))
            text += *shown;
    }
    return text;
}
