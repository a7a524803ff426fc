/*
 * Runs an in-process FakeTeya over loopback HTTP and checks its identity side: the token endpoint,
 * the device login and the way a FakeBackend passes that login on. Per test function and data row,
 * init() starts a new fake with two registered clients and connects one client to the identity
 * origin and one to the API origin; cleanup() takes them down again. Tests build form fields as
 * ordered pairs, encode them with formBody() and post them, mostly through token(). They steer the
 * fake directly through m_teya->identity(), for example to approve a device or expire tokens, then
 * look at what the next HTTP answer says. Approvals, expiries and revocations must be set before
 * the request that is meant to feel them.
 */
#include "fake_backend.h"
#include "fake_teya.h"
#include "fake_tls.h"
#include "loopback_client.h"

#include <QTest>
#include <QUrl>

#include <memory>

using Json = nlohmann::ordered_json;
using Fields = QList<std::pair<QString, QString>>;

// Lets QTest::addColumn and QFETCH carry the list of pairs. The macro must stand at global scope,
// and the alias is needed because the comma inside std::pair<QString, QString> would split the
// macro's argument.
Q_DECLARE_METATYPE(Fields)

namespace {

const QString kClient = QStringLiteral("kiosk-client");
// Contains a plus, an ampersand, an equals sign and a space, which all mean something in a form
// body. Correctly encoded it travels as s3cr%2Bt%26key%3D1%202, so any test that logs in with it
// also exercises the decoding.
const QString kSecret = QStringLiteral("s3cr+t&key=1 2");
// init() registers this client without the client-credentials grant; it can still log in with a
// device code.
const QString kDeviceOnlyClient = QStringLiteral("device-only");
const QString kDeviceGrant = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");

// Joins the fields in their given order and percent-encodes names and values, so {"a", "1 2"} and
// {"b", "x&y"} become a=1%202&b=x%26y. Repeated names are kept, which the "a field twice" row
// depends on. An empty list gives an empty body.
QByteArray formBody(const Fields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

const Headers kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};

// Turns null, numbers and objects into an empty string instead of letting get<std::string>()
// throw, so a wrong type shows up as a failed comparison and not as an exception that ends the
// run.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

// Qt Test calls the private slots in declaration order, with init() and cleanup() around each test
// and each data row. Slots ending in _data only fill the table for the test of the same name.
class TestFakeTeyaIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientCredentialsGiveAWorkingToken();
    void grantChecks_data();
    void grantChecks();
    void formDecodingKeepsPlusAndAmpersand();
    void expiredAccessTokenIsRefusedButRefreshWorks();
    void refreshReplacesTheRefreshToken();
    void refreshCanKeepTheRefreshToken();
    void revokedRefreshTokenIsRefused();
    void deviceCodeGoesFromPendingToToken();
    void deviceCodeRunsOut();
    void backendStartsTheDeviceLogin();
    void backendDeviceLoginRefusals_data();
    void backendDeviceLoginRefusals();
    void servesTlsWithTheTestAuthority();

private:
    // Kept out of the slots section, since Qt Test would otherwise take a slot for a test.
    LoopbackReply token(const Fields& fields);

    // Declared first so that it is destroyed last: the clients below talk to this server.
    std::unique_ptr<FakeTeya> m_teya;
    std::unique_ptr<LoopbackClient> m_identity;
    std::unique_ptr<LoopbackClient> m_api;
};

// Registers both clients, starts the server and only then asks for the origins the loopback
// clients connect to. If listen() fails, QVERIFY returns here and the two client pointers stay
// null.
void TestFakeTeyaIdentity::init()
{
    m_teya = std::make_unique<FakeTeya>();
    m_teya->identity().addClient(kClient, kSecret);
    // The false withholds the client-credentials grant, which grantChecks() expects to see
    // answered with unauthorized_client.
    m_teya->identity().addClient(kDeviceOnlyClient, kSecret, false);
    QVERIFY(m_teya->listen());
    m_identity = std::make_unique<LoopbackClient>(m_teya->identityOrigin());
    m_api = std::make_unique<LoopbackClient>(m_teya->apiOrigin());
}

// Drops the clients before the server they are connected to. Resetting a null pointer does
// nothing, so this also works after an init() that stopped early.
void TestFakeTeyaIdentity::cleanup()
{
    m_api.reset();
    m_identity.reset();
    m_teya.reset();
}

