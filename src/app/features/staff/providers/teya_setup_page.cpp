/*
 * Signs the kiosk in to Teya and then opens the store list. It first asks for a token with the
 * client's own credentials; if Teya refuses that client, it starts a device login, showing a code
 * and address while one coroutine polls for approval and a timer counts down. Both ways end by
 * storing the token and calling _fetchStores. The coroutines outlive the calls that start them, so
 * m_attempt and m_login number the runs and let an outdated one notice that it must stop.
 */
#include "features/staff/providers/teya_setup_page.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "features/staff/providers/provider_formats.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_storage.h"
#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/view_url.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Added to the polling interval each time Teya asks for slower polling.
constexpr int kSlowDownSeconds = 5;

const QString kInvalidDeviceAuth = QStringLiteral("Invalid device auth response from Teya");
// The backend has no device login for this kiosk: the client's own grant must be allowed instead.
const QString kNoDeviceLogin = QStringLiteral(
    "Teya credentials are not configured for automated login.\n\n"
    "Please log in to the Teya Developer Portal, open your application, and enable the \"Client Credentials\" "
    "grant type for your OAuth client. Then retry.");

// A number's whole part; the fallback when the key is absent. Any other value is a broken reply.
int wholeNumber(const Json& reply, const char* key, int fallback)
{
    const Json* value = item_fields::valueAt(reply, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        throw TeyaError(kInvalidDeviceAuth);
    // A fraction is cut off, so 5.9 gives 5.
    return value->is_number_float() ? int(value->get<double>()) : int(value->get<qint64>());
}

// Unlike wholeNumber this does not throw: a missing or unreadable lifetime is passed on as
// unknown, and the sign-in goes on.
std::optional<qint64> tokenLifetimeOf(const Json& reply)
{
    const Json* value = item_fields::valueAt(reply, "expires_in");
    if (!value || !value->is_number())
        return std::nullopt;
    return value->is_number_float() ? qint64(value->get<double>()) : value->get<qint64>();
}

// A code Teya gives for a device code that can no longer be approved.
bool isDeadDeviceCode(const QString& text)
{
    return text.contains(QLatin1String("expired_token")) || text.contains(QLatin1String("bad_device_code"));
}

}  // namespace

TeyaSetupPageState::TeyaSetupPageState(QObject* parent) : QObject(parent)
{
    // Only the interval is set here; the timer runs just while a device login is open.
    m_countdownTimer.setInterval(Clock::realMs(1s));
    connect(&m_countdownTimer, &QTimer::timeout, this, &TeyaSetupPageState::countdownTick);
}

QString TeyaSetupPageState::countdownText() const
{
    // The upper bound is raised to at least 0 because std::clamp needs its bounds in order, even
    // if Teya sends a negative lifetime. With 300 seconds and 12 elapsed, 288 remain, shown as
    // "04:48".
    return provider_formats::formatCountdown(std::clamp(m_expiresIn - m_elapsedSeconds, 0, std::max(m_expiresIn, 0)));
}

void TeyaSetupPageState::authenticate()
{
    fireAndForget(_authenticate());
}

void TeyaSetupPageState::cancel()
{
    close();
}

QCoro::Task<> TeyaSetupPageState::_authenticate()
{
    QPointer<TeyaSetupPageState> self(this);
    // A later call raises the number, and this one then ends at the check after its waits instead
    // of showing an outdated result.
    const int attempt = ++m_attempt;
    // Ends a device login still open from an earlier try, so that its poll and countdown cannot
    // act on the new one.
    stopDeviceLogin();
    m_step = authStep;
    m_loading = true;
    m_errorText.clear();
    emit changed();

    // Copied so that the awaited calls work on values that neither a property change nor the
    // page's end can alter.
    const QString clientId = m_clientId;
    const QString clientSecret = m_clientSecret;
    // The handlers only record what happened, because C++ allows no co_await inside a catch block
    // and a refusal has to be followed by one.
    bool refused = false;
    std::optional<QString> failure;
    try {
        const Json grant = co_await TeyaService::grantClientCredentials(clientId, clientSecret);
        if (!self)
            co_return;
        const QString token = item_fields::text(grant, "access_token");
        const std::optional<qint64> lifetime = tokenLifetimeOf(grant);
        const QString tokenType = QStringLiteral("client_credentials");
        co_await TeyaStorage::saveTeyaAuth(KioskConfig::isTestPaymentEnabled(), token, lifetime, std::nullopt, tokenType);
        if (!self)
            co_return;
        // Set only once the token is stored; if storing fails, the handler below takes over and
        // the store list is not opened.
        m_accessToken = token;
    } catch (const TeyaUnauthorizedClientException&) {
        refused = true;
    } catch (const std::exception& error) {
        failure = provider_formats::failureText(error);
    }
    if (!self || attempt != m_attempt)
        co_return;
    if (refused) {
        co_await _startDeviceAuth();
        co_return;
    }
    if (failure) {
        showFailure(*failure);
        co_return;
    }
    _fetchStores();
}

