/*
 * Tests the stored session, the PIN checks and the wait after wrong PINs, each test inside a
 * sandbox that is started at a fixed time and finished afterwards. Tests seed the session with raw
 * JSON through save(), call one typed function, and read the result through its loader or from the
 * whole session. The asynchronous calls are run to their end by waitFor, so the steps happen
 * strictly in the order written. Storage, test mode and clock are shared static state. The lockout
 * tests use restart() to prove that the count is in the file, and move the clock to see the wait
 * run down.
 */
#include "json_compare.h"
#include "session_sandbox.h"
#include "core/session/kiosk_storage.h"
#include "core/session/pin_lockout.h"
#include "core/base/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using QCoro::waitFor;

namespace {

// A fixed time in UTC, so that waits can be compared to the millisecond whatever the time zone of
// the machine.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
const qint64 kNowMs = kNow.toMSecsSinceEpoch();

// The whole session as stored, without the defaults and conversions of the typed loaders; no value
// when there is no session.
std::optional<Json> session()
{
    return waitFor(KioskStorage::load());
}

// A new process: nothing in memory, the session read back from its file.
bool restart()
{
    QFile file(KioskStorage::_filePath());
    // Without a session file there is nothing to come back to, so a test has to save a session
    // before it restarts.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray saved = file.readAll();
    file.close();
    // Clearing ends the stored session along with the one in memory, which is why the bytes are
    // read first and written back after.
    waitFor(KioskStorage::clear());
    // Written past KioskStorage, so its next load has to take the session from the file. The file
    // is closed, and with that flushed, when it goes out of scope on return.
    return file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size();
}

// One provider value: how to store a sample and how to read it back as JSON (null when absent).
struct ProviderValue {
    std::function<void()> save;
    std::function<Json()> load;
};

}  // namespace

// Lets the pair of functions travel through a data table as one column.
Q_DECLARE_METATYPE(ProviderValue)

class TestKioskSession : public QObject
{
    Q_OBJECT

    SessionSandbox sandbox;

private slots:
    void init() { sandbox.start(kNow); }
    void cleanup() { sandbox.finish(); }