// Posts with the right form content type. Tests that need another content type, a hand-written
// body or another server call send() themselves.
LoopbackReply TestFakeTeyaIdentity::token(const Fields& fields)
{
    return m_identity->send("POST", FakeTeyaIdentity::kTokenPath, formBody(fields), kForm);
}

// Follows a token from one origin to the other: the identity side issues it and the API side must
// accept it as a bearer.
void TestFakeTeyaIdentity::clientCredentialsGiveAWorkingToken()
{
    // Set before the request, because the lifetime is what the answer must report back as
    // expires_in.
    m_teya->identity().setTokenLifetime(1800);
    const LoopbackReply reply = token({{"grant_type", "client_credentials"},
                                       {"client_id", kClient},
                                       {"client_secret", kSecret},
                                       {"scope", FakeTeyaIdentity::kScopes.join(u' ')}});

    QCOMPARE(reply.status, 200);
    const Json json = reply.json();
    QVERIFY(!text(json["access_token"]).isEmpty());
    QCOMPARE(json["expires_in"].get<int>(), 1800);
    QCOMPARE(text(json["scope"]), FakeTeyaIdentity::kScopes.join(u' '));
    QVERIFY2(!json.contains("refresh_token"), "the client-credentials grant gives no refresh token");

    const LoopbackReply stores = m_api->send("GET", "/poslink/v1/stores", {},
                                             {{"Authorization", "Bearer " + text(json["access_token"]).toLatin1()}});
    QCOMPARE(stores.status, 200);
    // The stores call went to the API origin, so the token request is still the one request
    // recorded here.
    QCOMPARE(m_teya->identity().tokenRequests().size(), 1);
}

// One row per way a token request can be refused. A client that fails to identify itself gets 401;
// the other refusals are 400 and differ in their error code.
void TestFakeTeyaIdentity::grantChecks_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QByteArray form = "application/x-www-form-urlencoded";
    QTest::newRow("wrong secret") << Fields{{"grant_type", "client_credentials"}, {"client_id", kClient}, {"client_secret", "nope"}}
                                  << form << 401 << "invalid_client";
    QTest::newRow("unknown client") << Fields{{"grant_type", "client_credentials"}, {"client_id", "who"}, {"client_secret", kSecret}}
                                    << form << 401 << "invalid_client";
    QTest::newRow("client without the client-credentials grant")
        << Fields{{"grant_type", "client_credentials"}, {"client_id", kDeviceOnlyClient}, {"client_secret", kSecret}} << form
        << 400 << "unauthorized_client";
    QTest::newRow("unknown grant") << Fields{{"grant_type", "password"}, {"client_id", kClient}, {"client_secret", kSecret}}
                                   << form << 400 << "unsupported_grant_type";
    // Two scopes are asked for in one space-separated value. The request is refused as a whole,
    // not granted with a shorter scope.
    QTest::newRow("scope beyond the four") << Fields{{"grant_type", "client_credentials"},
                                                    {"client_id", kClient},
                                                    {"client_secret", kSecret},
                                                    {"scope", "poslink/stores/get poslink/refunds/create"}}
                                           << form << 400 << "invalid_scope";
    QTest::newRow("no grant type") << Fields{{"client_id", kClient}, {"client_secret", kSecret}} << form << 400
                                   << "invalid_request";
    // Works because Fields is a list and not a map: both grant_type entries reach the wire, and
    // even equal values count as a malformed request.
    QTest::newRow("a field twice") << Fields{{"grant_type", "client_credentials"}, {"grant_type", "client_credentials"},
                                             {"client_id", kClient}, {"client_secret", kSecret}}
                                   << form << 400 << "invalid_request";
    // The body is still form-encoded by formBody(); just the header claims JSON.
    QTest::newRow("JSON instead of a form") << Fields{{"grant_type", "client_credentials"}} << QByteArray("application/json")
                                            << 400 << "invalid_request";
    // A missing parameter is invalid_request, while the next row sends a token the fake does not
    // know and gets invalid_grant.
    QTest::newRow("refresh without a token") << Fields{{"grant_type", "refresh_token"}, {"client_id", kClient}, {"client_secret", kSecret}}
                                             << form << 400 << "invalid_request";
    QTest::newRow("unknown refresh token") << Fields{{"grant_type", "refresh_token"}, {"client_id", kClient},
                                                     {"client_secret", kSecret}, {"refresh_token", "made-up"}}
                                           << form << 400 << "invalid_grant";
    QTest::newRow("unknown device code") << Fields{{"grant_type", kDeviceGrant}, {"client_id", kClient},
                                                   {"client_secret", kSecret}, {"device_code", "made-up"}}
                                         << form << 400 << "invalid_grant";
}

