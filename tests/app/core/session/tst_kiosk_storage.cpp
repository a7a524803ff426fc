/*
 * Runs KioskStorage against real files in a temporary folder that PUBLIC points at, and compares
 * both what its calls return and what then lies on disk. The session it keeps in memory outlives a
 * single test, so each test ends by clearing it while the folder still exists. Starting states are
 * written to the files directly, and results are read back past the storage through
 * protectedMapOnDisk, so that a right answer from memory cannot hide a wrong file. The last test
 * starts a helper program that saves in a loop, kills it again and again, and checks what the next
 * start loads.
 */
#include "core/session/kiosk_storage.h"
#include "platform/data_protection.h"
#include "full_session_disk.h"
#include "json_compare.h"
#include "save_loop_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using QCoro::waitFor;

namespace {

// The states in which load can find a session file. Absent stands for no file at all, while Blank
// is a file that holds only whitespace. Clear is the map as plain JSON and Protected the same JSON
// passed through DataProtection.
enum class Content { Absent, Blank, EmptyObject, Array, Corrupt, NotUtf8, Clear, Protected };

// The two maps differ in their token and in their second key, so a comparison tells which file a
// session came from, and a mix of both would match neither.
const Json kPrimaryMap = {{"data", {{"token", "primary-token"}}}, {"device_id", "KIOSK-1"}};
const Json kBackupMap = {{"data", {{"token", "backup-token"}}}, {"printer", {{"ip", "10.0.0.9"}}}};

// Only Clear and Protected use the map; the other states give fixed bytes whichever file they are
// meant for.
QByteArray bytesOf(Content content, const Json& map)
{
    switch (content) {
    case Content::Absent: return {};
    case Content::Blank: return " \n\t ";
    case Content::EmptyObject: return "{}";
    case Content::Array: return "[1, 2]";
    // Cut off in the middle of a key, the way a write that stopped halfway would leave it.
    case Content::Corrupt: return "{\"data\": {\"tok";
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the JSON structure is whole and
    // only the string's encoding is broken.
    case Content::NotUtf8: return "{\"a\": \"\xff\xfe\"}";
    case Content::Clear: return QByteArray::fromStdString(map.dump());
    case Content::Protected: return QByteArray::fromStdString(DataProtection::protect(map.dump()));
    }
    return {};
}

// Creates the parent folders first, because a fresh temporary folder has none and QFile does not
// make them. A failed QVERIFY leaves only this helper: the failure is recorded, but the calling
// test runs on. The file is closed when the helper returns, so the bytes are written out before
// the storage looks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array; tests that must tell them apart ask
// QFile::exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The map a protected session file holds, or none when it is missing or not protected.
std::optional<Json> protectedMapOnDisk(const QString& path)
{
    const std::optional<std::string> clear = DataProtection::unprotect(readFile(path).toStdString());
    if (!clear)
        return std::nullopt;
    // Text that unprotects but is not JSON makes parse throw, so it is not mistaken for a missing
    // session.
    return Json::parse(*clear);
}

}  // namespace

class TestKioskStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;

    // Asked anew at each call, because the path depends on PUBLIC, which init points at another
    // folder for each test.
    static QString primary() { return KioskStorage::_filePath(); }
    static QString backup() { return KioskStorage::_filePath() + QStringLiteral(".bak"); }

