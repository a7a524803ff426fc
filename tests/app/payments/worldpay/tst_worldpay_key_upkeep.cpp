/*
 * Checks when the Worldpay key upkeep refreshes the stored licence key, what it keeps, replaces or
 * removes afterwards, and that it stays away from the key while a sale uses it. Every case runs on
 * an enrolled kiosk with its own store and backend and on a new fake Worldpay. A key and its time
 * stamp are put in the store, one pass of the upkeep is run, and the outcome is read from the
 * store, from the fake's connections and from the status requests the backend received.
 */
#include "enrolled_kiosk.h"
#include "json_compare.h"

#include "core/config/kiosk_config.h"
#include "payments/worldpay/worldpay_key_upkeep.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QTest>

using Step = FakeWorldpayStep;

namespace {

// Taken once, so the stamp, the key's expiry and the clock of the table cases are all counted from
// the same moment.
const QDateTime kStamped = QDateTime::currentDateTimeUtc();

// Makes the stored key look as if its last refresh were unknown. The session is used without a
// check, so one must already be stored.
QCoro::Task<> dropWorldpayStamp()
{
    return KioskStorage::update([](std::optional<Json>& session) { session->erase("worldpay_key_refreshed_at"); });
}

// Gives an empty string when no key is stored, which is how the table writes a removed key.
QString storedKey()
{
    return awaitTask(WorldpayStorage::loadWorldpayLicenseKey()).value_or(QString());
}

}  // namespace

Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestWorldpayKeyUpkeep : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    // Made anew for each case, so connection and key counts start at zero, whereas the kiosk
    // object lives as long as the test class.
    std::unique_ptr<FakeWorldpay> worldpay;