// Calls send() itself because token() fixes the content type, which is one of the columns here.
// Besides the code, a refusal must carry a description that is not empty.
void TestFakeTeyaIdentity::grantChecks()
{
    QFETCH(Fields, fields);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(QString, error);

    const LoopbackReply reply = m_identity->send("POST", FakeTeyaIdentity::kTokenPath, formBody(fields),
                                                 {{"Content-Type", contentType}});

    QCOMPARE(reply.status, status);
    QCOMPARE(text(reply.json()["error"]), error);
    QVERIFY(!text(reply.json()["error_description"]).isEmpty());
}

// Checks both directions: an encoded secret arrives unchanged, and the same secret sent raw does
// not match.
void TestFakeTeyaIdentity::formDecodingKeepsPlusAndAmpersand()
{
    const LoopbackReply encoded = token({{"grant_type", "client_credentials"}, {"client_id", kClient}, {"client_secret", kSecret}});
    QCOMPARE(encoded.status, 200);
    // Reads the request as the fake recorded it and decodes it with the fake's own form(). The
    // secret was posted as the last field, so it must be the last one received.
    const Fields received = FakeTeyaIdentity::form(m_teya->identity().tokenRequests().last());
    QCOMPARE(received.last(), (std::pair<QString, QString>("client_secret", kSecret)));

    // A "+" sent bare is a space to a form reader, and a bare "&" splits the field.
    const QByteArray careless = "grant_type=client_credentials&client_id=kiosk-client&client_secret=s3cr+t&key=1 2";
    // The reader gets client_secret as "s3cr t" and a separate field key holding "1 2", so the
    // secret is wrong and the answer is 401.
    QCOMPARE(m_identity->send("POST", FakeTeyaIdentity::kTokenPath, careless, kForm).status, 401);
}

// Uses the device grant because client credentials give no refresh token. The approval comes
// before the first poll, so that poll returns the tokens at once.
void TestFakeTeyaIdentity::expiredAccessTokenIsRefusedButRefreshWorks()
{
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    QVERIFY(device);
    m_teya->identity().approveDevice(text((*device)["user_code"]));
    const Json tokens = token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                               {"device_code", text((*device)["device_code"])}})
                            .json();
    const QByteArray bearer = "Bearer " + text(tokens["access_token"]).toLatin1();
    QCOMPARE(m_api->send("GET", "/poslink/v1/stores", {}, {{"Authorization", bearer}}).status, 200);

    // The same bearer was accepted just above, so the 401 that follows can be put down to the
    // expiry. Refresh tokens are left alone by this call, as the refresh further down shows.
    m_teya->identity().expireAccessTokens();
    const LoopbackReply refused = m_api->send("GET", "/poslink/v1/stores", {}, {{"Authorization", bearer}});
    QCOMPARE(refused.status, 401);
    QCOMPARE(text(refused.json()["title"]), QString("Unauthorized"));

    const LoopbackReply refreshed = token({{"grant_type", "refresh_token"}, {"client_id", kClient}, {"client_secret", kSecret},
                                           {"refresh_token", text(tokens["refresh_token"])}});
    QCOMPARE(refreshed.status, 200);
    const QByteArray fresh = "Bearer " + text(refreshed.json()["access_token"]).toLatin1();
    QCOMPARE(m_api->send("GET", "/poslink/v1/stores", {}, {{"Authorization", fresh}}).status, 200);
}

// By default a refresh hands out a new refresh token and ends the old one.
void TestFakeTeyaIdentity::refreshReplacesTheRefreshToken()
{
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    m_teya->identity().approveDevice(text((*device)["user_code"]));
    const QString first = text(token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                                      {"device_code", text((*device)["device_code"])}})
                                   .json()["refresh_token"]);
    // Kept as one list so that the identical request can be sent twice: the first succeeds, the
    // second presents a token that has been replaced.
    const Fields refresh = {{"grant_type", "refresh_token"}, {"client_id", kClient}, {"client_secret", kSecret}, {"refresh_token", first}};

    const Json renewed = token(refresh).json();
    QVERIFY(!text(renewed["refresh_token"]).isEmpty());
    QVERIFY(text(renewed["refresh_token"]) != first);
    QCOMPARE(text(token(refresh).json()["error"]), QString("invalid_grant"));
}

