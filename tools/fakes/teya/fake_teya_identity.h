#pragma once

#include "fake_http_server.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// Teya's identity host as the kiosk meets it: the OAuth 2 token endpoint with the client-credentials,
// refresh-token and device-code grants, and the device authorisations that the merchant backend
// starts on a kiosk's behalf. Tokens are random texts; the fake remembers what each one is worth.
class FakeTeyaIdentity
{
public:
    static const QString kTokenPath;
    // The scopes a client may ask for; a token without a stated scope gets them all.
    static const QStringList kScopes;

    explicit FakeTeyaIdentity(FakeHttpServer& server);

    // A client refused the client-credentials grant gets "unauthorized_client" and must use the
    // device login.
    void addClient(const QString& id, const QString& secret, bool clientCredentialsAllowed = true);

    // "expires_in" of the access tokens issued from now on, in seconds (3600 unless set).
    void setTokenLifetime(int seconds);
    // A refresh answers without a new refresh token, and the one used stays valid.
    void setRefreshKeepsRefreshToken(bool keep);
    // Every access token issued so far is refused from now on; refresh tokens stay good.
    void expireAccessTokens();
    void revokeRefreshTokens();
    bool acceptsAccessToken(const QByteArray& token) const;

    // The sign-ins it holds, as Teya keeps them across a restart: {"access_tokens": {token: expiry
    // in milliseconds since the epoch}, "refresh_tokens": {token: client id}}; tokens already run
    // out are left out. restoreSignIns adds those of such an object; it throws
    // nlohmann::json::exception when the object is not one.
    nlohmann::ordered_json signIns() const;
    void restoreSignIns(const nlohmann::ordered_json& signIns);

    // What the backend's device authorisation gives the kiosk ("device_code", "user_code",
    // "verification_uri", "verification_uri_complete", "expires_in", "interval"); none when the
    // client is unknown or its secret wrong.
    std::optional<nlohmann::ordered_json> startDeviceAuthorization(const QString& clientId, const QString& clientSecret);
    // The merchant signs in at the verification page and approves the code.
    void approveDevice(const QString& userCode);
    // The next polls of a pending code are told to slow down instead of to wait.
    void slowDownNextPolls(int times);
    // Every code handed out so far has run out.
    void expireDeviceCodes();
    // The tokens a finished device login of the client holds ("access_token", "refresh_token",
    // "expires_in"), for a kiosk set up before the test starts.
    nlohmann::ordered_json approvedDeviceLogin(const QString& clientId);

    // The form fields of a token request, decoded, in the order sent.
    static QList<std::pair<QString, QString>> form(const FakeHttpRequest& request);
    QList<FakeHttpRequest> tokenRequests() const;

private:
    struct Client
    {
        QString secret;
        bool clientCredentialsAllowed = true;
    };
    struct AccessToken
    {
        QDeadlineTimer expiry;
    };
    struct DeviceCode
    {
        enum class State { Pending, Approved, Expired, Used };
        QString clientId;
        QString userCode;
        State state = State::Pending;
    };

    FakeHttpReply token(const FakeHttpRequest& request);
    FakeHttpReply clientCredentials(const QString& scope);
    FakeHttpReply refresh(const QString& clientId, const QString& refreshToken);
    FakeHttpReply deviceToken(const QString& clientId, const QString& deviceCode);
    nlohmann::ordered_json issueTokens(const QString& clientId, const QString& scope, bool withRefreshToken);

    FakeHttpServer& m_server;
    QHash<QString, Client> m_clients;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, QString> m_refreshTokens;  // token → client id
    QHash<QString, DeviceCode> m_deviceCodes;
    int m_tokenLifetime = 3600;
    bool m_refreshKeepsRefreshToken = false;
    int m_slowDowns = 0;
};
