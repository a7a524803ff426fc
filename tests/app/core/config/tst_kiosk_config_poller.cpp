#include "enrolled_kiosk.h"

#include "json_compare.h"

#include "backend_envelope.h"
#include "core/backend/kiosk_api.h"
#include "core/config/auto_login.h"
#include "ui/network_image/network_image_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(FakeFault)

namespace {

const QString kConfig = QStringLiteral("kiosk/config");
const QString kAutoLogin = QStringLiteral("kiosk/auto-login");

FakeFault refusal(int status)
{
    return FakeFault::answer(BackendEnvelope::failure(status, QStringLiteral("refused")));
}

// An auto-login that says "success" without a token the kiosk could send.
FakeFault tokenless(const Json& token)
{
    return FakeFault::answer(BackendEnvelope::success({{"token", token}, {"kiosk", Json::object()}}));
}

}  // namespace

class TestKioskConfigPoller : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    QTemporaryDir cacheHome;

    void injectAutoLoginFaults(const QList<FakeFault>& faults)
    {
        for (const FakeFault& fault : faults)
            kiosk.backend->server().injectFault(FakeBackend::apiPath(kAutoLogin), fault, 1);
    }

    // Starts the poller and waits until it has applied one configuration.
    void startAndApplyOnce()
    {
        const int applied = KioskConfig::configUpdated();
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        // A configuration that holds staff PINs is stored with their Argon2id hashes, which a loaded
        // machine can take seconds over.
        QTRY_VERIFY_WITH_TIMEOUT(KioskConfig::configUpdated() > applied, 30000);
    }

