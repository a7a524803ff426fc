/*
 * Runs one Teya payment per data row against fake Teya servers and checks how it ends when POSLink
 * refuses the creation's token. signIn() stores a sign-in and hands its token to the fixture,
 * prepare() then makes the fake refuse it, and the fixture begins the flow. The test waits on what
 * the flow reports, then compares the stored sign-in and the token requests with the row. That
 * order matters: the faults must meet the flow, not the sign-in.
 */
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_storage.h"
#include "teya_flow_fixture.h"

#include <QTest>

using Step = PaymentTerminal::Step;

namespace {

const QString kCreatePath = QStringLiteral("/poslink/v1/payment-requests");

// DeviceLoginWithoutRefresh makes the same login as DeviceLogin; signIn() just leaves the refresh
// token out of what it stores.
enum class SignIn { DeviceLogin, DeviceLoginWithoutRefresh, ClientGrant };
enum class Teya { ForgotTheToken, RevokedEverything, RefusesTheNewTokenToo, IdentityFailing, IdentityOutOfReach };

// Test payments are off here, matching the false given to saveTeyaAuth() and loadTeyaAuth() below:
// each mode keeps its own sign-in.
void configureTeyaClient()
{
    Json config = {{"success", true},
                   {"data",
                    {{"token", "tok"},
                     {"kiosk",
                      {{"status", 1},
                       {"teya_client_id", TeyaTestKiosk::kClientId.toStdString()},
                       {"teya_client_secret", TeyaTestKiosk::kClientSecret.toStdString()},
                       {"is_test_payment_enabled", false}}},
                     {"branch", {{"status", 1}, {"is_open", true}, {"shop_opening_hours", Json::array()}}},
                     {"vendor", {{"status", 1}}}}}};
    KioskConfig::initialize(config);
}

QString text(const Json& object, const char* key)
{
    // A missing key reads as an empty string, which signIn() turns into "no refresh token".
    return QString::fromStdString(object.value(key, std::string()));
}

}  // namespace

Q_DECLARE_METATYPE(SignIn)
Q_DECLARE_METATYPE(Teya)

// A Teya payment whose creation POSLink answers 401: Teya ended the kiosk's session before its
// token ran out (a restarted Teya, a revoked token). Nothing was made, so the token is renewed
// once from the stored sign-in and the request created again; a sign-in that gives no token ends
// the sign-in, and the screen hands the customer back to the checkout's expired-session notice.
class TestTeyaSessionRefused : public QObject
{
    Q_OBJECT

    TeyaFlowFixture f;

    // The kiosk's stored sign-in, as the set-up left it; the flow gets its access token.
    void signIn(SignIn kind)
    {
        Json tokens;
        QString tokenType = QStringLiteral("device");
        if (kind == SignIn::ClientGrant) {
            tokens = awaitTask(TeyaService::grantClientCredentials(TeyaTestKiosk::kClientId, TeyaTestKiosk::kClientSecret));
            tokenType = QStringLiteral("client_credentials");
        } else {
            tokens = f.t.deviceLogin();
        }
        const QString refresh = kind == SignIn::DeviceLogin ? text(tokens, "refresh_token") : QString();
        f.token = text(tokens, "access_token");
        // The lifetime of 3600 keeps the token in date by the kiosk's own record, so it is
        // POSLink's 401 that prompts the renewal, not the stored expiry.
        awaitTask(TeyaStorage::saveTeyaAuth(false, f.token, 3600, refresh.isEmpty() ? std::nullopt : std::optional<QString>(refresh),
                                            tokenType));
        // The sign-in's own token requests must not count among the grants checked at the end of
        // the test.
        f.t.teya->identityServer().clearJournal();
    }

    void prepare(Teya teya)
    {
        FakeTeyaIdentity& identity = f.t.teya->identity();
        switch (teya) {
        case Teya::ForgotTheToken:
            identity.expireAccessTokens();
            break;
        case Teya::RevokedEverything:
            identity.expireAccessTokens();
            identity.revokeRefreshTokens();
            break;
        case Teya::RefusesTheNewTokenToo:
            // Two refusals: the first creation gets 401, the refresh succeeds because the identity
            // side is untouched, and the creation sent with the new token gets 401 as well. With
            // one refusal this row would end as paid.
            f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::answer(FakeHttpReply::json(401, {{"title", "Unauthorized"}})), 2);
            break;
        case Teya::IdentityFailing:
            identity.expireAccessTokens();
            f.t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::malformed(503));
            break;
        case Teya::IdentityOutOfReach:
            identity.expireAccessTokens();
            // No answer comes at all, unlike the 503 above, so the flow waits instead of failing.
            f.t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::dropped());
            break;
        }
    }

