/*
 * Drives a KitchenPrinterSetupSheetState directly, with no window, and checks what it reports,
 * what it stores and what reaches a fake printer on loopback. init() gives each test a new storage
 * directory, printer and sheet; cleanup() takes the sheet and printer down and clears the static
 * state that would carry over. Tests usually fill the sheet through typeIn(), run one Action to
 * its end with awaitTask(), then compare the message, the flags and storedPrinter(). Some hold the
 * returned task instead, to look at or destroy the sheet just after the action has started.
 */
#include "await_task.h"
#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/staff/printer/kitchen_printer_setup_sheet.h"
#include "json_compare.h"
#include "printing/printer_test_page.h"

#include "escpos_decoder.h"
#include "fake_network_printer.h"
#include "unreachable_port.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Action = KitchenPrinterSetupSheetState::Action;
using Behaviour = FakeNetworkPrinter::Behaviour;

namespace {

const QString localhost = QStringLiteral("127.0.0.1");

// A port on which nothing listens: taken from the system, then let go.
}  // namespace

// Lets Behaviour serve as a QTest data column. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Behaviour)

// The set-up sheet's state against the fake network printer over loopback, with its own session
// store.
class TestKitchenPrinterSetup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeNetworkPrinter> printer;
    std::unique_ptr<KitchenPrinterSetupSheetState> sheet;

    // Reads the session back through KioskStorage instead of asking the sheet, so it shows what
    // was really saved. It gives nullopt both when there is no session and when the session has no
    // "printer" entry, so a test can write !storedPrinter() for "nothing stored" in either case.
    std::optional<Json> storedPrinter()
    {
        const std::optional<Json> session = awaitTask(KioskStorage::load());
        if (!session || !session->contains("printer"))
            return std::nullopt;
        return session->at("printer");
    }

    // The sheet as it opens, with the address and port typed in and its switch on.
    void typeIn(const QString& ip, const QString& port)
    {
        // load() sets the switch and both fields from the store, so it has to finish before the
        // typed values go in.
        awaitTask(sheet->load());
        sheet->setEnabled(true);
        sheet->ipController()->setText(ip);
        sheet->portController()->setText(port);
    }

    // Has a meaning only after init() has called listen() on the fake.
    QString printerPort() const { return QString::number(printer->port()); }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        // Set before the sheet is made or KioskStorage is used, so that whatever reads PUBLIC
        // finds this test's own empty directory.
        qputenv("PUBLIC", root->path().toUtf8());
        KioskStorage::testMode = false;
        // Loopback requests: at most 20 times fast, so a loaded machine never times out a connection.
        Clock::setTimeScale(20);
        printer = std::make_unique<FakeNetworkPrinter>();
        QVERIFY(printer->listen());
        sheet = std::make_unique<KitchenPrinterSetupSheetState>();
    }

    void cleanup()
    {
        // The sheet goes before the printer, so it never outlives the fake it may still be
        // connected to.
        sheet.reset();
        printer.reset();
        // root is left in place here: its directory must still exist while the session is cleared.
        // The next init() replaces it.
        awaitTask(KioskStorage::clear());
        KioskConfig::setPrinterIp({});
        KioskConfig::setPrinterPort({});
        Clock::reset();
    }

    void opensWithTheStoredSettings()
    {
        // The port is 9200 and not the default 9100, so a sheet that ignored the stored value
        // would fail the comparison below.
        awaitTask(KioskStorage::savePrinterSettings(true, QStringLiteral("10.0.0.7"), QStringLiteral("9200")));
        awaitTask(sheet->load());
        QVERIFY(sheet->loaded());
        QCOMPARE(sheet->ipController()->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(sheet->portController()->text(), QStringLiteral("9200"));
        QVERIFY(sheet->enabled());
        QVERIFY(sheet->message().isEmpty());
        QVERIFY(sheet->keyboardTarget().isEmpty());
    }

    void switchStartsFromThePanelWhenNothingIsStored_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::newRow("panel on") << true;
        QTest::newRow("panel off") << false;
    }

    void switchStartsFromThePanelWhenNothingIsStored()
    {
        QFETCH(bool, panel);
        // Given before load(), which falls back on it when the store has no printer entry. The
        // address then stays empty, while the port field is filled with 9100 as real text.
        sheet->setPanelPrinterEnabled(panel);
        awaitTask(sheet->load());
        QCOMPARE(sheet->enabled(), panel);
        QCOMPARE(sheet->ipController()->text(), QString());
        QCOMPARE(sheet->portController()->text(), QStringLiteral("9100"));
    }

    void connectStoresTheSettings()
    {
        // The blanks around the address are deliberate: the stored entry and KioskConfig must both
        // hold the trimmed 127.0.0.1.
        typeIn(QStringLiteral(" 127.0.0.1 "), printerPort());
        awaitTask(sheet->run(Action::Connect));

        QCOMPARE(sheet->message(), QStringLiteral("Printer connected and settings saved."));
        QVERIFY(!sheet->messageIsError());
        QVERIFY(!sheet->connectBusy());
        // The port is stored as a string, not as a number, and windows_printer_name is written as
        // an empty string when none was stored before.
        const Json expected = {
            {"ip", "127.0.0.1"}, {"port", printerPort().toStdString()}, {"enabled", true}, {"windows_printer_name", ""}};
        COMPARE_JSON(storedPrinter().value_or(Json()), expected);
        QCOMPARE(KioskConfig::printerIp(), localhost);
        QCOMPARE(KioskConfig::printerPort(), printerPort());
        // The result is what the sheet's opener gets on closing; true tells it that settings were
        // saved.
        QCOMPARE(sheet->result(), QVariant(true));
        // The connection is opened and closed; no byte goes to the printer.
        QTRY_COMPARE(printer->received().size(), 1);
        QVERIFY(printer->received().first().isEmpty());
    }

    void connectKeepsTheWindowsPrinterName()
    {
        // The sheet has no say over this name, so Connect has to carry it over from the stored
        // entry. Building the entry from the typed fields alone would leave it empty and fail
        // here.
        awaitTask(KioskStorage::save({{"printer", {{"ip", "10.0.0.1"}, {"windows_printer_name", "EPSON TM-T20"}}}}));
        typeIn(localhost, printerPort());
        awaitTask(sheet->run(Action::Connect));
        QCOMPARE(storedPrinter().value_or(Json()).value("windows_printer_name", ""), "EPSON TM-T20");
    }

    void checkReportsOnlineAndStoresNothing()
    {
        typeIn(localhost, printerPort());
        awaitTask(sheet->run(Action::Check));

        QCOMPARE(sheet->message(), QStringLiteral("Printer is online at 127.0.0.1:%1.").arg(printer->port()));
        QVERIFY(!sheet->messageIsError());
        QVERIFY(!storedPrinter());
        // A null result tells the opener that nothing was saved, even though the printer answered.
        QVERIFY(sheet->result().isNull());
        QCOMPARE(KioskConfig::printerIp(), QString());
    }

    void testPageIsPrinted()
    {
        typeIn(localhost, printerPort());
        awaitTask(sheet->run(Action::TestPage));

        QCOMPARE(sheet->message(), QStringLiteral("Test page sent to printer."));
        QTRY_COMPARE(printer->received().size(), 1);
        const QByteArray page = printer->received().first();
        const QByteArray rule(32, '-');
        // The first literal ends in a zero byte, so its length must be given or the byte would be
        // lost: 2 + 3 + 3 bytes of commands, 11 for "TEST PRINT" with its line break and 3 more
        // make 22. Changing the text means counting again.
        QCOMPARE(page, QByteArray("\x1b\x40\x1b\x61\x01\x1b\x21\x30" "TEST PRINT\n" "\x1b\x21\x00", 22) + rule + "\n" +
                           "Printer is working!\n" + rule + "\n\n\n\n" + QByteArray("\x1d\x56\x41\x10", 4));
        // The comparison above pins the exact bytes; this one shows that the decoder shared by
        // tests can read the same page back as text.
        const QString text = decodeEscPosToText(page);
        QVERIFY2(text.contains(QStringLiteral("TEST PRINT\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Printer is working!\n")), qPrintable(text));
        QVERIFY(!storedPrinter());
    }

    void emptyPortMeans9100()
    {
        // The default port can only be proved by a printer that listens on 9100 itself, so a
        // second fake is used beside the one from init(). The test is skipped, not failed, where
        // another program holds that port.
        FakeNetworkPrinter standard;
        if (!standard.listen(9100))
            QSKIP("port 9100 is taken on this machine");
        typeIn(localhost, QString());
        awaitTask(sheet->run(Action::Check));
        QCOMPARE(sheet->message(), QStringLiteral("Printer is online at 127.0.0.1:9100."));
        awaitTask(sheet->run(Action::Connect));
        // The port is saved as the number used, "9100", not as the empty text of the field.
        QCOMPARE(storedPrinter().value_or(Json()).value("port", ""), "9100");
    }

    void printerThatCannotBeReached_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("wrongPort");
        QTest::addColumn<QString>("text");

        // %1 is left open here because the port is known only at run time; the test fills it in
        // with arg(), which replaces both places where the time-out text uses it.
        const QString refused = QStringLiteral(
            "Connection refused at 127.0.0.1:%1.\n\nThe printer responded but rejected the connection.\nPossible "
            "causes:\n• Wrong port — standard ESC/POS port is 9100\n• Printer's network printing is disabled in its "
            "settings\n• Another device is already using this port");
        QTest::newRow("refused") << Behaviour::refuse << false << refused;
        // The fake itself is willing to print, but the sheet is sent to a port where nothing
        // listens. Staff must read the same text as for a printer that refuses.
        QTest::newRow("wrong port") << Behaviour::print << true << refused;
        QTest::newRow("time-out") << Behaviour::stall << false
                                  << "Connection timed out to 127.0.0.1:%1.\n\nPossible causes:\n• Printer is powered "
                                     "off or in sleep mode\n• Wrong IP address — verify it on the printer's self-test "
                                     "page\n• Printer is on a different network subnet\n• Firewall or router blocking "
                                     "port %1";
    }

    void printerThatCannotBeReached()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, wrongPort);
        QFETCH(QString, text);
        printer->setBehaviour(behaviour);
        const quint16 port = wrongPort ? unreachablePort() : printer->port();
        // Address, port and switch all differ from what is typed below, so a failed action that
        // saved any of them would show up when the entry is compared with its earlier state.
        awaitTask(KioskStorage::savePrinterSettings(false, QStringLiteral("10.9.9.9"), QStringLiteral("9100")));
        const std::optional<Json> before = storedPrinter();

        for (const Action action : {Action::Connect, Action::Check, Action::TestPage}) {
            // Loading and typing again gives each action the same start, whatever the failed one
            // before it left in the sheet.
            typeIn(localhost, QString::number(port));
            awaitTask(sheet->run(action));
            QCOMPARE(sheet->message(), text.arg(port));
            QVERIFY(sheet->messageIsError());
            // All three flags are checked after each action: a failure has to lower the flag just
            // as success does, or the button would stay busy.
            QVERIFY(!sheet->connectBusy() && !sheet->checkBusy() && !sheet->testBusy());
        }
        COMPARE_JSON(storedPrinter().value_or(Json()), before.value_or(Json()));
        QVERIFY(sheet->result().isNull());
        QVERIFY(printer->received().isEmpty());
    }

    void invalidInputConnectsNowhere_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("text");
        // The port is left empty in the address rows, which is valid and means 9100, so only the
        // address can be at fault.
        QTest::newRow("empty address") << "" << "" << "Enter an IP address first.";
        QTest::newRow("three groups") << "127.0.0" << "" << "Invalid IP address format. Use: 192.168.x.x";
        // Four groups of digits have the right shape, so 300 is turned down for its size and gets
        // the message that quotes the address.
        QTest::newRow("group above 255") << "127.0.0.300" << ""
                                         << "Invalid IP address \"127.0.0.300\" — each part must be 0–255.";
        QTest::newRow("port 0") << "127.0.0.1" << "0" << "Invalid port number. Standard ESC/POS port is 9100.";
    }

    void invalidInputConnectsNowhere()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, text);
        typeIn(ip, port);
        // Puts the keyboard on a field first, so that the empty keyboardTarget() below proves that
        // run() closed it even though the input was invalid.
        sheet->focusField(QStringLiteral("ip"));
        // Held, not awaited: a QCoro task starts running at the call, so one that is ready on
        // return has finished without waiting for anything.
        QCoro::Task<> running = sheet->run(Action::Connect);
        // Checked at once: no busy flag, no connection.
        QVERIFY(running.isReady());
        QCOMPARE(sheet->message(), text);
        QVERIFY(sheet->messageIsError());
        QVERIFY(!sheet->connectBusy());
        QVERIFY(sheet->keyboardTarget().isEmpty());
        // Gives the event loop time in which a connection opened by mistake would reach the fake;
        // without it the next check could pass too early.
        QTest::qWait(50);
        QVERIFY(printer->received().isEmpty());
        QVERIFY(!storedPrinter());
    }

    void closingDuringConnectStoresNothing()
    {
        // A stalling printer keeps Connect waiting long enough for the sheet to be closed in the
        // middle of it.
        printer->setBehaviour(Behaviour::stall);
        typeIn(localhost, printerPort());
        QCoro::Task<> running = sheet->run(Action::Connect);
        QVERIFY(sheet->connectBusy());
        // Destroys the state while its own coroutine is suspended. The coroutine must still run to
        // its end, but without saving anything or setting KioskConfig.
        sheet.reset();
        QTRY_VERIFY(running.isReady());
        QVERIFY(!storedPrinter());
        QCOMPARE(KioskConfig::printerIp(), QString());
    }

    void eachButtonHasItsOwnBusyFlag()
    {
        printer->setBehaviour(Behaviour::stall);
        typeIn(localhost, printerPort());
        // The two actions overlap: Check starts while Connect is still waiting, and neither blocks
        // the other or raises its flag.
        QCoro::Task<> connecting = sheet->run(Action::Connect);
        QCoro::Task<> checking = sheet->run(Action::Check);
        QVERIFY(sheet->connectBusy());
        QVERIFY(sheet->checkBusy());
        QVERIFY(!sheet->testBusy());
        // Tasks can only be moved, and both must end before the flags are read again.
        awaitTask(std::move(connecting));
        awaitTask(std::move(checking));
        QVERIFY(!sheet->connectBusy() && !sheet->checkBusy());
    }

    void switchAndFieldsClearTheMessage()
    {
        // An empty address fails at once without a connection, which is the quickest way to get a
        // message on the sheet.
        typeIn(QString(), QString());
        awaitTask(sheet->run(Action::Check));
        QVERIFY(!sheet->message().isEmpty());
        sheet->focusField(QStringLiteral("port"));
        QVERIFY(sheet->message().isEmpty());
        QCOMPARE(sheet->keyboardController(), sheet->portController());

        awaitTask(sheet->run(Action::Check));
        sheet->focusField(QStringLiteral("ip"));
        // Switching off takes the keyboard away as well: the target becomes empty and the
        // controller null, so nothing can be typed into a field that is no longer in use.
        sheet->setEnabled(false);
        QVERIFY(sheet->message().isEmpty());
        QVERIFY(sheet->keyboardTarget().isEmpty());
        QCOMPARE(sheet->keyboardController(), nullptr);
        // The switch alone stores nothing.
        QVERIFY(!storedPrinter());
    }
};

// A QCoreApplication is enough, since the state is driven without any window. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKitchenPrinterSetup)
#include "tst_kitchen_printer_setup.moc"
