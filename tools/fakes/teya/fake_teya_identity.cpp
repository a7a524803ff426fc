/*
 * Answers OAuth token requests from tables of clients, access tokens, refresh tokens and device
 * codes held in memory. token() checks the form and the client, then passes the request to one
 * method per grant type; a successful grant ends in issueTokens(), which fills the token tables. A
 * device login begins in startDeviceAuthorization(), waits for approveDevice() and is completed by
 * a poll with the device code. A client must be added before its token requests can succeed.
 * signIns() and restoreSignIns() carry tokens across runs, but neither clients nor device codes.
 */
#include "fake_teya_identity.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

const QString FakeTeyaIdentity::kTokenPath = QStringLiteral("/oauth/v2/oauth-token");
// Serves both as the list of scopes a client may ask for and as the grant when it names none.
const QStringList FakeTeyaIdentity::kScopes = {
    QStringLiteral("poslink/stores/get"),
    QStringLiteral("poslink/stores/id/terminals/get"),
    QStringLiteral("poslink/payment-requests/create"),
    QStringLiteral("poslink/payment-requests/id/get"),
};

namespace {

// Both values are only announced to the client. Codes expire through expireDeviceCodes(), and
// slow_down comes from slowDownNextPolls(), not from measured time.
constexpr int kDeviceCodeLifetime = 600;
constexpr int kDevicePollInterval = 5;

// The count must be a multiple of 4, because fillRange() works in 32-bit words: 32 bytes are 8
// words and give 64 hex digits.
QString randomHex(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), bytes / 4);
    return QString::fromLatin1(random.toHex());
}

// Eight letters in two groups, from an alphabet without look-alikes, as device logins show them.
QString randomUserCode()
{
    static constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";
    QString code;
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            code += u'-';
        // sizeof counts the terminating null, so one is taken off; bounded() excludes its limit,
        // which leaves the indexes 0 to 19.
        code += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    }
    return code;
}

FakeHttpReply oauthError(int status, const char* error, const char* description)
{
    return FakeHttpReply::json(status, {{"error", error}, {"error_description", description}});
}

}  // namespace

FakeTeyaIdentity::FakeTeyaIdentity(FakeHttpServer& server) : m_server(server)
{
    // The handler captures this object, so the server must not serve a token request after the
    // object is gone.
    m_server.route("POST", kTokenPath, [this](const FakeHttpRequest& request) { return token(request); });
}

void FakeTeyaIdentity::addClient(const QString& id, const QString& secret, bool clientCredentialsAllowed)
{
    m_clients.insert(id, {secret, clientCredentialsAllowed});
}

// Applies to tokens issued from now on; those already issued keep their deadline.
void FakeTeyaIdentity::setTokenLifetime(int seconds)
{
    m_tokenLifetime = seconds;
}

void FakeTeyaIdentity::setRefreshKeepsRefreshToken(bool keep)
{
    m_refreshKeepsRefreshToken = keep;
}

// Refresh tokens stay, so a client can still get a new access token without a new login.
void FakeTeyaIdentity::expireAccessTokens()
{
    m_accessTokens.clear();
}

// Access tokens already issued stay valid until their own deadline.
void FakeTeyaIdentity::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

// Expired tokens are not removed from the table, so being found is not enough.
bool FakeTeyaIdentity::acceptsAccessToken(const QByteArray& token) const
{
    const auto found = m_accessTokens.constFind(QString::fromLatin1(token));
    return found != m_accessTokens.constEnd() && !found->expiry.hasExpired();
}

// A deadline timer has no meaning in another run, so the expiry is turned into wall-clock
// milliseconds: a token with 90 seconds left is stored as now + 90000.
Json FakeTeyaIdentity::signIns() const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json access = Json::object();
    for (auto it = m_accessTokens.cbegin(); it != m_accessTokens.cend(); ++it) {
        if (!it->expiry.hasExpired())
            access[it.key().toStdString()] = now + it->expiry.remainingTime();
    }
    Json refresh = Json::object();
    for (auto it = m_refreshTokens.cbegin(); it != m_refreshTokens.cend(); ++it)
        refresh[it.key().toStdString()] = it.value().toStdString();
    return {{"access_tokens", access}, {"refresh_tokens", refresh}};
}