QCoro::Task<> TeyaSetupPageState::_startDeviceAuth()
{
    QPointer<TeyaSetupPageState> self(this);
    m_loading = true;
    m_errorText.clear();
    emit changed();

    const QString clientId = m_clientId;
    const QString clientSecret = m_clientSecret;
    std::optional<QString> failure;
    try {
        const Json reply = co_await TeyaService::initiateDeviceAuth(clientId, clientSecret);
        if (!self)
            co_return;
        // Throws on a broken reply, which the handler below turns into a message like any failure
        // of the request itself.
        readDeviceLogin(reply);
    } catch (const std::exception& error) {
        failure = provider_formats::failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        // A missing device login is recognised by the failure's text alone, so these fragments
        // must stay in step with what failureText gives.
        const bool noDeviceLogin = failure->contains(QLatin1String("not found")) || failure->contains(QLatin1String("404"));
        showFailure(noDeviceLogin ? kNoDeviceLogin : *failure);
        co_return;
    }

    m_step = deviceAuthStep;
    m_loading = false;
    m_elapsedSeconds = 0;
    emit changed();
    // Taken after readDeviceLogin has filled in the code and interval, which the poll copies as it
    // starts. The poll lives as long as this number is the current one.
    const int login = ++m_login;
    m_countdownTimer.start();
    fireAndForget(_pollDeviceToken(login));
}

void TeyaSetupPageState::readDeviceLogin(const Json& reply)
{
    using provider_formats::firstText;
    const QString deviceCode = firstText(reply, {"device_code"});
    // The order is the preference: a "complete" address wins over the plain one of the same
    // spelling.
    const QString verificationUrl = firstText(
        reply, {"verification_url_complete", "verification_url", "verification_uri_complete", "verification_uri"});
    const int interval = wholeNumber(reply, "interval", 5);
    const int expiresIn = wholeNumber(reply, "expires_in", 300);
    // Everything that can be refused is checked before the first member is set, so a broken reply
    // leaves no mixture of old and new login data.
    if (deviceCode.isEmpty() || verificationUrl.isEmpty())
        throw TeyaError(kInvalidDeviceAuth);

    m_deviceCode = deviceCode;
    m_verificationUrl = verificationUrl;
    m_userCode = firstText(reply, {"user_code"});
    m_pollInterval = interval;
    m_expiresIn = expiresIn;
    // The picture is optional: if it is missing or unreadable, the login goes on with the address
    // and user code alone.
    const QByteArray image = _qrBytes(firstText(reply, {"qr_code"}));
    m_qrImage = image.isEmpty() ? QString() : QStringLiteral("data:image/png;base64,") + QString::fromLatin1(image.toBase64());
}

