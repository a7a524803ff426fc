#include "version_block.h"
#include "window_size.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <dlfcn.h>

Q_DECLARE_METATYPE(std::optional<engine::ScreenSize>)

namespace {

// A copy of the install layout: bin/tavrello, bin/libkiosk_engine.so and, unless left out,
// bin/data/app.so (by default the test app). Copies, not links: the program finds data/ beside its
// own file.
bool makeLayout(const QString& bin, const QString& app = KIOSK_TEST_APP_FILE)
{
    const QString engineName = QFileInfo(KIOSK_ENGINE_FILE).fileName();
    if (!QDir().mkpath(bin + "/data") || !QFile::copy(KIOSK_HOST_FILE, bin + "/tavrello") ||
        !QFile::copy(KIOSK_ENGINE_FILE, bin + "/" + engineName))
        return false;
    return app.isEmpty() || QFile::copy(app, bin + "/data/app.so");
}

struct Run {
    int exitCode = -1;
    QString standardError;
    QJsonObject record;
};

}  // namespace

class TestHostStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argumentsReachTheAppExactly_data();
    void argumentsReachTheAppExactly();
    void viewCoversThePrimaryScreen();
    void windowSizeFromTheEnvironment();
    void closingTheWindowEndsWithExitCodeZero();
    void viewThatCannotBeCreatedEndsWithExitCodeOne_data();
    void viewThatCannotBeCreatedEndsWithExitCodeOne();
    void parseWindowSize_data();
    void parseWindowSize();
    void versionBlockCarriesTheProductVersion();
    void onTrialTheInstallationIsOnTheDiskBeforeTheFirstScreenMark();
    void aFailedSyncEndsOnlyAHostOnTrial_data();
    void aFailedSyncEndsOnlyAHostOnTrial();

private:
    Run runHost(const QString& bin, const QStringList& arguments, const QStringList& environment = {});
    Run runProgram(const QString& program, const QStringList& arguments, const QStringList& environment);

    QTemporaryDir m_dir;
};

void TestHostStart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeLayout(m_dir.filePath("full/bin")));
    QVERIFY(makeLayout(m_dir.filePath("Kasse Süd/bin")));
    QVERIFY(makeLayout(m_dir.filePath("noapp/bin"), QString()));
    // A library, but not the app: it has no entry point.
    QVERIFY(makeLayout(m_dir.filePath("noentry/bin"), KIOSK_ENGINE_FILE));
    QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere")));
}

Run TestHostStart::runHost(const QString& bin, const QStringList& arguments, const QStringList& environment)
{
    return runProgram(bin + "/tavrello", arguments, environment);
}

// The host, or a program that starts it, run to its end with the test app set to quit once drawn.
Run TestHostStart::runProgram(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    const QString recordPath = m_dir.filePath("record.json");
    QFile::remove(recordPath);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KIOSK_TEST_APP_RECORD", recordPath);
    env.insert("KIOSK_TEST_APP_QUIT", "1");
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));

    QProcess host;
    host.setProcessEnvironment(env);
    // Not the program's folder: data/ must be found beside the program, not here.
    host.setWorkingDirectory(m_dir.filePath("elsewhere"));
    host.start(program, arguments);
    Run run;
    if (!host.waitForFinished(60000) || host.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = host.exitCode();
    run.standardError = QString::fromUtf8(host.readAllStandardError());
    QFile record(recordPath);
    if (record.open(QIODevice::ReadOnly))
        run.record = QJsonDocument::fromJson(record.readAll()).object();
    return run;
}

void TestHostStart::argumentsReachTheAppExactly_data()
{
    QTest::addColumn<QString>("install");

    QTest::newRow("plain folder") << "full/bin";
    QTest::newRow("folder with a blank and a non-ASCII letter") << "Kasse Süd/bin";
}

