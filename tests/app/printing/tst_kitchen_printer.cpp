/*
 * Runs KitchenPrinter over real sockets against a fake printer on the same machine. init() points
 * the storage at a temporary folder and starts the printer; a test then stores the settings,
 * prints, and compares the returned failure text with what the printer received. printTicket()
 * takes the whole way through the stored settings, while send() hands address, port and document
 * over directly and gets the bare failure. Arrivals are awaited with QTRY_COMPARE, as sending can
 * finish before the printer has taken in the ticket.
 */
#include "await_task.h"
#include "core/session/kiosk_storage.h"
#include "receipt_fixture.h"
#include "printing/kitchen_ticket.h"
#include "printing/kitchen_printer.h"

#include "fake_network_printer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeNetworkPrinter::Behaviour;

namespace {

// Written as digits because KitchenPrinter refuses names; "localhost" would fail as an invalid
// address.
const QString localhost = QStringLiteral("127.0.0.1");

// Short limits, so a printer that does not answer costs the test a moment only.
const KitchenPrinter::Limits quickLimits{300ms, 300ms};

// Larger than what the system's socket buffers hold, so the kiosk is still writing when the
// printer misbehaves; zero bytes keep its console copy short.
QByteArray largeDocument()
{
    return QByteArray(32 * 1024 * 1024, '\0');
}

}  // namespace

// Lets the enum be used as a column type in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(Behaviour)