private slots:
    void initTestCase() { f.initTestCase(); }
    void init()
    {
        QVERIFY(f.setUp());
        configureTeyaClient();
    }
    void cleanup() { f.tearDown(); }

    void creationRefusedForTheSession_data()
    {
        QTest::addColumn<SignIn>("signIn");
        QTest::addColumn<Teya>("teya");
        // Picks the branch of checks in the test; a word other than "paid", "signed out" or
        // "failed" runs the waiting checks.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("grant");  // the one token request sent, if any

        QTest::newRow("a device login: refreshed, created once and paid")
            << SignIn::DeviceLogin << Teya::ForgotTheToken << "paid" << "refresh_token";
        QTest::newRow("the client's own grant: granted again, created once and paid")
            << SignIn::ClientGrant << Teya::ForgotTheToken << "paid" << "client_credentials";
        QTest::newRow("the refresh refused: signed out") << SignIn::DeviceLogin << Teya::RevokedEverything << "signed out"
                                                         << "refresh_token";
        QTest::newRow("nothing to renew with: signed out") << SignIn::DeviceLoginWithoutRefresh << Teya::ForgotTheToken
                                                           << "signed out" << "";
        QTest::newRow("the new token refused too: signed out") << SignIn::DeviceLogin << Teya::RefusesTheNewTokenToo
                                                               << "signed out" << "refresh_token";
        QTest::newRow("Teya's sign-in host failing: the failure view, still signed in")
            << SignIn::DeviceLogin << Teya::IdentityFailing << "failed" << "refresh_token";
        QTest::newRow("Teya's sign-in host out of reach: waits, still signed in")
            << SignIn::DeviceLogin << Teya::IdentityOutOfReach << "waiting" << "refresh_token";
    }

    void creationRefusedForTheSession()
    {
        QFETCH(SignIn, signIn);
        QFETCH(Teya, teya);
        QFETCH(QString, outcome);
        QFETCH(QString, grant);
        // The fetched local hides the method of the same name, hence this->.
        this->signIn(signIn);
        // Kept to tell a renewed sign-in from an untouched one: "paid" must store another token,
        // "failed" and "waiting" must still hold this one.
        const QString refused = f.token;
        prepare(teya);

        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());
        // Any ending stops the wait, so a wrong one fails at the next check with the flow's
        // message instead of running into the timeout.
        const auto ended = [&] { return f.capture || f.closed || flow.step() == Step::Failed; };

        if (outcome == QLatin1String("paid")) {
            QTRY_VERIFY_WITH_TIMEOUT(ended(), TeyaFlowFixture::kRoomMs);
            QVERIFY2(f.capture, qPrintable(flow.errorMessage()));
            // The refused creation and the repeated one are both sent, but only the second makes a
            // request: two creations, one id.
            QCOMPARE(f.creationsSent(), 2);
            QCOMPARE(f.requestIds().size(), 1);
            QCOMPARE(f.capture->reference, f.onlyRequestId());
            // The renewed token is stored and follows the request to its end.
            const std::optional<Json> auth = awaitTask(TeyaStorage::loadTeyaAuth(false));
            QVERIFY(auth && text(*auth, "access_token") != refused);
            QVERIFY(f.t.teya->identity().acceptsAccessToken(text(*auth, "access_token").toLatin1()));
        } else if (outcome == QLatin1String("signed out")) {
            QTRY_VERIFY_WITH_TIMEOUT(ended(), TeyaFlowFixture::kRoomMs);
            QVERIFY2(f.closed, qPrintable(flow.errorMessage()));
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(*f.closed, (QVariantMap{{"success", false}, {"tryAgain", true}}));
            QVERIFY(f.requestIds().isEmpty());
            QCOMPARE(flow.step(), Step::Connecting);
            QVERIFY(!flow.paymentProcessing());
            // Forgotten: the checkout's token check and the control panel both see Teya signed out.
            QVERIFY(!awaitTask(TeyaStorage::loadTeyaAuth(false)));
        } else if (outcome == QLatin1String("failed")) {
            QTRY_VERIFY_WITH_TIMEOUT(ended(), TeyaFlowFixture::kRoomMs);
            QCOMPARE(flow.step(), Step::Failed);
            QVERIFY(flow.errorMessage().startsWith(QLatin1String("Card Machine Connection Issue: ")));
            // The 401 settled that no request was made, so the failed renewal leaves no doubt
            // about a charge.
            QVERIFY(!flow.outcomeUncertain());
            QVERIFY(f.requestIds().isEmpty());
            QCOMPARE(text(*awaitTask(TeyaStorage::loadTeyaAuth(false)), "access_token"), refused);
        } else {
            // Waiting is not an ending, so ended() would stay false here; the flow's unreachable
            // flag is awaited instead.
            QTRY_VERIFY_WITH_TIMEOUT(flow.providerUnreachable(), TeyaFlowFixture::kRoomMs);
            QCOMPARE(flow.step(), Step::Connecting);
            QVERIFY(!f.closed);
            QVERIFY(f.requestIds().isEmpty());
            QCOMPARE(text(*awaitTask(TeyaStorage::loadTeyaAuth(false)), "access_token"), refused);
        }

        const QList<FakeHttpRequest> grants = f.t.teya->identity().tokenRequests();
        if (grant.isEmpty()) {
            QVERIFY(grants.isEmpty());
        } else {
            QVERIFY(!grants.isEmpty());
            // Compares the value of the form's first field, so the grant type has to come first in
            // the request body.
            QCOMPARE(FakeTeyaIdentity::form(grants.first()).first().second, grant);
        }
        // A waiting flow may ask for a token again before this line, so its count is left open.
        if (outcome != QLatin1String("waiting"))
            QCOMPARE(grants.size(), grant.isEmpty() ? 0 : 1);
    }
};

QTEST_MAIN(TestTeyaSessionRefused)
#include "tst_teya_session_refused.moc"