// Time spent stopped counts: a token saved with 90 seconds left has 60 after a pause of 30 seconds
// and is dropped after two minutes. Tokens are added to those already held, and at() throws when
// either list is missing.
void FakeTeyaIdentity::restoreSignIns(const Json& signIns)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& [token, expiresAt] : signIns.at("access_tokens").items()) {
        const qint64 remaining = expiresAt.get<qint64>() - now;
        if (remaining > 0)
            m_accessTokens.insert(QString::fromStdString(token), {QDeadlineTimer(remaining)});
    }
    for (const auto& [token, clientId] : signIns.at("refresh_tokens").items())
        m_refreshTokens.insert(QString::fromStdString(token), QString::fromStdString(clientId.get<std::string>()));
}

// An unknown client and a wrong secret both give nullopt. The flag for the client credentials
// grant plays no part here.
std::optional<Json> FakeTeyaIdentity::startDeviceAuthorization(const QString& clientId, const QString& clientSecret)
{
    const auto client = m_clients.constFind(clientId);
    if (client == m_clients.constEnd() || client->secret != clientSecret)
        return std::nullopt;

    const QString deviceCode = randomHex(32);
    const QString userCode = randomUserCode();
    m_deviceCodes.insert(deviceCode, {clientId, userCode});

    QUrl verification = m_server.origin();
    verification.setPath(QStringLiteral("/device"));
    QUrl complete = verification;
    complete.setQuery(QUrlQuery{{QStringLiteral("user_code"), userCode}});
    return Json{
        {"device_code", deviceCode.toStdString()},
        {"user_code", userCode.toStdString()},
        {"verification_uri", verification.toString().toStdString()},
        {"verification_uri_complete", complete.toString().toStdString()},
        {"expires_in", kDeviceCodeLifetime},
        {"interval", kDevicePollInterval},
    };
}

// The code must match exactly, hyphen included. Only a pending login changes, so approval cannot
// revive an expired or used code.
void FakeTeyaIdentity::approveDevice(const QString& userCode)
{
    for (DeviceCode& code : m_deviceCodes) {
        if (code.userCode == userCode && code.state == DeviceCode::State::Pending)
            code.state = DeviceCode::State::Approved;
    }
}

// Replaces the remaining count rather than adding to it; only polls for a pending code use it up.
void FakeTeyaIdentity::slowDownNextPolls(int times)
{
    m_slowDowns = times;
}

void FakeTeyaIdentity::expireDeviceCodes()
{
    for (DeviceCode& code : m_deviceCodes) {
        // An approved code that has not been redeemed expires as well. A used one keeps its state,
        // so polling it still reports invalid_grant instead of expired_token.
        if (code.state != DeviceCode::State::Used)
            code.state = DeviceCode::State::Expired;
    }
}

QList<std::pair<QString, QString>> FakeTeyaIdentity::form(const FakeHttpRequest& request)
{
    return decodeQuery(request.body);
}

QList<FakeHttpRequest> FakeTeyaIdentity::tokenRequests() const
{
    QList<FakeHttpRequest> requests;
    for (const FakeHttpRequest& request : m_server.journal()) {
        if (request.path == kTokenPath)
            requests.append(request);
    }
    return requests;
}