class TestKitchenPrinter : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // A new one for each test, so received() starts empty. Its port is known only after listen(),
    // which is why the tests ask for port() each time.
    std::unique_ptr<FakeNetworkPrinter> printer;

    // The port is passed as text, the form in which it is stored; that makes it possible to store
    // one that is not a number.
    void storeSettings(bool enabled, const QString& ip, const QString& port)
    {
        awaitTask(KioskStorage::savePrinterSettings(enabled, ip, port));
    }

    // The failure's text, "" when the ticket was sent or there was nothing to send.
    QString printTicket(const ReceiptOrder& order = fixture::order())
    {
        return awaitTask(KitchenPrinter::printOrderTicket(order, quickLimits)).value_or(QString());
    }

    QString send(std::function<QByteArray()> document)
    {
        // The document is handed over as a function that builds it, not as finished bytes. The
        // result is the failure as it occurred, without the address and advice that printTicket()
        // returns.
        return awaitTask(KitchenPrinter::sendDocument(localhost, printer->port(), std::move(document), quickLimits))
            .value_or(QString());
    }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        // Has to be set before a test touches the storage, so that the settings go to the
        // temporary folder.
        qputenv("PUBLIC", root->path().toUtf8());
        printer = std::make_unique<FakeNetworkPrinter>();
        QVERIFY(printer->listen());
    }

    void cleanup()
    {
        printer.reset();
        // The temporary folder still exists here, since root is replaced only by the next init().
        // Settings left behind would turn the printer on for noSettingsStored().
        awaitTask(KioskStorage::clear());
        Clock::reset();
    }

    void capturedBytesAreTheBuiltTicket()
    {
        storeSettings(true, localhost, QString::number(printer->port()));
        fixture::pinClock();

        QCOMPARE(printTicket(), QString());

        QTRY_COMPARE(printer->received().size(), 1);
        // Pinned a second time so that the ticket built for the comparison is made at the same
        // clock time as the printed one; a different time in its text would make the bytes differ.
        fixture::pinClock();
        QCOMPARE(printer->received().first(), generateOrderReceiptBytes(fixture::order()));
    }

    void noKitchenPrinter_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("ip");

        QTest::newRow("switched off") << false << localhost;
        // A missing address counts as having no kitchen printer: nothing is sent, and no failure
        // is reported.
        QTest::newRow("switched on without an address") << true << "";
    }

    void noKitchenPrinter()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, ip);
        storeSettings(enabled, ip, QString::number(printer->port()));

        QCOMPARE(printTicket(), QString());

        // Gives a ticket sent by mistake the time to arrive; checked at once, the list would be
        // empty in either case.
        QTest::qWait(50);
        QVERIFY(printer->received().isEmpty());
    }

    void noSettingsStored()
    {
        QCOMPARE(printTicket(), QString());
    }

    void portThatIsNotANumberMeans9100()
    {
        // A second printer is needed because this test is about the fixed port 9100. Where another
        // program holds that port, the test is skipped and does not fail.
        FakeNetworkPrinter standard;
        if (!standard.listen(9100))
            QSKIP("port 9100 is taken on this machine");
        storeSettings(true, localhost, QStringLiteral("9100a"));

        QCOMPARE(printTicket(), QString());

        QTRY_COMPARE(standard.received().size(), 1);
    }

    void addressIsFourDecimalOctets_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("failure");

        // "000" and "001" are read as 0 and 1, so the ticket reaches the printer at 127.0.0.1.
        QTest::newRow("leading zeros are decimal") << "127.000.000.001" << "";
        // A name that would resolve to this very printer is still never looked up.
        QTest::newRow("a name") << "localhost" << "Print failed: Invalid printer address 'localhost'";
        QTest::newRow("a group above 255") << "127.0.0.256" << "Print failed: Invalid printer address '127.0.0.256'";
    }

    void addressIsFourDecimalOctets()
    {
        QFETCH(QString, ip);
        QFETCH(QString, failure);
        storeSettings(true, ip, QString::number(printer->port()));

        QCOMPARE(printTicket(), failure);
        QTRY_COMPARE(printer->received().size(), failure.isEmpty() ? 1 : 0);
    }

    void printerThatFails_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QString>("text");

        // The %1 is filled in by the test with the printer's port, which does not exist yet in a
        // form this table could know.
        QTest::newRow("refusing") << Behaviour::refuse
                                  << "Connection refused by 127.0.0.1:%1.\n\nVerify the printer IP and port in the "
                                     "Control Panel.";
        // The kiosk gives up after the 300 ms of quickLimits, and the user reads the same advice
        // as for a printer that is switched off.
        QTest::newRow("not answering") << Behaviour::stall
                                       << "Printer connection timed out (127.0.0.1:%1).\n\nCheck the printer is "
                                          "powered on and connected to the network.";
    }

    void printerThatFails()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(QString, text);
        printer->setBehaviour(behaviour);
        storeSettings(true, localhost, QString::number(printer->port()));

        QCOMPARE(printTicket(), text.arg(printer->port()));
        QVERIFY(printer->received().isEmpty());
    }

    void printerMisbehavingWhileTheKioskWrites_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QString>("failure");

        QTest::newRow("reset") << Behaviour::reset
                               << "The printer closed the connection before the whole ticket was sent.";
        QTest::newRow("never reading") << Behaviour::neverRead << "Sending the ticket timed out";
    }

    void printerMisbehavingWhileTheKioskWrites()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(QString, failure);
        printer->setBehaviour(behaviour);

        // The size of the document matters: a short ticket would already be in the system's
        // buffers, and the kiosk would be done before the printer misbehaves.
        QCOMPARE(send(largeDocument), failure);
        QVERIFY(printer->received().isEmpty());
    }

    void smallTicketToAPrinterThatNeverReads()
    {
        // The system takes a ticket's few bytes whole; the printer reads them when it can.
        printer->setBehaviour(Behaviour::neverRead);
        // An empty result means that the system has accepted the bytes, not that the printer has
        // read or printed them.
        QCOMPARE(send([] { return generateOrderReceiptBytes(fixture::order()); }), QString());
    }

    void failureText_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");

        const QString timedOut = QStringLiteral(
            "Printer connection timed out (10.0.0.9:9100).\n\nCheck the printer is powered on and connected to the "
            "network.");
        // Both time-outs, while connecting and while sending, lead to the same text, since the
        // user has the same things to check.
        QTest::newRow("connect time-out") << "Connection timed out" << timedOut;
        QTest::newRow("send time-out") << "Sending the ticket timed out" << timedOut;
        QTest::newRow("refused") << "Connection refused"
                                 << "Connection refused by 10.0.0.9:9100.\n\nVerify the printer IP and port in the "
                                    "Control Panel.";
        // This text leaves out the port: the device as a whole cannot be reached, so only its
        // address helps. "No route to host" is treated alike.
        QTest::newRow("unreachable") << "Network unreachable"
                                     << "Cannot reach printer at 10.0.0.9.\n\nEnsure the printer is on the same "
                                        "network.";
        QTest::newRow("no route") << "No route to host"
                                  << "Cannot reach printer at 10.0.0.9.\n\nEnsure the printer is on the same network.";
        // A failure without advice of its own is passed on word for word behind "Print failed: ".
        QTest::newRow("closed early") << "The printer closed the connection before the whole ticket was sent."
                                      << "Print failed: The printer closed the connection before the whole ticket "
                                         "was sent.";
        // The printer's name did not resolve: the kiosk is not offline for that.
        QTest::newRow("a failed look-up names the printer")
            << "Failed host lookup: 'printer.local'" << "Print failed: Failed host lookup: 'printer.local'";
    }

    void failureText()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QCOMPARE(KitchenPrinter::failureText(QStringLiteral("10.0.0.9"), 9100, failure), text);
    }
};

QTEST_GUILESS_MAIN(TestKitchenPrinter)
#include "tst_kitchen_printer.moc"
