#include "await_task.h"
#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "shell/view_url.h"

#include "fake_network_printer.h"
#include "touch_view.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// Defined by the registration code that Qt generates for the QML module; it must run before a view
// loads the module's types.
void qml_register_types_Kiosk();

// The set-up sheet in the root view, as the control panel opens it: typed on the kiosk's keyboard,
// tried against the fake network printer, and closed with what was stored.
class TestKitchenPrinterSetupView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeNetworkPrinter> printer;
    std::unique_ptr<QQuickView> view;
    // One navigator serves all tests, so cleanup() has to empty and detach it before the next view
    // is made.
    Navigator* nav = Navigator::instance();
    // Set by openSheet() and moved out when a test awaits it, so the result can be taken once for
    // each opening.
    std::optional<QCoro::Task<QVariant>> closed;

    // Gives null for an item that is absent or hidden, which the tests use to check that something
    // is not shown.
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }
    // The item must already be visible, since the pointer is used without a check; wait for it
    // first where it may still be on its way.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        // A failure here leaves only this helper, so the name in the message is what tells which
        // tap went wrong.
        QVERIFY2(target, qPrintable(name));
        touch_view::tapCentre(view.get(), target);
    }

    // Types on the keyboard's symbols page, where the digits and the dot are.
    void type(const QString& keys)
    {
        // This key is there only while another page is shown. On a second call the symbols page is
        // still up and the tap is skipped.
        if (item(QStringLiteral("key:123")))
            tap(QStringLiteral("key:123"));
        for (const QChar key : keys)
            tap(QStringLiteral("key:") + key);
    }

    void erase(int count)
    {
        for (int i = 0; i < count; ++i)
            tap(QStringLiteral("key:BACKSPACE"));
    }

    void openSheet(bool panelPrinterEnabled = false)
    {
        closed = nav->push({.source = viewUrl(QStringLiteral("features/staff/printer/KitchenPrinterSetupSheet.qml")),
                            .properties = {{QStringLiteral("printerEnabled"), panelPrinterEnabled}},
                            .kind = Navigator::Kind::Sheet});
        QTRY_VERIFY(item(QStringLiteral("kitchenPrinterSetupSheet")));
        // The item exists before the sheet has finished sliding in. Waiting for full progress
        // keeps the taps that follow from aiming at a moving target.
        QTRY_COMPARE(item(QStringLiteral("kitchenPrinterSetupSheet"))->property("progress").toReal(), 1.0);
    }

    // Switch on, then the address and the port typed in.
    void fillIn(const QString& ip, quint16 port)
    {
        // The tap toggles, so the sheet must have been opened with the switch off.
        tap(QStringLiteral("printerEnableSwitch"));
        QTRY_VERIFY(item(QStringLiteral("printerSetupForm")));
        tap(QStringLiteral("printerField:ip"));
        QTRY_VERIFY(item(QStringLiteral("virtualKeyboard")));
        type(ip);
        tap(QStringLiteral("printerField:port"));
        // The port field starts with the default, so "9100" takes four backspaces before the new
        // port can be typed.
        erase(text(QStringLiteral("printerFieldText:port")).size());
        type(QString::number(port));
        QCOMPARE(text(QStringLiteral("printerFieldText:ip")), ip);
        QCOMPARE(text(QStringLiteral("printerFieldText:port")), QString::number(port));
    }

    void shot(const QString& name) { touch_view::screenshot(view.get(), name); }

