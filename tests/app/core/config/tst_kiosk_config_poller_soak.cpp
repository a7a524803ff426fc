#include "enrolled_kiosk.h"

#include "backend_envelope.h"
#include "core/base/fire_and_forget.h"
#include "payments/worldpay/worldpay_key_upkeep.h"

#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kConfig = QStringLiteral("kiosk/config");
const QString kAutoLogin = QStringLiteral("kiosk/auto-login");
// About a quarter of an hour of kiosk time: 200 ticks of 5 s.
constexpr int kTicks = 200;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

FakeFault refusal(int status)
{
    return FakeFault::answer(BackendEnvelope::failure(status, QStringLiteral("refused")));
}

FakeFault delayed(FakeFault fault, std::chrono::milliseconds delay)
{
    fault.delay = delay;
    return fault;
}

// Not coroutines: GCC 12 destroys a lambda's captures twice when the lambda is a temporary inside
// a co_await expression.
QCoro::Task<> storeToken(const QString& token)
{
    return KioskStorage::update([token = token.toStdString()](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)["data"] = {{"token", token}};
    });
}

// A Worldpay key without its refresh stamp is due at once.
QCoro::Task<> storeUnstampedWorldpayKey()
{
    return KioskStorage::update([](std::optional<Json>& session) {
        (*session)["worldpay_active"] = true;
        (*session)["worldpay_license_key"] = FakeWorldpay::makeLicenseKey(4'102'444'800).toStdString();
    });
}

}  // namespace

// The poller against a backend that misbehaves at random: late replies, resets, 401, 403, 500,
// bad JSON, rejected auto-logins, beside on-demand refreshes and the key upkeep. It must end
// with no stuck state, and its memory must stay flat.
class TestKioskConfigPollerSoak : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    QRandomGenerator random{20240611};
    bool misbehave = true;
    int expiries = 0;

    // Chosen as each request arrives; the fake applies it to that very request.
    FakeFault configFault()
    {
        switch (random.bounded(12)) {
        case 0: return delayed(FakeFault{}, 120ms);  // past the 8 s limit
        case 1: return FakeFault::dropped();
        case 2:
        case 3:
        case 4: return refusal(401);
        case 5: return refusal(403);
        case 6: return refusal(500);
        case 7: return FakeFault::malformed(200);
        default: return delayed(FakeFault{}, std::chrono::milliseconds(random.bounded(40)));
        }
    }

    FakeFault autoLoginFault()
    {
        switch (random.bounded(8)) {
        case 0:
        case 1:
        case 2: return refusal(404);
        case 3: return refusal(500);
        case 4: return FakeFault::malformed(200);
        case 5: return delayed(FakeFault{}, 150ms);  // past the 10 s limit
        case 6: return FakeFault::dropped();
        default: return FakeFault{};
        }
    }

    void onRequest(const FakeHttpRequest& request)
    {
        if (!misbehave)
            return;
        FakeHttpServer& server = kiosk.backend->server();
        if (request.path == FakeBackend::apiPath(kConfig)) {
            server.injectFault(request.path, configFault(), 1);
            // Now and then staff pull to refresh beside the poller.
            if (random.bounded(10) == 0)
                fireAndForget(KioskConfigPoller::forceRefresh());
        } else if (request.path == FakeBackend::apiPath(kAutoLogin)) {
            server.injectFault(request.path, autoLoginFault(), 1);
        }
    }

    // What the activation screen does after the session expired: enrol again, start polling.
    QCoro::Task<> enrolAgain()
    {
        ++expiries;
        const QString token = kiosk.backend->activate(EnrolledKiosk::kDeviceId);
        co_await storeToken(token);
        KioskConfigPoller::startBackgroundRefresh(token);
    }

private slots:
    void initTestCase()
    {
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        kiosk.loadStore();
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        // A 5 s tick every 50 ms; the 8 s and 10 s limits are 80 ms and 100 ms.
        Clock::setTimeScale(100);
        // The wall clock runs at the scale too, so the key upkeep comes round every 2.4 s.
        Clock::setNow(QDateTime::currentDateTimeUtc());
    }

    void cleanup() { kiosk.tearDown(); }

    void soak()
    {
        // The Worldpay refresh takes a while (3 s) and is refused every other time.
        FakeWorldpay worldpay;
        QVERIFY(worldpay.listen());
        qputenv("KIOSK_WORLDPAY_URL", worldpay.url().toString().toUtf8());
        for (int i = 0; i < kTicks; ++i) {
            worldpay.queueTimeline(FakeWorldpay::Exchange::refresh,
                                   {i % 2 == 0 ? FakeWorldpayStep::newLicenseKey().after(Clock::realMs(3s))
                                               : FakeWorldpayStep::errorFrame(QStringLiteral("Access denied")).after(Clock::realMs(3s))});
        }
        KioskConfigPoller::setKeyUpkeep(&WorldpayKeyUpkeep::_maybeRefreshWorldpayToken);
        kiosk.backend->editConfig([](Json& config) {
            config["kiosk"]["integration"] = {{"worldpay_paypoint_ref", "PP-1"}, {"worldpay_pos_id", "POS-1"},
                                              {"worldpay_environment", "test"}};
        });
        awaitTask(storeUnstampedWorldpayKey());

        connect(&kiosk.backend->server(), &FakeHttpServer::requestReceived, this, &TestKioskConfigPollerSoak::onRequest);
        connect(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged, this, [this] { fireAndForget(enrolAgain()); });

        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY_WITH_TIMEOUT(kiosk.requests(kConfig) >= kTicks / 2, 60'000);
        const qint64 halfwayRss = residentBytes();
        QTRY_VERIFY_WITH_TIMEOUT(kiosk.requests(kConfig) >= kTicks, 60'000);
        const qint64 endRss = residentBytes();

        // The backend behaves again: the kiosk must find its way back by itself. Twice as fast from
        // here: the configuration's 8 s limit, 80 ms at a hundred times, is 4 s, well above what a
        // loaded machine takes over loopback.
        misbehave = false;
        Clock::setTimeScale(2);
        const int applied = KioskConfig::configUpdated();
        QTRY_VERIFY_WITH_TIMEOUT(KioskConfig::configUpdated() >= applied + 2, 30'000);
        QVERIFY(KioskConfigPoller::isRunning());
        QVERIFY(!KioskConfig::internetOffline());
        QVERIFY(!KioskConfig::kioskInactive());
        QVERIFY(!kiosk.storedToken().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!WorldpayKeyUpkeep::worldpayRefreshRunning, 10'000);

        const qint64 growth = endRss - halfwayRss;
        qInfo().noquote() << QStringLiteral("[soak] %1 configuration requests, %2 auto-logins, %3 session expiries, "
                                            "%4 key refreshes; resident memory %5 KiB at halfway, %6 KiB at the end")
                                 .arg(kiosk.requests(kConfig))
                                 .arg(kiosk.requests(kAutoLogin))
                                 .arg(expiries)
                                 .arg(worldpay.connectionCount())
                                 .arg(halfwayRss / 1024)
                                 .arg(endRss / 1024);
        QVERIFY(worldpay.connectionCount() > 0);
        QCOMPARE(worldpay.violations(), QStringList());
        // Generous: a leak per tick would grow by far more over the second half.
        QVERIFY2(growth < 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth / 1024)));
    }
};

QTEST_GUILESS_MAIN(TestKioskConfigPollerSoak)
#include "tst_kiosk_config_poller_soak.moc"
