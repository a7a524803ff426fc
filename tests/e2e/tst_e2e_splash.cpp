/*
 * Starts the kiosk against a fake backend with a different stored session, token, branch or crash
 * in each case, and checks which screen follows the splash. The stored state and the backend are
 * prepared before the start, because the first decision depends on them. After the screen is
 * reached, the backend's list of requests and the state left in storage show how the kiosk got
 * there. Cases that expect something not to happen first wait for a later event, so that it had
 * its chance.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-SPLASH-DEVICE");

// Opening hours for every day that exclude the present hour, so the branch is closed by them.
Json hoursExcludingNow()
{
    // The hour is read once, so all seven days get the same window.
    const int hour = QTime::currentTime().hour();
    // Hours past midnight wrap and are padded to two digits: at 10 the window is 11:00 to 19:00,
    // at 22 it is 23:00 to 07:00. It starts an hour ahead and lasts eight, so it never reaches
    // round to the present hour.
    const auto at = [](int h) { return QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0')).toStdString(); };
    Json hours = Json::array();
    for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"})
        hours.push_back({{"day", day}, {"start", at(hour + 1)}, {"end", at(hour + 9)}, {"status", true}});
    return hours;
}

// The reports that replay a previous run's crash.
QList<FakeHttpRequest> replays(const FakeBackend& backend)
{
    QList<FakeHttpRequest> found;
    for (const FakeHttpRequest& report : backend.requestsTo(QStringLiteral("kiosk/report-error"))) {
        // A report without a message reads as empty text and is passed over; the prefix alone
        // tells a replayed crash from an error of this run.
        if (QString::fromStdString(report.json.value("error_message", "")).startsWith(QLatin1String("[Previous session crash] ")))
            found.append(report);
    }
    return found;
}

}  // namespace

// The splash screen's first-screen choice at start, one row of the decision per case, against the
// fake backend.
class TestSplash : public QObject
{
    Q_OBJECT

private slots:
    // With no session stored there is no token to try, so the kiosk must reach activation with not
    // a single request in the backend's journal.
    void noSessionGoesToActivationWithoutAsking()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(std::nullopt));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Activation Screen")));
        QVERIFY(backend->server().journal().isEmpty());
    }

    // Started by the updater after an update, the app leaves the mark the updater waits for once the
    // splash has handed over to the first screen, and nothing the app starts later inherits the
    // mark's variable.
    void aNewVersionMarksItsFirstScreenForTheUpdater()
    {
        // A fresh folder guarantees that no mark from an earlier run is there, and it is removed
        // with this object.
        QTemporaryDir folder;
        const QString mark = folder.filePath(QStringLiteral("kiosk.healthy"));
        // The variable must be set before the start, which is when the app takes it over.
        qputenv("KIOSK_HEALTH_MARK", mark.toUtf8());
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(std::nullopt));
        QVERIFY(kiosk.start());
        // By the time the start returns, the variable must already be out of the process's
        // environment.
        QVERIFY(!qEnvironmentVariableIsSet("KIOSK_HEALTH_MARK"));
        QVERIFY(kiosk.waitFor(QStringLiteral("splashLogo")));
        // None while the splash shows: read before the screen's name, a mark cannot predate it.
        const bool marked = QFile::exists(mark);
        // With no mark yet this passes on any screen; with a mark, the kiosk must have left "/",
        // the name it has during the first splash.
        QVERIFY(!marked || kiosk.currentScreenName() != QStringLiteral("/"));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Activation Screen")));
        // The mark may come slightly after the screen's name changes, hence a wait and not a
        // single look.
        QVERIFY(kiosk.waitUntil([&] { return QFile::exists(mark); }));
    }

    // The old token is refused, the kiosk logs in with its device id, and it fetches the
    // configuration again with the new token. The checks follow that chain from the requests to
    // the stored session.
    void expiredTokenLogsInAgainAndGoesHome()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        const Json session = backend.enrolledSession(kDevice);
        QVERIFY(KioskHarness::storeSession(session));
        // The tokens expire only after the session is stored, so the kiosk starts with one that
        // was valid when issued.
        backend->expireTokens();
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));

        const QList<FakeHttpRequest> logins = backend->requestsTo(QStringLiteral("kiosk/auto-login"));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().json.value("device_id", ""), kDevice.toStdString());
        const QList<FakeHttpRequest> fetches = backend->requestsTo(QStringLiteral("kiosk/config"));
        // Later polls may add more fetches, so only the first two are looked at: the refused one
        // and its repeat.
        QVERIFY(fetches.size() >= 2);
        QCOMPARE(fetches.at(0).header("Authorization"), "Bearer " + QByteArray::fromStdString(session["data"]["token"]));
        // This shows only that the token changed; the last check ties the new one to what was
        // saved.
        QVERIFY(fetches.at(1).header("Authorization") != fetches.at(0).header("Authorization"));

        const Json stored = KioskHarness::storedState()["session"];
        QCOMPARE(stored.value("device_id", ""), kDevice.toStdString());
        QCOMPARE(QByteArray::fromStdString("Bearer " + stored["data"].value("token", "")), fetches.at(1).header("Authorization"));
    }

    // When the login is refused too, the kiosk gives up its session after one attempt and asks for
    // activation.
    void rejectedAutoLoginEndsTheSession()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        Json session = backend.enrolledSession(kDevice);
        // The token comes from a real enrolment but the device id is unknown, so the login that
        // follows the expired token must fail.
        session["device_id"] = "E2E-NEVER-ENROLLED";
        QVERIFY(KioskHarness::storeSession(session));
        backend->expireTokens();
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Activation Screen")));
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/auto-login")).size(), 1);
        const Json stored = KioskHarness::storedState()["session"];
        // Only the login data goes; the device id stays in storage.
        QVERIFY(!stored.contains("data"));
        QCOMPARE(stored.value("device_id", ""), "E2E-NEVER-ENROLLED");
    }

    void forbiddenKioskGoesOutOfOrder()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        // The kiosk is switched off after enrolment, so its session is in order and only the
        // backend's refusal decides the screen.
        backend->setKioskActive(false);
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Out of Order Screen")));
        QCOMPARE(kiosk.waitFor(QStringLiteral("outOfOrderTitle"))->property("text").toString(), QStringLiteral("OUT OF ORDER"));
        // A depth of one means that no other screen lies beneath to go back to.
        QCOMPARE(kiosk.routeDepth(), 1);
        kiosk.screenshot(QStringLiteral("out_of_order"));
    }

    // Takes one running kiosk through closed with hours, closed without hours and open again; each
    // change is made on the backend alone and must reach the screen without a restart.
    void closedBranchGoesStoreClosedAndReopens()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        backend->editConfig([](Json& config) {
            config["branch"]["is_open"] = false;
            // The flag and the hours must agree that the branch is closed at this moment, whatever
            // time the test runs.
            config["branch"]["shop_opening_hours"] = hoursExcludingNow();
        });
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Store Closed Screen")));
        QVERIFY(kiosk.waitFor(QStringLiteral("openingHoursSection")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("storeClosedClockText"))->property("text").toString().isEmpty(); }));
        kiosk.screenshot(QStringLiteral("store_closed"));

        // Opening hours that leave the present hour out are switched off: no hours to show.
        backend->setStoreOpen(false);
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("openingHoursSection")); }));
        kiosk.screenshot(QStringLiteral("store_closed_no_hours"));

        const Json allDay = backend->store().config["branch"]["shop_opening_hours"];
        backend->editConfig([&allDay](Json& config) { config["branch"]["shop_opening_hours"] = allDay; });
        backend->setStoreOpen(true);
        // Reopening leads through the splash again, now named "Splash Screen" and not "/" as at
        // the first start, and only then to the home screen.
        QVERIFY(kiosk.waitUntil([&] { return kiosk.currentScreenName() == QStringLiteral("Splash Screen"); }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        kiosk.screenshot(QStringLiteral("store_reopened"));
    }

    void splashStaysForItsMinimumTime()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QElapsedTimer shown;
        // The clock starts before the app does, so the measured time includes the start itself.
        // The lower limit comes to 2660 ms.
        shown.start();
        QVERIFY(kiosk.start());
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("/"));
        // The logo may not exist yet, hence the null check; full opacity and full scale together
        // mark the end of its animation.
        QVERIFY(kiosk.waitUntil([&] {
            const QQuickItem* logo = kiosk.find(QStringLiteral("splashLogo"));
            return logo && logo->opacity() >= 1.0 && logo->scale() >= 1.0;
        }));
        // The end of the animation alone must not move the kiosk on.
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("/"));
        kiosk.screenshot(QStringLiteral("splash"));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.currentScreenName() == QStringLiteral("Home Screen"); }));
        // The configuration came back at once; the logo still stayed its 2.8 s (timers may fire a
        // little early, hence the 5 %), well after its own 1.2 s animation.
        QVERIFY2(shown.elapsed() >= 2800 * 95 / 100, qPrintable(QString::number(shown.elapsed())));
    }

    // A crash left by the previous run is reported once a session is there, and is removed from
    // storage so that the next start cannot send it again.
    void pendingCrashIsDeletedThenSentOnce()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        const Json crash = {{"error_type", "crash"}, {"error_message", "Bad state in cart"},
                            {"stack_trace", "#0 cart"}, {"current_screen", "Menu Screen"},
                            {"timestamp", "2024-05-01T12:00:00.000"}};
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice), crash));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(kiosk.waitUntil([&] { return !replays(*backend).isEmpty(); }));
        // The kiosk runs on for two polls of its configuration: a second send would have come.
        const qsizetype polls = backend->requestsTo(QStringLiteral("kiosk/config")).size();
        // The count goes on from the polls already made: after 3, it waits for 5.
        QVERIFY(kiosk.waitUntil([&] { return backend->requestsTo(QStringLiteral("kiosk/config")).size() >= polls + 2; }));

        const QList<FakeHttpRequest> reports = replays(*backend);
        QCOMPARE(reports.size(), 1);
        const Json& report = reports.first().json;
        // Only the message is changed, by the prefix; the type, the stack trace and the screen
        // must arrive as they were stored.
        QCOMPARE(report.value("error_message", ""), "[Previous session crash] Bad state in cart");
        QCOMPARE(report.value("error_type", ""), "crash");
        QCOMPARE(report.value("stack_trace", ""), "#0 cart");
        QCOMPARE(report.value("current_screen", ""), "Menu Screen");
        QVERIFY(KioskHarness::storedState()["pending_crash"].is_null());
    }

    // Without a session the crash is still cleared from storage, but no request of any kind goes
    // out.
    void pendingCrashWithoutSessionIsDroppedUnsent()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        // The two inner pairs make a JSON object with two keys, not an array.
        QVERIFY(KioskHarness::storeSession(std::nullopt, Json{{"error_type", "crash"}, {"error_message", "x"}}));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Activation Screen")));
        QVERIFY(KioskHarness::storedState()["pending_crash"].is_null());
        QVERIFY(backend->server().journal().isEmpty());
    }
};

KIOSK_E2E_MAIN(TestSplash)
#include "tst_e2e_splash.moc"
