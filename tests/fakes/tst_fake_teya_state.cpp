/*
 * Checks that sign-ins granted by the fake Teya still work once it starts again on the same state
 * folder. One test restarts it in process through KeptTeya, another kills and restarts the
 * fake-backend program, and a third offers a broken state file. In both restart tests the later
 * run gets nothing from the earlier one but the folder and the token strings held by the test, so
 * a token it accepts was read from the folder. Tokens come from form posts to the identity host
 * and are tried with a GET of the stores on the API host.
 */
#include "fake_backend_program.h"
#include "fake_teya.h"
#include "fake_teya_state_folder.h"
#include "fake_tls.h"
#include "loopback_client.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

const QString kClient = QStringLiteral("kiosk-client");
// Plus, ampersand, equals sign and blank all mean something in a form body, so a grant with this
// secret works only when they travel escaped, as %2B, %26, %3D and %20.
const QString kSecret = QStringLiteral("s3cr+t&key=1 2");
// The demo shop's Teya client (tools/fakes/demo_card_providers.cpp).
const QString kDemoClient = QStringLiteral("demo-kiosk-client");
const QString kDemoSecret = QStringLiteral("demo-kiosk-secret");
const Headers kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};

// Escapes names and values before joining them, so a separator inside a value can't split a field:
// {a: "1 2"}, {b: "x&y"} gives a=1%202&b=x%26y. An empty list gives an empty body.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Anything but a JSON string, null included, becomes an empty string instead of the exception get
// would throw; callers test for emptiness.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Adds the authority to a copy, so the process-wide default configuration stays as it was.
QSslConfiguration trustingTheTestAuthority()
{
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(FakeTls::authority());
    return trusting;
}

// The fake Teya on its state folder, as a program that runs it keeps it.
struct KeptTeya
{
    // Declared before the clients, so it is destroyed after them.
    FakeTeya teya;
    // Both clients stay null when the fake can't listen. Tests check identity first, because grant
    // and stores dereference them unchecked.
    std::unique_ptr<LoopbackClient> identity;
    std::unique_ptr<LoopbackClient> api;

    explicit KeptTeya(const QString& folder)
    {
        teya.identity().addClient(kClient, kSecret);
        // Comes before listen, so kept tokens are in place before a request can arrive. It throws
        // on a state file it can't read.
        FakeTeyaStateFolder::keep(teya, folder);
        if (teya.listen()) {
            identity = std::make_unique<LoopbackClient>(teya.identityOrigin());
            api = std::make_unique<LoopbackClient>(teya.apiOrigin());
        }
    }

    // Puts the client's credentials ahead of the given fields and returns the body whatever the
    // status, so a refusal is read from its "error" member.
    Json grant(const QList<std::pair<QString, QString>>& fields)
    {
        QList<std::pair<QString, QString>> all = {{"client_id", kClient}, {"client_secret", kSecret}};
        all.append(fields);
        return identity->send("POST", FakeTeyaIdentity::kTokenPath, formBody(all), kForm).json();
    }

    int stores(const QString& accessToken)
    {
        return api->send("GET", "/poslink/v1/stores", {}, {{"Authorization", "Bearer " + accessToken.toLatin1()}}).status;
    }
};

// fake-backend with the demo's card providers, Teya's sign-ins kept on a folder; it prints the Teya
// hosts it serves once listening.
FakeBackendProgram demoProgram(const QString& teyaFolder)
{
    return FakeBackendProgram(QStringLiteral(KIOSK_FAKE_BACKEND_PROGRAM),
                              {QStringLiteral("--card-payments"), QStringLiteral("--teya-state"), teyaFolder});
}

}  // namespace