void TestHostStart::argumentsReachTheAppExactly()
{
    QFETCH(QString, install);
    const Run run = runHost(m_dir.filePath(install), {"a", "b c"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
    QCOMPARE(run.record.value("arguments").toArray(), QJsonArray({"a", "b c"}));
    // The app reads the version block back from the running program.
    QCOMPARE(run.record.value("productVersion").toString(), QString("1.2.0+2020"));
}

void TestHostStart::viewCoversThePrimaryScreen()
{
    const Run run = runHost(m_dir.filePath("full/bin"), {});
    QCOMPARE(run.exitCode, 0);
    // The same offscreen platform as this test's own.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(run.record.value("width").toInt(), screen.width());
    QCOMPARE(run.record.value("height").toInt(), screen.height());
    QCOMPARE(run.record.value("visibility").toInt(), int(QWindow::FullScreen));
}

void TestHostStart::windowSizeFromTheEnvironment()
{
    const Run run = runHost(m_dir.filePath("full/bin"), {}, {"KIOSK_WINDOW_SIZE=540x960"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.record.value("width").toInt(), 540);
    QCOMPARE(run.record.value("height").toInt(), 960);
    QCOMPARE(run.record.value("visibility").toInt(), int(QWindow::Windowed));
}

void TestHostStart::closingTheWindowEndsWithExitCodeZero()
{
    const Run run = runHost(m_dir.filePath("full/bin"), {}, {"KIOSK_TEST_APP_QUIT=close"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
    QVERIFY(run.record.contains("visibility"));
}

void TestHostStart::viewThatCannotBeCreatedEndsWithExitCodeOne_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("reason");

    QTest::newRow("app library missing") << "noapp/bin" << QStringList() << "Cannot load the app library";
    QTest::newRow("app library without its entry point") << "noentry/bin" << QStringList() << "has no entry point";
    QTest::newRow("app refuses to start") << "full/bin" << QStringList{"KIOSK_TEST_APP_REFUSE=1"}
                                          << "entry point returned 3";
}

void TestHostStart::viewThatCannotBeCreatedEndsWithExitCodeOne()
{
    QFETCH(QString, install);
    QFETCH(QStringList, environment);
    QFETCH(QString, reason);

    const Run run = runHost(m_dir.filePath(install), {"a"}, environment);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.contains(reason), qPrintable(run.standardError));
    QVERIFY2(run.standardError.contains("Failed to create view controller."), qPrintable(run.standardError));
    // The app never drew a frame: it did not quit by itself, the host ended.
    QVERIFY(!run.record.contains("visibility"));
}

void TestHostStart::parseWindowSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<engine::ScreenSize>>("size");

    QTest::newRow("portrait kiosk") << "1080x1920" << std::optional(engine::ScreenSize{1080, 1920});
    QTest::newRow("empty") << "" << std::optional<engine::ScreenSize>();
    QTest::newRow("one number") << "1080" << std::optional<engine::ScreenSize>();
    QTest::newRow("missing height") << "1080x" << std::optional<engine::ScreenSize>();
    QTest::newRow("zero width") << "0x1920" << std::optional<engine::ScreenSize>();
    QTest::newRow("negative") << "-1080x1920" << std::optional<engine::ScreenSize>();
    QTest::newRow("three parts") << "1080x1920x2" << std::optional<engine::ScreenSize>();
    QTest::newRow("blank inside") << "1080 x1920" << std::optional<engine::ScreenSize>();
}

void TestHostStart::parseWindowSize()
{
    QFETCH(QString, text);
    QFETCH(std::optional<engine::ScreenSize>, size);
    const std::optional<engine::ScreenSize> parsed = ParseWindowSize(text.toStdString());
    QCOMPARE(parsed.has_value(), size.has_value());
    if (size) {
        QCOMPARE(parsed->width, size->width);
        QCOMPARE(parsed->height, size->height);
    }
}

void TestHostStart::versionBlockCarriesTheProductVersion()
{
    // As the app finds it: through the running program's exported symbols.
    using VersionBlockFn = const KioskVersionBlock* (*)();
    const auto versionBlock = reinterpret_cast<VersionBlockFn>(dlsym(RTLD_DEFAULT, "kiosk_host_version_block"));
    QVERIFY(versionBlock);
    const KioskVersionBlock* block = versionBlock();
    const QString productVersion = block->productVersion;
    QCOMPARE(productVersion.section('+', 0, 0), QString("1.2.0"));
    QCOMPARE(productVersion.section('+', 1), QString("2020"));
    QCOMPARE(QString(block->fileVersion), productVersion);
    QCOMPARE(QString(block->productName), QString("tavrello"));
    QCOMPARE(QString(block->internalName), QString("tavrello"));
    QCOMPARE(QString(block->fileDescription), QString("tavrello"));
    QCOMPARE(QString(block->originalFilename), QString("tavrello"));
}

// Installed by an updater that left its files in the cache, the host on trial writes its whole
// installation to the disk before the app leaves the mark that lets the updater delete the previous
// version.
void TestHostStart::onTrialTheInstallationIsOnTheDiskBeforeTheFirstScreenMark()
{
    const QString installation = m_dir.filePath("kiosk");
    QVERIFY(makeLayout(installation, KIOSK_APP_FILE));
    const QString mark = m_dir.filePath("kiosk.healthy-1");
    const QString trace = m_dir.filePath("syncs.txt");
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PUBLIC", home.filePath("public"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("TMPDIR", home.path());
    env.insert("KIOSK_HEALTH_MARK", mark);
    env.insert("LD_PRELOAD", KIOSK_TRACE_SYNCS_FILE);
    env.insert("KIOSK_SYNC_TRACE", trace);
    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(m_dir.filePath("elsewhere"));
    host.start(installation + "/tavrello", {});
    // With no session the app's first screen is the activation screen. The trace tells of the mark
    // once its creation has returned, a moment after the file shows.
    const auto traced = [&trace] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 60000);
    const QString created = "create " + QFileInfo(mark).canonicalFilePath();
    QTRY_VERIFY_WITH_TIMEOUT(traced().contains(created), 10000);
    host.kill();
    host.waitForFinished();

    const QStringList lines = traced();
    const qsizetype marked = lines.indexOf(created);
    QVERIFY2(marked >= 0, qPrintable(lines.join('\n')));
    const QStringList before = lines.mid(0, marked);
    const QString folder = QFileInfo(installation).canonicalFilePath();
    for (const QString& entry : {QString("/tavrello"), "/" + QFileInfo(KIOSK_ENGINE_FILE).fileName(), QString("/data/app.so"),
                                 QString("/data"), QString()})
        QVERIFY2(before.contains("sync " + folder + entry), qPrintable(folder + entry + '\n' + lines.join('\n')));
    // The installation's entry in the folder beside it.
    QVERIFY(before.contains("sync " + QFileInfo(m_dir.path()).canonicalFilePath()));
}

// A host on an update's trial that cannot write its installation to the disk ends before its window:
// it must not tell the updater it is healthy, which then puts the previous version back. A host the
// start program starts beside a record set aside and a backup, only to see its first screen before
// the backups go, is on no trial: one file's failed sync never keeps it from running.
void TestHostStart::aFailedSyncEndsOnlyAHostOnTrial_data()
{
    QTest::addColumn<bool>("onTrial");

    QTest::newRow("on an update's trial: ended before its window") << true;
    QTest::newRow("started beside a record set aside and a backup: runs") << false;
}

void TestHostStart::aFailedSyncEndsOnlyAHostOnTrial()
{
    QFETCH(bool, onTrial);

    QTemporaryDir root;
    const QString installation = root.filePath("kiosk");
    QVERIFY(makeLayout(installation));
    QVERIFY(makeLayout(root.filePath("kiosk.old-1")));
    QFile setAside(root.filePath("kiosk.update.bad-1"));
    QVERIFY(setAside.open(QIODevice::WriteOnly));
    setAside.close();
    QStringList environment{"LD_PRELOAD=" KIOSK_TRACE_SYNCS_FILE,
                            "KIOSK_SYNC_FAILS=" + QFileInfo(installation + "/data/app.so").canonicalFilePath(),
                            "TMPDIR=" + root.path()};
    if (onTrial)
        environment << "KIOSK_HEALTH_MARK=" + root.filePath("kiosk.healthy-1");

    const Run run = onTrial ? runHost(installation, {}, environment)
                            : runProgram(KIOSK_START_FILE, {"--program", installation + "/tavrello"}, environment);

    QVERIFY2(run.record.contains("visibility") == !onTrial, qPrintable(run.standardError));
    if (onTrial) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains("The installation could not be written to the disk"), qPrintable(run.standardError));
    }
}

QTEST_MAIN(TestHostStart)
#include "tst_host_start.moc"