private slots:
    void initTestCase()
    {
        kiosk.loadStore();
        // The picture loader keeps its files under the cache folder, here a folder of this run.
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        // A 5 s tick every 500 ms; the 8 s and 10 s limits are 800 ms and 1 s.
        Clock::setTimeScale(10);
    }

    void cleanup() { kiosk.tearDown(); }

    void autoLoginRejections_data()
    {
        QTest::addColumn<QList<FakeFault>>("faults");
        QTest::addColumn<bool>("expires");
        QTest::newRow("three 404s expire the session") << QList{refusal(404), refusal(404), refusal(404)} << true;
        QTest::newRow("success false counts as a rejection") << QList{refusal(200), refusal(404), refusal(200)} << true;
        QTest::newRow("a 500 in between starts the count again")
            << QList{refusal(404), refusal(404), refusal(500), refusal(404), refusal(404)} << false;
        QTest::newRow("a reply that is not JSON starts the count again")
            << QList{refusal(404), refusal(404), FakeFault::malformed(200), refusal(404), refusal(404)} << false;
        QTest::newRow("a dropped connection starts the count again")
            << QList{refusal(404), refusal(404), FakeFault::dropped(), refusal(404), refusal(404)} << false;
        QTest::newRow("success without a usable token counts as a rejection")
            << QList{tokenless(nullptr), tokenless(""), tokenless(0)} << true;
        QTest::newRow("a token with a line break is no token")
            << QList{refusal(404), tokenless("abc\r\nX-Injected: 1"), refusal(404)} << true;
        QTest::newRow("two without a token, then a 500") << QList{tokenless(true), tokenless(Json::object()), refusal(500)} << false;
    }

    void autoLoginRejections()
    {
        QFETCH(QList<FakeFault>, faults);
        QFETCH(bool, expires);
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        kiosk.backend->expireTokens();
        injectAutoLoginFaults(faults);
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);

        if (expires) {
            QTRY_COMPARE(expired.size(), 1);
            QVERIFY(!KioskConfigPoller::isRunning());
            QCOMPARE(kiosk.requests(kAutoLogin), faults.size());
            const std::optional<Json> stored = kiosk.session();
            QVERIFY(stored);
            QVERIFY(!stored->contains("data"));
            COMPARE_JSON((*stored)["device_id"], Json(kiosk.kDeviceId.toStdString()));
            QCOMPARE(KioskConfigPoller::autoLoginRejections, 0);
            return;
        }
        // Every fault is used up, then the login after them is accepted.
        QTRY_COMPARE(kiosk.requests(kAutoLogin), faults.size() + 1);
        QTRY_VERIFY(!kiosk.storedToken().isEmpty() && kiosk.storedToken() != kiosk.token);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(KioskConfigPoller::autoLoginRejections, 0);
    }

    void acceptedLoginRestartsThePollerWithTheNewToken()
    {
        kiosk.backend->expireTokens();
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY(!kiosk.storedToken().isEmpty() && kiosk.storedToken() != kiosk.token);
        const QString fresh = kiosk.storedToken();
        COMPARE_JSON((*kiosk.session())["device_id"], Json(kiosk.kDeviceId.toStdString()));
        COMPARE_JSON(kiosk.backend->requestsTo(kAutoLogin).first().json, Json({{"device_id", "device-1"}}));
        QTRY_COMPARE(kiosk.backend->requestsTo(kConfig).last().header("Authorization"), "Bearer " + fresh.toUtf8());
        QCOMPARE(KioskConfigPoller::autoLoginRejections, 0);
    }

    // A fault mended here: a configuration whose token was null or "" removed the stored token.
    void aConfigurationWithoutAUsableTokenKeepsTheStoredOne_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("null") << "null";
        QTest::newRow("empty") << R"("")";
        QTest::newRow("blank") << R"("  ")";
        QTest::newRow("a number") << "0";
        QTest::newRow("an object") << "{}";
        QTest::newRow("true") << "true";
        QTest::newRow("a line break inside") << R"("abc\r\nX-Injected: 1")";
    }

    void aConfigurationWithoutAUsableTokenKeepsTheStoredOne()
    {
        QFETCH(QString, token);
        kiosk.backend->editConfig([&token](Json& config) {
            config["token"] = Json::parse(token.toStdString());
            config["kiosk"]["name"] = "Renamed";
        });
        startAndApplyOnce();
        KioskConfigPoller::stopBackgroundRefresh();

        QCOMPARE(kiosk.storedToken(), kiosk.token);
        COMPARE_JSON((*kiosk.session())["data"]["kiosk"]["name"], Json("Renamed"));
        // The menu still loads with the stored token.
        QVERIFY(awaitTask(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}})));
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("menu/category-items")).constLast().header("Authorization"),
                 "Bearer " + kiosk.token.toUtf8());
    }

    // A fault mended here: a token holding "\r\n" was stored and added a header to every request.
    void aTokenWithALineBreakNeverReachesAHeader()
    {
        kiosk.backend->editConfig([](Json& config) { config["token"] = "abc\r\nX-Injected: 1"; });
        startAndApplyOnce();
        const int applied = KioskConfig::configUpdated();
        QTRY_VERIFY(KioskConfig::configUpdated() >= applied + 2);
        awaitTask(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}}));
        KioskConfigPoller::stopBackgroundRefresh();
        for (const FakeHttpRequest& request : kiosk.backend->server().journal()) {
            QVERIFY(request.header("X-Injected").isEmpty());
            QCOMPARE(request.header("Authorization"), "Bearer " + kiosk.token.toUtf8());
        }

        // A poller given such a token, as a start from an earlier session would, sends nothing. A
        // request of the stopped poller may still arrive on a slow machine, with the stored token.
        kiosk.backend->server().clearJournal();
        KioskConfigPoller::startBackgroundRefresh(QStringLiteral("abc\r\nX-Injected: 1"));
        QTest::qWait(Clock::realMs(20s));
        for (const FakeHttpRequest& request : kiosk.backend->server().journal())
            QCOMPARE(request.header("Authorization"), "Bearer " + kiosk.token.toUtf8());
    }

    void forceRefreshCountsALoginWithoutAUsableToken()
    {
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        kiosk.backend->expireTokens();
        injectAutoLoginFaults({tokenless("")});
        awaitTask(KioskConfigPoller::forceRefresh());
        QCOMPARE(expired.size(), 0);
        QCOMPARE(KioskConfigPoller::autoLoginRejections, 1);
        QCOMPARE(kiosk.storedToken(), kiosk.token);
    }

    void unauthorisedWithoutSessionExpiresAtOnce()
    {
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        awaitTask(KioskStorage::clear());
        kiosk.backend->expireTokens();
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_COMPARE(expired.size(), 1);
        QCOMPARE(kiosk.requests(kAutoLogin), 0);
        QVERIFY(!KioskConfigPoller::isRunning());
    }

    void forbiddenMakesTheKioskInactiveUntilAConfigurationSaysOtherwise()
    {
        kiosk.backend->setKioskActive(false);
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY(KioskConfig::kioskInactive());
        QVERIFY(KioskConfigPoller::isRunning());
        kiosk.backend->setKioskActive(true);
        QTRY_VERIFY(!KioskConfig::kioskInactive());
    }

    void networkFailureSetsOfflineUnlessInactive_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<bool>("inactive");
        QTest::newRow("reset connection") << FakeFault::dropped() << false;
        QTest::newRow("no answer within 8 s") << FakeFault::stalled() << false;
        QTest::newRow("reset connection while inactive") << FakeFault::dropped() << true;
        QTest::newRow("no answer while inactive") << FakeFault::stalled() << true;
    }

    void networkFailureSetsOfflineUnlessInactive()
    {
        QFETCH(FakeFault, fault);
        QFETCH(bool, inactive);
        KioskConfig::setKioskInactive(inactive);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), fault);
        QSignalSpy offline(KioskConfig::instance(), &KioskConfig::internetOfflineChanged);
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        if (!inactive) {
            QTRY_VERIFY(KioskConfig::internetOffline());
        } else {
            // Three ticks have failed by the time the fourth asks.
            QTRY_VERIFY(kiosk.requests(kConfig) >= 4);
            QCOMPARE(offline.size(), 0);
        }
        kiosk.backend->server().clearFaults();
        if (!inactive)
            QTRY_VERIFY(!KioskConfig::internetOffline());
    }

    void configurationChangeReachesTheNotifiersInOrder()
    {
        startAndApplyOnce();
        KioskConfigPoller::stopBackgroundRefresh();
        KioskConfig::setInternetOffline(true);
        kiosk.backend->editConfig([](Json& config) {
            config["kiosk"]["brand_color"] = "#1E88E5";
            config["kiosk"]["logo"] = "storage/branding/winter.png";
            config["kiosk"]["name"] = "Window Kiosk";
        });
        QStringList heard;
        KioskConfig* config = KioskConfig::instance();
        const auto listen = [&](auto signal, const QString& name) {
            connect(config, signal, this, [&heard, name] { heard.append(name); });
        };
        listen(&KioskConfig::internetOfflineChanged, "offline");
        listen(&KioskConfig::brandColorChanged, "brand colour");
        listen(&KioskConfig::logoChanged, "logo");
        listen(&KioskConfig::kioskNameChanged, "name");
        listen(&KioskConfig::kioskInactiveChanged, "inactive");
        listen(&KioskConfig::configUpdatedChanged, "update");

        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY(heard.contains("update"));
        KioskConfigPoller::stopBackgroundRefresh();
        disconnect(config, nullptr, this, nullptr);
        QCOMPARE(heard, QStringList({"offline", "brand colour", "logo", "name", "update"}));
        QCOMPARE(KioskConfig::kioskName(), QStringLiteral("Window Kiosk"));

        const Json stored = *kiosk.session();
        COMPARE_JSON(stored["data"]["kiosk"]["name"], Json("Window Kiosk"));
        COMPARE_JSON(stored["data"]["token"], Json(kiosk.token.toStdString()));
    }

    void replyDataIsMergedIntoTheStoredData()
    {
        awaitTask(KioskStorage::save({{"device_id", "device-1"},
                                      {"data", {{"token", kiosk.token.toStdString()}, {"kept", "local"}, {"kiosk", {{"name", "old"}}}}}}));
        startAndApplyOnce();
        KioskConfigPoller::stopBackgroundRefresh();
        const Json data = (*kiosk.session())["data"];
        COMPARE_JSON(data["kept"], Json("local"));
        COMPARE_JSON(data["kiosk"]["name"], Json(kiosk.backend->config()["kiosk"]["name"]));
        QStringList keys;
        for (const auto& [key, value] : data.items())
            keys.append(QString::fromStdString(key));
        QCOMPARE(keys.mid(0, 3), QStringList({"token", "kept", "kiosk"}));
    }

    void staffPinsAreKeptAsHashesOnly()
    {
        kiosk.backend->editConfig([](Json& config) { config["kiosk"]["admin_pin"] = "4321"; });
        startAndApplyOnce();
        KioskConfigPoller::stopBackgroundRefresh();
        const Json stored = *kiosk.session();
        QVERIFY(!stored["data"]["kiosk"].contains("admin_pin"));
        QVERIFY(QString::fromStdString(stored.value("admin_pin", "")).startsWith("$argon2id$"));
        QVERIFY(awaitTask(KioskStorage::checkAdminPin(QStringLiteral("4321"))));
    }

    void unchangedConfigurationDoesNotRewriteTheSessionFile()
    {
        startAndApplyOnce();
        const QString path = KioskStorage::_filePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QDateTime written = QFileInfo(path).lastModified();

        const int applied = KioskConfig::configUpdated();
        QTRY_VERIFY(KioskConfig::configUpdated() >= applied + 3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }

    // A fault mended here: a poller restarted with a new token drops what the old one still gets.
    void restartedPollerDropsTheOldOnesReplies()
    {
        // A 5 s tick every 500 ms; the 8 s limit is 800 ms.
        Clock::setTimeScale(10);
        FakeFault late = refusal(403);
        late.delay = 300ms;
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), late, 1);
        const QString fresh = kiosk.backend->activate(QStringLiteral("device-1"));
        connect(&kiosk.backend->server(), &FakeHttpServer::requestReceived, this, [&fresh](const FakeHttpRequest& request) {
            if (request.path == FakeBackend::apiPath(kConfig) && !request.header("Authorization").endsWith(fresh.toUtf8()))
                KioskConfigPoller::startBackgroundRefresh(fresh);
        });
        QSignalSpy inactive(KioskConfig::instance(), &KioskConfig::kioskInactiveChanged);
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);

        // The new poller's first tick comes after the old reply has arrived.
        QTRY_COMPARE(kiosk.requests(kConfig), 2);
        QCOMPARE(kiosk.backend->requestsTo(kConfig).last().header("Authorization"), "Bearer " + fresh.toUtf8());
        QCOMPARE(inactive.size(), 0);
    }

    // A fault mended here: a tick is skipped while the one before still waits for its reply.
    void ticksNeverOverlap()
    {
        Clock::setTimeScale(10);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), FakeFault::stalled(), 1);
        QList<bool> offlineWhenAsked;
        connect(&kiosk.backend->server(), &FakeHttpServer::requestReceived, this, [&offlineWhenAsked](const FakeHttpRequest& request) {
            if (request.path == FakeBackend::apiPath(kConfig))
                offlineWhenAsked.append(KioskConfig::internetOffline());
        });
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        // The stalled first tick ends by its 8 s limit (offline) before the next tick asks.
        QTRY_COMPARE(offlineWhenAsked.size(), 2);
        QCOMPARE(offlineWhenAsked, QList<bool>({false, true}));
    }

    // A fault mended here: pictures came through the backend calls' HTTP client, which opens at most
    // six connections to a host, and they come from the backend's host: six pictures that hung held
    // every poll behind them, unsent, until their 30 s limit, and each poll ran out of its 8 s.
    void thePollGoesOutWhilePicturesHang()
    {
        // A 5 s tick every 500 ms, its 8 s limit 800 ms; a picture's 30 s limit is 3 s.
        Clock::setTimeScale(10);
        const QString storage = QStringLiteral("/kiosk/storage/");
        kiosk.backend->server().injectFault(storage, FakeFault::stalled());
        const auto hanging = [this, &storage] {
            const QList<FakeHttpRequest> journal = kiosk.backend->server().journal();
            return std::count_if(journal.cbegin(), journal.cend(),
                                 [&storage](const FakeHttpRequest& request) { return request.path.startsWith(storage); });
        };
        // More pictures than a client opens connections to one host.
        QObject receiver;
        int picturesEnded = 0;
        for (int i = 0; i < 8; ++i) {
            const QString url = kiosk.backend->origin().toString() + storage + QStringLiteral("products/hanging-%1.jpg").arg(i);
            NetworkImageLoader::instance()->load(url, &receiver, [&picturesEnded](const QImage&) { ++picturesEnded; });
        }
        QTRY_COMPARE(hanging(), 6);

        QSignalSpy offline(KioskConfig::instance(), &KioskConfig::internetOfflineChanged);
        startAndApplyOnce();
        QCOMPARE(picturesEnded, 0);
        QCOMPARE(offline.size(), 0);
    }

    void configurationOverABoundIsRefusedAndThePollGoesOn_data()
    {
        QTest::addColumn<FakeFault>("fault");
        const QByteArray start = R"({"success":true,"data":{"kiosk":)";
        QTest::newRow("nested 50 000 levels deep")
            << FakeFault::answer({200, "application/json", start + QByteArray(50000, '[') + QByteArray(50000, ']') + "}}"});
        QTest::newRow("a configuration of 3 MB")
            << FakeFault::answer({200, "application/json", start + R"({"name":")" + QByteArray(3 << 20, 'a') + R"("}}})"});
        QTest::newRow("a body that never ends") << FakeFault::endless();
    }

    void configurationOverABoundIsRefusedAndThePollGoesOn()
    {
        QFETCH(FakeFault, fault);
        // A 5 s tick every 2.5 s; the 8 s limit is 4 s, time enough to meet the size limit on a
        // loaded machine.
        Clock::setTimeScale(2);
        startAndApplyOnce();
        const Json before = *kiosk.session();
        const qsizetype asked = kiosk.requests(kConfig);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), fault, 2);
        for (int refused = 0; refused < 2; ++refused)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\] Refused the reply to kiosk/config \\(HTTP 200\\): ")));

        const int applied = KioskConfig::configUpdated();
        QTRY_VERIFY_WITH_TIMEOUT(KioskConfig::configUpdated() > applied, 30000);
        QVERIFY(kiosk.requests(kConfig) >= asked + 3);
        COMPARE_JSON(*kiosk.session(), before);
        QVERIFY(!KioskConfig::internetOffline());
    }

    // A fault mended here: 100 000 keys stretched the 5 s poll to 9 s, 300 000 blocked the kiosk for
    // a minute and a half, as every key was looked up among all those before it.
    void aConfigurationWithManyKeysIsApplied()
    {
        Json data = kiosk.backend->config();
        data["token"] = kiosk.token.toStdString();
        QByteArray body = BackendEnvelope::success(data).body;
        QByteArray keys;
        for (int i = 0; i < 150000; ++i)
            keys += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i % 10);
        // Into "data", before its closing brace and the envelope's.
        body.insert(body.size() - 2, keys);
        QVERIFY(body.size() < 2 * 1024 * 1024);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), FakeFault::answer({200, "application/json", body}), 1);
        // The 8 s limit is 4 s: time enough for the body on a loaded machine.
        Clock::setTimeScale(2);

        startAndApplyOnce();
        const Json stored = (*kiosk.session())["data"];
        QVERIFY(stored.size() >= 150000);
        COMPARE_JSON(stored["k149999"], Json(9));
        QCOMPARE(kiosk.storedToken(), kiosk.token);
        // The next replies merge into it as quickly.
        const int applied = KioskConfig::configUpdated();
        QTRY_VERIFY_WITH_TIMEOUT(KioskConfig::configUpdated() >= applied + 2, 30000);
    }

    // A fault mended here: a 16 MB string in the configuration made a 16.8 MB session file,
    // rewritten on every change.
    void whatIsStoredStaysSmall_data()
    {
        QTest::addColumn<int>("storedBytes");  // of a text already stored beside the configuration
        QTest::addColumn<int>("replyBytes");   // of a text in the configuration's reply
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a reply with a 16 MB text") << 0 << (16 << 20) << R"(^\[KioskApi\] Refused the reply to kiosk/config)";
        QTest::newRow("a reply that fits, but not beside what is stored")
            << (1200 << 10) << (1200 << 10) << R"(^\[KioskConfig\] A configuration of \d+ bytes is more than a reply may hold; not stored\.$)";
    }

    void whatIsStoredStaysSmall()
    {
        QFETCH(int, storedBytes);
        QFETCH(int, replyBytes);
        QFETCH(QString, refusal);
        // The 8 s limit is 4 s: time enough for a 16 MB reply to meet the size limit on a loaded
        // machine.
        Clock::setTimeScale(2);
        awaitTask(KioskStorage::save({{"device_id", "device-1"},
                                      {"data", {{"token", kiosk.token.toStdString()}, {"notes", std::string(size_t(storedBytes), 'n')}}}}));
        Json data = kiosk.backend->config();
        data["token"] = kiosk.token.toStdString();
        data["kiosk"]["name"] = "Huge";
        data["big"] = std::string(size_t(replyBytes), 'b');
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), FakeFault::answer(BackendEnvelope::success(data)), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(refusal));

        const int applied = KioskConfig::configUpdated();
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        // The refused reply changes nothing; the next one is applied as usual.
        QTRY_VERIFY_WITH_TIMEOUT(KioskConfig::configUpdated() == applied + 1, 30000);
        QVERIFY(kiosk.requests(kConfig) >= 2);
        KioskConfigPoller::stopBackgroundRefresh();
        QVERIFY(KioskConfig::kioskName() != QStringLiteral("Huge"));
        const Json stored = (*kiosk.session())["data"];
        QVERIFY(!stored.contains("big"));
        QCOMPARE(stored["notes"].get<std::string>().size(), size_t(storedBytes));
        QVERIFY(QFileInfo(KioskStorage::_filePath()).size() < 2 * 1024 * 1024);
    }

    // A login ends the device's earlier tokens, so refusals that meet one under way wait for it:
    // one login for one refused token, and its token is the one kept.
    void refusalsAtOnceShareOneLogin()
    {
        // Real time: the login's answer comes well inside its limit.
        Clock::setTimeScale(1);
        kiosk.backend->expireTokens();
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kAutoLogin), FakeFault::delayed(300ms), 1);
        std::vector<QCoro::Task<>> refreshes;
        for (int i = 0; i < 3; ++i)
            refreshes.push_back(KioskConfigPoller::forceRefresh());
        for (QCoro::Task<>& refresh : refreshes)
            awaitTask(std::move(refresh));

        QCOMPARE(kiosk.requests(kConfig), 3);
        QCOMPARE(kiosk.requests(kAutoLogin), 1);
        const QString fresh = kiosk.storedToken();
        QVERIFY(!fresh.isEmpty() && fresh != kiosk.token);
        awaitTask(KioskConfigPoller::forceRefresh());
        QCOMPARE(kiosk.backend->requestsTo(kConfig).last().header("Authorization"), "Bearer " + fresh.toUtf8());
        QCOMPARE(kiosk.requests(kAutoLogin), 1);
    }

    // Whoever shares a login reads its whole answer: the caller that sent it and the one that
    // waited for it alike.
    void sharedLoginAnswersEveryCaller()
    {
        Clock::setTimeScale(1);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kAutoLogin), FakeFault::delayed(300ms), 1);
        QCoro::Task<std::optional<HttpResponse>> sending = AutoLogin::post(kiosk.token, EnrolledKiosk::kDeviceId, 10s);
        QCoro::Task<std::optional<HttpResponse>> sharing = AutoLogin::post(kiosk.token, EnrolledKiosk::kDeviceId, 10s);
        const std::optional<HttpResponse> sent = awaitTask(std::move(sending));
        const std::optional<HttpResponse> shared = awaitTask(std::move(sharing));

        QCOMPARE(kiosk.requests(kAutoLogin), 1);
        QVERIFY(sent && shared);
        QCOMPARE(sent->status, 200);
        QVERIFY(!sent->body.isEmpty());
        QCOMPARE(shared->body, sent->body);
    }

    // A refusal that comes after another login has replaced the token sends no login of its own.
    void aRefusalOfAReplacedTokenSendsNoLogin()
    {
        kiosk.backend->expireTokens();
        awaitTask(KioskConfigPoller::forceRefresh());
        QCOMPARE(kiosk.requests(kAutoLogin), 1);
        const QString fresh = kiosk.storedToken();
        QVERIFY(!fresh.isEmpty() && fresh != kiosk.token);

        // A poller still holding the old token.
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY(kiosk.requests(kConfig) >= 4);
        KioskConfigPoller::stopBackgroundRefresh();
        QCOMPARE(kiosk.requests(kAutoLogin), 1);
        QCOMPARE(kiosk.storedToken(), fresh);
    }

    void forceRefreshWithRejectedAutoLoginExpiresAtOnce()
    {
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        kiosk.backend->expireTokens();
        kiosk.backend->failNext(kAutoLogin, 404, QStringLiteral("No kiosk is registered for this device."));
        awaitTask(KioskConfigPoller::forceRefresh());
        QCOMPARE(expired.size(), 1);
        QCOMPARE(KioskConfigPoller::autoLoginRejections, 0);
        QVERIFY(!kiosk.session()->contains("data"));
    }

    void forceRefreshFollowsTheBackendsStatus()
    {
        KioskConfig::setKioskInactive(true);
        awaitTask(KioskConfigPoller::forceRefresh());
        QVERIFY(!KioskConfig::kioskInactive());
        kiosk.backend->setKioskActive(false);
        awaitTask(KioskConfigPoller::forceRefresh());
        QVERIFY(KioskConfig::kioskInactive());
        QVERIFY(!KioskConfigPoller::isRunning());
    }

    void forceRefreshGoesOfflineEvenWhenInactive()
    {
        KioskConfig::setKioskInactive(true);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), FakeFault::stalled());
        awaitTask(KioskConfigPoller::forceRefresh());
        QVERIFY(KioskConfig::internetOffline());
    }

    void forceRefreshWithoutTokenAsksNothing()
    {
        awaitTask(KioskStorage::clearSessionOnly());
        awaitTask(KioskConfigPoller::forceRefresh());
        QCOMPARE(kiosk.requests(kConfig), 0);
    }

    void keyUpkeepFollowsTheTick_data()
    {
        QTest::addColumn<QList<FakeFault>>("faults");
        QTest::addColumn<bool>("upkeep");
        QTest::newRow("a configuration applied") << QList<FakeFault>{} << true;
        QTest::newRow("success false") << QList{refusal(200)} << true;
        QTest::newRow("a server error") << QList{refusal(500)} << true;
        QTest::newRow("a dropped connection") << QList{FakeFault::dropped()} << true;
        QTest::newRow("403: the kiosk goes inactive") << QList{refusal(403)} << false;
        QTest::newRow("401: an auto-login instead") << QList{refusal(401)} << false;
    }

    void keyUpkeepFollowsTheTick()
    {
        QFETCH(QList<FakeFault>, faults);
        QFETCH(bool, upkeep);
        int upkeeps = 0;
        KioskConfigPoller::setKeyUpkeep([&upkeeps]() -> QCoro::Task<> {
            ++upkeeps;
            co_return;
        });
        // Every tick meets the same outcome; a tick a loaded machine kept past its 8 s limit would
        // meet a time-out instead, so the limit is 2 s here.
        Clock::setTimeScale(4);
        for (const FakeFault& fault : faults)
            kiosk.backend->server().injectFault(FakeBackend::apiPath(kConfig), fault);
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        QTRY_VERIFY_WITH_TIMEOUT(kiosk.requests(kConfig) >= 3, 30000);
        KioskConfigPoller::stopBackgroundRefresh();
        QCOMPARE(upkeeps > 0, upkeep);
    }

    void sessionExpiryStopsThePollerAndDropsTheToken()
    {
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        const bool before = KioskConfig::sessionExpired();
        KioskConfigPoller::startBackgroundRefresh(kiosk.token);
        awaitTask(KioskConfigPoller::handleSessionExpired());
        QVERIFY(!KioskConfigPoller::isRunning());
        QCOMPARE(KioskConfig::sessionExpired(), !before);
        awaitTask(KioskConfigPoller::handleSessionExpired());
        QCOMPARE(expired.size(), 2);
        const Json stored = *kiosk.session();
        QVERIFY(!stored.contains("data"));
        COMPARE_JSON(stored["device_id"], Json("device-1"));
    }
};

QTEST_GUILESS_MAIN(TestKioskConfigPoller)
#include "tst_kiosk_config_poller.moc"