private slots:
    void initTestCase()
    {
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", root->path().toUtf8());
        Clock::setTimeScale(20);
        printer = std::make_unique<FakeNetworkPrinter>();
        QVERIFY(printer->listen());
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        nav->replaceAll({QStringLiteral("Control Panel Screen"),
                         QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR") +
                                             QStringLiteral("/tests/app/ui/StandInScreen.qml"))});
        QTRY_VERIFY(item(QStringLiteral("standInScreen")));
    }

    void cleanup()
    {
        // Any sheet that a failed test left open is popped while the view still exists, and its
        // task is dropped before the view goes.
        nav->popToFirst();
        closed.reset();
        view.reset();
        nav->detach();
        printer.reset();
        awaitTask(KioskStorage::clear());
        Clock::reset();
    }

    void switchedOffShowsOnlyTheHint()
    {
        openSheet(false);
        QCOMPARE(text(QStringLiteral("printerSetupTitle")), QStringLiteral("Kitchen Printer Setup"));
        QVERIFY(item(QStringLiteral("printerSetupPlaceholder")));
        QVERIFY(!item(QStringLiteral("printerSetupForm")));
        QVERIFY(!item(QStringLiteral("virtualKeyboard")));
        shot(QStringLiteral("printer_setup_off"));

        tap(QStringLiteral("printerEnableSwitch"));
        QTRY_VERIFY(item(QStringLiteral("printerSetupForm")));
        QCOMPARE(text(QStringLiteral("printerFieldText:port")), QStringLiteral("9100"));
        tap(QStringLiteral("printerField:ip"));
        QTRY_VERIFY(item(QStringLiteral("virtualKeyboard")));
        shot(QStringLiteral("printer_setup_empty"));

        // Switched on and closed without "Connect": nothing stored, nothing to tell the panel.
        tap(QStringLiteral("printerSetupClose"));
        QTRY_VERIFY(closed->isReady());
        QVERIFY(awaitTask(std::move(*closed)).isNull());
        QVERIFY(!awaitTask(KioskStorage::load()));
    }

    void connectedPrinterIsStoredAndTheSheetSaysSo()
    {
        openSheet(false);
        fillIn(QStringLiteral("127.0.0.1"), printer->port());
        tap(QStringLiteral("printerConnectButton"));
        QTRY_COMPARE(text(QStringLiteral("printerStatusText")), QStringLiteral("Printer connected and settings saved."));
        QVERIFY(!item(QStringLiteral("virtualKeyboard")));
        shot(QStringLiteral("printer_setup_connected"));

        // A tap above the sheet closes it, telling the panel a printer is stored.
        touch_view::tapAt(view.get(), {540, 40});
        QTRY_VERIFY(closed->isReady());
        QCOMPARE(awaitTask(std::move(*closed)), QVariant(true));
        const Json stored = awaitTask(KioskStorage::loadPrinterSettings());
        QCOMPARE(stored.value("ip", ""), "127.0.0.1");
        QCOMPARE(stored.value("enabled", false), true);
    }

    void refusedPrinterShowsTheDiagnosis()
    {
        printer->setBehaviour(FakeNetworkPrinter::Behaviour::refuse);
        // With the panel's printer on, the form is there at once. fillIn() would not do here,
        // because its first tap would switch the printer off.
        openSheet(true);
        QVERIFY(item(QStringLiteral("printerSetupForm")));
        tap(QStringLiteral("printerField:ip"));
        type(QStringLiteral("127.0.0.1"));
        tap(QStringLiteral("printerField:port"));
        erase(4);
        type(QString::number(printer->port()));
        tap(QStringLiteral("printerCheckButton"));
        QTRY_VERIFY(text(QStringLiteral("printerStatusText")).startsWith(QStringLiteral("Connection refused at 127.0.0.1:")));
        // The check button is out of sight while the check runs; its return shows that the sheet
        // can be used again.
        QTRY_VERIFY(item(QStringLiteral("printerCheckButton")));
        shot(QStringLiteral("printer_setup_error"));

        tap(QStringLiteral("printerSetupClose"));
        QTRY_VERIFY(closed->isReady());
        QVERIFY(awaitTask(std::move(*closed)).isNull());
    }
};

// A real window is shown, so this needs the GUI application and not the guiless one.
QTEST_MAIN(TestKitchenPrinterSetupView)
#include "tst_kitchen_printer_setup_view.moc"
