/*
 * Runs the installed updater as a separate process against a temporary installation and judges it
 * by what it leaves behind: its exit code, its log, the versions started, the installed files and
 * the leftovers. A test creates the installation, writes a signed package with writePackage, fills
 * in a Run and hands both to runUpdater, which blocks until the updater ends. The faults are put
 * into the package, its host, the arguments or the process limits. Long waits are shortened
 * through KIOSK_TIME_SCALE.
 */
#include "stand_in_installation.h"

#include "update_package.h"
#include "package_archive.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves the declaration of environ to the program; RunningHost passes it on so that the
// child gets the environment of the test.
extern char** environ;

// The updater program run as the app runs it, on a copy of a small installation: it swaps in the
// new version and keeps it once it has drawn its first screen, or leaves the old one in place and
// starts that.
class TestUpdater : public QObject
{
    Q_OBJECT

    using Host = StandInInstallation::Host;

    // What goes wrong in one row of update(). The faults of the host choose a Host value, and
    // writePackage makes those of the package's files. OtherVersion changes only the argument
    // given to the updater. FullDisk needs two parts, a big file in the package and a size limit
    // on the process. The rows carry the value as an int, and update() casts it back.
    enum class Fault {
        None,
        FullDisk,
        NotStartable,
        Tampered,
        OtherVersion,
        ExitsAtOnce,
        NeverDrawsItsFirstScreen,
        WithoutTheUpdater,
        WithoutTheStartProgram,
    };

    // The host that started the update, still running when the updater starts: a process of this
    // test. Reaped as soon as it ends, it is gone when ended; left unreaped, it stays in the process
    // table after its end, which is what the updater sees of a process it cannot end.
    struct RunningHost {
        // 0 means that nothing was started. The destructor has to stop there, because kill with
        // pid 0 signals the whole process group of the test.
        pid_t pid = 0;
        std::thread reaper;

        // Spawns a sleep of 600 seconds, far longer than the 30 seconds runUpdater waits, so it
        // does not end by itself during the run. With reaped set, a thread blocks in waitpid and
        // collects the process the moment it ends.
        bool start(bool reaped)
        {
            // posix_spawnp takes pointers to non-const char, so the arguments are arrays and not
            // string literals.
            char sleep[] = "sleep";
            char seconds[] = "600";
            char* const argv[] = {sleep, seconds, nullptr};
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
                return false;
            // The id is copied into the lambda, so the thread does not touch the struct.
            if (reaped)
                reaper = std::thread([id = pid] { ::waitpid(id, nullptr, 0); });
            return true;
        }

        // Signal 0 sends nothing and only asks whether the process exists. An ended process that
        // nobody has reaped still counts as existing, so this turns true only after waitpid has
        // collected it.
        bool gone() const { return ::kill(pid, 0) != 0; }

        // Ends the process on every way out of a test, also when a QVERIFY returns early. The
        // process is reaped once, by the thread or here; a thread still joinable when destroyed
        // would end the whole test program, so it is joined.
        ~RunningHost()
        {
            if (!pid)
                return;
            ::kill(pid, SIGKILL);
            if (reaper.joinable())
                reaper.join();
            else
                ::waitpid(pid, nullptr, 0);
        }
    };

    // Packs the folder into an archive in memory and signs it with the test key. The version is
    // given apart from the folder, so the signed version is whatever the caller says, not
    // something read from the files.
    static QByteArray signedPackage(const QString& folder, const QString& version)
    {
        std::ifstream keyFile(KIOSK_TEST_UPDATE_KEY);
        std::string seed;
        while (std::getline(keyFile, seed) && (seed.empty() || seed.front() == '#')) {}
        const auto key = update_package::secretKeyFromSeedHex(seed);
        std::stringstream payload(std::ios::in | std::ios::out | std::ios::binary);
        package_archive::write(folder.toStdString(), payload);
        std::ostringstream package;
        update_package::sign(payload, version.toStdString(), *key, package);
        return QByteArray::fromStdString(package.str());
    }

