/*
 * Drives RawPrinter against FakePrinterSystem, so that its choice of printer and of print path can
 * be checked without a real printer. Each row of the first table scripts a machine in a Scenario,
 * which printRawBytes copies into the fake before it prints the same short receipt; the row then
 * states the exact message and the jobs that must have reached a printer. The second table asks
 * IsVirtualPrinter directly about pairs of name and port.
 */
#include "fake_printer_system.h"
#include "raw_printer.h"

#include <QStringList>
#include <QTest>

namespace {

// Five bytes long: the 5 in the expected jobs and the 3/5 in partialWrite both depend on this
// length.
const std::vector<uint8_t> receipt{0x1b, 0x40, 'H', 'i', 0x0a};

// Expected after a failure on a printer that has a port; the spooler's shorter list below belongs
// to printers without one. Both are compared word for word, including the blank line in front.
const QString portTroubleshooting = QStringLiteral(
    "\n\nTROUBLESHOOTING:\n"
    "1. Ensure the receipt printer is powered on and the USB cable is connected.\n"
    "2. Install the manufacturer's printer driver (or Generic/Text Only driver).\n"
    "3. The driver must support RAW/ESC-POS mode (not GDI/XPS).\n"
    "4. Configure the printer name in Control Panel -> Printer Settings.");

const QString spoolerTroubleshooting = QStringLiteral(
    "\n\nTROUBLESHOOTING:\n"
    "1. Ensure the printer is powered on and connected.\n"
    "2. The printer driver must support RAW/ESC-POS mode.\n"
    "3. Try installing the Generic/Text Only driver for this printer.");

const std::string cannotOpen =
    "Cannot open port '\\\\.\\USB001' directly (error 2). Port not found. Ensure the printer is connected.";
// The 3 has to agree with the count in the PortFault that carries this message.
const std::string partialWrite = "Direct port write to '\\\\.\\USB001' wrote 3/5 bytes (error 31).";
const std::string rawRefused = "StartDocPrinter failed (error 1804). Printer driver does not support RAW data type. "
                               "Install the Generic/Text Only driver for this printer.";

// A thermal printer on USB beside the software printers Windows brings along.
std::vector<PrinterInfo> shopCounter()
{
    // The order matters: the two virtual printers come first, so a print without a name has to
    // pass over them to reach POS-80. Bar Printer has no port and so leads to the spooler path.
    return {{"Microsoft Print to PDF", "PORTPROMPT:"},
            {"Microsoft XPS Document Writer", "XPSPort:"},
            {"POS-80", "USB001"},
            {"Bar Printer", ""}};
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// What reached the printers, one "path target bytes" entry per job.
QStringList jobsOf(const FakePrinterSystem& printers)
{
    QStringList jobs;
    for (const FakePrinterSystem::Job& job : printers.jobs())
        jobs << QStringLiteral("%1 %2 %3").arg(text(job.path), text(job.target)).arg(job.bytes.size());
    return jobs;
}

// The rows fill this by position, so the order of the fields is part of the table. The last two
// are both strings, and swapping them would still compile.
struct Scenario {
    std::vector<PrinterInfo> printers;
    std::map<std::string, FakePrinterSystem::PortFault> portFaults;
    std::string spoolerFailure;
    std::string enumerationError;
};

}  // namespace

// Lets a Scenario be a column of the test table. The macro specialises a Qt template and therefore
// stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Scenario)

class TestRawPrinter : public QObject
{
    Q_OBJECT

private slots:
    void printRawBytes_data();
    void printRawBytes();
    void virtualPrinterMarkers_data();
    void virtualPrinterMarkers();
};

void TestRawPrinter::printRawBytes_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("message");  // empty: printed
    QTest::addColumn<QStringList>("jobs");

