/*
 * Resolves the stored Teya sign-in against a fake identity server and checks which token comes
 * back, how many token requests went out and what the session holds afterwards. A fresh device
 * login precedes each test; its tokens are written to the session with a chosen expiry, the fake
 * is told how to answer, and the resolver's token or exception is turned into one word that the
 * data tables can compare. Renewals that overlap are started as two tasks before either is
 * awaited. The session, the configuration and the clock's scale are shared, so each test relies on
 * the set-up and tear-down around it.
 */
#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_storage.h"
#include "payments/teya/teya_token.h"
#include "teya_test_kiosk.h"

#include <QTest>

namespace {

using Kiosk = TeyaTestKiosk;

// BareToken is a lone string under "teya_token", with neither expiry nor refresh token. The two
// Record forms are objects under "teya_auth" and differ only in whether they hold a refresh token.
enum class Stored { Nothing, BareToken, Record, RecordWithRefresh };
enum class Teya { Normal, RefusesRefresh, KeepsRefreshToken, AnswersWithoutToken, OutOfReach };
// Who asks for the token: a payment, or a call that POSLink refused the stored token for.
enum class Caller { Payment, RefusedToken };

// In milliseconds, like "expires_at". It is both an expiry far enough off to need no renewal and
// the lifetime expected of a renewed token.
constexpr qint64 kHour = 3'600'000;
// Close enough to expiry to be renewed early, yet long enough for the token to outlive a stalled
// request: after its 15 s, about 105 s are left, so falling back to the stored token is still
// right.
constexpr qint64 kTwoMinutes = 120'000;

// The configuration's Teya client, live or in test-payment mode.
void configureTeyaClient(const Json& kiosk)
{
    Json config = {{"success", true},
                   {"data",
                    {{"token", "tok"},
                     {"kiosk", kiosk},
                     {"branch", {{"status", 1}, {"is_open", true}, {"shop_opening_hours", Json::array()}}},
                     {"vendor", {{"status", 1}}}}}};
    // Set here so that callers pass only the Teya fields; a "status" of their own would be
    // overwritten.
    config["data"]["kiosk"]["status"] = 1;
    // Also sets KioskStorage::testMode from "is_test_payment_enabled", which the test-client test
    // checks directly.
    KioskConfig::initialize(config);
}

// A missing key gives an empty string, which the checks below read as "no such token".
QString text(const Json& object, const char* key)
{
    return QString::fromStdString(object.value(key, std::string()));
}

}  // namespace

// Test data columns carry their values by meta-type, so the enums need declaring. The macro
// specializes a template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(Teya)
Q_DECLARE_METATYPE(Caller)

class TestTeyaToken : public QObject
{
    Q_OBJECT

    TeyaTestKiosk t;
    Json m_login;  // the device login's tokens, as Teya issued them

    // Writes the login's tokens in the given form. The expiry counts from the test clock's now, so
    // -1000 means expired a second ago; Nothing and BareToken ignore it.
    void store(Stored stored, qint64 expiresInMs)
    {
        const std::string access = m_login["access_token"];
        const std::string refresh = m_login["refresh_token"];
        const qint64 expiresAt = Clock::now().toMSecsSinceEpoch() + expiresInMs;
        // The change refers to locals of this method. That works because awaitTask finishes the
        // update before they go out of scope.
        awaitTask(KioskStorage::update([&](std::optional<Json>& session) {
            if (stored == Stored::BareToken)
                (*session)["teya_token"] = access;
            if (stored == Stored::Record || stored == Stored::RecordWithRefresh) {
                // The type "device" sets this record apart from a "client_credentials" one:
                // without a refresh token it cannot be renewed, while the other is renewed by a
                // new grant.
                Json auth = {{"access_token", access}, {"expires_at", expiresAt}, {"token_type", "device"}};
                if (stored == Stored::RecordWithRefresh)
                    auth["refresh_token"] = refresh;
                (*session)["teya_auth"] = auth;
            }
        }));
    }