    // The signed package of version 1.3.0 with that host, as the app leaves it in its folder.
    static QString writePackage(const StandInInstallation& install, Host host, Fault fault = Fault::None)
    {
        const QString newFolder = install.root.filePath(QStringLiteral("packages/new"));
        if (!StandInInstallation::writeProgramFolder(newFolder, QStringLiteral("1.3.0"), host))
            return {};
        // Removed before the package is signed, so the signature is right and the missing program
        // is the only reason for a refusal.
        if (fault == Fault::WithoutTheUpdater || fault == Fault::WithoutTheStartProgram) {
            const QString program = fault == Fault::WithoutTheUpdater ? QStringLiteral("kiosk-updater") : QStringLiteral("kiosk-start");
            if (!QFile::remove(QDir(newFolder).filePath(program)))
                return {};
        }
        if (fault == Fault::FullDisk) {
            QFile big(QDir(newFolder).filePath(QStringLiteral("data/big.bin")));
            if (!big.open(QIODevice::WriteOnly))
                return {};
            // 256 KB is four times the 64 KB limit that runUpdater sets for a full disk, so this
            // one file cannot be unpacked. The file closes at the end of this block, before the
            // folder is packed.
            big.write(QByteArray(256 * 1024, 'x'));
        }
        QByteArray bytes = signedPackage(newFolder, QStringLiteral("1.3.0"));
        // One bit is flipped after signing, so the content no longer fits the signature while the
        // length stays the same.
        if (fault == Fault::Tampered)
            bytes[bytes.size() - 1030] = char(bytes[bytes.size() - 1030] ^ 1);
        // The space in the name means that each run also passes a package path with a space to the
        // updater.
        const QString package = install.root.filePath(QStringLiteral("packages/kiosk update.pkg"));
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        // The file closes as this returns, so the package is complete on the disk before the
        // updater is started. An empty name stands for a failure, and the callers check for it.
        return package;
    }

    // What one updater run is told. The defaults describe an ordinary update, and a test changes
    // only the fields its case needs. The version is the one named on the command line;
    // writePackage signs 1.3.0 in any case, so another value here makes the two disagree.
    struct Run {
        QString package;
        QString version = QStringLiteral("1.3.0");
        qint64 runningHost = StandInInstallation::endedProcessId();
        double timeScale = 1;  // the updater's waits, in kiosk time
        bool fullDisk = false;
    };

