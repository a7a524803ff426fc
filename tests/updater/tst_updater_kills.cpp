#include "stand_in_installation.h"

#include "fake_app_update.h"
#include "platform/kiosk_start_entry.h"
#include "update_log.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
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

    // The update record the start finds after the kill.
    enum class RecordFound {
        AsWritten,
        OnARenumberedDisk,  // the folders' identities carry another device number than the disk has now
        InTheFirstFormat,   // as an earlier version's updater wrote it: no identities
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
                      int stamp, qint64 runningHost, const QString& killAt = {}, const QStringList& extraEnvironment = {})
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
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIOSK_STOP_AT_RENAME_FILE));
            environment.insert(QStringLiteral("KIOSK_KILL_AT_RENAME"), killAt);
        }
        for (const QString& variable : extraEnvironment)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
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

    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Rewrites the update record as the start would find it on a renumbered disk, or as an earlier
    // version's updater wrote it.
    static bool rewriteRecord(const StandInInstallation& install, RecordFound found)
    {
        struct stat disk {};
        if (::stat(QFile::encodeName(install.root.path()).constData(), &disk) != 0)
            return false;
        QStringList lines = QString::fromUtf8(contentOf(journalOf(install))).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() != 9)
            return false;
        for (QString& line : lines) {
            if (!line.startsWith(QStringLiteral("staged-identity ")) && !line.startsWith(QStringLiteral("backup-identity ")))
                continue;
            const QString inode = line.section(u' ', 1).section(u':', -1);
            line = line.section(u' ', 0, 0) + u' ' + QString::number(disk.st_dev + 1) + u':' + inode;
        }
        if (found == RecordFound::InTheFirstFormat)
            lines = QStringList{QStringLiteral("TAVRELLO-UPDATE-JOURNAL 1")} + lines.mid(1, 6);
        QFile record(journalOf(install));
        return record.open(QIODevice::WriteOnly | QIODevice::Truncate) && record.write((lines.join(u'\n') + u'\n').toUtf8()) > 0;
    }

    // Whether the previous release's start program, which stays beside the installation until a new
    // version is kept, reads the update record as its own: it takes the format line "2" alone, the
    // phase and folder names as this one writes them, and each identity only as "<device>:<inode>",
    // which it compares whole with the folder's (on the same disk, the device the disk has).
    static bool readByThePreviousStart(const StandInInstallation& install)
    {
        struct stat disk {};
        if (::stat(QFile::encodeName(install.root.path()).constData(), &disk) != 0)
            return false;
        const QStringList lines = QString::fromUtf8(contentOf(journalOf(install))).split(u'\n', Qt::SkipEmptyParts);
        if (lines.value(0) != QStringLiteral("TAVRELLO-UPDATE-JOURNAL 2"))
            return false;
        QMap<QString, QString> values;
        for (const QString& line : lines.mid(1))
            values.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
        const QMap<QString, QString> patterns{
            {QStringLiteral("phase"), QStringLiteral("swapping|trial|rolling-back")},
            {QStringLiteral("staged"), QStringLiteral("new-\\d+(-\\d+)?")},
            {QStringLiteral("backup"), QStringLiteral("old-\\d+(-\\d+)?")},
            {QStringLiteral("failed"), QStringLiteral("failed-\\d+(-\\d+)?")},
            {QStringLiteral("mark"), QStringLiteral("healthy-\\d+(-\\d+)?")},
            {QStringLiteral("staged-identity"), QString::number(disk.st_dev) + QStringLiteral(":\\d+")},
            {QStringLiteral("backup-identity"), QString::number(disk.st_dev) + QStringLiteral(":\\d+")},
        };
        for (auto pattern = patterns.begin(); pattern != patterns.end(); ++pattern) {
            if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern.value())).match(values.value(pattern.key())).hasMatch())
                return false;
        }
        return true;
    }

    // Puts the real start program beside the installation, where the app puts it.
    static bool putStartProgramBeside(const StandInInstallation& install)
    {
        return QFile::copy(QStringLiteral(KIOSK_START_FILE), install.root.filePath(QStringLiteral("kiosk-start")));
    }

    // Runs the updater to its end on a package of that version, the old host gone; its exit code.
    int update(const StandInInstallation& install, const QString& version, int stamp, const QStringList& environment = {})
    {
        const QString updater = prepareUpdate(install, version, Host::Healthy, stamp);
        if (updater.isEmpty())
            return -1;
        QProcess run;
        startUpdater(run, install, updater, version, stamp, StandInInstallation::endedProcessId(), {}, environment);
        if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit)
            return -1;
        return run.exitCode();
    }

    // Runs the updater to version 1.3.0, whose host behaves so, holds it at the rename `pauseAt` names
    // (stop_at_rename.c) and there puts, in place of the entry beside the installation that `replaced`
    // names (a name filter), a link to a program folder of version 6.6.6 (<root>/planted); the
    // updater's exit code once it lets it go on, or -1.
    int updateWithALinkPlanted(const StandInInstallation& install, Host newHost, const QString& pauseAt, const QString& replaced)
    {
        const QString updater = prepareUpdate(install, QStringLiteral("1.3.0"), newHost, 1);
        const QString planted = install.root.filePath(QStringLiteral("planted"));
        if (updater.isEmpty() || !StandInInstallation::writeProgramFolder(planted, QStringLiteral("6.6.6")))
            return -1;
        const QString paused = tempFile(QStringLiteral("paused"));
        QProcess run;
        startUpdater(run, install, updater, QStringLiteral("1.3.0"), 1, StandInInstallation::endedProcessId(), {},
                     {QStringLiteral("LD_PRELOAD=" KIOSK_STOP_AT_RENAME_FILE), QStringLiteral("KIOSK_PAUSE_AT_RENAME=") + pauseAt,
                      QStringLiteral("KIOSK_PAUSE_FILE=") + paused});
        if (!QTest::qWaitFor([&paused] { return QFile::exists(paused); }, 30000))
            return -1;
        const QDir root(install.root.path());
        const QString link = root.filePath(root.entryList({replaced}).value(0));
        if (!QDir(link).removeRecursively() || !QFile::link(planted, link) || !QFile(paused + QStringLiteral(".go")).open(QIODevice::WriteOnly)
            || !run.waitForFinished(30000))
            return -1;
        return run.exitCode();
    }

    // The program and arguments of the autostart entry's Exec line, unquoted as a desktop entry's.
    static QStringList autostartCommand(const QString& configFolder)
    {
        const QString entry = QString::fromUtf8(contentOf(configFolder + QStringLiteral("/autostart/VelmoysKiosk.desktop")));
        const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("^Exec=(.*)$"), QRegularExpression::MultilineOption).match(entry);
        if (!exec.hasMatch())
            return {};
        // The file's string escapes first, then the Exec key's quoting.
        QString line = exec.captured(1);
        line.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        QStringList parts;
        QString part;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == u'\\' && i + 1 < line.size())
                part += line[++i];
            else if (c == u'"')
                quoted = !quoted;
            else if (c == u' ' && !quoted) {
                parts << part;
                part.clear();
            } else if (c == u'%' && i + 1 < line.size() && line[i + 1] == u'%')
                part += line[++i];
            else
                part += c;
        }
        parts << part;
        return parts;
    }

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
        QTest::addColumn<int>("recordFound");

        const QString before = QStringLiteral("1.2.0");
        const QString after = QStringLiteral("1.3.0");
        QTest::newRow("waiting for the old host: the old version")
            << int(KillAt::WaitingForTheOldHost) << int(Host::Healthy) << before << int(RecordFound::AsWritten);
        QTest::newRow("after unpacking: the old version")
            << int(KillAt::AfterUnpacking) << int(Host::Healthy) << before << int(RecordFound::AsWritten);
        QTest::newRow("journal written, nothing renamed: the old version")
            << int(KillAt::BeforeTheFirstRename) << int(Host::Healthy) << before << int(RecordFound::AsWritten);
        QTest::newRow("between the renames: the backup is put back")
            << int(KillAt::BetweenTheRenames) << int(Host::Healthy) << before << int(RecordFound::AsWritten);
        QTest::newRow("after the swap: the new version, drawn at the start, is kept")
            << int(KillAt::AfterTheSwap) << int(Host::Healthy) << after << int(RecordFound::AsWritten);
        QTest::newRow("during the first-screen wait: the new version, drawn at the start, is kept")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::WaitsToDraw) << after << int(RecordFound::AsWritten);
        QTest::newRow("during the first-screen wait: a new version that never draws is rolled back at the start")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::NeverDrawsItsFirstScreen) << before
            << int(RecordFound::AsWritten);
        QTest::newRow("rollback recorded, nothing renamed: the rollback is finished")
            << int(KillAt::BeforeTheRollbackRenames) << int(Host::ExitsAtOnce) << before << int(RecordFound::AsWritten);
        QTest::newRow("between the rollback's renames: the backup is put back")
            << int(KillAt::BetweenTheRollbackRenames) << int(Host::ExitsAtOnce) << before << int(RecordFound::AsWritten);
        // The same disk found under another device number at the start (its inodes are the same).
        QTest::newRow("between the renames, the disk renumbered: the backup is put back")
            << int(KillAt::BetweenTheRenames) << int(Host::Healthy) << before << int(RecordFound::OnARenumberedDisk);
        QTest::newRow("during the first-screen wait, the disk renumbered: a new version that never draws is rolled back")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::NeverDrawsItsFirstScreen) << before
            << int(RecordFound::OnARenumberedDisk);
        // Written by an earlier version's updater, in the record's first format.
        QTest::newRow("between the renames, a first-format record: the backup is put back")
            << int(KillAt::BetweenTheRenames) << int(Host::Healthy) << before << int(RecordFound::InTheFirstFormat);
        QTest::newRow("during the first-screen wait, a first-format record: a new version that never draws is rolled back")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::NeverDrawsItsFirstScreen) << before
            << int(RecordFound::InTheFirstFormat);
        QTest::newRow("during the first-screen wait, a first-format record: the new version, drawn at the start, is kept")
            << int(KillAt::DuringTheFirstScreenWait) << int(Host::WaitsToDraw) << after << int(RecordFound::InTheFirstFormat);
    }

    void killedAtEachMoment()
    {
        QFETCH(int, killAt);
        QFETCH(int, newHost);
        QFETCH(QString, comesUp);
        QFETCH(int, recordFound);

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
        if (QFile::exists(journalOf(install)))
            QVERIFY2(readByThePreviousStart(install), contentOf(journalOf(install)).constData());
        if (RecordFound(recordFound) != RecordFound::AsWritten)
            QVERIFY(rewriteRecord(install, RecordFound(recordFound)));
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
    // folders, the user's own files and folders a technician named like an update's stay.
    void leftoversGoAtTheNextStart()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(QFile::copy(QStringLiteral(KIOSK_START_FILE), install.root.filePath(QStringLiteral("kiosk-start"))));
        QDir root(install.root.path());
        for (const QString& folder : {QStringLiteral("kiosk.new-1/data"), QStringLiteral("kiosk.old-2"),
                                      QStringLiteral("kiosk.failed-3"), QStringLiteral("other.old-4"),
                                      QStringLiteral("kiosk.old-manual"), QStringLiteral("kiosk.old-before-v2"),
                                      QStringLiteral("kiosk.new-7-8-9")})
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
        QCOMPARE(install.leftovers(), (QStringList{QStringLiteral("kiosk-notes.txt"), QStringLiteral("kiosk.new-7-8-9"),
                                                   QStringLiteral("kiosk.old-before-v2"), QStringLiteral("kiosk.old-manual"),
                                                   QStringLiteral("other.old-4")}));
        QCOMPARE(tempLeftovers(), QStringList{QStringLiteral("kiosk_update_notes.txt")});
    }

    // With the installation gone and no journal to say why, a single backup an update left is the
    // whole copy there is: it comes back. Two, or a link, leave the start nothing it can trust.
    void withoutTheInstallationALoneBackupComesBack_data()
    {
        QTest::addColumn<QStringList>("backups");  // "<name>" a folder of version 1.2.0, "<name>@" a link to one
        QTest::addColumn<bool>("comesBack");

        QTest::newRow("one backup: put back") << QStringList{QStringLiteral("kiosk.old-1")} << true;
        QTest::newRow("two backups: neither") << QStringList{QStringLiteral("kiosk.old-1"), QStringLiteral("kiosk.old-2")} << false;
        QTest::newRow("a link named as a backup: refused") << QStringList{QStringLiteral("kiosk.old-1@")} << false;
        QTest::newRow("a hand-made name: not an update's") << QStringList{QStringLiteral("kiosk.old-manual")} << false;
    }

    void withoutTheInstallationALoneBackupComesBack()
    {
        QFETCH(QStringList, backups);
        QFETCH(bool, comesBack);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        QDir root(install.root.path());
        QStringList expected;
        for (const QString& backup : backups) {
            if (backup.endsWith(u'@')) {
                QVERIFY(root.rename(QStringLiteral("kiosk"), QStringLiteral("elsewhere")));
                QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(backup.chopped(1))));
                expected << QStringLiteral("elsewhere") << backup.chopped(1);
            } else {
                QVERIFY(root.exists(QStringLiteral("kiosk")) ? root.rename(QStringLiteral("kiosk"), backup)
                                                             : StandInInstallation::writeProgramFolder(root.filePath(backup), QStringLiteral("1.2.0")));
                expected << backup;
            }
        }
        expected.sort();

        QCOMPARE(startMachine(install, 1), comesBack ? 0 : 1);

        if (comesBack) {
            QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.2.0")}, 30000);
            QVERIFY(holdsVersion(install, QStringLiteral("1.2.0")));
            QCOMPARE(install.leftovers(), QStringList());
        } else {
            QVERIFY(install.starts().isEmpty());
            QVERIFY(!QFileInfo::exists(install.folder));
            QCOMPARE(install.leftovers(), expected);
        }
    }

    // A power cut soon after "update kept" finds the new version's files as they were unpacked:
    // every file and folder of the staged version reached the disk before the swap's first rename.
    void theStagedFilesAreOnTheDiskBeforeTheSwap()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        const QString trace = temp->filePath(QStringLiteral("syncs.txt"));
        QCOMPARE(update(install, QStringLiteral("1.3.0"), 1,
                        {QStringLiteral("LD_PRELOAD=" KIOSK_TRACE_SYNCS_FILE), QStringLiteral("KIOSK_SYNC_TRACE=") + trace}),
                 0);
        QVERIFY(holdsVersion(install, QStringLiteral("1.3.0")));

        const QStringList lines = QString::fromUtf8(contentOf(trace)).split(u'\n', Qt::SkipEmptyParts);
        const QString installation = install.folder;
        const auto firstSwap = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("rename %1 -> %1.old-").arg(installation));
        });
        QVERIFY2(firstSwap != lines.end(), qPrintable(lines.join(u'\n')));
        const auto stagedIn = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("rename %1.new-").arg(installation)) && line.endsWith(QStringLiteral(" -> ") + installation);
        });
        QVERIFY(stagedIn != lines.end());
        const QString staged = stagedIn->section(QStringLiteral(" -> "), 0, 0).mid(int(qstrlen("rename ")));
        const QStringList synced(lines.begin(), firstSwap);
        for (const QString& entry : {QStringLiteral("/tavrello"), QStringLiteral("/data/app.so"), QStringLiteral("/only-1.3.0"),
                                     QStringLiteral("/data"), QString()})
            QVERIFY2(synced.contains(QStringLiteral("sync ") + staged + entry), qPrintable(staged + entry + u'\n' + lines.join(u'\n')));
        // The staged folder's entry in the folder beside it.
        QVERIFY(synced.contains(QStringLiteral("sync ") + install.root.path()));
    }

    // A start whose host cannot be started keeps the backups: one of them may be the only copy that
    // runs.
    void aBackupStaysWhenTheHostCannotStart()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        QVERIFY(StandInInstallation::writeProgramFolder(install.root.filePath(QStringLiteral("kiosk.old-1")), QStringLiteral("1.1.0")));
        QFile host(install.program);
        QVERIFY(host.open(QIODevice::WriteOnly | QIODevice::Truncate));
        host.close();

        QCOMPARE(startMachine(install, 1), 1);

        QCOMPARE(install.leftovers(), QStringList{QStringLiteral("kiosk.old-1")});
        QVERIFY(updateLog().contains(QStringLiteral("could not start")));
    }

    // The new version's start program replaces the one beside the installation only once the
    // version is kept, and only when it runs: one that fails leaves the previous one, which starts
    // the new version.
    void theNewStartProgramIsPutBesideOnlyWhenItRuns_data()
    {
        QTest::addColumn<QByteArray>("newStart");  // "<real>": the real one with the version appended
        QTest::addColumn<bool>("replaced");

        QTest::newRow("one that runs: put beside") << QByteArray("<real>") << true;
        QTest::newRow("one that fails: the previous one stays") << QByteArray("#!/bin/sh\nexit 3\n") << false;
        QTest::newRow("an empty one: the previous one stays") << QByteArray("") << false;
        QTest::newRow("one that answers its check without doing it: the previous one stays")
            << QByteArray("#!/bin/sh\nexit 0\n") << false;
    }

    void theNewStartProgramIsPutBesideOnlyWhenItRuns()
    {
        QFETCH(QByteArray, newStart);
        QFETCH(bool, replaced);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        const QString beside = install.root.filePath(QStringLiteral("kiosk-start"));
        const QByteArray previous = contentOf(beside);
        // The package's program folder, written before prepareUpdate signs it.
        const QString source = install.root.filePath(QStringLiteral("packages/1.3.0"));
        QVERIFY(StandInInstallation::writeProgramFolder(source, QStringLiteral("1.3.0")));
        QFile start(source + QStringLiteral("/kiosk-start"));
        QVERIFY(start.open(QIODevice::WriteOnly));
        const QByteArray bytes = newStart == "<real>" ? previous + "1.3.0" : newStart;
        QCOMPARE(start.write(bytes), bytes.size());
        start.close();
        QVERIFY(start.setPermissions(start.permissions() | QFileDevice::ExeOwner));
        const QByteArray package = FakeAppUpdate::signedPackage(source, QStringLiteral("1.3.0"));
        QFile packageFile(tempFile(QStringLiteral("kiosk_update_1.pkg")));
        QVERIFY(packageFile.open(QIODevice::WriteOnly) && packageFile.write(package) == package.size());
        packageFile.close();
        const QString updater = tempFile(QStringLiteral("kiosk_updater_1_kiosk-updater"));
        QVERIFY(QFile::copy(QStringLiteral(KIOSK_UPDATER_FILE), updater));
        QProcess run;
        startUpdater(run, install, updater, QStringLiteral("1.3.0"), 1, StandInInstallation::endedProcessId());
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);

        QVERIFY(holdsVersion(install, QStringLiteral("1.3.0")));
        QCOMPARE(contentOf(beside), replaced ? bytes : previous);
        QCOMPARE(updateLog().contains(QStringLiteral("the one beside the installation stays")), !replaced);
        QCOMPARE(startMachine(install, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(install.starts().last(), QStringLiteral("1.3.0"), 30000);
    }

    // An earlier version's updater checks a new start program with --check alone: it settles a
    // stand-in record of its own, and leaves nothing of it behind.
    void theStartProgramChecksItselfForAnEarlierUpdater()
    {
        QProcess check;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp->path());
        check.setProcessEnvironment(environment);
        check.start(QStringLiteral(KIOSK_START_FILE), {QStringLiteral("--check")});
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The autostart entry the app writes still starts the host when the start program beside the
    // installation cannot run.
    void theEntryStartsTheHostWhenTheStartProgramCannotRun_data()
    {
        QTest::addColumn<QString>("damage");

        QTest::newRow("none: the start program starts it") << QString();
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("empty") << QStringLiteral("empty");
        QTest::newRow("truncated") << QStringLiteral("truncated");
        QTest::newRow("not executable") << QStringLiteral("not executable");
    }

    void theEntryStartsTheHostWhenTheStartProgramCannotRun()
    {
        QFETCH(QString, damage);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        QTemporaryDir config;
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QStringList warnings;
        const bool written = !kiosk_start_entry::write(install.program.toStdString(),
                                                      [&warnings](const std::string& w) { warnings << QString::fromStdString(w); });
        qputenv("XDG_CONFIG_HOME", configBefore);
        QVERIFY(written);
        QCOMPARE(warnings, QStringList());
        const QStringList command = autostartCommand(config.path());
        QVERIFY(!command.isEmpty());

        QFile start(install.root.filePath(QStringLiteral("kiosk-start")));
        const QByteArray bytes = contentOf(start.fileName());
        if (damage == QLatin1String("missing"))
            QVERIFY(start.remove());
        if (damage == QLatin1String("empty") || damage == QLatin1String("truncated")) {
            QVERIFY(start.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == QLatin1String("truncated"))
                start.write(bytes.left(bytes.size() / 3));
            start.close();
        }
        if (damage == QLatin1String("not executable"))
            QVERIFY(start.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QProcess machine;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp->path());
        machine.setProcessEnvironment(environment);
        machine.start(command.first(), command.mid(1));
        QVERIFY(machine.waitForFinished(30000));

        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.2.0")}, 30000);
    }

    // A journal that cannot be read is set aside: the next update goes on, and so does the start. It
    // may have named a backup as the only copy that runs: the backups stay until a host has drawn its
    // first screen.
    void anUnreadableJournalIsSetAside_data()
    {
        QTest::addColumn<bool>("byTheUpdater");
        QTest::addColumn<bool>("hostDraws");

        QTest::newRow("the updater") << true << true;
        QTest::newRow("the start, whose host draws") << false << true;
        QTest::newRow("the start, whose host does not draw: the backup stays until one does") << false << false;
    }

    void anUnreadableJournalIsSetAside()
    {
        QFETCH(bool, byTheUpdater);
        QFETCH(bool, hostDraws);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        QVERIFY(QDir(install.root.path()).mkpath(QStringLiteral("kiosk.old-1")));
        QFile journal(journalOf(install));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("\x7f\x01 not a journal\n");
        journal.close();
        if (!hostDraws)
            QVERIFY(StandInInstallation::writeProgramFolder(install.folder, QStringLiteral("1.2.0"), Host::ExitsAtOnce));

        if (byTheUpdater) {
            QCOMPARE(update(install, QStringLiteral("1.3.0"), 1), 0);
            QVERIFY(holdsVersion(install, QStringLiteral("1.3.0")));
        } else {
            QCOMPARE(startMachine(install, 1), 0);
            QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.2.0")}, 30000);
        }
        QVERIFY(!QFile::exists(journalOf(install)));
        QStringList left = install.leftovers();
        QCOMPARE(left.size(), hostDraws ? 1 : 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^kiosk\\.update\\.bad-\\d+$")).match(left.last()).hasMatch(), qPrintable(left.last()));
        QVERIFY(updateLog().contains(QStringLiteral("set aside")));
        if (hostDraws)
            return;
        QCOMPARE(left.first(), QStringLiteral("kiosk.old-1"));

        // The next start's host draws: the backup goes, the record set aside stays.
        QVERIFY(StandInInstallation::writeProgramFolder(install.folder, QStringLiteral("1.2.0")));
        QCOMPARE(startMachine(install, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(install.starts().size(), 2, 30000);
        left = install.leftovers();
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(QStringLiteral("kiosk.update.bad-")));
    }

    // A link to another folder put in place of the staged folder between the swap's renames, or of the
    // installation once the new version is in: the update checks each folder right before it moves
    // it and the installation before it keeps it, and the previous version comes back.
    void aLinkPutInPlaceDuringTheSwapIsNeverKept_data()
    {
        QTest::addColumn<bool>("ofTheStagedFolder");

        QTest::newRow("of the staged folder, between the swap's renames") << true;
        QTest::newRow("of the installation, once swapped in") << false;
    }

    void aLinkPutInPlaceDuringTheSwapIsNeverKept()
    {
        QFETCH(bool, ofTheStagedFolder);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        const QString pauseAt = ofTheStagedFolder ? QStringLiteral("after:%1 -> %1.old-").arg(install.folder)
                                                  : QStringLiteral("after:.new-");

        QCOMPARE(updateWithALinkPlanted(install, Host::Healthy, pauseAt,
                                        ofTheStagedFolder ? QStringLiteral("kiosk.new-*") : QStringLiteral("kiosk")),
                 1);

        QTRY_COMPARE_WITH_TIMEOUT(install.starts().value(install.starts().size() - 1), QStringLiteral("1.2.0"), 30000);
        QVERIFY(!QFileInfo(install.folder).isSymLink());
        QVERIFY2(holdsVersion(install, QStringLiteral("1.2.0")), qPrintable(updateLog()));
        QVERIFY(!QFile::exists(journalOf(install)));
        // What the link led to is left as it was.
        QVERIFY(QFile::exists(install.root.filePath(QStringLiteral("planted/only-6.6.6"))));
    }

    // A link to another folder put under the backup's name while the rollback moves the new version
    // aside: the rollback looks at the backup right before its own rename, and never renames the link
    // into the installation's place nor starts what it leads to.
    void aLinkPutAtTheBackupsNameDuringTheRollbackIsNeverSwappedIn()
    {
        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));

        QCOMPARE(updateWithALinkPlanted(install, Host::ExitsAtOnce, QStringLiteral("before:.failed-"), QStringLiteral("kiosk.old-*")), 1);

        QVERIFY(!QFileInfo(install.folder).isSymLink());
        QVERIFY(!install.starts().contains(QStringLiteral("6.6.6")));
        QVERIFY2(updateLog().contains(QStringLiteral("is not the folder this update made")), qPrintable(updateLog()));
        // What the link led to is left as it was.
        QVERIFY(QFile::exists(install.root.filePath(QStringLiteral("planted/only-6.6.6"))));
    }

    // Each update ends its lines in the log with one that tells truly how it ended, even when the new
    // version could not be ended after its trial, so an earlier failure never stands for it; and that
    // line is on the disk before anything relies on it: before the host that stays is started, or,
    // where that host is the new version already running, by the updater's end. A log the update
    // creates has its entry in its folder on the disk too.
    void eachUpdateEndsWithOneTrueLineOnTheDisk_data()
    {
        QTest::addColumn<int>("newHost");
        QTest::addColumn<bool>("endable");
        QTest::addColumn<QString>("whyNotInstalled");  // empty: installed
        QTest::addColumn<bool>("hostStartedAfter");
        QTest::addColumn<bool>("earlierFailure");  // the log tells of an earlier update not installed; none otherwise

        QTest::newRow("kept, the first update's log") << int(Host::Healthy) << true << QString() << false << false;
        QTest::newRow("rolled back: the previous version is started once the line is on the disk")
            << int(Host::ExitsAtOnce) << true << QStringLiteral("The new version closed before it showed its first screen.") << true
            << true;
        QTest::newRow("not drawn and not ended: it stays, with the previous version beside it for the next start")
            << int(Host::NeverDrawsItsFirstScreen) << false
            << QStringLiteral("The new version did not show its first screen within 2 minutes. It could not be closed, so it stays "
                              "until the kiosk's next start, which keeps it only if it shows its first screen then and otherwise "
                              "puts the previous version back.")
            << false << true;
    }

    void eachUpdateEndsWithOneTrueLineOnTheDisk()
    {
        QFETCH(int, newHost);
        QFETCH(bool, endable);
        QFETCH(QString, whyNotInstalled);
        QFETCH(bool, hostStartedAfter);
        QFETCH(bool, earlierFailure);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        const auto endHosts = qScopeGuard([&install] { install.endHosts(); });
        if (earlierFailure) {
            QFile earlier(tempFile(QStringLiteral("kiosk_update.log")));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("[2026-03-02 09:14:05] Update to version 1.2.5 not installed: The new version closed before it showed its "
                          "first screen.\n");
        }
        const QString updater = prepareUpdate(install, QStringLiteral("1.3.0"), Host(newHost), 1);
        QVERIFY(!updater.isEmpty());
        const QString trace = tempFile(QStringLiteral("syncs.txt"));
        const QString preload = endable ? QStringLiteral(KIOSK_TRACE_SYNCS_FILE) : QStringLiteral(KIOSK_TRACE_SYNCS_FILE " " KIOSK_CANNOT_END_FILE);
        // A new version that never draws waits out its two minutes in three seconds.
        QProcess run;
        startUpdater(run, install, updater, QStringLiteral("1.3.0"), 1, StandInInstallation::endedProcessId(), {},
                     {QStringLiteral("LD_PRELOAD=") + preload, QStringLiteral("KIOSK_SYNC_TRACE=") + trace,
                      QStringLiteral("KIOSK_TIME_SCALE=40")});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), whyNotInstalled.isEmpty() ? 0 : 1);

        const QByteArray log = contentOf(tempFile(QStringLiteral("kiosk_update.log")));
        const std::optional<update_log::Ending> ending = update_log::lastEnding(log.toStdString());
        QVERIFY2(ending, log.constData());
        QCOMPARE(QString::fromStdString(ending->version), QStringLiteral("1.3.0"));
        QCOMPARE(QString::fromStdString(ending->whyNotInstalled), whyNotInstalled);
        QCOMPARE(log.count("] Update to version 1.3.0 "), 1);

        // How much of the log the disk held at the last start of the host, and at the updater's end.
        const QStringList traced = QString::fromUtf8(contentOf(trace)).split(u'\n', Qt::SkipEmptyParts);
        const QString logSize = QStringLiteral("size %1 ").arg(QFileInfo(tempFile(QStringLiteral("kiosk_update.log"))).canonicalFilePath());
        qint64 onTheDisk = 0;
        qint64 onTheDiskAtTheStart = -1;
        for (const QString& line : traced) {
            if (line.startsWith(logSize))
                onTheDisk = line.mid(logSize.size()).toLongLong();
            else if (line == QStringLiteral("start ") + install.program)
                onTheDiskAtTheStart = onTheDisk;
        }
        const qint64 endingEnd = log.indexOf('\n', log.lastIndexOf("] Update to version 1.3.0 ")) + 1;
        QVERIFY2((hostStartedAfter ? onTheDiskAtTheStart : onTheDisk) >= endingEnd, contentOf(trace).constData());
        if (!earlierFailure)
            QVERIFY(traced.contains(QStringLiteral("sync ") + QFileInfo(temp->path()).canonicalFilePath()));
    }

    // Stopped between the swap's renames, then a link or a folder of someone else's put under the
    // backup's name: the start never makes it the installation. The staged version, whole on the
    // disk before the journal named it, is the copy it brings in.
    void aFolderTheUpdateDidNotMakeIsNeverSwappedIn_data()
    {
        QTest::addColumn<bool>("link");

        QTest::newRow("a link to another folder") << true;
        QTest::newRow("a folder put there") << false;
    }

    void aFolderTheUpdateDidNotMakeIsNeverSwappedIn()
    {
        QFETCH(bool, link);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        QVERIFY(putStartProgramBeside(install));
        const QString updater = prepareUpdate(install, QStringLiteral("1.3.0"), Host::Healthy, 1);
        QProcess run;
        startUpdater(run, install, updater, QStringLiteral("1.3.0"), 1, StandInInstallation::endedProcessId(),
                     QStringLiteral("after:%1 -> %1.old-").arg(install.folder));
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        const QStringList backups = QDir(install.root.path()).entryList({QStringLiteral("kiosk.old-*")});
        QCOMPARE(backups.size(), 1);
        const QString backup = install.root.filePath(backups.first());
        const QString planted = install.root.filePath(QStringLiteral("planted"));
        QVERIFY(StandInInstallation::writeProgramFolder(planted, QStringLiteral("6.6.6")));
        QVERIFY(QDir(backup).removeRecursively());
        QVERIFY(link ? QFile::link(planted, backup) : QDir().rename(planted, backup));

        QCOMPARE(startMachine(install, 1), 0);

        QTRY_COMPARE_WITH_TIMEOUT(install.starts(), QStringList{QStringLiteral("1.3.0")}, 30000);
        QVERIFY(!QFileInfo(install.folder).isSymLink());
        QVERIFY(holdsVersion(install, QStringLiteral("1.3.0")));
        QVERIFY(updateLog().contains(QStringLiteral("is not the backup this update made")));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterKills)
#include "tst_updater_kills.moc"
