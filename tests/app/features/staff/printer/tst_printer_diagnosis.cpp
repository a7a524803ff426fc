#include "features/staff/printer/printer_diagnosis.h"
#include "printing/kitchen_printer.h"
#include "printing/printer_address.h"

#include <QTest>

#include <stdexcept>

using namespace printer_diagnosis;

namespace {

// Makes the pointer without throwing. Rows that leave code at 0 are recognised by their words
// alone; rows with a number show that the number is enough.
std::exception_ptr socketFailure(const QString& message, int code = 0)
{
    return std::make_exception_ptr(KitchenPrinterError(KitchenPrinterError::Kind::Socket, message, code));
}

// ":9100." with colon and full stop occurs once, after the address. The last diagnosis row relies
// on that to swap in another port without touching the advice about the standard port.
const QString kRefused = QStringLiteral(
    "Connection refused at 192.168.1.50:9100.\n\nThe printer responded but rejected the connection.\nPossible "
    "causes:\n• Wrong port — standard ESC/POS port is 9100\n• Printer's network printing is disabled in its "
    "settings\n• Another device is already using this port");
const QString kUnreachable = QStringLiteral(
    "Network unreachable — cannot route to 192.168.1.50:9100.\n\nPossible causes:\n• Printer and this device are "
    "on different network subnets\n  (e.g. device is 192.168.1.x but printer is 192.168.2.x)\n• Network cable "
    "unplugged or WiFi disconnected\n• Router or switch issue\n\nVerify both devices are on the same network.");
const QString kHostDown = QStringLiteral(
    "Printer host is not responding at 192.168.1.50.\n\nPossible causes:\n• Printer is powered off\n• Printer is "
    "offline or in error state\n• Incorrect IP address");
const QString kPermission = QStringLiteral(
    "Permission denied connecting to 192.168.1.50:9100.\n\nCheck your device's firewall or network security "
    "settings.");
const QString kInUse = QStringLiteral(
    "Address 192.168.1.50:9100 is already in use.\n\nTry again in a few seconds or restart the printer.");
// The port appears twice, after the address and in the firewall line; both name the port that was
// tried.
const QString kTimedOut = QStringLiteral(
    "Connection timed out to 192.168.1.50:9100.\n\nPossible causes:\n• Printer is powered off or in sleep mode\n"
    "• Wrong IP address — verify it on the printer's self-test page\n• Printer is on a different network subnet\n"
    "• Firewall or router blocking port 9100");

}  // namespace

// Needed for the error column of diagnosis_data(), which holds exception pointers.
Q_DECLARE_METATYPE(std::exception_ptr)