// Teya keeps a kiosk's sign-in while the kiosk, the shop's computer or the demo start again: the
// fake keeps its tokens on a state folder, so a kiosk set up before pays at once after a restart.
class TestFakeTeyaState : public QObject
{
    Q_OBJECT

private slots:
    void signInsOutliveARestart()
    {
        QTemporaryDir folder;
        QString access;
        QString refresh;
        QString runOut;
        {
            // The scope ends this fake before the second one starts on the folder.
            KeptTeya first(folder.path());
            QVERIFY(first.identity);
            const std::optional<Json> device = first.teya.identity().startDeviceAuthorization(kClient, kSecret);
            first.teya.identity().approveDevice(text((*device)["user_code"]));
            const Json login = first.grant({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                            {"device_code", text((*device)["device_code"])}});
            access = text(login["access_token"]);
            refresh = text(login["refresh_token"]);
            // Set after the device grant, so only the token granted next is born run out; access
            // keeps its normal lifetime.
            first.teya.identity().setTokenLifetime(0);
            runOut = text(first.grant({{"grant_type", "client_credentials"}})["access_token"]);
            QVERIFY(!access.isEmpty() && !refresh.isEmpty() && !runOut.isEmpty());
            QCOMPARE(first.stores(access), 200);
        }

        KeptTeya second(folder.path());
        QVERIFY(second.identity);
        QCOMPARE(second.stores(access), 200);
        // The expiry has to be kept with the token, or a restart would bring a run-out token back
        // to life.
        QCOMPARE(second.stores(runOut), 401);
        const Json refreshed = second.grant({{"grant_type", "refresh_token"}, {"refresh_token", refresh}});
        QCOMPARE(second.stores(text(refreshed["access_token"])), 200);
        // The refresh replaced the refresh token, and that is kept too.
        KeptTeya third(folder.path());
        // The second fake is still running here, so it must have written the new refresh token
        // while serving, not on its way out.
        QVERIFY(third.identity);
        QCOMPARE(text(third.grant({{"grant_type", "refresh_token"}, {"refresh_token", refresh}})["error"]),
                 QStringLiteral("invalid_grant"));
        QVERIFY(!text(third.grant({{"grant_type", "refresh_token"}, {"refresh_token", text(refreshed["refresh_token"])}})["access_token"])
                     .isEmpty());
    }

    void unreadableStateIsRefused()
    {
        QTemporaryDir folder;
        QFile file(FakeTeyaStateFolder::stateFile(folder.path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // JSON cut off inside an array, as a half-written file would be.
        file.write("{\"access_tokens\": [");
        file.close();
        FakeTeya teya;
        // Starting with no tokens instead of throwing would fail here.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FakeTeyaStateFolder::keep(teya, folder.path()));
    }

    // The demo's program, killed and started again on the same folder: the token it granted before
    // still opens POSLink.
    void theDemoKeepsTeyaSignInsAcrossAKill()
    {
        QTemporaryDir folder;
        QString access;
        {
            FakeBackendProgram first = demoProgram(folder.path());
            // The hosts are printed once the program listens, so this has to hold before exported
            // is asked for one.
            QVERIFY2(first.listening(), qPrintable(first.output()));
            LoopbackClient identity(first.exported(QStringLiteral("KIOSK_TEYA_AUTH_URL")), trustingTheTestAuthority());
            const LoopbackReply granted = identity.send(
                "POST", FakeTeyaIdentity::kTokenPath,
                formBody({{"grant_type", "client_credentials"}, {"client_id", kDemoClient}, {"client_secret", kDemoSecret}}), kForm);
            QCOMPARE(granted.status, 200);
            access = text(granted.json()["access_token"]);
            // A killed program gets no chance to save on exit: the token must be on disk already.
            first.kill();
        }

        FakeBackendProgram second = demoProgram(folder.path());
        QVERIFY2(second.listening(), qPrintable(second.output()));
        QVERIFY(second.output().contains(FakeTeyaStateFolder::stateFile(folder.path())));
        LoopbackClient api(second.exported(QStringLiteral("KIOSK_TEYA_API_URL")), trustingTheTestAuthority());
        const LoopbackReply stores = api.send("GET", "/poslink/v1/stores", {}, {{"Authorization", "Bearer " + access.toLatin1()}});
        QCOMPARE(stores.status, 200);
    }
};

QTEST_GUILESS_MAIN(TestFakeTeyaState)
#include "tst_fake_teya_state.moc"
