#include "shell2_fixture.h"

#include "stand_in_installation.h"

#include "core/config/app_version.h"
#include "features/staff/update/app_update.h"
#include "features/staff/update/package_download.h"
#include "features/staff/update/update_offer.h"
#include "payments/payment_record.h"
#include "payments/payment_settler.h"
#include "fake_app_update.h"
#include "shell/routes.h"

#include <QSignalSpy>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/resource.h>

// The app update against the fake backend: the check and its sheet, the download of a signed
// package, and the hand-over to the real updater on a copy of a small installation.
class TestAppUpdate : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    // Replaced in each init(), which also deletes the previous test's folder; it outlives
    // cleanup(), so nothing may rely on the folder being gone between tests.
    std::unique_ptr<QTemporaryDir> temp;
    // A process that can be killed in place of the test itself; its id is what the update is given
    // as the running app.
    QProcess runningHost;
    bool exited = false;

    QString topSource() const { return kiosk.nav->top() ? kiosk.nav->top()->source.toString() : QString(); }
    // Needs a route on top, unlike topSource(), which gives an empty string without one. A name
    // the route does not carry gives an invalid QVariant, read as "" or false by the callers.
    QVariant topProperty(const char* name) const { return kiosk.nav->top()->properties.value(QLatin1String(name)); }

    // Spins the event loop for up to 10 s of real time, which is what lets the suspended check go
    // on. It returns false on timeout, so callers wrap it in QVERIFY before they read properties
    // or pop.
    bool waitForSheet()
    {
        return QTest::qWaitFor([this] { return topSource().endsWith(QStringLiteral("UpdateResultSheet.qml")); }, 10000);
    }

    // The update hands the stand-in installation over; its "exit" ends the stand-in host process.
    void hostOn(AppUpdate& update, const StandInInstallation& install)
    {
        // The sleep only has to outlast the hand-over: the exit callback normally ends it, and
        // cleanup() kills it if the test stopped earlier.
        runningHost.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(runningHost.waitForStarted());
        // The callback must leave the process really gone, not just signalled: waitForFinished()
        // also collects the child, which would otherwise still hold its process id. Tests read the
        // exited flag to tell whether and when the app was asked to exit.
        update.setHost({install.program, runningHost.processId(), [this] {
                            exited = true;
                            runningHost.kill();
                            runningHost.waitForFinished();
                        }});
    }

    QStringList packagesLeft() const
    {
        // Matches downloaded packages such as kiosk_update_1.pkg but not the updater's copies,
        // whose names go on with "kiosk_updater_". Folders are left out by QDir::Files.
        return QDir(temp->path()).entryList({QStringLiteral("kiosk_update_*")}, QDir::Files);
    }

signals:
    // Emitted by exitWaitsForAnOrderBeingPlaced() to resume the placement that is suspended on it.
    void orderLetGo();