// The counterpart of the replacing case: with the switch set, the answer leaves refresh_token out,
// and the caller goes on using the one it has.
void TestFakeTeyaIdentity::refreshCanKeepTheRefreshToken()
{
    m_teya->identity().setRefreshKeepsRefreshToken(true);
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    m_teya->identity().approveDevice(text((*device)["user_code"]));
    const QString kept = text(token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                                     {"device_code", text((*device)["device_code"])}})
                                  .json()["refresh_token"]);
    const Fields refresh = {{"grant_type", "refresh_token"}, {"client_id", kClient}, {"client_secret", kSecret}, {"refresh_token", kept}};

    const Json once = token(refresh).json();
    QVERIFY(!text(once["access_token"]).isEmpty());
    QVERIFY(!once.contains("refresh_token"));
    // A second refresh with the same token proves that the first one did not use it up.
    QCOMPARE(token(refresh).status, 200);
}

void TestFakeTeyaIdentity::revokedRefreshTokenIsRefused()
{
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    m_teya->identity().approveDevice(text((*device)["user_code"]));
    const QString refreshToken = text(token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                                             {"device_code", text((*device)["device_code"])}})
                                          .json()["refresh_token"]);

    // Revoked after the token was handed out, so the refusal concerns a token that was really
    // issued. It reads the same as for an unknown one: 400 with invalid_grant.
    m_teya->identity().revokeRefreshTokens();

    const LoopbackReply refused = token({{"grant_type", "refresh_token"}, {"client_id", kClient}, {"client_secret", kSecret},
                                         {"refresh_token", refreshToken}});
    QCOMPARE(refused.status, 400);
    QCOMPARE(text(refused.json()["error"]), QString("invalid_grant"));
}

// Walks one device code through its whole life with the same poll request, using the client that
// lacks the client-credentials grant. The polls follow each other at once; the test does not wait
// out the five-second interval.
void TestFakeTeyaIdentity::deviceCodeGoesFromPendingToToken()
{
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kDeviceOnlyClient, kSecret);
    QVERIFY(device);
    QCOMPARE((*device)["interval"].get<int>(), 5);
    QCOMPARE((*device)["expires_in"].get<int>(), 600);
    const QString userCode = text((*device)["user_code"]);
    QVERIFY(text((*device)["verification_uri_complete"]).endsWith("user_code=" + userCode));
    const Fields poll = {{"grant_type", kDeviceGrant}, {"client_id", kDeviceOnlyClient}, {"client_secret", kSecret},
                         {"device_code", text((*device)["device_code"])}};

    QCOMPARE(text(token(poll).json()["error"]), QString("authorization_pending"));
    // Affects one poll: the next gets slow_down, and the one after is back to
    // authorization_pending.
    m_teya->identity().slowDownNextPolls(1);
    QCOMPARE(text(token(poll).json()["error"]), QString("slow_down"));
    QCOMPARE(text(token(poll).json()["error"]), QString("authorization_pending"));

    m_teya->identity().approveDevice(userCode);
    const LoopbackReply granted = token(poll);
    QCOMPARE(granted.status, 200);
    QVERIFY(!text(granted.json()["access_token"]).isEmpty());
    QVERIFY(!text(granted.json()["refresh_token"]).isEmpty());
    // A device code can be exchanged once; after that it counts as an invalid grant.
    QCOMPARE(text(token(poll).json()["error"]), QString("invalid_grant"));
}

// An approval that comes after the expiry does not bring the code back: the poll gets
// expired_token, not tokens.
void TestFakeTeyaIdentity::deviceCodeRunsOut()
{
    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    m_teya->identity().expireDeviceCodes();
    m_teya->identity().approveDevice(text((*device)["user_code"]));

    const LoopbackReply reply = token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                                       {"device_code", text((*device)["device_code"])}});
    QCOMPARE(reply.status, 400);
    QCOMPARE(text(reply.json()["error"]), QString("expired_token"));
    // Refused credentials yield an empty optional, so there is no device code to poll with.
    QVERIFY(!m_teya->identity().startDeviceAuthorization(kClient, "wrong"));
}