    void prepare(Teya teya)
    {
        switch (teya) {
        case Teya::Normal:
            break;
        case Teya::RefusesRefresh:
            t.teya->identity().revokeRefreshTokens();
            break;
        case Teya::KeepsRefreshToken:
            t.teya->identity().setRefreshKeepsRefreshToken(true);
            break;
        case Teya::AnswersWithoutToken:
            // The reply is a 200 with an empty token, so the status alone does not show that the
            // renewal failed.
            t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath,
                                                 FakeFault::answer(FakeHttpReply::json(200, {{"access_token", ""}})), 1);
            break;
        case Teya::OutOfReach:
            // The token request's 15 s are three real seconds: long enough for a loaded machine's
            // request to reach the fake, which never answers it.
            Clock::setTimeScale(5);
            t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::stalled(), 1);
            break;
        }
    }

    // "stored", "renewed", "re-auth", "offline" or the error's text.
    QString resolve(QString* token, bool testPayments = false) { return outcomeOf(resolveTeyaToken(testPayments), token); }

    // Awaits the task and names its result. A token equal to the login's is "stored", and a
    // different one is "renewed", wherever it came from. The token is written only on success. The
    // specific exceptions stand before std::exception because the first matching handler wins.
    QString outcomeOf(QCoro::Task<QString> task, QString* token)
    {
        try {
            *token = awaitTask(std::move(task));
            return *token == text(m_login, "access_token") ? QStringLiteral("stored") : QStringLiteral("renewed");
        } catch (const TeyaReAuthRequiredException&) {
            return QStringLiteral("re-auth");
        } catch (const TransportError& e) {
            // A transport error that is not about connectivity yields its own text, so a failed
            // comparison shows what went wrong.
            return e.isConnectivity() ? QStringLiteral("offline") : QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

private slots:
    void initTestCase() { t.initTestCase(); }

    void init()
    {
        QVERIFY(t.setUp());
        configureTeyaClient({{"teya_client_id", Kiosk::kClientId.toStdString()},
                             {"teya_client_secret", Kiosk::kClientSecret.toStdString()},
                             {"is_test_payment_enabled", false}});
        m_login = t.deviceLogin();
        // Drops the login's own requests; the counts in the tests are meant to hold renewals
        // alone.
        t.teya->identityServer().clearJournal();
    }

    void cleanup()
    {
        // Switches test mode off again, or a test that turned it on would leave the next one
        // reading the test sign-in.
        configureTeyaClient({{"is_test_payment_enabled", false}});
        t.tearDown();
    }

    void resolution_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<qint64>("expiresInMs");
        QTest::addColumn<Teya>("teya");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("refreshes");
        // What becomes of the refresh token: "same" is the login's, "new" is a different one,
        // "forgotten" means the whole record is gone, and "none" means there is no refresh token
        // to find, whether or not a record exists.
        QTest::addColumn<QString>("storedRefresh");

        QTest::newRow("far from expiry: used as stored") << Stored::RecordWithRefresh << kHour << Teya::Normal << "stored" << 0 << "same";
        QTest::newRow("close to expiry: refreshed before the payment")
            << Stored::RecordWithRefresh << kTwoMinutes << Teya::Normal << "renewed" << 1 << "new";
        QTest::newRow("expired: refreshed") << Stored::RecordWithRefresh << qint64(-1000) << Teya::Normal << "renewed" << 1 << "new";
        QTest::newRow("a refresh reply without a refresh token keeps the old one")
            << Stored::RecordWithRefresh << qint64(-1000) << Teya::KeepsRefreshToken << "renewed" << 1 << "same";
        // Teya's answer will not change: the sign-in is forgotten, so the panel asks for the set-up.
        QTest::newRow("expired and the refresh refused") << Stored::RecordWithRefresh << qint64(-1000) << Teya::RefusesRefresh
                                                         << "re-auth" << 1 << "forgotten";
        QTest::newRow("expired and the refresh gives no token") << Stored::RecordWithRefresh << qint64(-1000)
                                                                << Teya::AnswersWithoutToken << "re-auth" << 1 << "forgotten";
        QTest::newRow("expired without a refresh token") << Stored::Record << qint64(-1000) << Teya::Normal << "re-auth" << 0 << "none";
        // A refusal costs the sign-in only once the access token has expired. At two minutes to go
        // the same refusal leaves the record whole and the payment gets the stored token; at -1000
        // ms the record is removed.
        QTest::newRow("close to expiry and the refresh refused: the stored token still serves")
            << Stored::RecordWithRefresh << kTwoMinutes << Teya::RefusesRefresh << "stored" << 1 << "same";
        QTest::newRow("close to expiry without a refresh token: the stored token still serves")
            << Stored::Record << kTwoMinutes << Teya::Normal << "stored" << 0 << "none";
        QTest::newRow("expired and Teya out of reach: offline, not signed out")
            << Stored::RecordWithRefresh << qint64(-1000) << Teya::OutOfReach << "offline" << 1 << "same";
        QTest::newRow("close to expiry and Teya out of reach: the stored token still serves")
            << Stored::RecordWithRefresh << kTwoMinutes << Teya::OutOfReach << "stored" << 1 << "same";
        // "none" and not "forgotten": the loader still gives a record for a bare token, only
        // without a refresh token. Its expiry of 0 is not written anywhere.
        QTest::newRow("the bare token of an earlier install") << Stored::BareToken << qint64(0) << Teya::Normal << "re-auth" << 0 << "none";
        QTest::newRow("nothing stored") << Stored::Nothing << qint64(0) << Teya::Normal << "re-auth" << 0 << "none";
    }

    void resolution()
    {
        QFETCH(Stored, stored);
        QFETCH(qint64, expiresInMs);
        QFETCH(Teya, teya);
        QFETCH(QString, outcome);
        QFETCH(int, refreshes);
        QFETCH(QString, storedRefresh);
        store(stored, expiresInMs);
        prepare(teya);
        // Taken before the resolver runs, as the lower bound for the new expiry. If the renewal
        // happens d ms later, "expires_at" must lie between before + 3,600,000 and that plus d, or
        // slightly above.
        const qint64 before = Clock::now().toMSecsSinceEpoch();

        QString token;
        QCOMPARE(resolve(&token), outcome);

        // Failed requests count too: a refused refresh is 1, while an expired record without a
        // refresh token is 0, as there is nothing to ask with.
        QCOMPARE(t.teya->identity().tokenRequests().size(), refreshes);
        const std::optional<Json> auth = awaitTask(TeyaStorage::loadTeyaAuth(false));
        if (outcome == "renewed") {
            QVERIFY(t.teya->identity().acceptsAccessToken(token.toLatin1()));
            QCOMPARE(text(*auth, "access_token"), token);
            // The reply's "expires_in" of an hour, from the moment of the refresh.
            const qint64 expiresAt = auth->at("expires_at").get<qint64>();
            QVERIFY(expiresAt >= before + kHour && expiresAt <= Clock::now().toMSecsSinceEpoch() + kHour);
        }
        // Needing a new sign-in does not by itself remove the record: one that expired without a
        // refresh token stays. It goes when Teya refused the refresh or answered without a token.
        QCOMPARE(!auth, storedRefresh == "forgotten" || stored == Stored::Nothing);
        const QString refresh = auth ? text(*auth, "refresh_token") : QString();
        if (storedRefresh == "same")
            QCOMPARE(refresh, text(m_login, "refresh_token"));
        else if (storedRefresh == "new")
            QVERIFY(!refresh.isEmpty() && refresh != text(m_login, "refresh_token"));
        else
            QVERIFY(refresh.isEmpty());
    }

    // A set-up by the client's own grant stores a token without a refresh token; the same grant
    // gives the next one.
    void clientOwnGrantTokensAreRenewedByTheSameGrant_data()
    {
        QTest::addColumn<qint64>("expiresInMs");
        QTest::addColumn<Teya>("teya");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("grants");
        // The records here lack a refresh token just like Stored::Record, yet the expired one is
        // "renewed" and not "re-auth", because its type allows a new grant.
        QTest::newRow("far from expiry: used as stored") << kHour << Teya::Normal << "stored" << 0;
        QTest::newRow("expired: a new grant") << qint64(-1000) << Teya::Normal << "renewed" << 1;
        QTest::newRow("close to expiry: a new grant before the payment") << kTwoMinutes << Teya::Normal << "renewed" << 1;
        QTest::newRow("expired and the grant gives no token") << qint64(-1000) << Teya::AnswersWithoutToken << "re-auth" << 1;
        QTest::newRow("expired and Teya out of reach: offline") << qint64(-1000) << Teya::OutOfReach << "offline" << 1;
    }

    void clientOwnGrantTokensAreRenewedByTheSameGrant()
    {
        QFETCH(qint64, expiresInMs);
        QFETCH(Teya, teya);
        QFETCH(QString, outcome);
        QFETCH(int, grants);
        const qint64 expiresAt = Clock::now().toMSecsSinceEpoch() + expiresInMs;
        const std::string access = m_login["access_token"];
        awaitTask(KioskStorage::update([&](std::optional<Json>& session) {
            (*session)["teya_auth"] = {{"access_token", access}, {"expires_at", expiresAt}, {"token_type", "client_credentials"}};
        }));
        prepare(teya);

        QString token;
        QCOMPARE(resolve(&token), outcome);
        QCOMPARE(t.teya->identity().tokenRequests().size(), grants);
        // Compared by position: the grant has to be the first field of the request's form.
        if (grants > 0)
            QCOMPARE(FakeTeyaIdentity::form(t.teya->identity().tokenRequests().first()).first().second,
                     QStringLiteral("client_credentials"));
        if (outcome == "renewed") {
            QVERIFY(t.teya->identity().acceptsAccessToken(token.toLatin1()));
            const std::optional<Json> auth = awaitTask(TeyaStorage::loadTeyaAuth(false));
            QCOMPARE(text(*auth, "access_token"), token);
            QCOMPARE(text(*auth, "token_type"), QStringLiteral("client_credentials"));
            // The type is kept and no refresh token appears, so the next renewal takes the same
            // path again.
            QVERIFY(!auth->contains("refresh_token"));
        }
    }

    void expiryThatIsNotANumberIsAnError()
    {
        awaitTask(KioskStorage::update([](std::optional<Json>& session) {
            (*session)["teya_auth"] = {{"access_token", "A"}, {"expires_at", "tomorrow"}};
        }));

        QString token;
        // An unreadable expiry is neither "re-auth" nor "offline"; the text arrives through the
        // last handler of outcomeOf().
        QCOMPARE(resolve(&token), QStringLiteral("The stored Teya token has an unreadable expiry"));
    }

    void testModeRefreshesWithTheTestClient()
    {
        // The live client's values are ones the renewal must not use. The test client's id has a
        // space on each side, which must be gone by the time it is sent.
        configureTeyaClient({{"teya_client_id", "live-client"},
                             {"teya_client_secret", "live-secret"},
                             {"is_test_payment_enabled", true},
                             {"test_payment_config",
                              {{"teya_client_id", QStringLiteral(" %1 ").arg(Kiosk::kClientId).toStdString()},
                               {"teya_client_secret", Kiosk::kClientSecret.toStdString()}}}});
        QVERIFY(KioskStorage::testMode);
        // An expiry of 0 is the epoch, long past, so the resolver has to renew. The record lies
        // under the test key, apart from the live "teya_auth".
        awaitTask(KioskStorage::update([this](std::optional<Json>& session) {
            (*session)["teya_auth_test"] = {{"access_token", m_login["access_token"]},
                                            {"refresh_token", m_login["refresh_token"]},
                                            {"expires_at", 0}};
        }));

        QString token;
        QCOMPARE(resolve(&token, true), QStringLiteral("renewed"));
        const auto fields = FakeTeyaIdentity::form(t.teya->identity().tokenRequests().first());
        QCOMPARE(fields[1], (std::pair<QString, QString>("client_id", Kiosk::kClientId)));
        QVERIFY(awaitTask(KioskStorage::load())->contains("teya_auth_test"));
    }

    void renewalsAtOnceShareOne_data()
    {
        QTest::addColumn<Caller>("first");
        QTest::addColumn<Caller>("second");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("two payments") << Caller::Payment << Caller::Payment << "renewed";
        QTest::newRow("a payment and a refused token") << Caller::Payment << Caller::RefusedToken << "renewed";
        QTest::newRow("two refused tokens") << Caller::RefusedToken << Caller::RefusedToken << "renewed";
        QTest::newRow("the renewal refused for good: the sign-in forgotten")
            << Caller::Payment << Caller::RefusedToken << "re-auth";
        QTest::newRow("Teya set up again while a refused renewal ran: the new sign-in kept and used")
            << Caller::RefusedToken << Caller::Payment << "set up again";
    }

    // Teya spends a refresh token with the renewal it gives (the fake rotates them). Whoever needs a
    // renewal of the sign-in while one runs waits for it and takes its outcome: one request, one new
    // sign-in, which renews again later. A sign-in stored while a refused renewal ran is kept.
    void renewalsAtOnceShareOne()
    {
        QFETCH(Caller, first);
        QFETCH(Caller, second);
        QFETCH(QString, outcome);
        // Already expired, so a payment needs a renewal as well; a caller with a refused token
        // asks for one whatever the expiry says.
        store(Stored::RecordWithRefresh, -1000);
        // This login is made before the journal is cleared, so it is not counted, but it is stored
        // only once the renewal is under way.
        const Json newer = outcome == u"set up again" ? t.deviceLogin() : Json::object();
        if (outcome != u"renewed")
            t.teya->identity().revokeRefreshTokens();
        t.teya->identityServer().clearJournal();
        // The first renewal is answered two seconds late, so the second caller surely asks while it runs.
        t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::delayed(std::chrono::seconds(2)), 1);
        const auto ask = [this](Caller caller) {
            return caller == Caller::Payment ? resolveTeyaToken(false)
                                             : renewRefusedTeyaToken(text(m_login, "access_token"), false);
        };

        // Both tasks are started before either is awaited: a QCoro task runs at once up to its
        // first suspension, so the second caller meets the first one's renewal.
        QCoro::Task<QString> firstAsked = ask(first);
        QCoro::Task<QString> secondAsked = ask(second);
        if (!newer.empty())
            awaitTask(TeyaStorage::saveTeyaAuth(false, text(newer, "access_token"), 3600, text(newer, "refresh_token")));
        QString firstToken;
        QString secondToken;
        const QString firstOutcome = outcomeOf(std::move(firstAsked), &firstToken);
        const QString secondOutcome = outcomeOf(std::move(secondAsked), &secondToken);

        QCOMPARE(t.teya->identity().tokenRequests().size(), 1);
        const std::optional<Json> auth = awaitTask(TeyaStorage::loadTeyaAuth(false));
        if (outcome == u"re-auth") {
            QCOMPARE(firstOutcome, outcome);
            QCOMPARE(secondOutcome, outcome);
            QVERIFY(!auth);
            return;
        }
        // Holds for "set up again" too: the newer login's token differs from m_login's, so
        // outcomeOf() calls it "renewed" although the renewal itself was refused.
        QCOMPARE(firstOutcome, QStringLiteral("renewed"));
        QCOMPARE(secondOutcome, QStringLiteral("renewed"));
        QCOMPARE(secondToken, firstToken);
        QVERIFY(auth);
        QCOMPARE(text(*auth, "access_token"), firstToken);
        if (!newer.empty()) {
            QCOMPARE(firstToken, text(newer, "access_token"));
            return;
        }
        QVERIFY(t.teya->identity().acceptsAccessToken(firstToken.toLatin1()));
        // Expires the tokens at the fake only; the stored record still shows most of its hour. The
        // renewal below therefore comes from the refusal and not from the expiry, and it needs the
        // refresh token that the shared renewal stored.
        t.teya->identity().expireAccessTokens();
        const QString later = awaitTask(renewRefusedTeyaToken(firstToken, false));
        QVERIFY(later != firstToken);
        QVERIFY(t.teya->identity().acceptsAccessToken(later.toLatin1()));
    }
};

QTEST_GUILESS_MAIN(TestTeyaToken)
#include "tst_teya_token.moc"
