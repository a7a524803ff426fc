/*
 * Exercises TeyaStorage against a sandboxed kiosk session: the chosen terminal, the sign-in record
 * and the bare access token kept beside it. Tests write through TeyaStorage or KioskStorage, then
 * read back both through the loaders and as the raw session, so key names and record shape are
 * pinned as well as values. Each test runs between sandbox start and finish at a fixed time, which
 * makes expiry times exact. KioskStorage::testMode is shared static state that some tests switch,
 * and it decides which terminal key is used.
 */
#include "await_task.h"
#include "session_sandbox.h"
#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"
#include "json_compare.h"
#include "payments/teya/teya_storage.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Fixed start time for the sandbox; expected expiry values are computed from it, so they would not
// hold against a running clock.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
const qint64 kNowMs = kNow.toMSecsSinceEpoch();

// Reads the whole stored session rather than one Teya entry, so tests can check exact key names
// and notice unrelated entries changing. It is empty when nothing loads, so callers dereference it
// only after a save.
std::optional<Json> session()
{
    return awaitTask(KioskStorage::load());
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestTeyaStorage : public QObject
{
    Q_OBJECT

    SessionSandbox sandbox;

private slots:
    // QTest calls init and cleanup around every test function and every data row, so rows do not
    // build on each other's stored session. Tests that expect unsuffixed keys such as
    // "teya_terminal" also need testMode to be false at this point.
    void init() { sandbox.start(kNow); }
    void cleanup() { sandbox.finish(); }

    void terminalIsKeptWhole()
    {
        const Json terminal = {{"terminal_id", "Y1"}, {"name", "Till 1"}, {"store_id", "S1"}};
        awaitTask(TeyaStorage::saveTeyaTerminal(terminal));

        COMPARE_JSON(awaitTask(TeyaStorage::loadTeyaTerminal()), terminal);
        COMPARE_JSON(session()->at("teya_terminal"), terminal);
    }

    void terminalThatIsNotAnObjectReadsAsNone()
    {
        // Covers the two ways to get none: first no entry at all, then an entry of the wrong JSON
        // type.
        QVERIFY(!awaitTask(TeyaStorage::loadTeyaTerminal()));
        awaitTask(KioskStorage::save({{"teya_terminal", Json::array({"T1"})}}));
        QVERIFY(!awaitTask(TeyaStorage::loadTeyaTerminal()));
    }

    // The terminal's keys follow the mode the kiosk is in; a sign-in's, the mode it is named for,
    // whatever the kiosk's.
    void keysFollowTestMode()
    {
        KioskStorage::testMode = true;
        awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "Y1"}}));
        // The mode is switched between the saves so that the sign-in is written as a test one
        // while the kiosk is live. If saveTeyaAuth followed the kiosk's mode, its keys would lack
        // the "_test" suffix and the checks below would fail.
        KioskStorage::testMode = false;
        awaitTask(TeyaStorage::saveTeyaAuth(true, QStringLiteral("AT"), 60));
        for (const char* key : {"teya_terminal_test", "teya_auth_test", "teya_token_test"})
            QVERIFY2(session()->contains(key), key);
        for (const char* key : {"teya_terminal", "teya_auth", "teya_token"})
            QVERIFY2(!session()->contains(key), key);

        // The kiosk is live here, so the terminal saved under the test key is invisible; it
        // reappears once testMode is set back to true.
        QVERIFY(!awaitTask(TeyaStorage::loadTeyaTerminal()));
        QVERIFY(!awaitTask(TeyaStorage::loadTeyaAuth(false)));
        QCOMPARE(QString::fromStdString(awaitTask(TeyaStorage::loadTeyaAuth(true))->at("access_token").get<std::string>()),
                 QStringLiteral("AT"));
        KioskStorage::testMode = true;
        QVERIFY(awaitTask(TeyaStorage::loadTeyaTerminal()));
    }

    void forgetTakesOnlyTheSignInNamed_data()
    {
        QTest::addColumn<bool>("testPayments");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("the live sign-in") << false << "live" << true;
        QTest::newRow("the test sign-in") << true << "test" << true;
        // The store holds "live" while the caller names "earlier", as when a newer sign-in has
        // replaced the one being forgotten. The newer one must survive.
        QTest::newRow("a live sign-in stored since") << false << "earlier" << false;
        // "live" is a stored token, but under the live keys; the test record holds "test", so
        // nothing matches and both sign-ins stay.
        QTest::newRow("the other mode's token") << true << "live" << false;
    }

    // A sign-in goes only while it is still the one named, and only its mode's; the terminal stays.
    void forgetTakesOnlyTheSignInNamed()
    {
        QFETCH(bool, testPayments);
        QFETCH(QString, accessToken);
        QFETCH(bool, forgotten);
        // The kiosk is put in the opposite mode to the sign-in being forgotten, so a forget that
        // used the kiosk's mode would remove the wrong entry or none.
        KioskStorage::testMode = !testPayments;
        awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "Y1"}}));
        awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("live"), 60, QStringLiteral("live-refresh")));
        awaitTask(TeyaStorage::saveTeyaAuth(true, QStringLiteral("test"), 60, QStringLiteral("test-refresh")));
        // Snapshot taken after all the saves. Comparing the whole session with it later proves
        // that the terminal and the other mode's sign-in are untouched.
        Json expected = *session();

        awaitTask(TeyaStorage::forgetTeyaAuth(testPayments, accessToken));
        if (forgotten) {
            // The record and the bare token must go together; a token left behind would still be
            // picked up by the fallback in loadTeyaAuth.
            expected.erase(KioskStorage::providerKey("teya_auth", testPayments));
            expected.erase(KioskStorage::providerKey("teya_token", testPayments));
        }
        COMPARE_JSON(session(), expected);
    }

    void authLifetimeIsClampedToOneDay_data()
    {
        QTest::addColumn<std::optional<qint64>>("lifetime");
        QTest::addColumn<qint64>("expiresAfterMs");
        QTest::newRow("one hour") << std::optional<qint64>(3600) << qint64(3'600'000);
        // Lifetimes are given in seconds and expiry is stored in milliseconds: 172,800 s is two
        // days, cut to 86,400 s, which is 86,400,000 ms after now.
        QTest::newRow("two days clamp to one") << std::optional<qint64>(172'800) << qint64(86'400'000);
        QTest::newRow("none means one day") << std::optional<qint64>() << qint64(86'400'000);
        // A negative lifetime is raised to zero, so the sign-in expires at the moment it is saved
        // rather than in the past.
        QTest::newRow("negative means now") << std::optional<qint64>(-5) << qint64(0);
    }

    void authLifetimeIsClampedToOneDay()
    {
        QFETCH(std::optional<qint64>, lifetime);
        QFETCH(qint64, expiresAfterMs);
        awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), lifetime, QStringLiteral("refresh")));
        COMPARE_JSON(awaitTask(TeyaStorage::loadTeyaAuth(false)),
                     Json({{"access_token", "access"}, {"refresh_token", "refresh"},
                           {"expires_at", kNowMs + expiresAfterMs}, {"token_type", "device"}}));
        // The access token is also stored alone under its own key, as a plain string.
        COMPARE_JSON(session()->at("teya_token"), Json("access"));
    }

    void authWithoutRefreshTokenStoresNone()
    {
        awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 60, QStringLiteral("old")));
        // Saving again with a null refresh token must replace the whole record; merging into the
        // old one would leave "old" paired with a new sign-in.
        awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 60, QString()));
        QVERIFY(!awaitTask(TeyaStorage::loadTeyaAuth(false))->contains("refresh_token"));
    }

    void authFallsBackToTheBareToken_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // A bare token carries no expiry or type, so the loader fills in 0 and "unknown".
        QTest::newRow("non-empty token") << R"({"teya_token":"tok"})"
                                         << R"({"access_token":"tok","expires_at":0,"token_type":"unknown"})";
        QTest::newRow("empty token") << R"({"teya_token":""})" << "none";
        QTest::newRow("token that is not text") << R"({"teya_token":7})" << "none";
        // A malformed record is treated like a missing one, so the bare token is still used.
        QTest::newRow("a record that is not an object falls back too")
            << R"({"teya_auth":"x","teya_token":"tok"})" << R"({"access_token":"tok","expires_at":0,"token_type":"unknown"})";
    }

    void authFallsBackToTheBareToken()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        awaitTask(KioskStorage::save(Json::parse(stored.toStdString())));
        QCOMPARE(jsonText(awaitTask(TeyaStorage::loadTeyaAuth(false))), expected);
    }

    void changesGoThroughTheOneQueue()
    {
        // An entry that none of the later saves touch; it must still be there at the end.
        awaitTask(KioskStorage::save({{"data", {{"token", "kiosk"}}}}));

        // QCoro tasks start running when created, so all three saves are under way before the
        // first is awaited. If each read the session and wrote it back independently, a later
        // write could drop keys added by another; finding all five keys shows that they took
        // turns.
        QCoro::Task<> auth = TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 60);
        QCoro::Task<> coupons = KioskStorage::saveCoupons(Json::array({"C1"}));
        QCoro::Task<> terminal = TeyaStorage::saveTeyaTerminal({{"terminal_id", "Y1"}});
        awaitTask(std::move(auth));
        awaitTask(std::move(coupons));
        awaitTask(std::move(terminal));

        const std::optional<Json> stored = session();
        for (const char* key : {"data", "teya_auth", "teya_token", "coupons", "teya_terminal"})
            QVERIFY2(stored->contains(key), key);
    }
};

QTEST_GUILESS_MAIN(TestTeyaStorage)
#include "tst_teya_storage.moc"