// The kiosk's path to a device login: it posts the Teya credentials to the backend as JSON, the
// backend calls the function it was given, and the result comes back under "data".
void TestFakeTeyaIdentity::backendStartsTheDeviceLogin()
{
    FakeBackend backend(DemoStore{});
    QVERIFY(backend.listen());
    // The lambda reaches m_teya through this. The backend is a local of the test and is gone
    // before cleanup() resets m_teya.
    backend.setTeyaDeviceAuth([this](const QString& id, const QString& secret) {
        return m_teya->identity().startDeviceAuthorization(id, secret);
    });
    const QString kioskToken = backend.activate("device-1");
    LoopbackClient client(backend.origin());

    const Json body = {{"client_id", kClient.toStdString()}, {"client_secret", kSecret.toStdString()}};
    const LoopbackReply reply = client.send("POST", FakeBackend::apiPath("kiosk/teya-device-auth"),
                                            QByteArray::fromStdString(body.dump()),
                                            {{"Authorization", "Bearer " + kioskToken.toLatin1()}});

    QCOMPARE(reply.status, 200);
    const Json data = reply.json()["data"];
    QCOMPARE_JSON(reply.json()["success"], true);
    // Polling the identity server directly shows that the code came from there. A code it had not
    // issued would get invalid_grant instead of authorization_pending.
    QCOMPARE(text(token({{"grant_type", kDeviceGrant}, {"client_id", kClient}, {"client_secret", kSecret},
                         {"device_code", text(data["device_code"])}})
                      .json()["error"]),
             QString("authorization_pending"));
}

// Each row breaks one thing and leaves the rest in order, so the status can be traced to that one
// cause.
void TestFakeTeyaIdentity::backendDeviceLoginRefusals_data()
{
    QTest::addColumn<bool>("withKioskToken");
    QTest::addColumn<bool>("teyaWired");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("status");

    QTest::newRow("without the kiosk's token") << false << true << kSecret << 401;
    QTest::newRow("without a client secret") << true << true << QString() << 422;
    // Here startDeviceAuthorization() returns an empty optional, which the backend reports as 422,
    // the same status as for a missing secret.
    QTest::newRow("a secret Teya refuses") << true << true << "wrong" << 422;
    QTest::newRow("Teya out of reach") << true << false << kSecret << 502;
}

void TestFakeTeyaIdentity::backendDeviceLoginRefusals()
{
    QFETCH(bool, withKioskToken);
    QFETCH(bool, teyaWired);
    QFETCH(QString, secret);
    QFETCH(int, status);

    FakeBackend backend(DemoStore{});
    QVERIFY(backend.listen());
    // Without this function the backend has no way to start the login, which stands for Teya being
    // out of reach and must give 502.
    if (teyaWired) {
        backend.setTeyaDeviceAuth([this](const QString& id, const QString& clientSecret) {
            return m_teya->identity().startDeviceAuthorization(id, clientSecret);
        });
    }
    // Activated in all rows, even where the token is then left out of the headers, so the 401 row
    // differs in nothing but the missing header.
    const QString kioskToken = backend.activate("device-1");
    LoopbackClient client(backend.origin());
    const Headers headers = withKioskToken ? Headers{{"Authorization", "Bearer " + kioskToken.toLatin1()}} : Headers{};

    const Json body = {{"client_id", kClient.toStdString()}, {"client_secret", secret.toStdString()}};
    const LoopbackReply reply = client.send("POST", FakeBackend::apiPath("kiosk/teya-device-auth"),
                                            QByteArray::fromStdString(body.dump()), headers);

    QCOMPARE(reply.status, status);
    QCOMPARE_JSON(reply.json()["success"], false);
    QVERIFY(!text(reply.json()["message"]).isEmpty());
}

// Needs a FakeTeya of its own, as the one from init() is already listening without a certificate.
// Both of its origins must then be https.
void TestFakeTeyaIdentity::servesTlsWithTheTestAuthority()
{
    FakeTeya teya;
    teya.identity().addClient(kClient, kSecret);
    QVERIFY(teya.listen(FakeTls::signedByAuthority()));
    QCOMPARE(teya.identityOrigin().scheme(), QString("https"));
    QCOMPARE(teya.apiOrigin().scheme(), QString("https"));
    // A copy of the default configuration, so the added authority is trusted by this client alone.
    // The handshake still verifies the certificate chain, which is the point of the test.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(FakeTls::authority());
    LoopbackClient client(teya.identityOrigin(), trusting);

    const LoopbackReply reply = client.send(
        "POST", FakeTeyaIdentity::kTokenPath,
        formBody({{"grant_type", "client_credentials"}, {"client_id", kClient}, {"client_secret", kSecret}}), kForm);

    QCOMPARE(reply.status, 200);
}

// Runs with a QCoreApplication: the network code needs an event loop but no display. As the
// Q_OBJECT class is defined in a .cpp file, its moc output has to be included below.
QTEST_GUILESS_MAIN(TestFakeTeyaIdentity)
#include "tst_fake_teya_identity.moc"
