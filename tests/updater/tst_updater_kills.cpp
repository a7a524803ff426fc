#include "stand_in_installation.h"

#include "fake_app_update.h"

#include <QProcess>
#include <QTest>

#include <sys/wait.h>
#include <thread>

// The updater killed with SIGKILL at each moment of an update, as a power cut or a crash stops it,
// then the machine's start run as the autostart entry runs it (kiosk-start, from beside the
// installation): each time a whole installation comes up, old or new, a new one still unproven is
// held to its first screen, and the next update that finishes leaves nothing behind.
class TestUpdaterKills : public QObject
{
    Q_OBJECT

    using Host = StandInInstallation::Host;

    enum class KillAt {
        WaitingForTheOldHost,
        AfterUnpacking,
        BeforeTheFirstRename,
        BetweenTheRenames,
        AfterTheSwap,
        DuringTheFirstScreenWait,
        BeforeTheRollbackRenames,
        BetweenTheRollbackRenames,
    };

    // The user's temporary folder as the app and the start program see it: the packages and the
    // updater's copies the app leaves there, and the log.
    std::unique_ptr<QTemporaryDir> temp;

    QString tempFile(const QString& name) const { return temp->filePath(name); }

    QString updateLog() const
    {
        QFile file(tempFile(QStringLiteral("kiosk_update.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList tempLeftovers() const
    {
        QStringList names = QDir(temp->path()).entryList(QDir::Files);
        names.removeAll(QStringLiteral("kiosk_update.log"));
        return names;
    }

    // Leaves a signed package of that version and a copy of the updater in the temporary folder, as
    // the app does before it starts the updater; the updater's path.
    QString prepareUpdate(const StandInInstallation& install, const QString& version, Host host, int stamp)
    {
        const QString source = install.root.filePath(QStringLiteral("packages/") + version);
        if (!StandInInstallation::writeProgramFolder(source, version, host))
            return {};
        const QByteArray package = FakeAppUpdate::signedPackage(source, version);
        QFile file(tempFile(QStringLiteral("kiosk_update_%1.pkg").arg(stamp)));
        if (package.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(package) != package.size())
            return {};
        const QString updater = tempFile(QStringLiteral("kiosk_updater_%1_kiosk-updater").arg(stamp));
        return QFile::copy(QStringLiteral(KIOSK_UPDATER_FILE), updater) ? updater : QString();
    }

    void startUpdater(QProcess& updater, const StandInInstallation& install, const QString& program, const QString& version,
                      int stamp, qint64 runningHost, const QString& killAt = {})
    {
        updater.setProgram(program);
        updater.setWorkingDirectory(temp->path());
        updater.setArguments({QStringLiteral("--package"), tempFile(QStringLiteral("kiosk_update_%1.pkg").arg(stamp)),
                              QStringLiteral("--version"), version, QStringLiteral("--program"), install.program,
                              QStringLiteral("--pid"), QString::number(runningHost), QStringLiteral("--log"),
                              tempFile(QStringLiteral("kiosk_update.log"))});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp->path());
        if (!killAt.isEmpty()) {
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIOSK_KILL_AT_RENAME_FILE));
            environment.insert(QStringLiteral("KIOSK_KILL_AT_RENAME"), killAt);
        }
        updater.setProcessEnvironment(environment);
        updater.start();
    }

    // The machine's start: the autostart entry's program. Its exit code.
    int startMachine(const StandInInstallation& install, double timeScale)
    {
        QProcess start;
        start.setProgram(install.root.filePath(QStringLiteral("kiosk-start")));
        start.setArguments({QStringLiteral("--program"), install.program});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp->path());
        environment.insert(QStringLiteral("KIOSK_TIME_SCALE"), QString::number(timeScale));
        start.setProcessEnvironment(environment);
        start.start();
        if (!start.waitForFinished(60000))
            return -1;
        return start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
    }

    // The installation holds exactly that version's files.
    static bool holdsVersion(const StandInInstallation& install, const QString& version)
    {
        const QStringList only = QDir(install.folder).entryList({QStringLiteral("only-*")}, QDir::Files);
        return install.installedData() == "app " + version.toUtf8() && only == QStringList{QStringLiteral("only-") + version};
    }

