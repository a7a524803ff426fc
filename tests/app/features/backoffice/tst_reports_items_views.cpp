/*
 * Shows the two screens in a real Qt Quick window and works them by touch, finding items by name
 * and reading what they display. The backend is a fake, and printing passes through the real
 * printer plug-in to a fake printer system, so a case can follow a tap as far as the print job.
 * Each case gets a new messenger, plug-in and view, built in that order and taken down with the
 * view first. Items appear and change after a delay, so most checks that follow a tap poll instead
 * of looking once.
 */
#include "shell2_fixture.h"
#include "touch_view.h"

#include "core/backend/host_channel.h"
#include "fake_printer_system.h"
#include "features/backoffice/reports_cache.h"
#include "printer_plugin.h"
#include "shell/view_url.h"

#include <engine/queued_messenger.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTest>

// Qt's QML tooling generates this function for the Kiosk module. It is declared by hand so that
// initTestCase() can register the module's types before a view loads them.
void qml_register_types_Kiosk();

// The reports and item management screens in the root view against the fake backend: their
// states on screen, their taps, and screenshots of each (empty and failed included).
class TestReportsItemsViews : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    std::unique_ptr<QQuickView> view;
    // The registrar is built on a plain pointer to the messenger. It is declared after it, and
    // cleanup() releases it before it, so that pointer stays valid for the registrar's whole life.
    std::unique_ptr<engine::QueuedMessenger> messenger;
    std::unique_ptr<engine::PluginRegistrar> registrar;
    FakePrinterSystem* printers = nullptr;  // owned by the plug-in

    // Gives null when no visible item has the name, which is what the checks for absence rest on.
    // An item that exists but is hidden counts as absent.
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // An item of one row of a list: lists hold rows beyond what they show, so the name alone could
    // find one a finger cannot reach.
    QQuickItem* inRow(const QString& list, int row, const QString& name) const
    {
        // Stays null when the list is not on screen or has no delegate for the row. The list's
        // method is called by name because Qt has no public C++ class for a ListView.
        QQuickItem* delegate = nullptr;
        if (QQuickItem* listView = item(list))
            QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return touch_view::visibleItem(delegate, name);
    }

    // Returns false when there is nothing to tap, so the calling case fails at its own QVERIFY
    // instead of carrying on.
    bool tapInRow(const QString& list, int row, const QString& name)
    {
        QQuickItem* target = inRow(list, row, name);
        if (!target)
            return false;
        touch_view::tapCentre(view.get(), target);
        // The same pause as in tap(). It matters here because two cases tap the same control of
        // row 0 twice.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 30);
        return true;
    }

    // Looks the row up afresh on each call, so a polling check still works when the list has
    // rebuilt its delegate. A missing item reads as an empty text.
    QString rowText(int row, const QString& name) const
    {
        QQuickItem* found = inRow(QStringLiteral("itemsList"), row, name);
        return found ? found->property("text").toString() : QString();
    }

    // Polls until the item is visible and returns false at the timeout. Use it after a step that
    // takes time, and item() for what must be true at this moment.
    bool shown(const QString& name) { return QTest::qWaitFor([&] { return item(name) != nullptr; }); }

    bool tap(const QString& name)
    {
        QQuickItem* target = item(name);
        if (!target)
            return false;
        touch_view::tapCentre(view.get(), target);
        // Two quick taps on one spot would make a double tap.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 30);
        return true;
    }

    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // The screen's name is also its file name: "ReportsScreen" opens
    // features/backoffice/ReportsScreen.qml. Replacing the whole stack leaves no earlier screen
    // underneath.
    void open(const QString& screen)
    {
        kiosk.nav->replaceAll({screen, viewUrl(QStringLiteral("features/backoffice/") + screen + QStringLiteral(".qml"))});
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

private slots:
    // Once per run is enough for types and fonts, but both must be there before the first view is
    // made.
    void initTestCase()
    {
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    void init()
    {
        kiosk.start();
        kiosk.enrol();
        // Real time, so the three seconds of a toast are there to be seen.
        Clock::setTimeScale(1);
        // The cache is shared by the whole process, so results from the previous case would
        // otherwise still be there.
        reports_cache::clear();
        messenger = std::make_unique<engine::QueuedMessenger>();
        registrar = std::make_unique<engine::PluginRegistrar>(messenger.get());
        auto system = std::make_unique<FakePrinterSystem>();
        // The plain pointer has to be taken before the system is moved into the plug-in.
        // Afterwards it is the test's one way to the recorded jobs.
        printers = system.get();
        printers->printers = {{"pos-80", "USB001"}};
        PrinterPlugin::Register(registrar.get(), std::move(system));
        // Set after the plug-in has registered its handler and before the view exists, so the
        // screens find a working channel from the start.
        HostChannel::setMessenger(messenger.get());
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
    }

    void cleanup()
    {
        // The view goes first, while everything its items may call still exists. The channel then
        // lets go of the messenger before the messenger is destroyed, since it was given a plain
        // pointer.
        view.reset();
        HostChannel::setMessenger(nullptr);
        registrar.reset();
        messenger.reset();
        printers = nullptr;
        kiosk.finish();
        kiosk.nav->detach();
    }

    void reportsWithDays()
    {
        // The real date is used, as no clock time is set in these cases. Four past days get an
        // order from both kiosks; the first kiosk's amounts run 12.50, 25, 37.50 and 50.
        const QDate today = QDate::currentDate();
        for (int day = 1; day <= 4; ++day) {
            kiosk.backend->backOffice().addOrder(today.addDays(-day), 1, QStringLiteral("Counter Kiosk 1"), 12.5 * day, QStringLiteral("cash"));
            kiosk.backend->backOffice().addOrder(today.addDays(-day), 2, QStringLiteral("Window"), 8.25, QStringLiteral("card"));
        }
        open(QStringLiteral("ReportsScreen"));
        QVERIFY(shown(QStringLiteral("reportsList")));
        QVERIFY(item(QStringLiteral("reportsSummary")));
        // Without a filter there is nothing to clear, so the button is absent until a kiosk has
        // been chosen.
        QVERIFY(!item(QStringLiteral("reportsClear")));
        screenshot(QStringLiteral("backoffice_reports"));

        QVERIFY(tap(QStringLiteral("reportsKioskSelector")));
        screenshot(QStringLiteral("backoffice_reports_kiosks"));
        QVERIFY(tap(QStringLiteral("choice_Window")));
        QVERIFY(shown(QStringLiteral("reportsClear")));
        // The choice is made by name but sent as an id: "Window" is kiosk 2. The check polls
        // because the request leaves some time after the tap.
        QTRY_COMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/reports")).last().queryValue(u"kiosk_id"),
                     std::optional<QString>(QStringLiteral("2")));

        QVERIFY(tap(QStringLiteral("reportsFromChip")));
        QVERIFY(shown(QStringLiteral("datePickerDialog")));
        screenshot(QStringLiteral("backoffice_reports_date_picker"));
        // The first of the month is never later than today, whatever day the test runs. The
        // picker's cells are named after their ISO date.
        const QDate first(today.year(), today.month(), 1);
        QVERIFY(tap(QStringLiteral("day:") + first.toString(Qt::ISODate)));
        QVERIFY(tap(QStringLiteral("datePickerOk")));
        // Waits until the latest request carries the date, because the next line dereferences the
        // optional and needs it to hold a value.
        QTRY_VERIFY(kiosk.backend->requestsTo(QStringLiteral("control-panel/reports")).last().queryValue(u"from_date"));
        QCOMPARE(*kiosk.backend->requestsTo(QStringLiteral("control-panel/reports")).last().queryValue(u"from_date"),
                 first.toString(Qt::ISODate));
    }

    // A card's "Print" runs the day's report under the progress dialog; a day with nothing to print
    // ends in the printer error sheet, not in the success notice.
    void printingADay()
    {
        // One order yesterday gives the list a row 0 with something to print.
        kiosk.backend->backOffice().addOrder(QDate::currentDate().addDays(-1), 2, QStringLiteral("Window"), 8.25, QStringLiteral("card"));
        open(QStringLiteral("ReportsScreen"));
        QVERIFY(shown(QStringLiteral("reportsList")));
        QVERIFY(tapInRow(QStringLiteral("reportsList"), 0, QStringLiteral("reportPrint")));
        QVERIFY(shown(QStringLiteral("printProgressDialog")));
        screenshot(QStringLiteral("backoffice_reports_printing"));
        // Waits for the job itself, as the notice should follow a report that really reached the
        // printer.
        QTRY_COMPARE_WITH_TIMEOUT(printers->jobs().size(), std::size_t(1), 10000);
        QVERIFY(shown(QStringLiteral("printNotice")));
        QVERIFY(!item(QStringLiteral("printerErrorSheet")));

        // Two successful but empty replies, used once each. The card from the order above is still
        // on screen, so it can be tapped although the print run will find nothing.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/daily-summary")),
                                            FakeFault::answer({200, "application/json", R"({"success":true,"data":{"kiosks":[]}})"}), 1);
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/order-logs")),
                                            FakeFault::answer({200, "application/json", R"({"success":true,"data":{"orders":[]}})"}), 1);
        // The first run's notice has to be gone, or the later check that no notice shows could
        // fail because of the earlier success.
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("printNotice")), 10000);
        QVERIFY(tapInRow(QStringLiteral("reportsList"), 0, QStringLiteral("reportPrint")));
        QVERIFY(QTest::qWaitFor([this] { return item(QStringLiteral("printerErrorSheet")) != nullptr; }, 10000));
        QCOMPARE(text(QStringLiteral("printerErrorMessage")), QStringLiteral("No orders found to print for this date."));
        QVERIFY(!item(QStringLiteral("printNotice")));
        // The picture is taken once the sheet's progress has reached 1.0, so that it does not vary
        // with timing.
        QTRY_COMPARE(item(QStringLiteral("printerErrorSheet"))->property("progress").toDouble(), 1.0);
        screenshot(QStringLiteral("backoffice_reports_nothing_to_print"));
        // Still the single job of the first run: the empty report sent nothing to the printer.
        QCOMPARE(printers->jobs().size(), std::size_t(1));
    }

    void reportsEmptyAndFailed()
    {
        open(QStringLiteral("ReportsScreen"));
        QVERIFY(shown(QStringLiteral("reportsEmpty")));
        // The list is empty with no filter set, so offering to clear filters would not help.
        QVERIFY(!item(QStringLiteral("reportsClearFilters")));
        screenshot(QStringLiteral("backoffice_reports_empty"));

        kiosk.backend->failNext(QStringLiteral("control-panel/reports"), 500, QStringLiteral("Server Error"));
        // The empty result has just been loaded. Without clearing the cache, reopening the screen
        // could show it again and leave the prepared failure unused.
        reports_cache::clear();
        open(QStringLiteral("ReportsScreen"));
        QVERIFY(shown(QStringLiteral("reportsFailed")));
        screenshot(QStringLiteral("backoffice_reports_failed"));
        // The failure was set for one request, so the retry reaches the normal, empty answer.
        QVERIFY(tap(QStringLiteral("reportsRetry")));
        QVERIFY(shown(QStringLiteral("reportsEmpty")));
    }

    void itemsAndTheirSwitch()
    {
        open(QStringLiteral("ItemManagementScreen"));
        QVERIFY(shown(QStringLiteral("itemsList")));
        screenshot(QStringLiteral("backoffice_items"));

        // Holds the reply back for a second and a half, long enough to see and photograph the row
        // while its switch is pending.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/item-toggle")),
                                            FakeFault::delayed(std::chrono::milliseconds(1500)), 1);
        QVERIFY(tapInRow(QStringLiteral("itemsList"), 0, QStringLiteral("itemSwitch")));
        QVERIFY(QTest::qWaitFor([this] { return inRow(QStringLiteral("itemsList"), 0, QStringLiteral("itemToggling")); }));
        screenshot(QStringLiteral("backoffice_items_switching"));
        QTRY_COMPARE_WITH_TIMEOUT(rowText(0, QStringLiteral("itemStatus")), QStringLiteral("Inactive"), 10000);
        // One tap must send one request, even though the reply was slow.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/item-toggle")).size(), 1);

        // The toast joins a fixed opening to the backend's own message, so the reason for the
        // refusal reaches the person at the screen.
        kiosk.backend->failNext(QStringLiteral("control-panel/item-toggle"), 422, QStringLiteral("Item is locked."));
        QVERIFY(tapInRow(QStringLiteral("itemsList"), 0, QStringLiteral("itemSwitch")));
        QTRY_COMPARE(text(QStringLiteral("backOfficeToastText")), QStringLiteral("Failed to update status: Item is locked."));
        screenshot(QStringLiteral("backoffice_items_error"));

        QVERIFY(tap(QStringLiteral("itemSearchField")));
        QVERIFY(shown(QStringLiteral("itemSearchKeyboard")));
        screenshot(QStringLiteral("backoffice_items_keyboard"));
    }

    // A failed load ends in the same empty view as a list without items, unlike the reports, which
    // have a failed view of their own.
    void itemsEmpty()
    {
        kiosk.backend->failNext(QStringLiteral("control-panel/items"), 500, QStringLiteral("Server Error"));
        open(QStringLiteral("ItemManagementScreen"));
        QVERIFY(shown(QStringLiteral("itemsEmpty")));
        screenshot(QStringLiteral("backoffice_items_empty"));
    }

    void priceEditorByTouch()
    {
        open(QStringLiteral("ItemManagementScreen"));
        QVERIFY(shown(QStringLiteral("itemsList")));
        QVERIFY(tapInRow(QStringLiteral("itemsList"), 0, QStringLiteral("itemEdit")));
        QVERIFY(shown(QStringLiteral("kioskPriceEditor")));
        QTest::qWait(300);
        QCOMPARE(text(QStringLiteral("priceValue0")), QStringLiteral("7.99"));
        screenshot(QStringLiteral("backoffice_price_editor"));

        QVERIFY(tap(QStringLiteral("priceField1")));
        // Four presses empty a price of up to four characters, such as 7.99. Saving must then be
        // refused on the spot, with a message naming the price concerned.
        for (int n = 0; n < 4; ++n)
            QVERIFY(tap(QStringLiteral("priceKey_backspace")));
        QVERIFY(tap(QStringLiteral("priceEditorSave")));
        QCOMPARE(text(QStringLiteral("priceEditorError")), QStringLiteral("Enter a Kiosk Dine-in price above 0."));
        screenshot(QStringLiteral("backoffice_price_editor_error"));

        QVERIFY(tap(QStringLiteral("priceKey_8")));
        QVERIFY(tap(QStringLiteral("priceKey_.")));
        QVERIFY(tap(QStringLiteral("priceKey_5")));
        // The field shows the keys as typed, "8.5". Two decimals appear in the list line once the
        // price is saved.
        QCOMPARE(text(QStringLiteral("priceValue1")), QStringLiteral("8.5"));
        QVERIFY(tap(QStringLiteral("priceEditorSave")));
        QTRY_VERIFY(!item(QStringLiteral("kioskPriceEditor")));
        // Field 0 is the takeaway price and field 1 the dine-in price. Editing the second must
        // leave the first at 7.99.
        QTRY_COMPARE(rowText(0, QStringLiteral("itemPriceLine")), QStringLiteral("Takeaway: £7.99  •  Dine-in: £8.50"));
        screenshot(QStringLiteral("backoffice_price_saved"));
    }

    // A refused save keeps the sheet open with what was typed, and its reason shows over it.
    void priceEditorRefused()
    {
        kiosk.backend->failNext(QStringLiteral("control-panel/item-price"), 422, QStringLiteral("Prices are locked."));
        open(QStringLiteral("ItemManagementScreen"));
        QVERIFY(shown(QStringLiteral("itemsList")));
        QVERIFY(tapInRow(QStringLiteral("itemsList"), 0, QStringLiteral("itemEdit")));
        QVERIFY(shown(QStringLiteral("kioskPriceEditor")));
        // No field is tapped first, so the keys go to field 0: 7.99 loses its last digit and the 8
        // makes it 7.98.
        QVERIFY(tap(QStringLiteral("priceKey_backspace")));
        QVERIFY(tap(QStringLiteral("priceKey_8")));
        QVERIFY(tap(QStringLiteral("priceEditorSave")));
        QTRY_COMPARE(text(QStringLiteral("backOfficeToastText")), QStringLiteral("Failed to save price: Prices are locked."));
        QVERIFY(item(QStringLiteral("priceEditorToast")));
        QVERIFY(item(QStringLiteral("kioskPriceEditor")));
        // The typed 7.98 survives the refusal, so the save can be tried again without entering it
        // anew.
        QCOMPARE(text(QStringLiteral("priceValue0")), QStringLiteral("7.98"));
        screenshot(QStringLiteral("backoffice_price_editor_refused"));
    }
};

QTEST_MAIN(TestReportsItemsViews)
#include "tst_reports_items_views.moc"
