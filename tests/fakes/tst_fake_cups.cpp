/*
 * Drives the kiosk's printing code against a fake print scheduler held by the test object itself.
 * The fake answers on the test thread's event loop while the CUPS client library blocks for its
 * reply, so calls into printing go through offTheLoop(), which runs them on another thread and
 * keeps the loop turning. initTestCase() has to start the fake and name it in CUPS_SERVER before
 * the first such call. One fake serves all the tests, so its list of printed jobs carries over and
 * is compared with its size before the call.
 */
#include "fake_cups.h"
#include "ipp_message.h"
#include "printer_system.h"
#include "raw_printer.h"

#include <QCoreApplication>
#include <QTest>

#include <cups/cups.h>

#include <functional>
#include <future>

namespace {

// The client library blocks while the fake answers on this thread's loop: the client runs on a
// thread of its own, as the host's print workers do, and the loop turns until it is done.
template <typename Result>
Result offTheLoop(std::function<Result()> work)
{
    // The async policy forces a real thread. Deferred work would never report ready to wait_for(),
    // and the loop below would not end.
    std::future<Result> done = std::async(std::launch::async, std::move(work));
    // A wait of zero only asks whether the work is done. A longer one would hold up the very
    // replies that the work is blocked on.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Also rethrows on this thread whatever the work threw on its own.
    return done.get();
}

// Both results of a print call in one value, as offTheLoop() hands back a single Result.
struct Printed
{
    bool ok = false;
    std::string message;
};

Printed printRaw(const std::vector<uint8_t>& bytes, const std::string& printerName)
{
    // The captures may be references because offTheLoop() returns only after the work has
    // finished, so the caller's bytes and name are still there.
    return offTheLoop<Printed>([&bytes, &printerName] {
        Printed printed;
        printed.ok = RawPrinter(CreateSystemPrinterSystem()).PrintRawBytes(bytes, printerName, printed.message);
        return printed;
    });
}

// Every byte value, newlines and NULs among them, over more than one of the client's chunks.
std::vector<uint8_t> everyByte(int times)
{
    std::vector<uint8_t> bytes;
    // The cast wraps at 256, so every round gives 0 to 255 again: one round makes 256 bytes, 400
    // rounds make 102400.
    for (int i = 0; i < times * 256; ++i)
        bytes.push_back(uint8_t(i));
    return bytes;
}

}  // namespace

// The demo's receipt printer: the kiosk's own Linux printing (CUPS through its client library),
// pointed at the fake scheduler with CUPS_SERVER, lists the one queue and prints on it byte for byte.
class TestFakeCups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void theKioskListsTheOneQueue();
    void receiptArrivesByteForByte_data();
    void receiptArrivesByteForByte();
    void unknownQueueRefusesTheJob();
    void cancelledJobPrintsNothing();
    void messageRoundTrips();

private:
    FakeCups m_cups;
};

// Qt Test calls this once, before the first test. The address is asked for after listen(), and the
// variable must be set before the client library first looks for its server.
void TestFakeCups::initTestCase()
{
    QVERIFY(m_cups.listen());
    qputenv("CUPS_SERVER", m_cups.serverAddress().toUtf8());
}

void TestFakeCups::theKioskListsTheOneQueue()
{
    const PrinterEnumeration all = offTheLoop<PrinterEnumeration>([] { return CreateSystemPrinterSystem()->EnumeratePrinters(); });

    // Compared as text, so that a failure prints the error itself.
    QCOMPARE(QString::fromStdString(all.error), QString());
    QCOMPARE(all.printers.size(), size_t(1));
    QCOMPARE(QString::fromStdString(all.printers[0].name), QStringLiteral("Receipt_Printer"));
    QCOMPARE(QString::fromStdString(all.printers[0].port), QString());
    QVERIFY(!all.printers[0].isVirtual);
    const std::vector<std::string> physical =
        offTheLoop<std::vector<std::string>>([] { return RawPrinter(CreateSystemPrinterSystem()).ListPhysicalPrinters(); });
    QCOMPARE(physical, std::vector<std::string>{"Receipt_Printer"});
}