    static QString journalOf(const StandInInstallation& install) { return install.folder + QStringLiteral(".update"); }

private slots:
    void init()
    {
        temp = std::make_unique<QTemporaryDir>();
        QVERIFY(temp->isValid());
    }

    void killedAtEachMoment_data()
    {
        QTest::addColumn<int>("killAt");
        QTest::addColumn<int>("newHost");
        QTest::addColumn<QString>("comesUp");

        const QString before = QStringLiteral("1.2.0");
        const QString after = QStringLiteral("1.3.0");
        QTest::newRow("waiting for the old host: the old version") << int(KillAt::WaitingForTheOldHost) << int(Host::Healthy) << before;
        QTest::newRow("after unpacking: the old version") << int(KillAt::AfterUnpacking) << int(Host::Healthy) << before;
        QTest::newRow("journal written, nothing renamed: the old version")
            << int(KillAt::BeforeTheFirstRename) << int(Host::Healthy) << before;
        QTest::newRow("between the renames: the backup is put back") << int(KillAt::BetweenTheRenames) << int(Host::Healthy) << before;
        QTest::newRow("after the swap: the new version, drawn at the start, is kept")
            << int(KillAt::AfterTheSwap) << int(Host::Healthy) << after;
        QTest::newRow("during the first-screen wait: the new version, drawn at the start, is kept")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::WaitsToDraw) << after;
        QTest::newRow("during the first-screen wait: a new version that never draws is rolled back at the start")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::NeverDrawsItsFirstScreen) << before;
        QTest::newRow("rollback recorded, nothing renamed: the rollback is finished")
            << int(KillAt::BeforeTheRollbackRenames) << int(Host::ExitsAtOnce) << before;
        QTest::newRow("between the rollback's renames: the backup is put back")
            << int(KillAt::BetweenTheRollbackRenames) << int(Host::ExitsAtOnce) << before;
    }

    void killedAtEachMoment()
    {
        QFETCH(int, killAt);
        QFETCH(int, newHost);
        QFETCH(QString, comesUp);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        // Where the app puts it when it writes the autostart entry.
        QVERIFY(QFile::copy(QStringLiteral(KIOSK_START_FILE), install.root.filePath(QStringLiteral("kiosk-start"))));
        const QString updater = prepareUpdate(install, QStringLiteral("1.3.0"), Host(newHost), 1);
        QVERIFY(!updater.isEmpty());

        // The host that started the update: still running in the first case, gone in the others.
        QProcess runningHost;
        qint64 runningHostId = StandInInstallation::endedProcessId();
        if (KillAt(killAt) == KillAt::WaitingForTheOldHost) {
            runningHost.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(runningHost.waitForStarted());
            runningHostId = runningHost.processId();
        }
        const QString installation = install.folder;
        const QMap<KillAt, QString> renames{
            {KillAt::AfterUnpacking, QStringLiteral("before:.update.tmp -> ")},
            {KillAt::BeforeTheFirstRename, QStringLiteral("before:%1 -> %1.old-").arg(installation)},
            {KillAt::BetweenTheRenames, QStringLiteral("after:%1 -> %1.old-").arg(installation)},
            {KillAt::AfterTheSwap, QStringLiteral("after:.new-")},
            {KillAt::BeforeTheRollbackRenames, QStringLiteral("before:.failed-")},
            {KillAt::BetweenTheRollbackRenames, QStringLiteral("after:.failed-")},
        };

        QProcess run;
        startUpdater(run, install, updater, QStringLiteral("1.3.0"), 1, runningHostId, renames.value(KillAt(killAt)));
        QVERIFY(run.waitForStarted());
        if (renames.contains(KillAt(killAt))) {
            // The updater kills itself at that rename.
            QVERIFY(run.waitForFinished(30000));
            QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        } else {
            if (KillAt(killAt) == KillAt::WaitingForTheOldHost)
                QTRY_VERIFY_WITH_TIMEOUT(updateLog().contains(QStringLiteral("Kiosk updater started")), 30000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.3.0")}, 30000);
            run.kill();
            QVERIFY(run.waitForFinished());
        }
        // The power goes: every host goes with it.
        install.endHosts();
        runningHost.kill();
        runningHost.waitForFinished();
        if (Host(newHost) == Host::WaitsToDraw)
            QVERIFY(install.letHostsDraw());
        const int startsBefore = int(install.starts().size());

        // A new version that never draws waits out its two minutes in three seconds.
        QCOMPARE(startMachine(install, Host(newHost) == Host::NeverDrawsItsFirstScreen ? 40 : 1), 0);

        // The host the start left running, or the one it put back after the trial.
        QTRY_VERIFY_WITH_TIMEOUT(install.starts().size() > startsBefore && install.starts().last() == comesUp, 30000);
        QVERIFY2(holdsVersion(install, comesUp), qPrintable(updateLog()));
        QVERIFY(!QFile::exists(journalOf(install)));
        QCOMPARE(install.leftovers(), QStringList());
        QCOMPARE(tempLeftovers(), QStringList());

        // The next update finishes and leaves nothing beside the installation, nor any package.
        const QString next = prepareUpdate(install, QStringLiteral("1.4.0"), Host::Healthy, 2);
        QVERIFY(!next.isEmpty());
        QProcess nextRun;
        startUpdater(nextRun, install, next, QStringLiteral("1.4.0"), 2, StandInInstallation::endedProcessId());
        QVERIFY(nextRun.waitForFinished(30000));
        QCOMPARE(nextRun.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(install.starts().last(), QStringLiteral("1.4.0"), 30000);
        QVERIFY(holdsVersion(install, QStringLiteral("1.4.0")));
        QVERIFY(!QFile::exists(journalOf(install)));
        QCOMPARE(install.leftovers(), QStringList());
        // The running updater's own copy stays until the next start or the next download.
        QCOMPARE(tempLeftovers(), QStringList{QStringLiteral("kiosk_updater_2_kiosk-updater")});
    }

    // What updates left behind goes at the next start, and only that: another installation's
    // folders and the user's own files stay.
    void leftoversGoAtTheNextStart()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(QFile::copy(QStringLiteral(KIOSK_START_FILE), install.root.filePath(QStringLiteral("kiosk-start"))));
        QDir root(install.root.path());
        for (const QString& folder : {QStringLiteral("kiosk.new-1/data"), QStringLiteral("kiosk.old-2"),
                                      QStringLiteral("kiosk.failed-3"), QStringLiteral("other.old-4")})
            QVERIFY(root.mkpath(folder));
        for (const QString& file : {QStringLiteral("kiosk.healthy-5"), QStringLiteral("kiosk.update.tmp"),
                                    QStringLiteral("kiosk-notes.txt")}) {
            QFile leftover(root.filePath(file));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        for (const QString& file : {QStringLiteral("kiosk_update_6.pkg"), QStringLiteral("kiosk_updater_6_kiosk-updater"),
                                    QStringLiteral("kiosk_update_notes.txt")}) {
            QFile leftover(tempFile(file));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }

        QCOMPARE(startMachine(install, 1), 0);

        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.2.0")}, 30000);
        QCOMPARE(install.leftovers(), (QStringList{QStringLiteral("kiosk-notes.txt"), QStringLiteral("other.old-4")}));
        QCOMPARE(tempLeftovers(), QStringList{QStringLiteral("kiosk_update_notes.txt")});
    }

    // With the installation gone and no journal to say why, a folder beside it may be the only whole
    // copy: the start removes nothing and starts nothing.
    void withoutTheInstallationNothingIsRemoved()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(QFile::copy(QStringLiteral(KIOSK_START_FILE), install.root.filePath(QStringLiteral("kiosk-start"))));
        QVERIFY(QDir(install.root.path()).rename(QStringLiteral("kiosk"), QStringLiteral("kiosk.old-1")));

        QCOMPARE(startMachine(install, 1), 1);

        QVERIFY(install.starts().isEmpty());
        QCOMPARE(install.leftovers(), QStringList{QStringLiteral("kiosk.old-1")});
    }
};

QTEST_GUILESS_MAIN(TestUpdaterKills)
#include "tst_updater_kills.moc"