private slots:
    // Runs before each test and before each data row, so no row finds the files of the one before
    // it.
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", root->path().toUtf8());
    }

    void cleanup()
    {
        // Must come before the folder is removed and while PUBLIC still names it. Without it the
        // session held in memory would be what the next test loads. The crash file survives this
        // call and goes with the folder.
        waitFor(KioskStorage::clear());
        root.reset();
    }

    void pathsLieUnderThePublicFolder()
    {
        const QString id = KioskStorage::_getWindowsAppId();
        // The folder id is the MD5 of the program's lower-cased path in hex: the same path gives
        // the same folder at each start, paths that differ only in case share one, and a program
        // elsewhere gets its own.
        const QByteArray program = QCoreApplication::applicationFilePath().toLower().toUtf8();
        QCOMPARE(id, QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Md5).toHex()));
        QCOMPARE(primary(), root->path() + QStringLiteral("/KioskApp/") + id + QStringLiteral("/kiosk_session.json"));
        QCOMPARE(KioskStorage::_crashFilePath(), root->path() + QStringLiteral("/KioskApp/") + id + QStringLiteral("/pending_crash.json"));

        // With PUBLIC unset the files fall back to the user's generic data location. Only the path
        // is compared here; nothing is written there.
        qunsetenv("PUBLIC");
        QCOMPARE(KioskStorage::_filePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                                + QStringLiteral("/KioskApp/") + id + QStringLiteral("/kiosk_session.json"));
        // Set back before cleanup, whose clear works on the folder that PUBLIC names at that
        // moment.
        qputenv("PUBLIC", root->path().toUtf8());
    }

    // Each row names the state of both files, the one whose map must come back, and whether a read
    // failure of the primary is logged. Blank and empty-object files count as no session without
    // that log line; an array, broken JSON and bad UTF-8 are logged.
    void loadPicksTheFirstUsableFile_data()
    {
        QTest::addColumn<Content>("primaryContent");
        QTest::addColumn<Content>("backupContent");
        QTest::addColumn<QString>("expected");  // "primary", "backup" or "none"
        QTest::addColumn<bool>("logsReadFailure");

        QTest::newRow("blank primary with a good backup restores and rewrites") << Content::Blank << Content::Protected << "backup" << false;
        QTest::newRow("empty object primary without backup gives none") << Content::EmptyObject << Content::Absent << "none" << false;
        QTest::newRow("empty object primary with a backup restores") << Content::EmptyObject << Content::Protected << "backup" << false;
        QTest::newRow("array primary with a backup logs and restores") << Content::Array << Content::Protected << "backup" << true;
        QTest::newRow("array primary without backup gives none") << Content::Array << Content::Absent << "none" << true;
        QTest::newRow("corrupt primary with a backup logs and restores") << Content::Corrupt << Content::Protected << "backup" << true;
        QTest::newRow("corrupt primary without backup gives none") << Content::Corrupt << Content::Absent << "none" << true;
        QTest::newRow("primary that is not UTF-8 with a clear backup restores") << Content::NotUtf8 << Content::Clear << "backup" << true;
        QTest::newRow("missing primary with a backup restores") << Content::Absent << Content::Protected << "backup" << false;
        QTest::newRow("protected primary wins over the backup") << Content::Protected << Content::Protected << "primary" << false;
        QTest::newRow("clear primary of an earlier install loads") << Content::Clear << Content::Absent << "primary" << false;
        QTest::newRow("nothing on disk gives none") << Content::Absent << Content::Absent << "none" << false;
    }

    void loadPicksTheFirstUsableFile()
    {
        QFETCH(Content, primaryContent);
        QFETCH(Content, backupContent);
        QFETCH(QString, expected);
        QFETCH(bool, logsReadFailure);
        // No file is written for Absent, since writing its empty bytes would create an empty file,
        // which is another case.
        if (primaryContent != Content::Absent)
            writeFile(primary(), bytesOf(primaryContent, kPrimaryMap));
        if (backupContent != Content::Absent)
            writeFile(backup(), bytesOf(backupContent, kBackupMap));
        // Registered before load runs. An expected message that never comes fails the test, so
        // this checks the logging as well as keeping it out of the output.
        if (logsReadFailure)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskStorage\\] Failed to read .*kiosk_session\\.json: ")));
        // Expected for each restore, also where the primary was missing or blank rather than
        // damaged.
        if (expected == QLatin1String("backup"))
            QTest::ignoreMessage(QtWarningMsg, "[KioskStorage] Primary file corrupted — restored from backup.");

        const std::optional<Json> loaded = waitFor(KioskStorage::load());

        if (expected == QLatin1String("none")) {
            QVERIFY(!loaded);
            return;
        }
        QVERIFY(loaded);
        COMPARE_JSON(*loaded, expected == QLatin1String("backup") ? kBackupMap : kPrimaryMap);
        // A restore also rewrites the primary in protected form, even from a clear backup, as in
        // the row whose primary is not UTF-8.
        if (expected == QLatin1String("backup"))
            COMPARE_JSON(protectedMapOnDisk(primary()), kBackupMap);
    }

    // Finding no session must not be remembered as an answer. The file is written behind the
    // storage's back after the first load, so a cached "none" would make the second load miss it.
    void noSessionIsReadAgainAtTheNextLoad()
    {
        QVERIFY(!waitFor(KioskStorage::load()));
        writeFile(primary(), bytesOf(Content::Protected, kPrimaryMap));
        COMPARE_JSON(waitFor(KioskStorage::load()), kPrimaryMap);
    }

    void clearSessionFileIsProtectedAtTheNextSave()
    {
        writeFile(primary(), bytesOf(Content::Clear, kPrimaryMap));
        std::optional<Json> session = waitFor(KioskStorage::load());
        COMPARE_JSON(session, kPrimaryMap);

        (*session)["guest_ref"] = "G-1";
        waitFor(KioskStorage::save(*session));

        const QByteArray onDisk = readFile(primary());
        QVERIFY(!onDisk.contains("primary-token"));
        // Plain JSON would be accepted here, whatever its content. An empty file would pass this
        // check and the one above, which is why the protected map is compared next.
        QVERIFY(!Json::accept(onDisk.constBegin(), onDisk.constEnd()));
        COMPARE_JSON(protectedMapOnDisk(primary()), session);
        // The earlier (clear) primary became the backup; the next save replaces it with a sealed copy.
        waitFor(KioskStorage::save(*session));
        COMPARE_JSON(protectedMapOnDisk(backup()), session);
    }

    // Both PINs inside the data's kiosk object are dropped on save, from the session in memory as
    // well as from the file, while the keys beside them stay.
    void saveKeepsNoStaffPinOfTheConfiguration()
    {
        const Json session = {{"data", {{"token", "t"}, {"kiosk", {{"name", "Front"}, {"admin_pin", "1234"}, {"staff_pin", "5678"}}}}}};
        waitFor(KioskStorage::save(session));
        const Json expected = {{"data", {{"token", "t"}, {"kiosk", {{"name", "Front"}}}}}};
        COMPARE_JSON(waitFor(KioskStorage::load()), expected);
        COMPARE_JSON(protectedMapOnDisk(primary()), expected);
    }

    void clearForgetsTheCachedSessionAndEveryFile()
    {
        waitFor(KioskStorage::save(kPrimaryMap));
        // The second save is what produces a backup, since the first one finds no primary to keep.
        waitFor(KioskStorage::save(kBackupMap));
        writeFile(primary() + QStringLiteral(".tmp"), "leftover");
        waitFor(KioskStorage::savePendingCrash({{"error_type", "crash"}}));
        QVERIFY(QFile::exists(backup()));

        waitFor(KioskStorage::clear());

        // Loading before the files are looked at shows that the session in memory is gone too. The
        // pending crash is no part of the session and must outlive the clear.
        QVERIFY(!waitFor(KioskStorage::load()));
        QVERIFY(!QFile::exists(primary()));
        QVERIFY(!QFile::exists(backup()));
        QVERIFY(!QFile::exists(primary() + QStringLiteral(".tmp")));
        QVERIFY(QFile::exists(KioskStorage::_crashFilePath()));
    }

    void clearSessionOnlyKeepsEverythingButData()
    {
        waitFor(KioskStorage::save({{"data", {{"token", "t"}}}, {"device_id", "D"}, {"printer", {{"ip", "1.2.3.4"}}}}));
        waitFor(KioskStorage::clearSessionOnly());
        const Json expected = {{"device_id", "D"}, {"printer", {{"ip", "1.2.3.4"}}}};
        COMPARE_JSON(waitFor(KioskStorage::load()), expected);
        COMPARE_JSON(protectedMapOnDisk(primary()), expected);
    }

    // A disk that refuses the write leaves the file as it was and says so to whoever asks; the
    // change stays in memory and reaches the disk with the next change once the disk takes it.
    void refusedWriteIsReportedAndWrittenAgain()
    {
        waitFor(KioskStorage::save(kPrimaryMap));
        Json changed = kPrimaryMap;
        changed["guest_ref"] = "G-7";
        // The same edit as the one made to the local copy above, so that copy is what memory, and
        // later the disk, must hold.
        const KioskStorage::Change addGuest = [](std::optional<Json>& session) { (*session)["guest_ref"] = "G-7"; };
        const KioskStorage::Change nothing = [](std::optional<Json>&) {};
        {
            // The disk stays full for as long as this object lives; made() tells whether that
            // could be set up, without which the checks below would mean nothing.
            const FullSessionDisk full;
            QVERIFY(full.made());
            // The result speaks of the disk alone: false although the change has been taken into
            // memory, as the next two lines show.
            QVERIFY(!waitFor(KioskStorage::checkedUpdate(addGuest)));
            COMPARE_JSON(waitFor(KioskStorage::load()), changed);
            COMPARE_JSON(protectedMapOnDisk(primary()), kPrimaryMap);
            // Still full: a change that changes nothing tries the write again, and fails again.
            QVERIFY(!waitFor(KioskStorage::checkedUpdate(nothing)));
        }
        // The empty change succeeds now and carries the earlier guest_ref to the disk, because the
        // write that failed was still owed.
        QVERIFY(waitFor(KioskStorage::checkedUpdate(nothing)));
        COMPARE_JSON(protectedMapOnDisk(primary()), changed);
        QVERIFY(waitFor(KioskStorage::checkedUpdate(nothing)));
    }

    void interleavedUpdatesKeepBothKeys()
    {
        waitFor(KioskStorage::save({{"device_id", "D"}}));
        // The PIN hash runs off the UI thread; the printer change lands while it is in flight.
        QCoro::Task<> pin = KioskStorage::saveAdminPin(QStringLiteral("2468"));
        QCoro::Task<> staffPin = KioskStorage::saveStaffPin(QStringLiteral("1357"));
        // Proves that both hashes are still being worked out when the printer change is made;
        // otherwise the test could pass without any overlap.
        QVERIFY(!pin.isReady() && !staffPin.isReady());
        waitFor(KioskStorage::savePrinterSettings(true, QStringLiteral("10.1.1.1"), QStringLiteral("9100")));
        waitFor(pin);
        waitFor(staffPin);

        const std::optional<Json> session = waitFor(KioskStorage::load());
        QVERIFY(session);
        COMPARE_JSON(session->at("device_id"), Json("D"));
        COMPARE_JSON(session->at("printer").at("ip"), Json("10.1.1.1"));
        // The PINs are checked by asking the storage, since what it stores is a hash and not the
        // digits.
        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("2468"))));
        QVERIFY(waitFor(KioskStorage::checkStaffPin(QStringLiteral("1357"))));
        COMPARE_JSON(protectedMapOnDisk(primary()), session);
    }

    // A PIN stored in clear is still accepted, and checking it replaces it with a hash. Coupons
    // are saved while that check is under way; an upgrade that wrote back the session as it was
    // when the check began would lose them.
    void legacyPinUpgradeKeepsAConcurrentChange()
    {
        waitFor(KioskStorage::save({{"staff_pin", "4321"}}));
        QCoro::Task<bool> check = KioskStorage::checkStaffPin(QStringLiteral("4321"));
        QVERIFY(!check.isReady());
        waitFor(KioskStorage::saveCoupons(Json::array({{{"code", "C1"}}})));
        QVERIFY(waitFor(check));

        const std::optional<Json> session = waitFor(KioskStorage::load());
        QVERIFY(session);
        COMPARE_JSON(session->at("coupons"), Json::array({{{"code", "C1"}}}));
        // The prefix of an Argon2id hash in its usual text form shows that the clear PIN has been
        // replaced.
        QVERIFY(QString::fromStdString((*session)["staff_pin"].get<std::string>()).startsWith(QStringLiteral("$argon2id$")));
    }

    void pendingCrashRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<bool>("logs");
        // A null array stands for no file and an empty but non-null one for a file of zero bytes;
        // the test tells them apart with isNull.
        QTest::newRow("no file gives none silently") << QByteArray() << false;
        QTest::newRow("empty file gives none silently") << QByteArray("") << false;
        QTest::newRow("array is refused with a log line") << QByteArray("[]") << true;
        QTest::newRow("broken JSON is refused with a log line") << QByteArray("{\"error_type\"") << true;
    }

    void pendingCrashRoundTrip()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, logs);
        if (!onDisk.isNull())
            writeFile(KioskStorage::_crashFilePath(), onDisk);
        if (logs)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KioskStorage\\.loadPendingCrash error: ")));
        QVERIFY(!waitFor(KioskStorage::loadPendingCrash()));

        const Json record = {{"error_type", "crash"}, {"error_message", "boom"}, {"stack_trace", ""},
                             {"current_screen", "Home Screen"}, {"timestamp", "2024-05-01T10:00:00"}};
        waitFor(KioskStorage::savePendingCrash(record));
        // Parsed without unprotecting, as the crash record is stored as plain JSON, unlike the
        // session.
        COMPARE_JSON(Json::parse(readFile(KioskStorage::_crashFilePath()).toStdString()), record);
        COMPARE_JSON(waitFor(KioskStorage::loadPendingCrash()), record);
        waitFor(KioskStorage::clearPendingCrash());
        QVERIFY(!QFile::exists(KioskStorage::_crashFilePath()));
    }

    // A save killed at any point leaves a session equal to the one before or the one after it.
    void killedSavesAlwaysLeaveALoadableSession()
    {
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/kiosk_storage_save_loop");
        QVERIFY(QFile::exists(helper));
        // The highest counter known to be on disk; 0 while no save is known to have ended.
        long long lastSaved = 0;
        // Two hundred children are killed while saving; the start with index 200 only checks what
        // the last kill left behind.
        for (int kill = 0; kill <= 200; ++kill) {
            QProcess child;
            child.start(helper, {});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            // Waits for a whole line, as output can arrive in pieces. A child that ends or stays
            // silent for ten seconds fails the test.
            while (!child.canReadLine())
                QVERIFY(child.waitForReadyRead(10000));
            const QByteArray first = child.readLine().trimmed();
            QVERIFY2(first.startsWith("loaded "), first.constData());
            const QByteArray loaded = first.mid(7);
            // No session is acceptable only until the first save is known; after that it means a
            // kill destroyed both files.
            if (loaded == "none") {
                QVERIFY2(lastSaved == 0, "the session was lost");
            } else {
                const Json session = Json::parse(loaded.toStdString());
                const long long counter = session.value("counter", 0LL);
                // After "saved 7" a kill may leave 7, or 8 when that save reached the disk but its
                // line was never printed. Any other counter means a lost or foreign session.
                QVERIFY2(counter == lastSaved || counter == lastSaved + 1, loaded.left(60).constData());
                COMPARE_JSON(session, saveLoopSession(counter));
                // Taken from the disk too: if 8 was loaded though only 7 was reported, going back
                // to 7 at the next start would be a loss.
                lastSaved = counter;
            }
            if (kill == 200) {
                child.kill();
                child.waitForFinished();
                break;
            }
            // On a loaded machine a save can outlast every random wait; one kill in ten comes only
            // after a save has ended, so that kills also follow finished saves.
            if (kill % 10 == 9)
                QVERIFY(child.waitForReadyRead(10000));
            // Sleeps 0 to 11 ms, so that the kills fall at different points of a save.
            QTest::qSleep(int(QRandomGenerator::global()->bounded(12)));
            child.kill();
            child.waitForFinished();
            // Read once the child has ended, so nothing more can follow. Later lines overwrite
            // earlier ones, which leaves the last save reported.
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toLongLong();
            }
        }
        // Without this the loop could pass on "none" alone, with no save ever finished.
        QVERIFY(lastSaved > 0);
    }
};

// The storage's tasks need an application with an event loop but no display, so the core
// application is enough.
QTEST_GUILESS_MAIN(TestKioskStorage)
#include "tst_kiosk_storage.moc"