    QTest::newRow("no name: the first physical printer, straight to its port")
        << Scenario{shopCounter()} << "" << "" << QStringList{"port USB001 5"};
    // Neither the name nor the empty port of Cloud Queue gives it away, so only the flag can rule
    // it out.
    QTest::newRow("virtual printers the system flags are skipped")
        << Scenario{{{"Cloud Queue", "", true}, {"POS-80", "USB001"}}} << "" << "" << QStringList{"port USB001 5"};
    // The port took 0 bytes, so sending the whole receipt again cannot print anything twice. The
    // fake records no job for such a fault, which leaves the spooler's job alone in the list.
    QTest::newRow("a failed port open falls back to the spooler")
        << Scenario{shopCounter(), {{"USB001", {0, cannotOpen}}}} << "" << ""
        << QStringList{"spooler POS-80 5"};
    QTest::newRow("port and spooler both fail")
        << Scenario{shopCounter(), {{"USB001", {0, cannotOpen}}}, rawRefused} << ""
        << "[Printer: 'POS-80', Port: 'USB001']\n"
        "Direct port write failed: " + text(cannotOpen) + "\n"
        "Spooler (RAW) also failed: " + text(rawRefused) + portTroubleshooting
        << QStringList{};
    // With 3 of 5 bytes already out, a second try through the spooler would repeat the start of
    // the receipt. The fake records the 3 bytes, so the list shows both the partial job and the
    // absence of another.
    QTest::newRow("a partial direct write never reaches the spooler")
        << Scenario{shopCounter(), {{"USB001", {3, partialWrite}}}} << ""
        << "[Printer: 'POS-80', Port: 'USB001']\n"
        "Direct port write failed: " + text(partialWrite) + "\n"
        "Spooler (RAW) not tried: part of the receipt already reached the printer." + portTroubleshooting
        << QStringList{"port USB001 3"};
    QTest::newRow("a printer without a port prints through the spooler")
        << Scenario{shopCounter()} << "Bar Printer" << "" << QStringList{"spooler Bar Printer 5"};
    QTest::newRow("without a port only the spooler's failure is told")
        << Scenario{shopCounter(), {}, rawRefused} << "Bar Printer"
        << "[Printer: 'Bar Printer']\nSpooler print failed: " + text(rawRefused) + spoolerTroubleshooting
        << QStringList{};
    // The fake describes a name it does not know as a printer without a port, which fits the
    // expected message: no port in its first line and the spooler's advice at its end.
    QTest::newRow("an unknown name is left to the spooler, which reports it")
        << Scenario{shopCounter(), {}, "OpenPrinter failed for 'Back Office' (error 1801). Ensure the printer is "
                                       "installed and the name is correct."}
        << "Back Office"
        << "[Printer: 'Back Office']\nSpooler print failed: OpenPrinter failed for 'Back Office' (error 1801). "
           "Ensure the printer is installed and the name is correct." + spoolerTroubleshooting
        << QStringList{};
    // Without a name a virtual printer is passed over; asked for by name it is an error, and no
    // other printer is used in its place.
    QTest::newRow("a named virtual printer is refused")
        << Scenario{shopCounter()} << "Microsoft XPS Document Writer"
        << "Selected printer 'Microsoft XPS Document Writer' is a virtual/software printer. Only physical hardware "
           "receipt printers are supported."
        << QStringList{};
    QTest::newRow("no printers at all")
        << Scenario{} << ""
        << "No printers found on this system. Install a receipt printer driver in Windows Settings > Printers & "
           "Scanners."
        << QStringList{};
    QTest::newRow("only virtual printers")
        << Scenario{{{"Microsoft Print to PDF", "PORTPROMPT:"}, {"Fax", "SHRFAX:"}}} << ""
        << "No physical receipt printers found on this system. Please connect a physical receipt printer (e.g. "
           "POS80)."
        << QStringList{};
    QTest::newRow("the enumeration fails")
        << Scenario{{}, {}, {}, "EnumPrinters error 5"} << ""
        << "Failed to enumerate printers (EnumPrinters error 5)." << QStringList{};
}

void TestRawPrinter::printRawBytes()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, printerName);
    QFETCH(QString, message);
    QFETCH(QStringList, jobs);
    // Shared, so that the test can still read the recorded jobs after RawPrinter has used the
    // fake.
    auto system = std::make_shared<FakePrinterSystem>();
    system->printers = scenario.printers;
    system->portFaults = scenario.portFaults;
    system->spoolerFailure = scenario.spoolerFailure;
    system->enumerationError = scenario.enumerationError;
    RawPrinter printer(system);

    std::string failure;
    const bool printed = printer.PrintRawBytes(receipt, printerName.toStdString(), failure);

    // An empty message in the row stands for success. The next check then also demands that
    // nothing is reported on success, so the port's error must not show through when the spooler
    // saved the print.
    QCOMPARE(printed, message.isEmpty());
    QCOMPARE(text(failure), message);
    QCOMPARE(jobsOf(*system), jobs);
}

void TestRawPrinter::virtualPrinterMarkers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("isVirtual");

    QTest::newRow("thermal printer on USB") << "POS-80" << "USB001" << false;
    QTest::newRow("printer without a port") << "POS-80" << "" << false;
    QTest::newRow("nameless printer without a port") << "" << "" << false;
    QTest::newRow("whole port FILE: whatever the name") << "POS-80" << "FILE:" << true;
    QTest::newRow("whole port in lower case") << "POS-80" << "nul:" << true;
    QTest::newRow("whole port PORTPROMPT:") << "Printer" << "PORTPROMPT:" << true;
    // Markers such as FILE: count only as the whole port, while pdf and send in the rows below
    // count anywhere inside it.
    QTest::newRow("whole-port marker inside a longer port") << "POS-80" << "MYFILE:" << false;
    QTest::newRow("port holding pdf") << "Queue" << "cups-pdf:/" << true;
    QTest::newRow("port holding send") << "Queue" << "Send To OneNote" << true;
    QTest::newRow("name holding fax in any case") << "Brother fAx-2840" << "USB002" << true;
    QTest::newRow("Microsoft Print to PDF") << "Microsoft Print to PDF" << "Ne01:" << true;
    QTest::newRow("XPS Document Writer") << "Microsoft XPS Document Writer" << "" << true;
    QTest::newRow("OneNote") << "OneNote for Windows 10" << "nul" << true;
    // The ü arrives as two UTF-8 bytes above 0x7F, which the comparison regardless of case has to
    // get past.
    QTest::newRow("non-ASCII name") << "Küchendrucker" << "COM3:" << false;
}

void TestRawPrinter::virtualPrinterMarkers()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(bool, isVirtual);
    QCOMPARE(RawPrinter::IsVirtualPrinter(name.toStdString(), port.toStdString()), isVirtual);
}

QTEST_GUILESS_MAIN(TestRawPrinter)
#include "tst_raw_printer.moc"
