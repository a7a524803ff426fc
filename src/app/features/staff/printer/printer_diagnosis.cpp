/*
 * Turns what staff typed, and whatever exception a try at the printer ended in, into text for the
 * screen. Checking before a try and explaining after one share the same address and port rules, so
 * a bad address gets its own message and is never blamed on the network. After those rules a
 * failure is sorted in a fixed order: timeout, then any exception that is not a
 * KitchenPrinterError, then the table of socket causes. Nothing is kept between calls.
 */
#include "features/staff/printer/printer_diagnosis.h"

#include "core/base/error_text.h"
#include "printing/kitchen_printer.h"
#include "printing/printer_address.h"

#include <QStringList>

#include <algorithm>

namespace printer_diagnosis {

namespace {

// One cause of a failed connection, with the two ways to recognise it and the finished message.
// The texts must be lower case, because they are searched for in a lowered message.
struct SocketGroup {
    QStringList texts;
    QList<int> codes;
    QString message;
};

// The Linux numbers, 61 of macOS and their Windows Sockets twins.
QList<SocketGroup> socketGroups(const QString& ip, const QString& target)
{
    // The order counts, since the first matching group wins. A failure with code 113 whose text
    // says "host is down" gets the unreachable message, because that group lists 113 and stands
    // before the host group.
    return {
        {{QStringLiteral("connection refused")},
         {61, 111, 10061},
         QStringLiteral("Connection refused at %1.\n\nThe printer responded but rejected the connection.\n"
                        "Possible causes:\n• Wrong port — standard ESC/POS port is 9100\n"
                        "• Printer's network printing is disabled in its settings\n"
                        "• Another device is already using this port")
             .arg(target)},
        {{QStringLiteral("network is unreachable"), QStringLiteral("no route to host"),
          QStringLiteral("network unreachable")},
         {101, 113, 10051, 10065},
         QStringLiteral("Network unreachable — cannot route to %1.\n\nPossible causes:\n"
                        "• Printer and this device are on different network subnets\n"
                        "  (e.g. device is 192.168.1.x but printer is 192.168.2.x)\n"
                        "• Network cable unplugged or WiFi disconnected\n• Router or switch issue\n\n"
                        "Verify both devices are on the same network.")
             .arg(target)},
        {{QStringLiteral("host is down"), QStringLiteral("no response")},
         {112, 10064},
         QStringLiteral("Printer host is not responding at %1.\n\nPossible causes:\n• Printer is powered off\n"
                        "• Printer is offline or in error state\n• Incorrect IP address")
             .arg(ip)},
        {{QStringLiteral("permission denied")},
         {13, 10013},
         QStringLiteral("Permission denied connecting to %1.\n\nCheck your device's firewall or network security "
                        "settings.")
             .arg(target)},
        {{QStringLiteral("address already in use")},
         {98, 10048},
         QStringLiteral("Address %1 is already in use.\n\nTry again in a few seconds or restart the printer.")
             .arg(target)},
    };
}

QString socketDiagnosis(const KitchenPrinterError& error, const QString& ip, const QString& target)
{
    const QString message = error.message().toLower();
    for (const SocketGroup& group : socketGroups(ip, target)) {
        // Either sign is enough: a known fragment anywhere in the message, or the system code. The
        // code still finds the group when the message is worded differently or in another
        // language.
        const bool named = std::any_of(group.texts.begin(), group.texts.end(),
                                       [&message](const QString& text) { return message.contains(text); });
        if (named || group.codes.contains(error.systemCode()))
            return group.message;
    }
    // No group matched, so the system's own message is shown in its original letter case. Both
    // values go into one arg call, which keeps a "%1" inside the system's message from being
    // replaced.
    return QStringLiteral("Socket error connecting to %1.\n\nSystem: %2\n\nEnsure the printer is powered on and "
                          "connected to the network.")
        .arg(target, error.message());
}

// An exception_ptr can only be looked into by throwing it again, so the pointer must not be null.
// KitchenPrinterError comes first to use its own message, and anything not derived from
// std::exception still gets a text.
QString diagnosisText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KitchenPrinterError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Cuts out the first occurrence wherever it stands, not only at the start, and leaves the text
// alone when the part is absent.
void removeFirst(QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

QString rangeMessage(const QString& ip)
{
    return QStringLiteral("Invalid IP address \"%1\" — each part must be 0–255.").arg(ip);
}

}  // namespace

// Does no range check: "abc" and a number too large for an int give 9100, but "70000" comes back
// as 70000. Text from staff therefore has to pass validateIpPort first.
int portOf(const QString& portText)
{
    bool ok = false;
    const int port = (portText.isEmpty() ? QString::number(defaultPort) : portText).toInt(&ok, 10);
    return ok ? port : defaultPort;
}

std::optional<QString> validateIpPort(const QString& ip, const QString& portText)
{
    if (ip.isEmpty())
        return QStringLiteral("Enter an IP address first.");
    if (!printer_address::hasDottedForm(ip))
        return QStringLiteral("Invalid IP address format. Use: 192.168.x.x");
    // Checked here rather than after a failed try: a group above 255 is no address to connect to.
    if (!printer_address::parse(ip))
        return rangeMessage(ip);
    // Converted again instead of calling portOf, which would turn "abc" into 9100 and hide the
    // typing error. Here "abc", "0" and "65536" are all refused, while an empty text passes as
    // 9100.
    bool ok = false;
    const int port = (portText.isEmpty() ? QString::number(defaultPort) : portText).toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("Invalid port number. Standard ESC/POS port is 9100.");
    return std::nullopt;
}

QString diagnosePrinterError(std::exception_ptr error, const QString& ip, int port)
{
    if (!printer_address::hasDottedForm(ip))
        return QStringLiteral("Invalid IP address format \"%1\".\nExpected format: 192.168.x.x").arg(ip);
    if (!printer_address::parse(ip))
        return rangeMessage(ip);
    if (port < 1 || port > 65535)
        return QStringLiteral("Invalid port number %1.\nStandard ESC/POS port is 9100.").arg(port);

    const QString target = QStringLiteral("%1:%2").arg(ip).arg(port);
    const QString text = diagnosisText(error);
    const QString lower = text.toLower();
    // The text alone is not enough for what follows, so the exception is thrown a second time to
    // copy out its kind and system code. It stays empty for any other exception type.
    std::optional<KitchenPrinterError> failure;
    try {
        std::rethrow_exception(error);
    } catch (const KitchenPrinterError& connectionFailure) {
        failure = connectionFailure;
    } catch (...) {
    }
    // Tested before the exception's type matters, so another exception whose text mentions a
    // timeout gets the same advice as one of kind TimedOut.
    const bool timedOut = (failure && failure->kind() == KitchenPrinterError::Kind::TimedOut) ||
                          lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout"));
    if (timedOut)
        return QStringLiteral("Connection timed out to %1.\n\nPossible causes:\n"
                              "• Printer is powered off or in sleep mode\n"
                              "• Wrong IP address — verify it on the printer's self-test page\n"
                              "• Printer is on a different network subnet\n"
                              "• Firewall or router blocking port %2")
            .arg(target)
            .arg(port);
    if (!failure) {
        QString detail = text;
        // Removed whole before the general prefix: "SocketException: " ends in "Exception: ", and
        // cutting only that part would leave "Socket" in front of the detail.
        removeFirst(detail, QStringLiteral("SocketException: "));
        detail = error_text::withoutFirstExceptionPrefix(detail);
        return QStringLiteral("Cannot reach printer at %1.\n\n%2\n\nCheck that:\n"
                              "• The IP address matches the printer's self-test page\n"
                              "• Port is correct (usually 9100)\n"
                              "• Printer is powered on and connected")
            .arg(target, detail);
    }
    return socketDiagnosis(*failure, ip, target);
}

}  // namespace printer_diagnosis