private slots:
    void initTestCase()
    {
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        kiosk.loadStore();
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        worldpay = std::make_unique<FakeWorldpay>();
        QVERIFY(worldpay->listen());
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
    }

    void cleanup()
    {
        // A check that fails ends its test at once and may leave a sale open. The sale is
        // cancelled and waited for before the fake and the kiosk it talks to are taken down.
        awaitTask(WorldpayService::cancelSession());
        QTRY_VERIFY(!WorldpayService::saleInProgress());
        worldpay.reset();
        kiosk.tearDown();
    }

    void worldpayKeyUpkeep_data()
    {
        QTest::addColumn<qint64>("ageMs");  // -1: a key without stamp
        QTest::addColumn<QString>("paypointRef");
        QTest::addColumn<FakeWorldpayTimeline>("refresh");
        QTest::addColumn<bool>("keyExpired");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("stored");  // "old", "new" or empty: the Worldpay state is gone

        const FakeWorldpayTimeline newKey{Step::licenseKey(QStringLiteral("new"))};
        const FakeWorldpayTimeline denied{Step::errorFrame(QStringLiteral("Access is denied"))};
        // First: a configuration can set the reference but never clear it again.
        QTest::newRow("no paypoint reference: nothing") << qint64(240'000) << "" << newKey << false << 0 << "old";
        // This row and the next hold the limit from both sides: a refresh is due once the stamp is
        // exactly 240 000 ms old, and not one millisecond earlier.
        QTest::newRow("239 999 ms after the stamp: not yet") << qint64(239'999) << "PP-1" << newKey << false << 0 << "old";
        QTest::newRow("240 000 ms after the stamp: refreshed") << qint64(240'000) << "PP-1" << newKey << false << 1 << "new";
        QTest::newRow("a key without stamp is due") << qint64(-1) << "PP-1" << newKey << false << 1 << "new";
        // The key is removed only when both hold: access was denied and the key has expired. The
        // next rows take away one of the two at a time.
        QTest::newRow("denied with an expired key: removed") << qint64(240'000) << "PP-1" << denied << true << 1 << "";
        QTest::newRow("denied with a live key: kept") << qint64(240'000) << "PP-1" << denied << false << 1 << "old";
        QTest::newRow("another failure: kept") << qint64(240'000) << "PP-1" << FakeWorldpayTimeline{Step::close()} << true << 1
                                               << "old";
        // The text contains the digits 401 and the key has expired. If denial were judged by those
        // digits, a key would be removed because of a busy terminal.
        QTest::newRow("a refusal naming 401 in its text: kept")
            << qint64(240'000) << "PP-1" << FakeWorldpayTimeline{Step::errorFrame(QStringLiteral("Terminal ref 4017 busy"))}
            << true << 1 << "old";
    }

    void worldpayKeyUpkeep()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, paypointRef);
        QFETCH(FakeWorldpayTimeline, refresh);
        QFETCH(bool, keyExpired);
        QFETCH(int, refreshes);
        QFETCH(QString, stored);
        if (paypointRef.isEmpty() && !KioskConfig::worldpayPaypointRef().isEmpty())
            QSKIP("an earlier case has set the paypoint reference");
        worldpay->setTimeline(FakeWorldpay::Exchange::refresh, refresh);
        KioskConfig::initialize({{"data", {{"kiosk", {{"integration", {{"worldpay_paypoint_ref", paypointRef.toStdString()},
                                                                          {"worldpay_pos_id", "POS-1"},
                                                                          {"worldpay_environment", "prod"}}}}}}}});
        // Expiry is in seconds. With the clock 240 s past kStamped, an expired key has been out of
        // date for 300 s and a live one has 3360 s left.
        const qint64 expiry = kStamped.toSecsSinceEpoch() + (keyExpired ? -60 : 3600);
        const QString oldKey = FakeWorldpay::makeLicenseKey(expiry);
        // The wall clock stands still while the case runs.
        Clock::setTimeScale(1e-3);
        // The clock is set before the key is saved, because saving stamps it with the current
        // time. At this pace a real second moves the clock by one millisecond, so the 239 999 ms
        // row stays below the limit if the case takes less than that.
        Clock::setNow(kStamped);
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(oldKey));
        if (ageMs < 0)
            awaitTask(dropWorldpayStamp());
        // Moves on from the stamp to the age under test. For a key without stamp, -1 becomes 0, so
        // the clock does not go back.
        Clock::setNow(kStamped.addMSecs(std::max<qint64>(ageMs, 0)));

        awaitTask(WorldpayKeyUpkeep::_maybeRefreshWorldpayToken());
        QCOMPARE(worldpay->connectionCount(), refreshes);
        // The flag must be down again after a failed refresh too, or it would still report one as
        // running.
        QVERIFY(!WorldpayKeyUpkeep::worldpayRefreshRunning);
        // The old key is made in this function, so the table can only name it "old"; "new" and the
        // empty string are compared as they stand.
        const QString expectedKey = stored == QLatin1String("old") ? oldKey : stored;
        QCOMPARE(storedKey(), expectedKey);
        // When a denied, expired key is removed, the mark that Worldpay is active goes with it; in
        // the other rows both stay.
        QCOMPARE(awaitTask(WorldpayStorage::loadWorldpayActive()), !stored.isEmpty());
        if (refreshes > 0)
            QCOMPARE(worldpay->connection(0).authorization.value_or(""), "Bearer " + oldKey);
        const QList<FakeHttpRequest> statusUpdates = kiosk.backend->requestsTo(QStringLiteral("kiosk/update-payment-status"));
        // The backend hears of a new key, which is sent as terminal_id. A kept or removed key is
        // not reported.
        if (stored == QLatin1String("new")) {
            QCOMPARE(statusUpdates.size(), 1);
            COMPARE_JSON(statusUpdates.first().json,
                         Json({{"gateway", "worldpay"}, {"status", "connected"}, {"terminal_id", "new"}}));
        } else {
            QCOMPARE(statusUpdates.size(), 0);
        }
    }

    // The sale's connection is still opening: the upkeep starts nothing, for the sale holds the key.
    void noRefreshStartsWhileASaleIsOpening()
    {
        KioskConfig::initialize({{"data", {{"kiosk", {{"integration", {{"worldpay_paypoint_ref", "PP-1"},
                                                                          {"worldpay_pos_id", "POS-1"},
                                                                          {"worldpay_environment", "test"}}}}}}}});
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(FakeWorldpay::makeLicenseKey(4'102'444'800)));
        // Without a stamp the key is due at once, so the sale is the one thing that can hold the
        // refresh back.
        awaitTask(dropWorldpayStamp());
        worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        // The fake leaves the WebSocket upgrade unanswered, which keeps the sale in the state of
        // opening its connection.
        worldpay->setHoldUpgrades(true);
        bool waiting = false;
        // The sale starts here and is awaited at the end. Its callback writes to the local flag by
        // reference, so the sale has to be over before the function returns.
        QCoro::Task<Json> sale = WorldpayService::initiatePayment(
            100, storedKey(), [](const QString&, const QString&) {}, [&waiting](const QString&) { waiting = true; },
            QStringLiteral("PP-1"), QStringLiteral("POS-1"), false);

        QCoro::Task<> upkeep = WorldpayKeyUpkeep::_maybeRefreshWorldpayToken();
        // Checked before the upkeep is awaited: a refresh that had started and was waiting for its
        // turn would show here.
        QVERIFY(!WorldpayKeyUpkeep::worldpayRefreshRunning);
        awaitTask(std::move(upkeep));
        // Lets the sale go on to the point where it waits for the card, so that it can be
        // cancelled and ended in the usual way.
        worldpay->setHoldUpgrades(false);
        QTRY_VERIFY(waiting);
        awaitTask(WorldpayService::cancelSession());
        awaitTask(std::move(sale));
        // The one connection is the sale's own.
        QCOMPARE(worldpay->connectionCount(), 1);
        QVERIFY(worldpay->issuedKeys().isEmpty());
    }

    void noRefreshStartsWhileASaleIsOpen()
    {
        KioskConfig::initialize({{"data", {{"kiosk", {{"integration", {{"worldpay_paypoint_ref", "PP-1"},
                                                                          {"worldpay_pos_id", "POS-1"},
                                                                          {"worldpay_environment", "test"}}}}}}}});
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(FakeWorldpay::makeLicenseKey(4'102'444'800)));
        awaitTask(dropWorldpayStamp());
        worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        bool waiting = false;
        QCoro::Task<Json> sale = WorldpayService::initiatePayment(
            100, storedKey(), [](const QString&, const QString&) {}, [&waiting](const QString&) { waiting = true; },
            QStringLiteral("PP-1"), QStringLiteral("POS-1"), false);
        // From here on the sale's connection is open and waits for a card, a later stage than in
        // the test before.
        QTRY_VERIFY(waiting);

        awaitTask(WorldpayKeyUpkeep::_maybeRefreshWorldpayToken());
        QCOMPARE(worldpay->connectionCount(), 1);
        QVERIFY(!WorldpayKeyUpkeep::worldpayRefreshRunning);

        awaitTask(WorldpayService::cancelSession());
        awaitTask(std::move(sale));
        // The upkeep looks at whether a sale is in progress, so the second pass must not start
        // before the service has let go of this one.
        QTRY_VERIFY(!WorldpayService::saleInProgress());
        awaitTask(WorldpayKeyUpkeep::_maybeRefreshWorldpayToken());
        // The same call now refreshes, as connection 2. This proves that the key was due all along
        // and that the first pass held back because of the sale.
        QCOMPARE(worldpay->connectionCount(), 2);
        QCOMPARE(storedKey(), worldpay->issuedKeys().value(0));
    }

    // The upkeep's refresh has ended but not yet saved its key when a payment reads the old one:
    // the sale presents the new key, for Worldpay refuses the retired one.
    void aSaleAfterARefreshPresentsTheNewKey()
    {
        const QString oldKey = FakeWorldpay::makeLicenseKey(4'102'444'800);
        const QString newKey = FakeWorldpay::makeLicenseKey(4'102'444'801);
        worldpay->setTimeline(FakeWorldpay::Exchange::refresh, {Step::licenseKey(newKey)});
        // The service is called directly and nothing here saves the result, which leaves the gap
        // between the end of a refresh and the saving of its key.
        QCOMPARE(awaitTask(WorldpayService::refreshToken(oldKey, QStringLiteral("PP-1"), QStringLiteral("POS-1"), false)),
                 newKey);

        worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        bool waiting = false;
        // The sale is handed the old key, as a payment would that had read the store too early.
        // The service itself has to know that a refresh replaced it.
        QCoro::Task<Json> sale = WorldpayService::initiatePayment(
            100, oldKey, [](const QString&, const QString&) {}, [&waiting](const QString&) { waiting = true; },
            QStringLiteral("PP-1"), QStringLiteral("POS-1"), false);
        QTRY_VERIFY(waiting);
        // Connection 0 was the refresh, connection 1 is the sale.
        QCOMPARE(worldpay->connection(1).authorization.value_or(""), "Bearer " + newKey);
        awaitTask(WorldpayService::cancelSession());
        awaitTask(std::move(sale));
    }
};

QTEST_GUILESS_MAIN(TestWorldpayKeyUpkeep)
#include "tst_worldpay_key_upkeep.moc"
