/*
 * Checks how the service gets Teya tokens by client credentials, by refresh and by device login,
 * running it against fake servers owned by one kiosk fixture. The fixture is set up and torn down
 * around each test, so clients, codes and faults are arranged inside the test that needs them.
 * Tables carry an optional fault: when it is set it replaces a server's answer, and when it is
 * empty the fake answers by its own rules. Awaited results and exceptions are mostly turned into
 * text, which lets one comparison cover success and failure. The last test runs all the logins
 * once more and searches the captured log for their secrets.
 */
#include "json_compare.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "teya_test_kiosk.h"
#include "core/base/transport_error.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

// QTest stores table cells by their Qt meta type, so the fault column needs these declarations.
// The macro has to stand at global scope, before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(FakeFault)
Q_DECLARE_METATYPE(std::optional<FakeFault>)

namespace {

using Kiosk = TeyaTestKiosk;

// Takes the body before the content type, the reverse of the answer it builds, so that the type
// can default to JSON.
FakeFault reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
{
    return FakeFault::answer({status, contentType, body});
}

// "token", "unauthorized: <message>" or "error: <text>".
QString outcomeOf(QCoro::Task<QString> task)
{
    // The typed catch comes first, so a refused grant keeps its "unauthorized: " prefix even if
    // its class can also be caught as std::exception. A change of exception type in the service
    // therefore changes the text, not just the wording after it.
    try {
        // An empty token has its own text, so a service that returned one without throwing could
        // not pass for a granted login.
        return awaitTask(std::move(task)).isEmpty() ? QStringLiteral("empty token") : QStringLiteral("token");
    } catch (const TeyaUnauthorizedClientException& e) {
        return QStringLiteral("unauthorized: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

// Keeps the kiosk's log lines while a test runs, to show what they never carry.
class LogCapture
{
public:
    // Lines of an earlier capture are dropped before the handler goes in. Only one capture may
    // live at a time: a second would store keep itself as the previous handler, and keep would
    // then call itself without end.
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::keep);
    }
    // Puts the former handler back even when a QVERIFY returns early from the test, so later tests
    // do not go on filling the list.
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines() { return s_lines; }

private:
    // Stores the message and passes it on, so the test's normal output and QTest's own message
    // handling still work during a capture.
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    // Static because a Qt message handler is a plain function pointer with no room for an object.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

}  // namespace

// QTest calls init and cleanup around each table row as well as each plain test, so one row's
// faults and revoked tokens are not meant to reach the next.
class TestTeyaServiceOAuth : public QObject
{
    Q_OBJECT

    TeyaTestKiosk t;

    // Client credentials, refresh and device polling all ask the same token path, so this one
    // helper serves all three. Inject the fault after any login the test needs as preparation, or
    // that login may meet it instead.
    void failTokenRequests(const FakeFault& fault) { t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, fault, 1); }

private slots:
    void initTestCase() { t.initTestCase(); }
    // A failed QVERIFY in init keeps QTest from running the test body on a kiosk that is not set
    // up.
    void init() { QVERIFY(t.setUp()); }
    void cleanup() { t.tearDown(); }

    // The outcome column holds the text from outcomeOf. The rows fix which part of a refusal is
    // reported: "message" wins over "error_description", that wins over the bare "error" code, and
    // the HTTP status serves when the body gives none of them.
    void clientCredentials_data()
    {
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<bool>("clientCredentialsAllowed");
        QTest::addColumn<QString>("outcome");

        // A named empty optional gives the cell exactly the column's type, which QTest checks. The
        // other rows wrap their reply in std::optional for the same reason.
        const std::optional<FakeFault> none;
        QTest::newRow("granted") << none << true << "token";
        // No fault is injected here: the refusal comes from the fake itself, because the client is
        // registered with the grant switched off.
        QTest::newRow("a client Teya keeps to the device login")
            << none << false << "unauthorized: The client may not use the client credentials grant.";
        QTest::newRow("unauthorized_client alone gives the code")
            << std::optional(reply(400, R"({"error":"unauthorized_client"})")) << true << "unauthorized: unauthorized_client";
        // This code raises the typed exception as well, just like unauthorized_client. Other
        // codes, such as invalid_scope below, stay plain errors.
        QTest::newRow("unsupported_grant_type with a description")
            << std::optional(reply(400, R"({"error":"unsupported_grant_type","error_description":"No such grant"})")) << true
            << "unauthorized: No such grant";
        QTest::newRow("another code gives its description")
            << std::optional(reply(400, R"({"error":"invalid_scope","error_description":"Bad scope"})")) << true << "error: Bad scope";
        QTest::newRow("a message comes first")
            << std::optional(reply(400, R"({"error":"invalid_client","error_description":"d","message":"Locked"})")) << true
            << "error: Locked";
        // The status is judged before the body: with 500 the unreadable page gives "HTTP 500",
        // while the same kind of body under 200, further down, gives a JSON error.
        QTest::newRow("an HTML error page") << std::optional(FakeFault::malformed(500)) << true << "error: HTTP 500";
        // A 200 reply is not enough for success: an empty access_token fails with the same text as
        // a missing one.
        QTest::newRow("an empty token") << std::optional(reply(200, R"({"access_token":""})")) << true
                                        << "error: No access_token in Teya response";
        QTest::newRow("no token at all") << std::optional(reply(200, R"({"token_type":"Bearer"})")) << true
                                         << "error: No access_token in Teya response";
        QTest::newRow("a reply that is not JSON") << std::optional(FakeFault::malformed(200)) << true
                                                  << "error: Invalid JSON in Teya's reply at byte 1";
        QTest::newRow("JSON that is not an object") << std::optional(reply(200, "[1]")) << true
                                                    << "error: Teya's reply is not a JSON object";
    }

    void clientCredentials()
    {
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(bool, clientCredentialsAllowed);
        QFETCH(QString, outcome);
        if (fault)
            failTokenRequests(*fault);
        // Registers the very id and secret that the call below sends, so a refusal can only come
        // from the flag or from the injected fault.
        t.teya->identity().addClient(Kiosk::kClientId, Kiosk::kClientSecret, clientCredentialsAllowed);

        QCOMPARE(outcomeOf(TeyaService::getAccessToken(Kiosk::kClientId, Kiosk::kClientSecret)), outcome);
    }

    // The form is compared after decoding, as an ordered list of pairs. A character changed by the
    // encoding, a missing field or a different field order all fail the test.
    void clientCredentialsFormKeepsEveryCharacter()
    {
        const QString token = t.accessToken();

        QVERIFY(t.teya->identity().acceptsAccessToken(token.toLatin1()));
        const FakeHttpRequest sent = t.teya->identity().tokenRequests().first();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QList<std::pair<QString, QString>> fields = {
            {"grant_type", "client_credentials"},
            {"client_id", Kiosk::kClientId},
            {"client_secret", Kiosk::kClientSecret},
            {"scope", "poslink/stores/get poslink/stores/id/terminals/get poslink/payment-requests/create "
                      "poslink/payment-requests/id/get"}};
        QCOMPARE(FakeTeyaIdentity::form(sent), fields);
    }

    // An empty error text marks a row that must succeed, and only such rows go on to the checks of
    // the renewed tokens.
    void refresh_data()
    {
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("error");

        const std::optional<FakeFault> none;
        QTest::newRow("renewed") << none << false << "";
        QTest::newRow("a revoked refresh token") << none << true << "The refresh token is invalid or expired.";
        QTest::newRow("an empty token") << std::optional(reply(200, R"({"access_token":"","refresh_token":"r"})")) << false
                                        << "No access_token in refresh response";
        // The same reply raises the typed exception for client credentials. Here it must arrive as
        // an ordinary error that carries only the code.
        QTest::newRow("unauthorized_client is a plain failure here")
            << std::optional(reply(400, R"({"error":"unauthorized_client"})")) << false << "unauthorized_client";
        QTest::newRow("an HTML error page") << std::optional(FakeFault::malformed(503)) << false << "HTTP 503";
    }

    void refresh()
    {
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(bool, revoked);
        QFETCH(QString, error);
        // The login comes before the revocation and the fault: it has to succeed, because it
        // supplies the refresh token that the call under test sends.
        const Json login = t.deviceLogin();
        if (revoked)
            t.teya->identity().revokeRefreshTokens();
        if (fault)
            failTokenRequests(*fault);
        const QString refreshToken = QString::fromStdString(login["refresh_token"].get<std::string>());

        std::optional<Json> renewed;
        QString failure;
        try {
            renewed = awaitTask(TeyaService::refreshAccessToken(Kiosk::kClientId, Kiosk::kClientSecret, refreshToken));
        } catch (const TeyaUnauthorizedClientException&) {
            // No row expects "typed", so a typed exception fails whichever row raises it.
            failure = QStringLiteral("typed");
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }

        // Must stay ahead of the block below. With an empty error it proves that nothing was
        // thrown, so renewed holds a value and may be dereferenced.
        QCOMPARE(failure, error);
        if (error.isEmpty()) {
            QVERIFY(t.teya->identity().acceptsAccessToken(QByteArray::fromStdString((*renewed)["access_token"].get<std::string>())));
            QVERIFY(renewed->contains("refresh_token"));
            QCOMPARE((*renewed)["expires_in"].get<int>(), 3600);
            // The login's own token requests may stand earlier in the list, so the refresh is the
            // last one. Its first field names the grant and its last carries the refresh token
            // unchanged.
            const auto fields = FakeTeyaIdentity::form(t.teya->identity().tokenRequests().last());
            QCOMPARE(fields.first().second, QStringLiteral("refresh_token"));
            QCOMPARE(fields.last(), (std::pair<QString, QString>("refresh_token", refreshToken)));
        }
    }

    // Follows one device code through its whole life: pending, told to slow down, approved and
    // finally spent. Each step changes the fake's state for the next, so the order of the polls
    // matters.
    void deviceLoginFromStartToToken()
    {
        const Json device = awaitTask(TeyaService::initiateDeviceAuth(Kiosk::kClientId, Kiosk::kClientSecret));
        const QString deviceCode = QString::fromStdString(device["device_code"].get<std::string>());
        const QString userCode = QString::fromStdString(device["user_code"].get<std::string>());

        // The login starts at the kiosk's backend, with the kiosk's own bearer token and the
        // client pair as JSON. The polls after it go to the identity server instead.
        const FakeHttpRequest start = t.kiosk.backend->requestsTo(QStringLiteral("kiosk/teya-device-auth")).first();
        QCOMPARE(start.header("Authorization"), "Bearer " + t.kiosk.token.toLatin1());
        QCOMPARE(start.header("Accept"), QByteArray("application/json"));
        COMPARE_JSON(start.json, Json({{"client_id", Kiosk::kClientId.toStdString()}, {"client_secret", Kiosk::kClientSecret.toStdString()}}));

        const auto poll = [&] { return awaitTask(TeyaService::pollDeviceToken(Kiosk::kClientId, Kiosk::kClientSecret, deviceCode)); };
        // Waiting is a normal result, not an exception: no token and no request to slow down.
        TeyaDevicePoll pending = poll();
        QVERIFY(!pending.token && !pending.slowDown);
        // Affects one poll only, so the poll after the approval can already bring the token.
        t.teya->identity().slowDownNextPolls(1);
        TeyaDevicePoll slower = poll();
        QVERIFY(!slower.token && slower.slowDown);
        t.teya->identity().approveDevice(userCode);
        const TeyaDevicePoll approved = poll();
        QVERIFY(approved.token);
        QVERIFY(!(*approved.token)["refresh_token"].get<std::string>().empty());
        QVERIFY(t.teya->identity().acceptsAccessToken(QByteArray::fromStdString((*approved.token)["access_token"].get<std::string>())));
        // A code yields tokens once. This poll is built anew rather than through the lambda
        // because failureOf takes the task itself and returns the text of its exception.
        QCOMPARE(failureOf(TeyaService::pollDeviceToken(Kiosk::kClientId, Kiosk::kClientSecret, deviceCode)),
                 QStringLiteral("The device code was already used."));
    }

    void devicePollFailures_data()
    {
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<QString>("outcome");

        const std::optional<FakeFault> none;
        // The test expires the codes in every row, so a row without a fault shows the fake's own
        // expiry refusal.
        QTest::newRow("the code ran out") << none << "The device code has expired.";
        QTest::newRow("another code without a description") << std::optional(reply(400, R"({"error":"access_denied"})"))
                                                             << "access_denied";
        // An empty token in a 200 reply leaves the poll pending, whereas the other two logins
        // treat it as an error.
        QTest::newRow("an approval reply without a token") << std::optional(reply(200, R"({"access_token":""})")) << "pending";
        QTest::newRow("a gateway error page") << std::optional(FakeFault::malformed(502)) << "HTTP 502";
    }

    void devicePollFailures()
    {
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(QString, outcome);
        const Json device = awaitTask(TeyaService::initiateDeviceAuth(Kiosk::kClientId, Kiosk::kClientSecret));
        // Should an injected fault miss the poll, the row would get the expiry text instead of its
        // own and fail.
        t.teya->identity().expireDeviceCodes();
        if (fault)
            failTokenRequests(*fault);

        // Stays as it is when the poll returns without a token and without throwing.
        QString result = QStringLiteral("pending");
        try {
            const QString code = QString::fromStdString(device["device_code"].get<std::string>());
            if (awaitTask(TeyaService::pollDeviceToken(Kiosk::kClientId, Kiosk::kClientSecret, code)).token)
                result = QStringLiteral("token");
        } catch (const std::exception& e) {
            result = QString::fromUtf8(e.what());
        }
        QCOMPARE(result, outcome);
    }

    // The backend reports the result in its body, so a 200 reply can still be a refusal. The
    // reason comes from "message" or "error", and without either from the HTTP status.
    void deviceAuthFailures_data()
    {
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("error");

        const std::optional<FakeFault> none;
        QTest::newRow("Teya refuses the client") << none << "wrong" << "Device auth failed: Teya refused the client credentials.";
        QTest::newRow("refused with a message") << std::optional(reply(200, R"({"success":false,"message":"Teya is down"})"))
                                                << Kiosk::kClientSecret << "Device auth failed: Teya is down";
        QTest::newRow("refused with an error") << std::optional(reply(422, R"({"success":false,"error":"Bad client"})"))
                                               << Kiosk::kClientSecret << "Device auth failed: Bad client";
        // Success is reported here but the data is no object, so the complaint is about the
        // structure and lacks the "Device auth failed" prefix.
        QTest::newRow("data that is a list") << std::optional(reply(200, R"({"success":true,"data":[1]})")) << Kiosk::kClientSecret
                                             << "Unexpected response structure from teya-device-auth";
        QTest::newRow("a bad gateway without a body") << std::optional(reply(502, "", "")) << Kiosk::kClientSecret
                                                      << "Device auth failed: HTTP 502";
        // Only a real boolean counts as success. The text "true" is a refusal without a reason,
        // which leaves "HTTP 200".
        QTest::newRow("success as text") << std::optional(reply(200, R"({"success":"true","data":{}})")) << Kiosk::kClientSecret
                                         << "Device auth failed: HTTP 200";
    }

    void deviceAuthFailures()
    {
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(QString, secret);
        QFETCH(QString, error);
        // The fault goes to the kiosk's backend, since the start of a device login does not ask
        // the identity server directly.
        if (fault)
            t.kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("kiosk/teya-device-auth")), *fault, 1);

