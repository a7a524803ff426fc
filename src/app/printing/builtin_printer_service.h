#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The app's side of the host's built-in printer channel, which reaches the receipt printer
// attached to the machine: lists the printers the host sees, checks the configured one is among
// them, and sends finished ESC/POS documents, with a readable copy of each on the console.
class BuiltinPrinterService
{
public:
    static constexpr const char* channelName = "com.brevanto/builtin_printer";

    // How long the host may take to answer; past it the call fails with the text below. The host
    // answers a print itself after 20 s and a list after 10 s, so a host that keeps to its limits
    // is heard first.
    static constexpr Clock::Duration listLimit{15000};
    static constexpr Clock::Duration printLimit{30000};
    static const QString listTimedOutText;
    static const QString printTimedOutText;

    // The printers' names in the host's order. A channel error propagates unchanged.
    static QCoro::Task<QStringList> listPrintersRaw();

    // Throws an error whose text is the message to show when the host lists no printer, or when a
    // name is given and none of the listed printers matches it (trimmed, ignoring case).
    static QCoro::Task<> verifyPrinterConnection(std::optional<QString> printerName = std::nullopt);

    // Hands the document whole to the host, on the named printer (the host's choice without a
    // name). A refusal of the host is rethrown as it came (HostChannelError).
    static QCoro::Task<> printBytes(QByteArray bytes, std::optional<QString> printerName = std::nullopt,
                                    std::optional<QString> jobLabel = std::nullopt);

    // The console copy of a document, framed, with its target and size.
    static void logReceiptToConsole(const QString& title, const QByteArray& bytes, const QString& printerName);
    // The readable text of a document as code table 16 prints it: commands dropped, line feeds kept.
    static QString decodeEscPos(const QByteArray& bytes);
};
