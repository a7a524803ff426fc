/*
 * Runs the Worldpay settings through a save, load and clear cycle against a sandboxed kiosk
 * session. Values are written with WorldpayStorage and read back either through its loaders or as
 * raw keys of the session JSON, which shows both what callers see and what is stored. The sandbox
 * starts before each test with the clock at kNow and finishes after it. The storage calls are
 * coroutines, so waitFor blocks until each one is done before the next step.
 */
#include "core/base/clock.h"
#include "session_sandbox.h"
#include "core/session/kiosk_storage.h"
#include "payments/worldpay/worldpay_storage.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using QCoro::waitFor;

namespace {

// In UTC, so the millisecond value is the same in every time zone.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
const qint64 kNowMs = kNow.toMSecsSinceEpoch();

// Tests dereference the result directly, so something must have been saved before they call this.
std::optional<Json> session()
{
    return waitFor(KioskStorage::load());
}

}  // namespace

class TestWorldpayStorage : public QObject
{
    Q_OBJECT

    SessionSandbox sandbox;

private slots:
    void init() { sandbox.start(kNow); }
    void cleanup() { sandbox.finish(); }

    void keyIsStampedWithTheTimeAndClearedWithTheRest()
    {
        waitFor(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("key-1")));
        QCOMPARE(waitFor(WorldpayStorage::loadWorldpayLicenseKey()), std::optional<QString>(QStringLiteral("key-1")));
        // Exact equality works only while the clock stands at the instant given to the sandbox.
        QCOMPARE(waitFor(WorldpayStorage::loadWorldpayKeyRefreshedAt()), std::optional<qint64>(kNowMs));
        waitFor(WorldpayStorage::saveWorldpayActive());
        QVERIFY(waitFor(WorldpayStorage::loadWorldpayActive()));
        waitFor(WorldpayStorage::clearWorldpayConfig());
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayActive()));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayLicenseKey()));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayKeyRefreshedAt()));
    }

    void keysFollowTestMode()
    {
        KioskStorage::testMode = true;
        waitFor(WorldpayStorage::saveWorldpayActive());
        waitFor(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("LK")));
        // Raw keys are checked because the loaders pick the key by mode themselves and would hide
        // a wrong name.
        for (const char* key : {"worldpay_active_test", "worldpay_license_key_test", "worldpay_key_refreshed_at_test"})
            QVERIFY2(session()->contains(key), key);
        for (const char* key : {"worldpay_active", "worldpay_license_key", "worldpay_key_refreshed_at"})
            QVERIFY2(!session()->contains(key), key);

        // Live mode must not see the test values, and switching back shows they were kept, not
        // erased.
        KioskStorage::testMode = false;
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayActive()));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayLicenseKey()));
        KioskStorage::testMode = true;
        QVERIFY(waitFor(WorldpayStorage::loadWorldpayActive()));
        QCOMPARE(waitFor(WorldpayStorage::loadWorldpayLicenseKey()), std::optional<QString>(QStringLiteral("LK")));
    }

    void misshapenValuesReadAsAbsent()
    {
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayActive()));
        // A number in place of a flag, an empty key and text in place of a time. The empty key
        // must load as no value, not as an optional holding "".
        waitFor(KioskStorage::save({{"worldpay_active", 1}, {"worldpay_license_key", ""}, {"worldpay_key_refreshed_at", "soon"}}));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayActive()));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayLicenseKey()));
        QVERIFY(!waitFor(WorldpayStorage::loadWorldpayKeyRefreshedAt()));
    }

    void savesKeepTheOtherKeysOfTheSession()
    {
        waitFor(KioskStorage::save({{"device_id", "device-1"}, {"data", {{"token", "t"}}}}));
        waitFor(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("key-2")));
        waitFor(WorldpayStorage::clearWorldpayConfig());
        QCOMPARE(QString::fromStdString(session()->value("device_id", "")), QStringLiteral("device-1"));
        QVERIFY(session()->contains("data"));
    }
};

QTEST_GUILESS_MAIN(TestWorldpayStorage)
#include "tst_worldpay_storage.moc"
