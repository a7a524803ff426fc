/*
 * Runs print jobs through runWithPrintLoader() in a real root view and checks what staff see: a
 * progress dialog, then a notice on success or an error sheet on failure, and nothing more once
 * the screen has gone. A test builds a Job, run() starts it and notes the dialog's route, and the
 * checks follow the Navigator's routes and look up items by name. Navigator and Clock are shared
 * by all tests, so init() sets them up and cleanup() puts them back. Times are kiosk time, which
 * runs fifty times faster than real time unless a test slows it down.
 */
#include "core/backend/host_channel.h"
#include "core/base/clock.h"
#include "printing/printer_error.h"
#include "shell/navigator.h"
#include "ui/print_loader.h"
#include "ui/print_notice.h"
#include "ui/printer_error_dialog.h"

#include "kiosk_time.h"
#include "touch_view.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

// Generated by Qt's build for the QML module, hence declared by hand. Calling it registers the
// module's types.
void qml_register_types_Kiosk();

using namespace std::chrono_literals;

namespace {

// Both texts are thrown as PrinterError, yet this one gives the red error sheet and the next one
// the orange warning.
const QString kNoPrinter = QStringLiteral(
    "No printer detected on this device.\n\nPlease ensure:\n• The printer is powered on\n• The USB/LAN cable is "
    "connected");
const QString kNotFound =
    QStringLiteral("Configured printer \"Kitchen\" not found on this device. Please check connection.");

using Failure = std::function<void()>;
using Job = std::function<QCoro::Task<>()>;

// Holds a job until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    // A waiting job resumes only on an emission that comes after its wait began; an earlier one is
    // lost.
    void opened();
};

}  // namespace

Q_DECLARE_METATYPE(Failure)