        QCOMPARE(failureOf(TeyaService::initiateDeviceAuth(Kiosk::kClientId, secret)), error);
        // One request in all shows that a failed start is not repeated, not even after a 502.
        QCOMPARE(t.kiosk.requests(QStringLiteral("kiosk/teya-device-auth")), 1);
    }

    void unreachableIdentityIsANetworkFailure()
    {
        // Makes the service's time limit run out quickly: at this scale 1000 seconds of clock time
        // take about one real second. It is set before the call so that the whole wait is
        // shortened.
        Clock::setTimeScale(1000);
        failTokenRequests(FakeFault::stalled());
        try {
            awaitTask(TeyaService::getAccessToken(Kiosk::kClientId, Kiosk::kClientSecret));
            QFAIL("a stalled token request must fail");
        } catch (const TransportError& e) {
            // A missing answer has to keep its transport type and kind, so that callers can tell
            // it from a refusal by Teya.
            QCOMPARE(e.kind(), TransportError::Kind::Timeout);
        }
    }

    void logsCarryNoSecret()
    {
        // Installed before the first request so that the log of the whole sequence is searched.
        LogCapture capture;
        const Json device = awaitTask(TeyaService::initiateDeviceAuth(Kiosk::kClientId, Kiosk::kClientSecret));
        const QString deviceCode = QString::fromStdString(device["device_code"].get<std::string>());
        // Approved before the only poll, which therefore returns a token that may be dereferenced
        // at once.
        t.teya->identity().approveDevice(QString::fromStdString(device["user_code"].get<std::string>()));
        const Json tokens = *awaitTask(TeyaService::pollDeviceToken(Kiosk::kClientId, Kiosk::kClientSecret, deviceCode)).token;
        const QString refreshToken = QString::fromStdString(tokens["refresh_token"].get<std::string>());
        const Json renewed = awaitTask(TeyaService::refreshAccessToken(Kiosk::kClientId, Kiosk::kClientSecret, refreshToken));
        const QString accessToken = t.accessToken();

        // Holds a secret from each step, plus the kiosk's own token. None may be empty: every
        // string contains the empty string, so an empty entry would fail on the first line.
        const QStringList secrets = {Kiosk::kClientSecret,
                                     deviceCode,
                                     refreshToken,
                                     accessToken,
                                     t.kiosk.token,
                                     QString::fromStdString(tokens["access_token"].get<std::string>()),
                                     QString::fromStdString(renewed["access_token"].get<std::string>())};
        const QStringList lines = LogCapture::lines();
        // Guards against an empty proof, because the loop below would pass if nothing had been
        // logged. The start, the poll, the refresh and the client credentials login give at least
        // four such lines.
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^\\[Teya\\] POST .*→ 200$"))).size() >= 4);
        for (const QString& line : lines) {
            for (const QString& secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

// Awaiting network replies needs an event loop but no display. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTeyaServiceOAuth)
#include "tst_teya_service_oauth.moc"
