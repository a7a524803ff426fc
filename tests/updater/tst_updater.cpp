#include "stand_in_installation.h"

#include "update_package.h"
#include "package_archive.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

// The updater program run as the app runs it, on a copy of a small installation: it swaps in the
// new version and starts it, or leaves the old one in place and starts that.
class TestUpdater : public QObject
{
    Q_OBJECT

    enum class Fault { None, FullDisk, NotStartable, Tampered, OtherVersion };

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

    // Runs the updater to its end; its exit code.
    static int runUpdater(const StandInInstallation& install, const QString& package, const QString& version, bool fullDisk)
    {
        QProcess updater;
        updater.setProgram(QDir(install.folder).filePath(QStringLiteral("kiosk-updater")));
        updater.setArguments({QStringLiteral("--package"), package, QStringLiteral("--version"), version,
                              QStringLiteral("--program"), install.program,
                              QStringLiteral("--pid"), QString::number(StandInInstallation::endedProcessId()),
                              QStringLiteral("--log"), install.root.filePath(QStringLiteral("update.log"))});
        if (fullDisk) {
            // Files cannot grow past 64 KB: the unpacking meets a full disk.
            updater.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        updater.start();
        if (!updater.waitForFinished(30000))
            return -1;
        return updater.exitCode();
    }

private slots:
    void update_data()
    {
        QTest::addColumn<QString>("installName");
        QTest::addColumn<int>("fault");

        QTest::newRow("new version starts") << QStringLiteral("kiosk") << int(Fault::None);
        QTest::newRow("path with spaces and brackets") << QStringLiteral("Kiosk App (x86)") << int(Fault::None);
        QTest::newRow("path with an apostrophe") << QStringLiteral("O'Brien's kiosk") << int(Fault::None);
        QTest::newRow("path with an ampersand") << QStringLiteral("Fish & Chips") << int(Fault::None);
        QTest::newRow("path with a percent sign") << QStringLiteral("100% kiosk %TEMP%") << int(Fault::None);
        QTest::newRow("full disk rolls back") << QStringLiteral("Kiosk (Fish & Chips) O'Brien 100%") << int(Fault::FullDisk);
        QTest::newRow("new version that cannot start rolls back") << QStringLiteral("kiosk") << int(Fault::NotStartable);
        QTest::newRow("tampered package refused") << QStringLiteral("kiosk") << int(Fault::Tampered);
        QTest::newRow("package of another version refused") << QStringLiteral("kiosk") << int(Fault::OtherVersion);
    }

    void update()
    {
        QFETCH(QString, installName);
        QFETCH(int, fault);

        StandInInstallation install;
        QVERIFY(install.create(installName, QStringLiteral("1.2.0")));
        const QString newFolder = install.root.filePath(QStringLiteral("packages/new"));
        QVERIFY(StandInInstallation::writeProgramFolder(newFolder, QStringLiteral("1.3.0"), Fault(fault) != Fault::NotStartable));
        if (Fault(fault) == Fault::FullDisk) {
            QFile big(QDir(newFolder).filePath(QStringLiteral("data/big.bin")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write(QByteArray(256 * 1024, 'x'));
        }
        QByteArray bytes = signedPackage(newFolder, QStringLiteral("1.3.0"));
        if (Fault(fault) == Fault::Tampered)
            bytes[bytes.size() - 1030] = char(bytes[bytes.size() - 1030] ^ 1);
        const QString package = install.root.filePath(QStringLiteral("packages/kiosk update.pkg"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const QString expected = Fault(fault) == Fault::OtherVersion ? QStringLiteral("1.4.0") : QStringLiteral("1.3.0");
        const int exitCode = runUpdater(install, package, expected, Fault(fault) == Fault::FullDisk);

        const bool updates = Fault(fault) == Fault::None;
        QCOMPARE(exitCode, updates ? 0 : 1);
        QTRY_COMPARE(install.starts(), QStringList{updates ? QStringLiteral("1.3.0") : QStringLiteral("1.2.0")});
        QCOMPARE(install.installedData(), updates ? QByteArray("app 1.3.0") : QByteArray("app 1.2.0"));
        // No mix: the other version's own file is not there.
        QVERIFY(QFile::exists(QDir(install.folder).filePath(updates ? QStringLiteral("only-1.3.0") : QStringLiteral("only-1.2.0"))));
        QVERIFY(!QFile::exists(QDir(install.folder).filePath(updates ? QStringLiteral("only-1.2.0") : QStringLiteral("only-1.3.0"))));
        QCOMPARE(install.leftovers(), QStringList{QStringLiteral("update.log")});
        QVERIFY(!QFile::exists(package));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