    // The key is given without the suffix. The loader turns false into null, so a flag that is off
    // and one that is absent look the same to the test.
    void providerKeysFollowTestMode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<ProviderValue>("value");
        QTest::newRow("teya active") << "teya_active" << ProviderValue{
            [] { waitFor(KioskStorage::saveTeyaActive(true)); },
            [] { return waitFor(KioskStorage::loadTeyaActive()) ? Json(true) : Json(); }};
    }

    // With "teya_active", a save in test mode must land under "teya_active_test" and leave
    // "teya_active" absent. Outside test mode the value then reads as null, and back in test mode
    // it is there again.
    void providerKeysFollowTestMode()
    {
        QFETCH(QString, key);
        QFETCH(ProviderValue, value);

        KioskStorage::testMode = true;
        value.save();
        // The expected value is taken from the loader itself, so the test needs no knowledge of
        // what a row's sample looks like.
        const Json saved = value.load();
        QVERIFY(!saved.is_null());
        QVERIFY(session()->contains(key.toStdString() + "_test"));
        QVERIFY(!session()->contains(key.toStdString()));

        KioskStorage::testMode = false;
        COMPARE_JSON(value.load(), Json());
        KioskStorage::testMode = true;
        COMPARE_JSON(value.load(), saved);
    }

    // Each key is looked up by its exact name while test mode is on, so a key stored with the
    // suffix would be reported as missing.
    void customerAndPrinterKeysNeverCarryTheSuffix()
    {
        KioskStorage::testMode = true;
        waitFor(KioskStorage::saveGuestRef(QStringLiteral("G1")));
        waitFor(KioskStorage::saveCoupons(Json::array({"C"})));
        waitFor(KioskStorage::savePrinterSettings(true, QStringLiteral("10.0.0.5"), QStringLiteral("9100")));
        waitFor(KioskStorage::saveAdminPin(QStringLiteral("1111")));
        for (const char* key : {"guest_ref", "coupons", "printer", "admin_pin"})
            QVERIFY2(session()->contains(key), key);
    }

    // The stored column is JSON text, so "1" is the number and "\"1\"" the string. Just true, 1,
    // "1" and "true" grant a permission: 2 does not although it is not zero, and "TRUE" does not
    // because case counts.
    void permissionsReadAsTruthValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("text 1") << "\"1\"" << true;
        QTest::newRow("text true") << "\"true\"" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("number 2") << "2" << false;
        QTest::newRow("text yes") << "\"yes\"" << false;
        QTest::newRow("text TRUE") << "\"TRUE\"" << false;
        QTest::newRow("null") << "null" << false;
    }

    void permissionsReadAsTruthValues()
    {
        QFETCH(QString, stored);
        QFETCH(bool, allowed);
        const Json value = Json::parse(stored.toStdString());
        // The second admin entry stays true in every row, which shows that each permission is
        // converted on its own and that a refused one remains in the map as false.
        waitFor(KioskStorage::save({{"admin_permissions", {{"reports", value}, {"orders", true}}},
                                    {"staff_permissions", {{"reports", value}}}}));
        const std::optional<Json> admin = waitFor(KioskStorage::loadAdminPermissions());
        COMPARE_JSON(admin, Json({{"reports", allowed}, {"orders", true}}));
        COMPARE_JSON(waitFor(KioskStorage::loadStaffPermissions()), Json({{"reports", allowed}}));
    }

    // The admin entry has the wrong shape and the staff entry is absent; both read as no value,
    // not as an empty set of permissions.
    void permissionsThatAreNotAnObjectReadAsNone()
    {
        waitFor(KioskStorage::save({{"admin_permissions", Json::array({"reports"})}}));
        QVERIFY(!waitFor(KioskStorage::loadAdminPermissions()));
        QVERIFY(!waitFor(KioskStorage::loadStaffPermissions()));
    }

    // Each row gives the printer entry that is stored before the new settings are saved, and the
    // name expected afterwards.
    void printerSettingsCarryTheWindowsPrinterName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("a stored name is kept") << R"({"ip":"1.1.1.1","windows_printer_name":"EPSON TM-T88","extra":1})" << "EPSON TM-T88";
        QTest::newRow("no printer stored gives an empty name") << "null" << "";
        QTest::newRow("a name that is not text gives an empty name") << R"({"windows_printer_name":7})" << "";
    }

    void printerSettingsCarryTheWindowsPrinterName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expectedName);
        waitFor(KioskStorage::save({{"printer", Json::parse(stored.toStdString())}}));
        waitFor(KioskStorage::savePrinterSettings(true, QStringLiteral("192.168.1.50"), QStringLiteral("9101")));
        COMPARE_JSON(waitFor(KioskStorage::loadPrinterSettings()),
                     Json({{"ip", "192.168.1.50"}, {"port", "9101"}, {"enabled", true},
                           {"windows_printer_name", expectedName.toStdString()}}));
    }

    // Goes through the loaders twice, first without a session and then with values of the wrong
    // type. Printer settings fall back to an empty object and coupons to an empty list both times,
    // and an empty guest reference reads as none.
    void loadsOfMissingOrMisshapenValues()
    {
        QVERIFY(!session());
        COMPARE_JSON(waitFor(KioskStorage::loadPrinterSettings()), Json::object());
        COMPARE_JSON(waitFor(KioskStorage::loadCoupons()), Json::array());
        waitFor(KioskStorage::save({{"printer", "x"}, {"coupons", {{"a", 1}}}, {"guest_ref", ""},
                                    {"dojo_terminal", Json::array()}}));
        COMPARE_JSON(waitFor(KioskStorage::loadPrinterSettings()), Json::object());
        COMPARE_JSON(waitFor(KioskStorage::loadCoupons()), Json::array());
        QVERIFY(!waitFor(KioskStorage::loadGuestRef()));
    }

    // Clearing a value when there is no session must not create the file, while saving one must.
    // Once both values are cleared again the session still exists, as an empty object.
    void saveStartsASessionAndClearCreatesNone()
    {
        waitFor(KioskStorage::clearCoupons());
        waitFor(KioskStorage::clearGuestRef());
        QVERIFY(!QFile::exists(KioskStorage::_filePath()));
        QVERIFY(!session());

        waitFor(KioskStorage::saveCoupons(Json::array({{{"id", 3}}})));
        COMPARE_JSON(session(), Json({{"coupons", Json::array({{{"id", 3}}})}}));
        waitFor(KioskStorage::saveGuestRef(QStringLiteral("REF-9")));
        QCOMPARE(waitFor(KioskStorage::loadGuestRef()), std::optional<QString>(QStringLiteral("REF-9")));
        waitFor(KioskStorage::clearCoupons());
        waitFor(KioskStorage::clearGuestRef());
        COMPARE_JSON(session(), Json::object());
    }

    // Argon2 mixes a random salt into each hash and keeps it in the hash text. Two hashes of one
    // PIN therefore differ, and a check has to hash the entry with the stored salt instead of
    // comparing two fresh hashes.
    void twoHashesOfOnePinDifferAndBothVerify()
    {
        const QString first = waitFor(KioskStorage::hashPin(QStringLiteral("2580")));
        const QString second = waitFor(KioskStorage::hashPin(QStringLiteral("2580")));
        QVERIFY(first.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(first != second);
        QVERIFY(!first.contains(QStringLiteral("2580")));
        for (const QString& hash : {first, second}) {
            // Stored raw, so the check runs against exactly this hash and not one made by
            // saveAdminPin().
            waitFor(KioskStorage::save({{"admin_pin", hash.toStdString()}}));
            QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("2580"))));
            QVERIFY(!waitFor(KioskStorage::checkAdminPin(QStringLiteral("2581"))));
        }
    }

    // An empty entry must fail both when no PIN is stored and when the stored PIN is empty; a
    // plain comparison would let the empty text match itself.
    void pinChecksWithoutAStoredPinFail()
    {
        QVERIFY(!waitFor(KioskStorage::checkStaffPin(QStringLiteral("1234"))));
        QVERIFY(!waitFor(KioskStorage::checkStaffPin(QString())));
        QVERIFY(!waitFor(KioskStorage::loadStaffPin()));
        waitFor(KioskStorage::save({{"staff_pin", ""}}));
        QVERIFY(!waitFor(KioskStorage::checkStaffPin(QString())));
    }

    void savedPinIsStoredOnlyAsItsHash()
    {
        waitFor(KioskStorage::saveStaffPin(QStringLiteral("8642")));
        const std::optional<QString> stored = waitFor(KioskStorage::loadStaffPin());
        QVERIFY(stored && stored->startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored->contains(QStringLiteral("8642")));
        QVERIFY(waitFor(KioskStorage::checkStaffPin(QStringLiteral("8642"))));
    }

    // A PIN stored as clear text still works, and the first right entry replaces it by its hash. A
    // wrong entry before that leaves the clear text as it was.
    void clearPinOfAnEarlierInstallIsUpgradedOnce()
    {
        waitFor(KioskStorage::save({{"admin_pin", "1234"}}));
        QVERIFY(!waitFor(KioskStorage::checkAdminPin(QStringLiteral("4321"))));
        QCOMPARE(waitFor(KioskStorage::loadAdminPin()), std::optional<QString>(QStringLiteral("1234")));

        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("1234"))));
        const std::optional<QString> upgraded = waitFor(KioskStorage::loadAdminPin());
        QVERIFY(upgraded && upgraded->startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("1234"))));
        // A second hashing would bring a new salt and so a different text; equality shows that the
        // upgrade happened once.
        QCOMPARE(waitFor(KioskStorage::loadAdminPin()), upgraded);
    }

    // The admin PIN " 9999 " is trimmed before it is hashed. The empty staff PIN and the null
    // staff permissions count as not given, so the stored 5555 and {"orders": true} survive.
    // Permissions are copied unconverted: the 1 stays a 1 in the session and becomes true only
    // when a loader reads it.
    void configurationPinsAreHashedAndPermissionsCopied()
    {
        const Json config = {{"success", true},
                             {"data", {{"token", "t"}, {"kiosk", {{"admin_pin", " 9999 "}, {"staff_pin", ""},
                                                                  {"admin_permissions", {{"reports", 1}}},
                                                                  {"staff_permissions", nullptr}}}}}};
        waitFor(KioskStorage::save({{"staff_pin", "5555"}, {"staff_permissions", {{"orders", true}}}}));
        waitFor(KioskStorage::saveConfigPins(config));

        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("9999"))));
        QCOMPARE(waitFor(KioskStorage::loadStaffPin()), std::optional<QString>(QStringLiteral("5555")));
        COMPARE_JSON(session()->at("admin_permissions"), Json({{"reports", 1}}));
        COMPARE_JSON(session()->at("staff_permissions"), Json({{"orders", true}}));

        // The same configuration again leaves the stored hash and the file as they are.
        const std::optional<QString> hash = waitFor(KioskStorage::loadAdminPin());
        // Equal bytes alone would not reveal a file written again with the same content; the
        // modification time is compared for that.
        const QDateTime written = QFileInfo(KioskStorage::_filePath()).lastModified();
        QFile before(KioskStorage::_filePath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        waitFor(KioskStorage::saveConfigPins(config));
        QCOMPARE(waitFor(KioskStorage::loadAdminPin()), hash);
        QFile after(KioskStorage::_filePath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(QFileInfo(KioskStorage::_filePath()).lastModified(), written);
    }

    // An unchanged configuration PIN is recognised without hashing it again, yet never over a PIN
    // that changed since: one set on the kiosk meanwhile, or a new one in the configuration.
    void configurationPinsFollowEveryChange()
    {
        const auto config = [](const char* pin) { return Json{{"data", {{"kiosk", {{"admin_pin", pin}}}}}}; };
        // The empty PIN is there to start a session, since the PINs of a configuration are not
        // stored without one.
        waitFor(KioskStorage::save({{"admin_pin", ""}}));
        waitFor(KioskStorage::saveConfigPins(config("9999")));
        // The PIN set on the kiosk replaces the hash of 9999. The same configuration again must
        // notice this and bring 9999 back, although its own text has not changed.
        waitFor(KioskStorage::saveAdminPin(QStringLiteral("1111")));
        waitFor(KioskStorage::saveConfigPins(config("9999")));
        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("9999"))));
        QVERIFY(!waitFor(KioskStorage::checkAdminPin(QStringLiteral("1111"))));

        waitFor(KioskStorage::saveConfigPins(config("8888")));
        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("8888"))));
        QVERIFY(!waitFor(KioskStorage::checkAdminPin(QStringLiteral("9999"))));
        // With nothing changed in between, the repeated 8888 must keep the hash; a new one would
        // differ by its salt.
        const std::optional<QString> hash = waitFor(KioskStorage::loadAdminPin());
        waitFor(KioskStorage::saveConfigPins(config("8888")));
        QCOMPARE(waitFor(KioskStorage::loadAdminPin()), hash);
    }

    // The PINs of a configuration that arrives after the session was cleared (the hash takes a
    // while) do not bring a session back.
    void configurationPinsWithoutASessionStoreNothing()
    {
        waitFor(KioskStorage::clear());
        waitFor(KioskStorage::saveConfigPins({{"data", {{"kiosk", {{"admin_pin", "9999"}}}}}}));
        QVERIFY(!session());
        QVERIFY(!QFile::exists(KioskStorage::_filePath()));
    }

    // The wait starts at 30 s with the fifth wrong PIN and doubles with each further one: the
    // ninth gives 30 s times 16, or 480 s. The tenth would give 960 s and is held at the limit of
    // 900 s.
    void wrongPinsInARowMakeTheNextTryWait_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("four: no wait yet") << 4 << 0;
        QTest::newRow("five: 30 s") << 5 << 30;
        QTest::newRow("six: doubled") << 6 << 60;
        QTest::newRow("seven") << 7 << 120;
        QTest::newRow("nine") << 9 << 480;
        QTest::newRow("ten: at most 15 min") << 10 << 900;
        QTest::newRow("twelve: still 15 min") << 12 << 900;
    }

    // Counted in the session, the wait holds across a restart.
    void wrongPinsInARowMakeTheNextTryWait()
    {
        QFETCH(int, wrong);
        QFETCH(int, waitSeconds);
        // Wrong PINs are counted only in a session that exists, so each lockout test saves one
        // first.
        waitFor(KioskStorage::save({{"device_id", "D-1"}}));
        for (int i = 0; i < wrong; ++i)
            waitFor(PinLockout::noteWrongPin());
        QVERIFY(restart());
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(waitSeconds * 1000));

        // At exactly the end of the wait nothing may remain, not even a millisecond.
        Clock::setNow(kNow.addSecs(waitSeconds));
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(0));
    }

    // Five wrong PINs, a right one, then four wrong ones. Had the count gone on, it would stand at
    // nine with a wait of 480 s; started anew, it stands at four and asks for none.
    void aRightPinStartsTheCountAnew()
    {
        waitFor(KioskStorage::save({{"device_id", "D-1"}}));
        for (int i = 0; i < PinLockout::freeTries; ++i)
            waitFor(PinLockout::noteWrongPin());
        waitFor(PinLockout::clear());
        // Shows that the cleared count has reached the file and does not come back with a new
        // process.
        QVERIFY(restart());
        for (int i = 0; i < PinLockout::freeTries - 1; ++i)
            waitFor(PinLockout::noteWrongPin());
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(0));
    }

    // Measured from the time of the last wrong PIN, a clock one day back would leave 86,430 s to
    // wait. The answer must stay within the 30 s that five wrong PINs earn.
    void aClockSetBackNeverLengthensTheWait()
    {
        waitFor(KioskStorage::save({{"device_id", "D-1"}}));
        for (int i = 0; i < PinLockout::freeTries; ++i)
            waitFor(PinLockout::noteWrongPin());
        Clock::setNow(kNow.addDays(-1));
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(30000));
    }

    // An offline kiosk whose clock battery died wakes a day back: the wait counts from then, and is
    // over once it has passed, not a day later.
    void aClockSetBackCountsTheWaitFromNow_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("backSeconds");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("a day back, five wrong: 30 s") << 5 << 86400 << 30;
        QTest::newRow("a day back, seven wrong: 120 s") << 7 << 86400 << 120;
        // Simple subtraction would leave 31 s here; the wait starts over at its full 30 s instead.
        QTest::newRow("a second back: the whole wait again") << 5 << 1 << 30;
        QTest::newRow("four wrong: no wait to count") << 4 << 86400 << 0;
    }

    // Follows one wait through three readings: whole when the clock has been set back, half gone
    // in the middle, over at the end. The time of the last wrong PIN lies ahead of the clock
    // throughout, so it cannot serve as the start.
    void aClockSetBackCountsTheWaitFromNow()
    {
        QFETCH(int, wrong);
        QFETCH(int, backSeconds);
        QFETCH(int, waitSeconds);
        waitFor(KioskStorage::save({{"device_id", "D-1"}}));
        for (int i = 0; i < wrong; ++i)
            waitFor(PinLockout::noteWrongPin());
        const QDateTime setBack = kNow.addSecs(-backSeconds);
        Clock::setNow(setBack);
        // This reading is more than a check: it is the first one after the clock went back, and
        // the wait is counted from its time.
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(waitSeconds * 1000));

        Clock::setNow(setBack.addSecs(waitSeconds / 2));
        // For 30 s this expects 15 s. A wait that began again with every reading would still show
        // 30 s.
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds((waitSeconds - waitSeconds / 2) * 1000));
        // Counted in the session: a restart does not begin it again.
        QVERIFY(restart());
        // If the new start were lost in the restart, the wait would begin again at this reading
        // and show its full length instead of zero.
        Clock::setNow(setBack.addSecs(waitSeconds));
        QCOMPARE(waitFor(PinLockout::remaining()), std::chrono::milliseconds(0));
    }

    // Without a session there is no PIN to guess, and no session is made for the count.
    void wrongPinsWithoutASessionCountNothing()
    {
        waitFor(PinLockout::noteWrongPin());
        QVERIFY(!session());
    }

    // Only the PINs inside data.kiosk are removed. The "admin_pin" directly under data has the
    // same name but another place, and stays, as does the kiosk's name.
    void configurationWithoutPinsIsStrippedOfNothingElse()
    {
        const Json config = {{"data", {{"kiosk", {{"name", "K"}, {"admin_pin", "1"}, {"staff_pin", "2"}}}, {"admin_pin", "x"}}}};
        COMPARE_JSON(KioskStorage::withoutConfigPins(config), Json({{"data", {{"kiosk", {{"name", "K"}}}, {"admin_pin", "x"}}}}));
    }
};

QTEST_GUILESS_MAIN(TestKioskSession)
#include "tst_kiosk_session.moc"