QByteArray TeyaSetupPageState::_qrBytes(const QString& qrCode)
{
    QString text = qrCode;
    // Keeps what follows the comma of a data address. Without a comma indexOf gives -1 and the
    // whole text stays; its colon is not a Base64 character, so decoding fails and no picture is
    // shown.
    if (text.startsWith(QLatin1String("data:")))
        text = text.mid(text.indexOf(u',') + 1);
    if (text.isEmpty())
        return {};
    // Strict decoding, since the default would skip invalid characters and might pass on damaged
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    if (!decoded || !image.loadFromData(*decoded))
        return {};
    // Shown as PNG whatever Teya sent, so the view's image address names its type truly.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void TeyaSetupPageState::countdownTick()
{
    ++m_elapsedSeconds;
    // Signalled before the closing check, so the view can still show "00:00". With a lifetime of
    // 300 the page closes on the 300th tick.
    emit changed();
    if (m_elapsedSeconds >= m_expiresIn)
        close();
}

QCoro::Task<> TeyaSetupPageState::_pollDeviceToken(int login)
{
    QPointer<TeyaSetupPageState> self(this);
    // A local copy, so slowing down affects this login only and the next one starts from the
    // interval Teya sends.
    int interval = m_pollInterval;
    const QString clientId = m_clientId;
    const QString clientSecret = m_clientSecret;
    const QString deviceCode = m_deviceCode;
    for (;;) {
        // At least one second, as an interval of zero or less would otherwise send requests
        // without a pause. The wait comes before the first request too.
        const Clock::Duration wait = std::chrono::seconds(std::max(interval, 1));
        co_await Clock::sleep(wait);
        // Checked after the sleep and again after the request, because the page may have gone, or
        // the login may have ended, during either one.
        if (!self || m_login != login)
            co_return;

        TeyaDevicePoll poll;
        std::optional<QString> failure;
        bool deadCode = false;
        try {
            poll = co_await TeyaService::pollDeviceToken(clientId, clientSecret, deviceCode);
        } catch (const TeyaError& error) {
            failure = provider_formats::failureText(error);
            // The error's code and its shown text are both searched, as either may carry the word
            // that marks a dead code.
            deadCode = isDeadDeviceCode(error.code()) || isDeadDeviceCode(*failure);
        } catch (const std::exception& error) {
            failure = provider_formats::failureText(error);
            deadCode = isDeadDeviceCode(*failure);
        }
        if (!self || m_login != login)
            co_return;
        if (failure) {
            // A dead code closes the page, just as a countdown that has run out does; any other
            // failure returns to the first step with its text.
            stopDeviceLogin();
            if (deadCode)
                close();
            else
                showFailure(*failure);
            co_return;
        }
        if (!poll.token) {
            // The longer wait stays for the rest of this login: from 5 seconds it goes to 10, then
            // 15.
            if (poll.slowDown)
                interval += kSlowDownSeconds;
            continue;
        }

        // Done before the token is stored, so the countdown cannot close the page in the meantime.
        // It also changes m_login, which is why the checks from here on look only at whether the
        // page still exists.
        stopDeviceLogin();
        const QString token = item_fields::text(*poll.token, "access_token");
        const std::optional<qint64> lifetime = tokenLifetimeOf(*poll.token);
        const QString refresh = item_fields::text(*poll.token, "refresh_token");
        // An empty text means Teya sent no refresh token, and it is stored as none.
        const std::optional<QString> refreshToken = refresh.isEmpty() ? std::nullopt : std::optional<QString>(refresh);
        std::optional<QString> saveFailure;
        try {
            co_await TeyaStorage::saveTeyaAuth(KioskConfig::isTestPaymentEnabled(), token, lifetime, refreshToken);
        } catch (const std::exception& error) {
            saveFailure = provider_formats::failureText(error);
        }
        if (!self)
            co_return;
        if (saveFailure) {
            showFailure(*saveFailure);
            co_return;
        }
        m_accessToken = token;
        _fetchStores();
        co_return;
    }
}

// Changing the number does not break off a request under way; the poll sees it at its next check
// and ends without acting on the answer. Calling this with no login open does no harm.
void TeyaSetupPageState::stopDeviceLogin()
{
    ++m_login;
    m_countdownTimer.stop();
}

void TeyaSetupPageState::showFailure(const QString& text)
{
    // Returns to the first step, so a failed device login no longer shows its code.
    m_step = authStep;
    m_errorText = text;
    m_loading = false;
    emit changed();
}

void TeyaSetupPageState::_fetchStores()
{
    if (m_accessToken.isEmpty())
        return;
    Navigator::Route route;
    route.source = viewUrl(QStringLiteral("features/staff/providers/TeyaStoreListPage.qml"));
    // The new page also receives this page's route id, besides the token and the values handed to
    // this page.
    route.properties = {{QStringLiteral("accessToken"), m_accessToken},
                        {QStringLiteral("accentColor"), m_accentColor},
                        {QStringLiteral("currentTerminal"), m_currentTerminal},
                        {QStringLiteral("connectAction"), m_connectAction},
                        {QStringLiteral("setupRouteId"), m_routeId}};
    pushRoute(std::move(route));
}

void TeyaSetupPageState::close()
{
    // The login is stopped first, so a poll still waiting cannot open the store list or show a
    // failure after the page has closed.
    stopDeviceLogin();
    const int ownRoute = m_routeId;
    Navigator::instance()->popRoute(ownRoute);
}