    // Runs the updater to its end; its exit code.
    static int runUpdater(const StandInInstallation& install, const Run& run)
    {
        // The updater is the one inside the installation, so it runs from the folder it has to
        // replace. The arguments go as a list without a shell, so spaces, quotes and percent signs
        // in the paths arrive unchanged.
        QProcess updater;
        updater.setProgram(QDir(install.folder).filePath(QStringLiteral("kiosk-updater")));
        updater.setArguments({QStringLiteral("--package"), run.package, QStringLiteral("--version"), run.version,
                              QStringLiteral("--program"), install.program,
                              QStringLiteral("--pid"), QString::number(run.runningHost),
                              QStringLiteral("--log"), install.root.filePath(QStringLiteral("update.log"))});
        // setProcessEnvironment replaces the whole environment, so the system's is taken as the
        // base and the time scale added to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIOSK_TIME_SCALE"), QString::number(run.timeScale));
        updater.setProcessEnvironment(environment);
        if (run.fullDisk) {
            // Files cannot grow past 64 KB: the unpacking meets a full disk.
            updater.setChildProcessModifier([] {
                // This runs in the child between fork and exec, so the test's own limits stay as
                // they are. Both the ignored signal and the limit survive the exec. Without the
                // ignored signal the updater would be killed at the first write past 64 KB and
                // could not roll back.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        updater.start();
        // A start that fails or a run past 30 seconds gives -1, which is neither of the exit codes
        // the tests expect, 0 and 1.
        if (!updater.waitForFinished(30000))
            return -1;
        return updater.exitCode();
    }

    // Gives an empty text when the log cannot be opened, so the check for a log line then fails as
    // an ordinary test failure.
    static QString updateLog(const StandInInstallation& install)
    {
        QFile file(install.root.filePath(QStringLiteral("update.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Every host the updater started ran outside the installation, so that Windows lets the next
    // update rename it.
    static bool startedOutside(const StandInInstallation& install)
    {
        const QString installation = QFileInfo(install.folder).canonicalFilePath();
        for (const QString& folder : install.startFolders()) {
            // The slash keeps a neighbour whose name merely starts the same from counting as
            // inside: for /a/kiosk, the folder /a/kiosk/data is inside and /a/kiosk-2 is not.
            if (folder == installation || folder.startsWith(installation + u'/'))
                return false;
        }
        return true;
    }

private slots:
    void update_data()
    {
        QTest::addColumn<QString>("installName");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("logLine");

        // The versions expected to start, in order. A new version that ends or hangs has already
        // recorded its start, so both appear; one that cannot be started records nothing, so only
        // the old one does.
        const QStringList updated{QStringLiteral("1.3.0")};
        const QStringList oldStarted{QStringLiteral("1.2.0")};
        const QStringList newThenOld{QStringLiteral("1.3.0"), QStringLiteral("1.2.0")};
        const QString kept = QStringLiteral("The new version drew its first screen: update kept");
        const QString rolledBack = QStringLiteral("Rolled back to the previous version");
        QTest::newRow("new version draws its first screen: kept") << QStringLiteral("kiosk") << int(Fault::None) << updated << kept;
        // The folder names in these rows hold characters that shells treat specially, such as an
        // ampersand or %TEMP%; a path put unquoted into a command line would break on them.
        QTest::newRow("path with spaces and brackets") << QStringLiteral("Kiosk App (x86)") << int(Fault::None) << updated << kept;
        QTest::newRow("path with an apostrophe") << QStringLiteral("O'Brien's kiosk") << int(Fault::None) << updated << kept;
        QTest::newRow("path with an ampersand") << QStringLiteral("Fish & Chips") << int(Fault::None) << updated << kept;
        QTest::newRow("path with a percent sign") << QStringLiteral("100% kiosk %TEMP%") << int(Fault::None) << updated << kept;
        // The odd characters come together in one name here, so that the way back to the old
        // version meets them too, not just the successful update.
        QTest::newRow("full disk rolls back") << QStringLiteral("Kiosk (Fish & Chips) O'Brien 100%") << int(Fault::FullDisk)
                                              << oldStarted << QStringLiteral("ERROR: update failed");
        QTest::newRow("new version that cannot start rolls back") << QStringLiteral("kiosk") << int(Fault::NotStartable)
                                                                 << oldStarted << rolledBack;
        QTest::newRow("new version that exits at once rolls back") << QStringLiteral("kiosk") << int(Fault::ExitsAtOnce)
                                                                  << newThenOld << rolledBack;
        QTest::newRow("new version that never draws its first screen rolls back")
            << QStringLiteral("kiosk") << int(Fault::NeverDrawsItsFirstScreen) << newThenOld << rolledBack;
        QTest::newRow("tampered package refused") << QStringLiteral("kiosk") << int(Fault::Tampered) << oldStarted
                                                  << QStringLiteral("ERROR: update failed");
        QTest::newRow("package of another version refused") << QStringLiteral("kiosk") << int(Fault::OtherVersion) << oldStarted
                                                            << QStringLiteral("ERROR: update failed");
        // A version kept without them could not be updated or started again.
        QTest::newRow("package without the updater refused") << QStringLiteral("kiosk") << int(Fault::WithoutTheUpdater) << oldStarted
                                                             << QStringLiteral("the package holds no kiosk-updater");
        QTest::newRow("package without the start program refused")
            << QStringLiteral("kiosk") << int(Fault::WithoutTheStartProgram) << oldStarted << QStringLiteral("the package holds no kiosk-start");
    }

    // Runs one row from installation to result. An update that is kept must exit with 0 and leave
    // only 1.3.0; each fault must exit with 1 and leave 1.2.0 installed and started.
    void update()
    {
        QFETCH(QString, installName);
        QFETCH(int, fault);
        QFETCH(QStringList, starts);
        QFETCH(QString, logLine);

        StandInInstallation install;
        QVERIFY(install.create(installName, QStringLiteral("1.2.0")));
        // The faults not named below keep a healthy host in the package, so a failed update there
        // cannot be blamed on the host.
        Host host = Host::Healthy;
        if (Fault(fault) == Fault::NotStartable)
            host = Host::NotStartable;
        else if (Fault(fault) == Fault::ExitsAtOnce)
            host = Host::ExitsAtOnce;
        else if (Fault(fault) == Fault::NeverDrawsItsFirstScreen)
            host = Host::NeverDrawsItsFirstScreen;
        Run run;
        run.package = writePackage(install, host, Fault(fault));
        QVERIFY(!run.package.isEmpty());
        // The package is signed as 1.3.0 and its signature is good; only the version the updater
        // was told to expect differs.
        if (Fault(fault) == Fault::OtherVersion)
            run.version = QStringLiteral("1.4.0");
        run.fullDisk = Fault(fault) == Fault::FullDisk;
        // Its two minutes for the first screen pass in three seconds.
        if (Fault(fault) == Fault::NeverDrawsItsFirstScreen)
            run.timeScale = 40;

        const int exitCode = runUpdater(install, run);

        const bool updates = Fault(fault) == Fault::None;
        QCOMPARE(exitCode, updates ? 0 : 1);
        // The started host is a process of its own and may record its start after the updater has
        // exited, so the comparison is retried for a while.
        QTRY_COMPARE(install.starts(), starts);
        QVERIFY(startedOutside(install));
        QCOMPARE(install.installedData(), updates ? QByteArray("app 1.3.0") : QByteArray("app 1.2.0"));
        // No mix: the other version's own file is not there.
        QVERIFY(QFile::exists(QDir(install.folder).filePath(updates ? QStringLiteral("only-1.3.0") : QStringLiteral("only-1.2.0"))));
        QVERIFY(!QFile::exists(QDir(install.folder).filePath(updates ? QStringLiteral("only-1.2.0") : QStringLiteral("only-1.3.0"))));
        // The log is the only thing that may stay. Any half-unpacked or set-aside folder listed
        // here would mean that an update or a rollback did not clean up after itself.
        QCOMPARE(install.leftovers(), QStringList{QStringLiteral("update.log")});
        // The package has to go after a failure as well, whether it was refused or rolled back.
        QVERIFY(!QFile::exists(run.package));
        QVERIFY2(updateLog(install).contains(logLine), qPrintable(updateLog(install)));
    }

    // The host that started the update has not exited a minute later: the updater ends it and
    // updates, or, when even that fails, leaves it running as it is and starts nothing.
    void runningHostThatDoesNotExit_data()
    {
        QTest::addColumn<bool>("endable");
        QTest::newRow("ended by the updater: updated") << true;
        QTest::newRow("cannot be ended: update given up") << false;
    }

    void runningHostThatDoesNotExit()
    {
        QFETCH(bool, endable);

        StandInInstallation install;
        QVERIFY(install.create(QStringLiteral("kiosk"), QStringLiteral("1.2.0")));
        // Declared after the installation and so destroyed before it: the process has ended by the
        // time the temporary folder is removed.
        RunningHost running;
        // Whether the process is reaped decides the row: reaped, it disappears once killed;
        // unreaped, it stays visible to the updater even after SIGKILL.
        QVERIFY(running.start(endable));
        Run run;
        run.package = writePackage(install, Host::Healthy);
        QVERIFY(!run.package.isEmpty());
        run.runningHost = running.pid;
        // Its minute's wait passes in two seconds.
        run.timeScale = 30;

        const int exitCode = runUpdater(install, run);

        const QString log = updateLog(install);
        // The log counts in kiosk time, so it says 60 s although the scaled wait is 60 / 30 = 2
        // seconds.
        QVERIFY2(log.contains(QStringLiteral("Old process still running after 60 s: ending it")), qPrintable(log));
        QCOMPARE(exitCode, endable ? 0 : 1);
        if (endable) {
            QVERIFY(running.gone());
            QTRY_COMPARE(install.starts(), QStringList{QStringLiteral("1.3.0")});
            QCOMPARE(install.installedData(), QByteArray("app 1.3.0"));
        } else {
            QVERIFY2(log.contains(QStringLiteral("update given up, the running version stays")), qPrintable(log));
            // The old host counts as still running, so starting even the old version would put a
            // second one beside it.
            QVERIFY(install.starts().isEmpty());
            QCOMPARE(install.installedData(), QByteArray("app 1.2.0"));
        }
        // Holds for both rows: giving up has to clean up as fully as a finished update.
        QCOMPARE(install.leftovers(), QStringList{QStringLiteral("update.log")});
        QVERIFY(!QFile::exists(run.package));
    }
};

// Runs the tests with a QCoreApplication, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