// What staff are told about the address they typed and about a printer that could not be reached.
class TestPrinterDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void validateIpPort_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        // An empty text means the input is accepted, because the test turns a missing error into
        // an empty string.
        QTest::addColumn<QString>("error");

        const QString format = QStringLiteral("Invalid IP address format. Use: 192.168.x.x");
        const QString badPort = QStringLiteral("Invalid port number. Standard ESC/POS port is 9100.");
        QTest::newRow("empty address") << "" << "9100" << "Enter an IP address first.";
        // Both fields are wrong here, which fixes the order: the address is judged first and only
        // one error is reported.
        QTest::newRow("empty address before a bad port") << "" << "0" << "Enter an IP address first.";
        QTest::newRow("three groups") << "192.168.1" << "9100" << format;
        QTest::newRow("five groups") << "192.168.1.100.5" << "9100" << format;
        // A group has at most three digits, so 1921 breaks the format and does not get the message
        // about 0–255.
        QTest::newRow("four-digit group") << "1921.168.1.1" << "9100" << format;
        QTest::newRow("a name is never looked up") << "printer.local" << "9100" << format;
        QTest::newRow("hex is no decimal") << "0x7f.0.0.1" << "9100" << format;
        // A pattern that ends in $ would let a final line break through, so the whole text has to
        // match.
        QTest::newRow("trailing line break") << "192.168.1.1\n" << "9100" << format;
        // The shape is right and only the size of a group is wrong, so the message quotes the
        // address.
        QTest::newRow("group above 255, before any connection")
            << "300.1.1.1" << "9100" << "Invalid IP address \"300.1.1.1\" — each part must be 0–255.";
        QTest::newRow("last group 256") << "10.0.0.256" << "9100"
                                        << "Invalid IP address \"10.0.0.256\" — each part must be 0–255.";
        // Zeros in front are allowed and do not change the base: the groups are 10, 1, 0 and 255,
        // all in range.
        QTest::newRow("leading zeros are decimal") << "010.001.000.255" << "9100" << "";
        QTest::newRow("ordinary") << "192.168.1.100" << "9100" << "";
        QTest::newRow("empty port means 9100") << "192.168.1.100" << "" << "";
        // The valid range is 1 to 65535. The rows try both ends from each side: 0 and 65536 fail,
        // 1 and 65535 pass.
        QTest::newRow("port 0") << "192.168.1.100" << "0" << badPort;
        QTest::newRow("port 65536") << "192.168.1.100" << "65536" << badPort;
        QTest::newRow("port 65535") << "192.168.1.100" << "65535" << "";
        QTest::newRow("port 1") << "192.168.1.100" << "1" << "";
        // These are two letters O after 91, easily taken for zeros on a screen.
        QTest::newRow("port not a number") << "192.168.1.100" << "91OO" << badPort;
        QTest::newRow("negative port") << "192.168.1.100" << "-9100" << badPort;
    }

    void validateIpPort()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, error);
        QCOMPARE(printer_diagnosis::validateIpPort(ip, port).value_or(QString()), error);
    }

    void addressIsReadAsDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("leading zeros") << "010.001.000.010" << "10.1.0.10";
        QTest::newRow("octal-looking eight") << "192.168.1.010" << "192.168.1.10";
        QTest::newRow("loopback") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("edges") << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("broadcast") << "255.255.255.255" << "255.255.255.255";
        // An empty address stands for a text that parse() turns down, here for a group above 255
        // and below for a host name.
        QTest::newRow("out of range") << "1.2.3.999" << "";
        QTest::newRow("name") << "localhost" << "";
    }

    void addressIsReadAsDecimal()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const std::optional<QHostAddress> parsed = printer_address::parse(text);
        QCOMPARE(parsed ? parsed->toString() : QString(), address);
    }

    void portOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("empty") << "" << 9100;
        QTest::newRow("number") << "9200" << 9200;
        // portOf() never reports an error: unreadable text gives 9100 just as empty text does.
        // Wrong input therefore has to be caught by validateIpPort() beforehand, or the default
        // port would be tried without a word.
        QTest::newRow("unreadable") << "abc" << 9100;
    }

    void portOf()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(printer_diagnosis::portOf(text), port);
    }

    void diagnosis_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("text");

        const QString ip = QStringLiteral("192.168.1.50");
        QTest::newRow("refused by its words") << socketFailure("Connection refused") << ip << 9100 << kRefused;
        // The number decides even when the words say something else, so the result does not depend
        // on how a system phrases its message.
        QTest::newRow("refused by the Linux number, whatever the words")
            << socketFailure("Something else", 111) << ip << 9100 << kRefused;
        // The words are German here, as on a system set to that language; only 10061 tells that
        // the connection was refused.
        QTest::newRow("refused by the Windows number") << socketFailure("Verbindung abgelehnt", 10061) << ip << 9100
                                                       << kRefused;
        QTest::newRow("refused by the macOS number") << socketFailure("x", 61) << ip << 9100 << kRefused;
        // The phrase alone, 113 and 10051 all lead to the one text about an unreachable network.
        QTest::newRow("no route to host") << socketFailure("No route to host") << ip << 9100 << kUnreachable;
        QTest::newRow("host unreachable by its number") << socketFailure("Host unreachable", 113) << ip << 9100
                                                        << kUnreachable;
        QTest::newRow("network unreachable, Windows") << socketFailure("x", 10051) << ip << 9100 << kUnreachable;
        QTest::newRow("host down: no port in the text") << socketFailure("Host is down") << ip << 9100 << kHostDown;
        QTest::newRow("host down by its number") << socketFailure("x", 10064) << ip << 9100 << kHostDown;
        QTest::newRow("permission") << socketFailure("Permission denied", 13) << ip << 9100 << kPermission;
        QTest::newRow("address in use") << socketFailure("x", 98) << ip << 9100 << kInUse;
        // 5 belongs to none of the known cases, so the general text is used and quotes the
        // system's own words for whoever has to look further.
        QTest::newRow("any other socket error names the system's words")
            << socketFailure("Unknown error", 5) << ip << 9100
            << "Socket error connecting to 192.168.1.50:9100.\n\nSystem: Unknown error\n\nEnsure the printer is "
               "powered on and connected to the network.";
        // The kind of the error marks it as a time-out, with no number needed.
        QTest::newRow("time limit")
            << std::make_exception_ptr(KitchenPrinterError(KitchenPrinterError::Kind::TimedOut, "Connection timed out"))
            << ip << 9100 << kTimedOut;
        // A plain runtime_error has no kind, so "TimeoutException" in its words is what leads to
        // the same text.
        QTest::newRow("timeout in any error's words")
            << std::make_exception_ptr(std::runtime_error("TimeoutException: after 6s")) << ip << 9100 << kTimedOut;
        // Both prefixes are taken off, one after the other: "Exception: SocketException: disk
        // full" leaves "disk full".
        QTest::newRow("not a socket error: its words without the prefixes")
            << std::make_exception_ptr(std::runtime_error("Exception: SocketException: disk full")) << ip << 9100
            << "Cannot reach printer at 192.168.1.50:9100.\n\ndisk full\n\nCheck that:\n• The IP address matches "
               "the printer's self-test page\n• Port is correct (usually 9100)\n• Printer is powered on and connected";
        QTest::newRow("not a socket error: a typed error without its type's name")
            << std::make_exception_ptr(std::runtime_error("HandshakeException: bad certificate")) << ip << 9100
            << "Cannot reach printer at 192.168.1.50:9100.\n\nbad certificate\n\nCheck that:\n• The IP address matches "
               "the printer's self-test page\n• Port is correct (usually 9100)\n• Printer is powered on and connected";
        // The address is judged before the error: with only three groups, the text is about the
        // format and "Connection refused" is not mentioned.
        QTest::newRow("address that is no address")
            << socketFailure("Connection refused") << "192.168.1" << 9100
            << "Invalid IP address format \"192.168.1\".\nExpected format: 192.168.x.x";
        QTest::newRow("group out of range") << socketFailure("Connection refused") << "300.1.1.1" << 9100
                                            << "Invalid IP address \"300.1.1.1\" — each part must be 0–255.";
        // The port is passed as an int, so 70000 arrives as it is and can be quoted; in 16 bits it
        // would have wrapped to 4464 and looked valid.
        QTest::newRow("port out of range") << socketFailure("Connection refused") << ip << 70000
                                           << "Invalid port number 70000.\nStandard ESC/POS port is 9100.";
        // Guards against a fixed 9100 in the text: the port after the address must follow the
        // argument, while the advice still names the standard port.
        QTest::newRow("the port named is the one tried")
            << socketFailure("Connection refused") << ip << 9101
            << QString(kRefused).replace(QStringLiteral(":9100."), QStringLiteral(":9101."));
    }

    void diagnosis()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, ip);
        QFETCH(int, port);
        QFETCH(QString, text);
        // The whole text is compared, line breaks and bullets included, so any change of wording
        // has to be made here too.
        QCOMPARE(printer_diagnosis::diagnosePrinterError(error, ip, port), text);
    }
};

QTEST_GUILESS_MAIN(TestPrinterDiagnosis)
#include "tst_printer_diagnosis.moc"
