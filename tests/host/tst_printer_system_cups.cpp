/*
 * Exercises direct port printing against ordinary files and a FIFO in temporary folders, so that
 * no printer has to be attached. A table test fixes how a port name or queue address becomes a
 * device path; the other tests hand such addresses to WriteDirectToPort and check its result, the
 * byte count, the message or what the file holds afterwards. Each test makes its own folder and
 * printer system, so they share no state and can run in any order.
 */
#include "printer_system.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

// The Linux printing's own part that runs without a CUPS scheduler: ports as device files.
class TestPrinterSystemCups : public QObject
{
    Q_OBJECT

private slots:
    void portDevicePath_data();
    void portDevicePath();
    void directWriteReachesTheDeviceFile();
    void aFileQueueHoldsTheLastPrintAlone();
    void directWriteToAMissingDevice();
    void directWriteToAPortThatNeverDrainsFailsWithinItsLimit();
};

void TestPrinterSystemCups::portDevicePath_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");

    // An empty expected path means that the port names no device file on this machine, so there is
    // nothing to open directly.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a device file") << "/dev/usb/lp0" << "/dev/usb/lp0";
    QTest::newRow("parallel queue") << "parallel:/dev/lp0" << "/dev/lp0";
    // The options from the question mark on must not end up in the path, or the open would look
    // for a file of that longer name.
    QTest::newRow("serial queue with options") << "serial:/dev/ttyUSB0?baud=38400+bits=8" << "/dev/ttyUSB0";
    QTest::newRow("file queue with an empty authority") << "file:///dev/usb/lp1" << "/dev/usb/lp1";
    QTest::newRow("file queue") << "file:/dev/usb/lp1" << "/dev/usb/lp1";
    // Only an empty authority means this machine; with a host in it the path belongs to another
    // computer.
    QTest::newRow("file queue on another host") << "file://host/dev/lp0" << "";
    QTest::newRow("usb queue") << "usb://EPSON/TM-T20II?serial=X" << "";
    QTest::newRow("network queue") << "socket://192.168.1.50:9100" << "";
}

void TestPrinterSystemCups::portDevicePath()
{
    QFETCH(QString, port);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(PortDevicePath(port.toStdString())), path);
}

void TestPrinterSystemCups::directWriteReachesTheDeviceFile()
{
    QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("lp0"));
    QFile file(device);
    // Opening for writing creates the empty file. The direct write needs it to exist, as the test
    // with the missing device shows.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::vector<uint8_t> bytes{0x1b, 0x40, 'O', 'K', 0x0a};

    size_t written = 0;
    std::string message;
    QVERIFY(CreateSystemPrinterSystem()->WriteDirectToPort("parallel:" + device.toStdString(), bytes, written,
                                                           message));

    QCOMPARE(written, bytes.size());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The same five bytes as above: 0x40 is '@' and 0x0a is the newline.
    QCOMPARE(file.readAll(), QByteArray("\x1b@OK\n"));
}

// The scheduler empties a file queue's file for each job; a direct write does the same.
void TestPrinterSystemCups::aFileQueueHoldsTheLastPrintAlone()
{
    QTemporaryDir folder;
    const QString receipts = folder.filePath(QStringLiteral("receipts.bin"));
    const std::unique_ptr<PrinterSystem> system = CreateSystemPrinterSystem();
    size_t written = 0;
    std::string message;
    QFile file(receipts);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The long print goes first so that leftovers would show: without emptying the file, the 4
    // bytes of the second print would be followed by 845 old ones, and appending would give 853.
    QVERIFY(system->WriteDirectToPort("file://" + receipts.toStdString(), std::vector<uint8_t>(849, 'r'), written,
                                      message));
    QVERIFY(system->WriteDirectToPort("file://" + receipts.toStdString(), {'D', 'A', 'Y', 0x0a}, written, message));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("DAY\n"));
}

void TestPrinterSystemCups::directWriteToAMissingDevice()
{
    QTemporaryDir folder;
    const std::string device = folder.filePath(QStringLiteral("lp9")).toStdString();

    size_t written = 0;
    std::string message;
    QVERIFY(!CreateSystemPrinterSystem()->WriteDirectToPort(device, {0x0a}, written, message));

    QCOMPARE(written, size_t(0));
    // Error 2 is ENOENT. The whole sentence is compared, so a change of wording in the printer
    // system has to be made here too.
    QCOMPARE(QString::fromStdString(message),
             QString::fromStdString("Cannot open port '" + device +
                                    "' directly (error 2). Port not found. Ensure the printer is connected."));
}

// A printer behind a port that takes nothing (out of paper, off line): the write gives up at its
// limit and says how far it got, and the worker is free for the next print, which goes.
void TestPrinterSystemCups::directWriteToAPortThatNeverDrainsFailsWithinItsLimit()
{
    QTemporaryDir folder;
    const std::string stuck = folder.filePath(QStringLiteral("ttyS0")).toStdString();
    // A FIFO behaves like a stalled port: the kernel buffers a limited amount and takes no more
    // until somebody reads.
    QVERIFY(::mkfifo(stuck.c_str(), 0600) == 0);
    // The printer's end: open, never read.
    const int printerEnd = ::open(stuck.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the reading end open before there is a writer. It has to stay open during
    // the write, as a pipe without a reader reports an error instead of filling up.
    QVERIFY(printerEnd >= 0);
    const std::shared_ptr<PrinterSystem> system = CreateSystemPrinterSystem(200ms);
    // 256 KiB is more than a Linux pipe holds by default (64 KiB), so the write gets going and
    // then stalls, which leaves the count above zero and below 262144.
    const std::vector<uint8_t> receipt(256 * 1024, 'x');

    struct Outcome {
        // Set last by the thread and polled by the test: once it reads true, the plain fields
        // below are complete and may be read without a lock.
        std::atomic<bool> done{false};
        bool printed = true;
        size_t written = 0;
        std::string message;
    };
    // Shared with the thread, which copies all it uses: if the wait below times out, this function
    // returns while the thread may still be writing here.
    const auto outcome = std::make_shared<Outcome>();
    // On a thread of its own, so that a write that never returns fails the test instead of hanging it.
    std::thread([system, stuck, receipt, outcome] {
        outcome->printed = system->WriteDirectToPort("serial:" + stuck + "?baud=9600", receipt, outcome->written,
                                                     outcome->message);
        outcome->done = true;
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
    ::close(printerEnd);

    QVERIFY(!outcome->printed);
    QVERIFY(outcome->written > 0 && outcome->written < receipt.size());
    // The message names the bare device path, without the scheme and the options of the address
    // that was passed in.
    QCOMPARE(QString::fromStdString(outcome->message),
             QString::fromStdString("Direct port write to '" + stuck + "' wrote " + std::to_string(outcome->written)
                                    + "/262144 bytes (timed out)."));

    const QString working = folder.filePath(QStringLiteral("lp0"));
    QFile file(working);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    size_t written = 0;
    std::string message;
    QVERIFY(system->WriteDirectToPort(working.toStdString(), {'O', 'K', 0x0a}, written, message));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("OK\n"));
}

QTEST_GUILESS_MAIN(TestPrinterSystemCups)
#include "tst_printer_system_cups.moc"