private slots:
    void init()
    {
        kiosk.start();
        // Twenty kiosk seconds pass in one real second, so waits measured by the kiosk clock fit
        // into a test. The timeouts given to qWaitFor and the QTRY macros remain real time.
        Clock::setTimeScale(20);
        kiosk.enrol();
        setAppVersion(QStringLiteral("1.2.0"));
        // Made while TMPDIR is still unset, so the folder lies in the system's usual place; from
        // the next line on, Qt's temporary path is this folder, and the tests can list what an
        // update leaves there.
        temp = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", temp->path().toUtf8());
        // Leaves the control panel as the only route, which is why the tests expect depth 1 when
        // all sheets and dialogs are gone.
        kiosk.nav->replaceAll(Routes::controlPanel(false, std::nullopt));
        exited = false;
    }

    void cleanup()
    {
        if (runningHost.state() != QProcess::NotRunning) {
            runningHost.kill();
            runningHost.waitForFinished();
        }
        kiosk.finish();
        // Were it left set, the next init() would create its folder inside this one and then
        // delete both when it replaces temp.
        qunsetenv("TMPDIR");
    }

    void offer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("url");

        QTest::newRow("update") << QByteArray("{\"has_update\":true,\"latest_version\":\"1.3.0\",\"download_url\":\"https://x/p\"}") << true << "1.3.0" << "https://x/p";
        // Without has_update there is no update, yet the version is still read: the two fields are
        // independent.
        QTest::newRow("no has_update") << QByteArray(R"({"latest_version":"1.3.0"})") << false << "1.3.0" << "";
        // Only a real JSON true counts. The text "true" and the number 1 are both taken as no
        // update, and the version falls back to the running one passed to read(), here 1.2.0.
        QTest::newRow("has_update as text") << QByteArray(R"({"has_update":"true"})") << false << "1.2.0" << "";
        QTest::newRow("has_update as 1") << QByteArray(R"({"has_update":1})") << false << "1.2.0" << "";
        QTest::newRow("no latest version") << QByteArray(R"({"has_update":true})") << true << "1.2.0" << "";
        // A version sent as a number is turned into text, so 2 gives "2" instead of falling back
        // to 1.2.0.
        QTest::newRow("version as a number") << QByteArray(R"({"has_update":true,"latest_version":2})") << true << "2" << "";
        // A JSON null has no fields to look up; it must read as "no update" and not throw.
        QTest::newRow("no reply") << QByteArray("null") << false << "1.2.0" << "";
    }

    void offer()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, latest);
        QFETCH(QString, url);

        const update_offer::Offer offer = update_offer::read(Json::parse(data.toStdString()), QStringLiteral("1.2.0"));
        QCOMPARE(offer.hasUpdate, hasUpdate);
        QCOMPARE(offer.latestVersion, latest);
        QCOMPARE(offer.downloadUrl, url);
    }

    void noCache_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no query") << "https://h/p.pkg" << "https://h/p.pkg?nocache=42";
        // The escaped plus sign has to come through as %2B: decoding and re-encoding the query
        // could change a signed address. The new parameter goes last.
        QTest::newRow("query kept") << "https://h/p.pkg?sig=a%2Bb&x=1" << "https://h/p.pkg?sig=a%2Bb&x=1&nocache=42";
        // An old nocache value is removed rather than kept beside the new one, so the result holds
        // the parameter once: nocache=1 goes and nocache=42 is appended after x=1.
        QTest::newRow("nocache replaced") << "https://h/p.pkg?nocache=1&x=1" << "https://h/p.pkg?x=1&nocache=42";
    }

    void noCache()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(update_offer::withNoCache(QUrl(url), 42).toString(), expected);
    }

    void programPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("windows") << "C:\\Program Files (x86)\\Kiosk\\tavrello.exe" << "C:\\Program Files (x86)\\Kiosk" << "tavrello.exe";
        QTest::newRow("forward slashes") << "C:/Kiosk & Co/tavrello.exe" << "C:/Kiosk & Co" << "tavrello.exe";
        // Both kinds of slash separate, and the split is at whichever comes last, on every
        // platform the test runs on. The earlier backslash, the quote and the percent sign stay in
        // the folder as they are.
        QTest::newRow("mixed, last one wins") << "C:\\O'Brien/100%\\tavrello.exe" << "C:\\O'Brien/100%" << "tavrello.exe";
        QTest::newRow("posix") << "/opt/kiosk/tavrello" << "/opt/kiosk" << "tavrello";
        // With no separator the folder is ".", not an empty string.
        QTest::newRow("no separator") << "tavrello.exe" << "." << "tavrello.exe";
    }

    void programPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        const update_offer::ProgramPath split = update_offer::splitProgramPath(path);
        QCOMPARE(split.folder, folder);
        QCOMPARE(split.fileName, fileName);
    }

    void statusLine()
    {
        // At zero progress the percentage is left out and the detail text stands alone.
        QCOMPARE(update_offer::statusLine(0, QStringLiteral("12 KB downloaded")), QStringLiteral("12 KB downloaded"));
        // The fraction is rounded, not cut off: 0.426 is 42.6 percent and shows as 43%.
        QCOMPARE(update_offer::statusLine(0.426, QStringLiteral("12 KB downloaded")), QStringLiteral("43%  \u2013  12 KB downloaded"));
    }

    void checkResult_data()
    {
        QTest::addColumn<int>("offer");  // 0 none, 1 with package, 2 without address, 3 check fails
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("canUpdate");

        QTest::newRow("up to date") << 0 << "Up to Date" << "You are running the latest version (1.2.0)." << false;
        QTest::newRow("update") << 1 << "Update Available" << "A new version (1.3.0) is available.\nCurrent: 1.2.0" << true;
        // An update is announced even when the offer has no download address, but the sheet then
        // cannot start it.
        QTest::newRow("update without address") << 2 << "Update Available" << "A new version (1.3.0) is available.\nCurrent: 1.2.0" << false;
        QTest::newRow("check failed") << 3 << "Could not check for updates"
                                      << "The update server could not be reached. Please check the connection and try again." << false;
    }

    void checkResult()
    {
        QFETCH(int, offer);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, canUpdate);

        if (offer == 1)
            kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray("package"));
        if (offer == 2)
            kiosk.backend->appUpdate().announce(QStringLiteral("1.3.0"));
        if (offer == 3)
            kiosk.backend->failNext(QStringLiteral("control-panel/check-updates"), 500, QStringLiteral("Server error"), 2);
        AppUpdate update;
        // The task runs at once up to its first suspension, so the checking dialog is already on
        // top in the next line without any waiting.
        QCoro::Task<> check = update._checkForUpdates();
        QVERIFY(topSource().endsWith(QStringLiteral("UpdateCheckingDialog.qml")));
        QVERIFY(waitForSheet());
        // Panel and result sheet make two: the checking dialog must be gone and not lie
        // underneath.
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(topProperty("title").toString(), title);
        QCOMPARE(topProperty("message").toString(), message);
        QCOMPARE(topProperty("canUpdate").toBool(), canUpdate);
        // Popping without a result declines the update. The task waits for this pop, so awaiting
        // it first would never finish.
        kiosk.nav->pop();
        awaitTask(std::move(check));
        QCOMPARE(kiosk.nav->depth(), 1);

        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(QStringLiteral("control-panel/check-updates"));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().queryValue(u"current_version"), std::optional<QString>(QStringLiteral("1.2.0")));
        QCOMPARE(sent.first().queryValue(u"platform"), std::optional<QString>(QStringLiteral("windows")));
        // A missing or non-numeric t becomes 0 and fails here, so this checks presence and form in
        // one go.
        QVERIFY(sent.first().queryValue(u"t").value_or(QString()).toLongLong() > 0);
    }

    void update_data()
    {
        QTest::addColumn<QString>("installName");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("snack");

        const QString refused = QStringLiteral("Update failed: the package's signature does not verify");
        QTest::newRow("good package") << "kiosk" << "" << "Update ready. App will close and restart automatically...";
        // Spaces, brackets, an ampersand, a quote and a percent sign mean something to command
        // interpreters; the install path must reach the updater unchanged.
        QTest::newRow("awkward install path") << "Kiosk (Fish & Chips) O'Brien 100%" << "" << "Update ready. App will close and restart automatically...";
        QTest::newRow("tampered package") << "kiosk" << "payload" << refused;
        QTest::newRow("tampered version") << "kiosk" << "version" << refused;
        // This package is properly signed, so the signature check lets it through. It is refused
        // because its own version, 1.2.5, differs from the 1.3.0 that was offered.
        QTest::newRow("signed for another version") << "kiosk" << "other version"
                                                    << "Update failed: the package is for version 1.2.5, not 1.3.0";
        QTest::newRow("not an update package") << "kiosk" << "garbage" << "Update failed: the file is not an update package";
        QTest::newRow("stalled download") << "kiosk" << "stall" << "Update failed: the download stalled: nothing arrived for 60 s";
        QTest::newRow("missing package") << "kiosk" << "404" << "Download failed: HTTP 404";
        QTest::newRow("empty package") << "kiosk" << "empty" << "Download failed: file is empty";
    }

    void update()
    {
        QFETCH(QString, installName);
        QFETCH(QString, fault);
        QFETCH(QString, snack);

        StandInInstallation install;
        QVERIFY(install.create(installName, QStringLiteral("1.2.0")));
        const QString newFolder = install.root.filePath(QStringLiteral("packages/new"));
        QVERIFY(StandInInstallation::writeProgramFolder(newFolder, QStringLiteral("1.3.0")));
        QByteArray package = FakeAppUpdate::signedPackage(newFolder, fault == "other version" ? "1.2.5" : "1.3.0");
        QVERIFY(!package.isEmpty());
        // Flips a single bit and keeps the length, so the package still looks whole and only the
        // signature can tell.
        if (fault == "payload")
            package[package.size() - 1030] = char(package[package.size() - 1030] ^ 1);
        // The version text starts at byte 18, so byte 20 is its middle digit.
        if (fault == "version")
            package[20] = '4';  // "1.3.0" becomes "1.4.0"
        if (fault == "garbage")
            package = QByteArray("<html>proxy error</html>");
        if (fault == "empty")
            package.clear();
        // For the altered version the offer says 1.4.0 as well. Otherwise the mismatch between
        // offer and package could be reported, and the row would no longer prove that the
        // signature covers the version.
        kiosk.backend->appUpdate().publish(fault == "version" ? QStringLiteral("1.4.0") : QStringLiteral("1.3.0"), package);
        // Path only, without the query: the request carries a changing nocache value, and both the
        // faults and the journal search below go by path.
        const QString packagePath = kiosk.backend->appUpdate().packageUrl().path();
        if (fault == "stall")
            kiosk.backend->server().injectFault(packagePath, FakeFault::stalled(), 1);
        if (fault == "404")
            kiosk.backend->server().injectFault(packagePath, FakeFault::answer(FakeHttpReply::json(404, {{"message", "gone"}})), 1);

        AppUpdate update;
        hostOn(update, install);
        QSignalSpy snacks(&update, &AppUpdate::snack);
        QCoro::Task<> check = update._checkForUpdates();
        QVERIFY(waitForSheet());
        QVERIFY(topProperty("canUpdate").toBool());
        // The result "update" is what starts the download; a plain pop, as in checkResult(), ends
        // the flow.
        kiosk.nav->pop(QStringLiteral("update"));
        // Has to be seen before the task is awaited, since the progress dialog is closed again by
        // the time the task ends.
        QVERIFY(QTest::qWaitFor([this] { return topSource().endsWith(QStringLiteral("UpdateProgressDialog.qml")); }, 20000));
        awaitTask(std::move(check));

        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().at(0).toString(), snack);
        const bool good = fault.isEmpty();
        QCOMPARE(snacks.first().at(1).toBool(), good);
        QCOMPARE(kiosk.nav->depth(), 1);
        // The app may be asked to exit only once the package has been accepted; each faulty row
        // must leave it running.
        QCOMPARE(exited, good);
        const QList<FakeHttpRequest> downloads = kiosk.backend->server().journal();
        const auto download = std::find_if(downloads.begin(), downloads.end(), [&](const auto& r) { return r.path == packagePath; });
        QVERIFY(download != downloads.end());
        QVERIFY(download->queryValue(u"nocache").has_value());
        if (!good) {
            // Refused packages are deleted; nothing is installed and the app runs on.
            QCOMPARE(packagesLeft(), QStringList());
            QCOMPARE(install.installedData(), QByteArray("app 1.2.0"));
            QVERIFY(install.starts().isEmpty());
            return;
        }
        // The updater works in its own process after the task has ended, so its effects are polled
        // for with a generous real-time limit.
        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.3.0")}, 30000);
        QCOMPARE(install.installedData(), QByteArray("app 1.3.0"));
        // A file that only the old version had must disappear: the new program folder replaces the
        // old one and is not copied over it.
        QVERIFY(!QFile::exists(QDir(install.folder).filePath(QStringLiteral("only-1.2.0"))));
        QTRY_COMPARE(packagesLeft(), QStringList());
    }

    // An update the updater did not install, rolled back or refused, is told in the update section
    // with the updater's reason in staff's words, until this kiosk runs that version.
    void anUpdateNotInstalledIsTold_data()
    {
        QTest::addColumn<int>("newHost");
        QTest::addColumn<bool>("withUpdater");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("told");

        using Host = StandInInstallation::Host;
        // The test process still reports 1.2.0 when this row is checked, so the silence comes from
        // the recorded outcome and not from the version comparison.
        QTest::newRow("kept: nothing to tell") << int(Host::Healthy) << true << QStringList{QStringLiteral("1.3.0")} << QString();
        // Two starts in this order show the rollback: 1.3.0 is tried, closes at once, and 1.2.0 is
        // started again.
        QTest::newRow("rolled back") << int(Host::ExitsAtOnce) << true << QStringList{QStringLiteral("1.3.0"), QStringLiteral("1.2.0")}
                                     << QStringLiteral("Version 1.3.0 was not installed. The new version closed before it showed its "
                                                       "first screen.");
        // Here 1.3.0 is never started. The app accepts the signed package and exits, the updater
        // finds a program missing, and the old version is started again.
        QTest::newRow("refused by the updater") << int(Host::Healthy) << false << QStringList{QStringLiteral("1.2.0")}
                                                << QStringLiteral("Version 1.3.0 was not installed. The update package does not "
                                                                  "hold all of the kiosk's programs.");
    }

    void anUpdateNotInstalledIsTold()
    {
        QFETCH(int, newHost);
        QFETCH(bool, withUpdater);
        QFETCH(QStringList, starts);
        QFETCH(QString, told);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        const QString newFolder = install.root.filePath(QStringLiteral("packages/new"));
        QVERIFY(StandInInstallation::writeProgramFolder(newFolder, QStringLiteral("1.3.0"), StandInInstallation::Host(newHost)));
        // Removed before signing, so the signature is valid and the refusal can only come from the
        // package's contents.
        if (!withUpdater)
            QVERIFY(QFile::remove(QDir(newFolder).filePath(QStringLiteral("kiosk-updater"))));
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), FakeAppUpdate::signedPackage(newFolder, "1.3.0"));
        AppUpdate update;
        QCOMPARE(update.lastUpdateNotInstalled(), QString());
        hostOn(update, install);
        QCoro::Task<> check = update._checkForUpdates();
        QVERIFY(waitForSheet());
        kiosk.nav->pop(QStringLiteral("update"));
        awaitTask(std::move(check));
        QVERIFY(exited);
        // The host that stays is started once the update's end is written down.
        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), starts, 30000);

        // A new object is asked on purpose: the outcome has to come from what was stored, as it
        // would after a restart, and not from the memory of the object that ran the update.
        QCOMPARE(AppUpdate().lastUpdateNotInstalled(), told);
        // Once this kiosk runs that version, nothing is told.
        setAppVersion(QStringLiteral("1.3.0"));
        QCOMPARE(AppUpdate().lastUpdateNotInstalled(), QString());
    }

    // The order of a card payment being placed when the update is ready is placed and printed
    // before the app exits for the updater.
    void exitWaitsForAnOrderBeingPlaced()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        const QString newFolder = install.root.filePath(QStringLiteral("packages/new"));
        QVERIFY(StandInInstallation::writeProgramFolder(newFolder, QStringLiteral("1.3.0")));
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), FakeAppUpdate::signedPackage(newFolder, "1.3.0"));

        // A captured payment whose order the order side places until the test lets it go.
        bool held = true;
        PaymentSettler* settler = PaymentSettler::instance();
        // The lambda is a coroutine that refers to this test's locals through its captures, so it
        // must stay set until the placement has finished and be cleared before the test returns.
        settler->setOrderSide({.placeCaptured = [this, &held](PaymentJournalEntry, bool) -> QCoro::Task<CapturedPlacement> {
                                   if (held)
                                       co_await qCoro(this, &TestAppUpdate::orderLetGo);
                                   co_return CapturedPlacement{.placed = true, .orderNumber = QStringLiteral("1001")};
                               }});
        const PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
        QVERIFY(awaitTask(record.begin()));
        QVERIFY(awaitTask(record.captured(QStringLiteral("REF-1"))));
        // The id is read while the record still has its open entry; the settler is then given only
        // the id.
        const QString entryId = *record.openEntry();
        record.release();
        // Runs at once into the held order side, so a placement is already under way when the
        // update begins.
        QCoro::Task<PaymentSettler::Result> placing = settler->settle(entryId);

        AppUpdate update;
        hostOn(update, install);
        QSignalSpy snacks(&update, &AppUpdate::snack);
        QCoro::Task<> check = update._checkForUpdates();
        QVERIFY(waitForSheet());
        kiosk.nav->pop(QStringLiteral("update"));
        // The success message arrives while the order is still held: only the exit waits, not the
        // download or the check of the package.
        QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, 20000);
        QCOMPARE(snacks.first().at(1).toBool(), true);
        // Far past the 4 s before the exit, in kiosk time.
        QTest::qWait(1000);
        // One real second is 20 s of kiosk time at scale 20, five times the delay, so an exit that
        // ignored the order would have happened by now.
        QVERIFY(!exited);

        // Cleared before the signal, so a further call to the order side would not wait for a
        // signal that never comes again.
        held = false;
        emit orderLetGo();
        QTRY_VERIFY(exited);
        QCOMPARE(awaitTask(std::move(placing)).outcome, PaymentSettler::Outcome::Placed);
        awaitTask(std::move(check));
        settler->setOrderSide({});
        // The updater goes on as it does after any exit.
        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.3.0")}, 30000);
    }

    // An updater cannot delete its own running copy, and one that was killed deletes nothing: what
    // earlier updates left in the temporary folder goes when the next download starts.
    void earlierUpdateFilesGoWhenADownloadStarts()
    {
        const QStringList left{QStringLiteral("kiosk_update_1.pkg"), QStringLiteral("kiosk_updater_1_kiosk-updater"),
                               QStringLiteral("kiosk_update.exe")};
        // Close in name to the files that go, so a clean-up by the bare prefix "kiosk_update"
        // would wrongly take the log and the notes too.
        const QStringList kept{QStringLiteral("kiosk_update.log"), QStringLiteral("kiosk_update_notes.txt")};
        for (const QString& name : left + kept) {
            QFile file(temp->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray("unused"));
        // The 404 ends this update right after the clean-up, with no package of its own in the
        // folder and no hand-over, so no host is set.
        kiosk.backend->server().injectFault(kiosk.backend->appUpdate().packageUrl().path(),
                                            FakeFault::answer(FakeHttpReply::json(404, {{"message", "gone"}})), 1);
        AppUpdate update;
        QSignalSpy snacks(&update, &AppUpdate::snack);
        QCoro::Task<> check = update._checkForUpdates();
        QVERIFY(waitForSheet());
        kiosk.nav->pop(QStringLiteral("update"));
        awaitTask(std::move(check));

        QCOMPARE(snacks.size(), 1);
        // The whole folder is listed, since packagesLeft() would miss the updater's copy and
        // kiosk_update.exe. Both lists are sorted the same way to make the order irrelevant.
        QStringList present = QDir(temp->path()).entryList(QDir::Files);
        present.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(present, expected);
    }

    void fullDiskFailsTheDownload()
    {
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray(256 * 1024, 'x'));
        const QString target = temp->filePath(QStringLiteral("kiosk_update_1.pkg"));
        // Files cannot grow past 64 KB while the download runs: the disk is full.
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write fails with an error instead, which the download can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary
        // process could not raise it again afterwards. The 256 KB package is four times what may
        // be written.
        const rlimit small{64 * 1024, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        QString failure;
        try {
            const PackageDownload::Result result = awaitTask(PackageDownload::run(kiosk.backend->appUpdate().packageUrl(), target, {}));
            // Reached only if the download succeeds; the text then lacks the expected beginning
            // and tells in the test output what happened instead.
            failure = QStringLiteral("no failure: HTTP %1, %2 bytes").arg(result.status).arg(result.size);
        } catch (const DownloadError& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Limit and signal handler apply to the whole process, so both are put back before the
        // checks: a failing QVERIFY2 returns at once and would leave them in force for later
        // tests.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
        QVERIFY2(failure.startsWith(QStringLiteral("could not write the package: ")), qPrintable(failure));
        // The part that did fit must be removed as well.
        QVERIFY(!QFile::exists(target));
    }

    void progressFollowsTheDeclaredLength()
    {
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray(300 * 1024, 'x'));
        QList<std::pair<qint64, qint64>> seen;
        const PackageDownload::Result result = awaitTask(PackageDownload::run(
            kiosk.backend->appUpdate().packageUrl(), temp->filePath(QStringLiteral("p.pkg")),
            [&seen](qint64 received, qint64 declared) { seen.append({received, declared}); }));
        QCOMPARE(result.status, 200);
        QCOMPARE(result.size, 300 * 1024);
        QCOMPARE(result.declaredLength, 300 * 1024);
        QVERIFY(!seen.isEmpty());
        // The last report has to reach the full 307200 bytes, so a progress bar ends at its end
        // and not at the last but one block.
        QCOMPARE(seen.last().first, 300 * 1024);
        QCOMPARE(QFileInfo(temp->filePath(QStringLiteral("p.pkg"))).size(), 300 * 1024);
    }
};

QTEST_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