void TestFakeCups::receiptArrivesByteForByte_data()
{
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<int>("size");

    // An empty name leaves the choice to RawPrinter, which must end up at the same queue as the
    // name does.
    QTest::newRow("the first physical printer, as a kiosk with none set") << "" << 1;
    QTest::newRow("the queue by its name") << "Receipt_Printer" << 1;
    QTest::newRow("a long document") << "" << 400;
}

void TestFakeCups::receiptArrivesByteForByte()
{
    QFETCH(QString, printerName);
    QFETCH(int, size);
    const qsizetype before = m_cups.printed().size();
    const std::vector<uint8_t> bytes = everyByte(size);

    const Printed printed = printRaw(bytes, printerName.toStdString());

    QVERIFY2(printed.ok, printed.message.c_str());
    QCOMPARE(m_cups.printed().size(), before + 1);
    const FakeCups::Job job = m_cups.printed().last();
    QCOMPARE(job.name, QStringLiteral("Kiosk Receipt"));
    // The length is passed because the very first byte is a NUL: a constructor that stops at one
    // would leave an empty array to compare with.
    QCOMPARE(job.document, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

void TestFakeCups::unknownQueueRefusesTheJob()
{
    const qsizetype before = m_cups.printed().size();

    const Printed printed = printRaw({0x1b, 0x40, 'X', 0x0a}, "Kitchen_Laser");

    QVERIFY(!printed.ok);
    // The failure belongs to creating the job, before any document is sent, and its message has to
    // name the queue that was asked for.
    QVERIFY2(printed.message.find("cupsCreateJob failed for 'Kitchen_Laser'") != std::string::npos, printed.message.c_str());
    QCOMPARE(m_cups.printed().size(), before);
}

void TestFakeCups::cancelledJobPrintsNothing()
{
    const qsizetype before = m_cups.printed().size();

    const bool cancelled = offTheLoop<bool>([] {
        // cupsCreateJob() returns 0 on failure, so the job number is checked first and no cancel
        // goes out for a job that was not made. No document is sent in between.
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, "Receipt_Printer", "Kiosk Receipt", 0, nullptr);
        return job != 0 && cupsCancelJob2(CUPS_HTTP_DEFAULT, "Receipt_Printer", job, 0) == IPP_STATUS_OK;
    });

    QVERIFY(cancelled);
    QCOMPARE(m_cups.printed().size(), before);
}

// What the fake writes, it reads back the same.
void TestFakeCups::messageRoundTrips()
{
    IppMessage message;
    message.code = 0x0006;
    message.requestId = 7;
    message.add(IppMessage::operationGroup, IppMessage::charset, "attributes-charset", "utf-8");
    // An integer and a boolean go in through the same addNumber() and come back through the same
    // number(), although IPP encodes the first in four bytes and the second in one.
    message.addNumber(IppMessage::operationGroup, IppMessage::integer, "job-id", 42);
    message.addNumber(IppMessage::operationGroup, IppMessage::boolean, "last-document", 1);
    // IPP writes the second value of an attribute with an empty name, and the reader must gather
    // both under one name again. This attribute is added last because the check below finds it
    // with last().
    message.attributes.append({IppMessage::printerGroup, IppMessage::keyword, "printer-state-reasons", {"none", "paused"}});
    // The explicit length keeps the bytes after the NUL, which would otherwise end the data after
    // two.
    message.data = QByteArray("\x1b@\x00\r\n", 5);

    const std::optional<IppMessage> read = IppMessage::parse(message.serialize());

    QVERIFY(read);
    QCOMPARE(read->code, uint16_t(0x0006));
    QCOMPARE(read->requestId, 7);
    QCOMPARE(read->number("job-id"), std::optional<int32_t>(42));
    QCOMPARE(read->number("last-document"), std::optional<int32_t>(1));
    QCOMPARE(read->attributes.last().values, QList<QByteArray>({"none", "paused"}));
    QCOMPARE(read->data, message.data);
    // Twenty bytes end inside the first attribute: 8 of header, 1 group tag, 1 value tag and 2 of
    // name length leave 8 for a name of 18. The parser must give nothing rather than a partial
    // message.
    QVERIFY(!IppMessage::parse(message.serialize().left(20)));
}

QTEST_GUILESS_MAIN(TestFakeCups)
#include "tst_fake_cups.moc"