// The runner of staff prints in the root view: its dialog, the notice, the error sheet, and what
// happens when the screen that started the print goes.
class TestPrintLoader : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> view;
    Navigator* nav = Navigator::instance();
    // Kiosk time when the progress dialog was removed; -1 while it stands.
    qint64 dialogClosedAt = -1;
    // Route of the dialog that the latest run() opened. The watchers below compare against it.
    int dialogId = -1;

    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }
    // The item must be showing, as a missing one gives null here: wait with
    // QTRY_VERIFY(item(name)) first.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    // Needs KIOSK_SOURCE_DIR in the environment to find the QML file.
    Navigator::Route standIn() const
    {
        return {QStringLiteral("Stand-in"),
                QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tests/app/ui/StandInScreen.qml"))};
    }

    // A job that takes the given kiosk time, then fails as told (or not at all).
    static Job sleeping(Clock::Duration takes, Failure failure = {})
    {
        // A coroutine lambda's captures live in the function object, not in the coroutine, so a
        // Job must outlive the task it returns.
        return [takes, failure]() -> QCoro::Task<> {
            // At 0 ms the job never suspends: it fails before the call returns, and the exception
            // waits in the task.
            if (takes.count() > 0)
                co_await Clock::sleep(takes);
            if (failure)
                failure();
        };
    }

    // A job that runs until the gate opens.
    Job gated(Gate* gate)
    {
        return [gate]() -> QCoro::Task<> { co_await qCoro(gate, &Gate::opened); };
    }

    QCoro::Task<> run(QObject* screen, Job job)
    {
        QCoro::Task<> printing = runWithPrintLoader(screen, job);
        // QCoro tasks start at once, so the dialog is already on top when the call returns. Read
        // any later, the top route could be another one.
        dialogId = nav->topRouteId();
        return printing;
    }

    QQuickItem* notice() const { return view->rootObject()->findChild<QQuickItem*>(QStringLiteral("printNotice")); }

    // Watches the dialog that run() just opened.
    void watchDialog()
    {
        // Call after run(): with an old dialogId, the first change of depth would pass for the
        // dialog's close. Only the first close is noted, and the connection lasts until cleanup().
        dialogClosedAt = -1;
        connect(nav, &Navigator::depthChanged, this, [this] {
            if (dialogClosedAt < 0 && !nav->hasRoute(dialogId))
                dialogClosedAt = Clock::monotonicMs();
        });
    }

    // The error sheet closes itself three seconds of kiosk time after it shows, which a loaded
    // machine could let pass unseen at fifty times: from the dialog's close on, real speed.
    void realSpeedOnceTheDialogCloses()
    {
        connect(nav, &Navigator::depthChanged, this, [this] {
            if (!nav->hasRoute(dialogId))
                Clock::setTimeScale(1);
        });
    }

private slots:
    void initTestCase()
    {
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    void init()
    {
        // Taps in the tests use coordinates of this 1080 x 1920 view.
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        nav->replaceAll(standIn());
        QTRY_VERIFY(item(QStringLiteral("standInScreen")));
        // From here 5 s of kiosk time take 100 ms. It comes last, so that the view and first
        // screen load at normal speed.
        Clock::setTimeScale(50);
    }

    void cleanup()
    {
        // Comes before popToFirst(), whose change of depth would otherwise still reach the test's
        // watchers.
        disconnect(nav, nullptr, this, nullptr);
        nav->popToFirst();
        view.reset();
        nav->detach();
        Clock::reset();
    }

    void successShowsTheNotice()
    {
        // A plain object will do for a screen, as the tests use only its lifetime.
        QObject screen;
        Gate gate;
        QCoro::Task<> printing = run(&screen, gated(&gate));
        watchDialog();

        QTRY_VERIFY(item(QStringLiteral("printProgressDialog")));
        QCOMPARE(text(QStringLiteral("printProgressText")), QStringLiteral("Processing..."));
        QCOMPARE(nav->depth(), 2);
        touch_view::screenshot(view.get(), QStringLiteral("print_progress_dialog"));
        // A tap beside it does not close it.
        touch_view::tapAt(view.get(), {40, 40});
        QVERIFY(nav->hasRoute(dialogId));
        // A job longer than the minimum holds the dialog for as long as it runs.
        waitKioskTime(5s);
        QVERIFY(nav->hasRoute(dialogId));

        // The notice stands for three seconds of kiosk time, a few real milliseconds here: its
        // showing is taken as it happens, however late a loaded machine looks.
        QObject noticeWatch;
        qint64 noticeShownAt = -1;
        // noticeWatch ends this connection when the test returns, which matters because the lambda
        // holds a reference to a local variable.
        connect(PrintNotice::instance(), &PrintNotice::changed, &noticeWatch, [&noticeShownAt] {
            if (noticeShownAt < 0 && PrintNotice::instance()->shown())
                noticeShownAt = Clock::monotonicMs();
        });
        // QQuickItem has no such signal to point to, so it is named by its text.
        QSignalSpy viewShown(notice(), SIGNAL(shownChanged()));
        // Taken before the gate opens, so a dialog that closed ahead of its job would have an
        // earlier time and fail the check below.
        const qint64 jobEndedAt = Clock::monotonicMs();
        emit gate.opened();
        QTRY_VERIFY(noticeShownAt >= 0);
        QCOMPARE(notice()->property("text").toString(), QStringLiteral("Receipt printed successfully."));
        QVERIFY(!viewShown.isEmpty());
        QVERIFY(printing.isReady());
        QCOMPARE(nav->depth(), 1);
        QVERIFY(dialogClosedAt >= jobEndedAt);
        // The notice follows a short gap after the dialog.
        QVERIFY(noticeShownAt - dialogClosedAt >= printLoaderGap.count());
        QTRY_VERIFY(!PrintNotice::instance()->shown());
    }

    void quickFailureStillShowsTheDialogForItsMinimum()
    {
        QObject screen;
        // Taken before run(), while no dialog stands yet.
        const qint64 startedAt = Clock::monotonicMs();
        QCoro::Task<> printing = run(&screen, sleeping(0ms, [] { throw PrinterError(kNoPrinter); }));
        watchDialog();
        realSpeedOnceTheDialogCloses();

        QTRY_VERIFY(item(QStringLiteral("printerErrorSheet")));
        // The job took no time at all, so the whole wait comes from the minimum. A dialog still
        // standing would leave -1 and fail here too.
        QVERIFY(dialogClosedAt - startedAt >= printLoaderMinimum.count());
        QVERIFY(!nav->hasRoute(dialogId));
        QVERIFY(!PrintNotice::instance()->shown());
    }

    void failureSheetText_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Goes with the title in each row: true with "Print Error", false with "Printer Warning".
        // The exception's type does not settle it, as PrinterError and HostChannelError both occur
        // with either.
        QTest::addColumn<bool>("isError");

        QTest::newRow("printer error: its message, red for no printer")
            << Failure([] { throw PrinterError(kNoPrinter); }) << "Print Error" << kNoPrinter << true;
        QTest::newRow("printer not found is an orange warning")
            << Failure([] { throw PrinterError(kNotFound); }) << "Printer Warning" << kNotFound << false;
        QTest::newRow("paper out")
            << Failure([] { throw PrinterError(QStringLiteral("Print failed: paper out")); }) << "Print Error"
            << "Print failed: paper out" << true;
        QTest::newRow("host refusal: its message")
            << Failure([] { throw HostChannelError(QStringLiteral("PRINT_ERROR"), QStringLiteral("Printer offline")); })
            << "Printer Warning" << "Printer offline" << false;
        // The message is empty, so the code takes its place on the sheet.
        QTest::newRow("host refusal without a message: its code")
            << Failure([] { throw HostChannelError(QStringLiteral("PRINT_ERROR"), QString()); }) << "Print Error"
            << "PRINT_ERROR" << true;
        QTest::newRow("anything else: its full text, prefix and all")
            << Failure([] { throw std::runtime_error("Exception: Bad total"); }) << "Printer Warning"
            << "Exception: Bad total" << false;
        // The blank lines after each banner go with it, which leaves just "Jam".
        QTest::newRow("both banners come off")
            << Failure([] { throw PrinterError(QStringLiteral("❌ PRINT FAILED\n\n❌ Receipt printing failed\n\nJam")); })
            << "Print Error" << "Jam" << true;
        // Text ahead of the banner stays, so "Kitchen: " and "Jam" close up into one line.
        QTest::newRow("a banner further in comes off too")
            << Failure([] { throw PrinterError(QStringLiteral("Kitchen: ❌ PRINT FAILED\n\nJam")); }) << "Print Error"
            << "Kitchen: Jam" << true;
    }

    void failureSheetText()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, isError);
        QObject screen;
        QCoro::Task<> printing = run(&screen, sleeping(0ms, failure));
        // Follows run(), as it needs the new dialogId. At fifty times, the sheet's three seconds
        // would be 60 ms, too short to read its texts reliably.
        realSpeedOnceTheDialogCloses();

        QTRY_VERIFY(item(QStringLiteral("printerErrorSheet")));
        QCOMPARE(text(QStringLiteral("printerErrorTitle")), title);
        QCOMPARE(text(QStringLiteral("printerErrorMessage")), message);
        QCOMPARE(item(QStringLiteral("printerErrorSheet"))->property("isError").toBool(), isError);
        QVERIFY(!PrintNotice::instance()->shown());
        // It closes by itself after its time, and the run ends with it.
        QTRY_COMPARE(nav->depth(), 1);
        QTRY_VERIFY(printing.isReady());
    }

    void errorSheetLooks_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shot");
        QTest::newRow("error") << kNoPrinter << "printer_error_sheet";
        QTest::newRow("warning") << kNotFound << "printer_warning_sheet_staff";
    }

    void errorSheetLooks()
    {
        QFETCH(QString, message);
        QFETCH(QString, shot);
        // The sheet is opened directly, with no dialog whose close could slow the clock, so real
        // speed is set from the start.
        Clock::setTimeScale(1);
        QObject screen;
        QCoro::Task<> shown = PrinterErrorDialog::show(&screen, message);
        QTRY_VERIFY(item(QStringLiteral("printerErrorSheet")));
        // Waits for the sheet to be fully in, so that the screenshot does not catch it half way.
        QTRY_COMPARE(item(QStringLiteral("printerErrorSheet"))->property("progress").toReal(), 1.0);
        touch_view::screenshot(view.get(), shot);
        // A tap beside it closes it at once.
        touch_view::tapAt(view.get(), {540, 200});
        QTRY_VERIFY(shown.isReady());
        QCOMPARE(nav->depth(), 1);
    }

    void coveredSheetStaysOpen()
    {
        QObject screen;
        QCoro::Task<> shown = PrinterErrorDialog::show(&screen, kNoPrinter);
        // Taken before the push below, after which the top route is the covering screen.
        const int sheetId = nav->topRouteId();
        QCoro::Task<QVariant> cover = nav->push(standIn());
        // More than three times the sheet's three seconds, and only 200 ms of real time.
        waitKioskTime(10s);
        QVERIFY(nav->hasRoute(sheetId));
        QVERIFY(!shown.isReady());
    }

    void screenGoneMidPrintClosesTheDialogAndShowsNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("job succeeds") << false;
        QTest::newRow("job fails") << true;
    }

    void screenGoneMidPrintClosesTheDialogAndShowsNothing()
    {
        QFETCH(bool, fails);
        // On the heap, so that the test can end it while the job still runs.
        auto screen = std::make_unique<QObject>();
        Gate gate;
        Job job = gated(&gate);
        if (fails)
            job = [&gate]() -> QCoro::Task<> {
                co_await qCoro(&gate, &Gate::opened);
                throw PrinterError(kNoPrinter);
            };
        QCoro::Task<> printing = run(screen.get(), job);
        QTRY_VERIFY(item(QStringLiteral("printProgressDialog")));

        // The order is the point: the screen goes first, so the job's success or failure finds it
        // gone.
        screen.reset();
        emit gate.opened();
        // The run still finishes and takes its dialog down, though nobody is left to tell.
        QTRY_VERIFY(printing.isReady());
        QVERIFY(!nav->hasRoute(dialogId));
        QCOMPARE(nav->depth(), 1);
        QVERIFY(!PrintNotice::instance()->shown());
        // Gives a late sheet time to appear (20 ms of real time) before the depth is checked
        // again.
        waitKioskTime(1s);
        QCOMPARE(nav->depth(), 1);
    }

    void screenAlreadyGoneDoesNothing()
    {
        // Called directly, because run() would note a dialog that never opens. The task is done on
        // return, without a turn of the event loop.
        QCoro::Task<> printing = runWithPrintLoader(nullptr, sleeping(0ms));
        QVERIFY(printing.isReady());
        QCOMPARE(nav->depth(), 1);
    }
};

QTEST_MAIN(TestPrintLoader)
#include "tst_print_loader.moc"