FakeHttpReply FakeTeyaIdentity::token(const FakeHttpRequest& request)
{
    // A prefix test, so that a charset parameter after the media type is accepted.
    if (!request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request", "The token request must be form-encoded.");

    QHash<QString, QString> fields;
    for (const auto& [name, value] : form(request)) {
        // The hash would silently keep the last value, so a repeated name has to be caught before
        // the insert.
        if (fields.contains(name))
            return oauthError(400, "invalid_request", "A parameter was sent twice.");
        fields.insert(name, value);
    }

    const QString grantType = fields.value(QStringLiteral("grant_type"));
    if (grantType.isEmpty())
        return oauthError(400, "invalid_request", "The grant_type parameter is missing.");
    const QString clientId = fields.value(QStringLiteral("client_id"));
    const auto client = m_clients.constFind(clientId);
    // The client is checked before the grant type is looked at, so a wrong secret with an
    // unsupported grant gives 401, not 400.
    if (client == m_clients.constEnd() || client->secret != fields.value(QStringLiteral("client_secret")))
        return oauthError(401, "invalid_client", "Client authentication failed.");

    if (grantType == "client_credentials") {
        if (!client->clientCredentialsAllowed)
            return oauthError(400, "unauthorized_client", "The client may not use the client credentials grant.");
        return clientCredentials(fields.value(QStringLiteral("scope")));
    }
    if (grantType == "refresh_token")
        return refresh(clientId, fields.value(QStringLiteral("refresh_token")));
    if (grantType == "urn:ietf:params:oauth:grant-type:device_code")
        return deviceToken(clientId, fields.value(QStringLiteral("device_code")));
    return oauthError(400, "unsupported_grant_type", "The grant type is not supported.");
}

// One unknown scope refuses the whole request. The reply carries no refresh token, and since
// issueTokens() uses the client id only to record one, an empty id is enough.
FakeHttpReply FakeTeyaIdentity::clientCredentials(const QString& scope)
{
    const QStringList asked = scope.split(u' ', Qt::SkipEmptyParts);
    for (const QString& one : asked) {
        if (!kScopes.contains(one))
            return oauthError(400, "invalid_scope", "The requested scope is invalid.");
    }
    const QString granted = asked.isEmpty() ? kScopes.join(u' ') : asked.join(u' ');
    return FakeHttpReply::json(200, issueTokens({}, granted, false));
}

// Gives the tokens of a completed device login without a device code, and does not check that the
// client was added.
Json FakeTeyaIdentity::approvedDeviceLogin(const QString& clientId)
{
    return issueTokens(clientId, kScopes.join(u' '), true);
}

FakeHttpReply FakeTeyaIdentity::refresh(const QString& clientId, const QString& refreshToken)
{
    if (refreshToken.isEmpty())
        return oauthError(400, "invalid_request", "The refresh_token parameter is missing.");
    // An unknown token yields an empty string, which differs from a non-empty client id, so
    // unknown, revoked and foreign tokens all get the same answer.
    if (m_refreshTokens.value(refreshToken) != clientId)
        return oauthError(400, "invalid_grant", "The refresh token is invalid or expired.");
    // The reply then has no refresh_token field, and the client goes on using the one it sent.
    if (m_refreshKeepsRefreshToken)
        return FakeHttpReply::json(200, issueTokens(clientId, kScopes.join(u' '), false));
    // Otherwise the token is exchanged: the old one stops working and the reply brings its
    // successor, so a client that fails to store the new one has to sign in again.
    m_refreshTokens.remove(refreshToken);
    return FakeHttpReply::json(200, issueTokens(clientId, kScopes.join(u' '), true));
}

FakeHttpReply FakeTeyaIdentity::deviceToken(const QString& clientId, const QString& deviceCode)
{
    if (deviceCode.isEmpty())
        return oauthError(400, "invalid_request", "The device_code parameter is missing.");
    const auto found = m_deviceCodes.find(deviceCode);
    // A code that belongs to another client is answered like an unknown one.
    if (found == m_deviceCodes.end() || found->clientId != clientId)
        return oauthError(400, "invalid_grant", "The device code is invalid.");

    switch (found->state) {
    case DeviceCode::State::Pending:
        // After slowDownNextPolls(2), two polls get slow_down and the third gets
        // authorization_pending, unless the login was approved in between.
        if (m_slowDowns > 0) {
            --m_slowDowns;
            return oauthError(400, "slow_down", "Polling too fast; wait 5 seconds longer between polls.");
        }
        return oauthError(400, "authorization_pending", "The user has not yet approved the device.");
    case DeviceCode::State::Expired:
        return oauthError(400, "expired_token", "The device code has expired.");
    case DeviceCode::State::Used:
        return oauthError(400, "invalid_grant", "The device code was already used.");
    case DeviceCode::State::Approved:
        break;
    }
    // Makes the code good for one login; the next poll with it ends in the Used case.
    found->state = DeviceCode::State::Used;
    return FakeHttpReply::json(200, issueTokens(clientId, kScopes.join(u' '), true));
}

Json FakeTeyaIdentity::issueTokens(const QString& clientId, const QString& scope, bool withRefreshToken)
{
    const QString access = randomHex(32);
    // Widened before the multiplication, because a lifetime of 3000000 seconds in milliseconds no
    // longer fits an int.
    m_accessTokens.insert(access, {QDeadlineTimer(qint64(m_tokenLifetime) * 1000)});
    Json reply = {
        {"access_token", access.toStdString()},
        {"token_type", "Bearer"},
        {"expires_in", m_tokenLifetime},
        {"scope", scope.toStdString()},
    };
    if (withRefreshToken) {
        const QString refreshToken = randomHex(32);
        // The client id is stored with the refresh token so that refresh() can refuse it to
        // another client; access tokens carry no owner.
        m_refreshTokens.insert(refreshToken, clientId);
        reply["refresh_token"] = refreshToken.toStdString();
    }
    return reply;
}
