/*
 * Builds error reports and posts them to the backend, at most one per key within the cooldown. The
 * public entry points differ only in the type, screen and key they form. Both report() and
 * reportUiWarning() end in send(), which checks the cooldown, builds the body, reads the token and
 * posts. The table of last report times is static and has no lock, so calls must stay on one
 * thread.
 */
#include "core/backend/crash_report_service.h"

#include "core/base/current_screen.h"
#include "core/config/app_version.h"
#include "core/config/kiosk_config.h"
#include "platform/device_info.h"
#include "core/backend/http_exchange.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"

#include <QDebug>

using namespace std::chrono_literals;

QHash<QString, qint64> CrashReportService::_lastReportTimes;

namespace {

// The log text in send() repeats this as "5m", so the two change together.
constexpr qint64 kCooldownMs = 300'000;
constexpr Clock::Duration kSendLimit = 15s;

}  // namespace

Json CrashReportService::_errorReport(const QString& message, const QString& type, const QString& screen,
                                      const QString& stackTrace)
{
    // Without device information both device fields go out as empty strings, so the body keeps the
    // same keys.
    const std::optional<DeviceInfo> device = DeviceInfo::read();
    return {
        {"error_type", type.toStdString()},
        {"error_message", message.toStdString()},
        {"stack_trace", stackTrace.toStdString()},
        {"current_screen", screen.toStdString()},
        {"device_model", device ? device->computerName : std::string()},
        {"os_version", device ? device->osVersion : std::string()},
        {"app_version", appVersion().toStdString()},
        {"kiosk_name", KioskConfig::kioskName().toStdString()},
        {"timestamp", Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()},
    };
}

QCoro::Task<> CrashReportService::report(QString message, QString type, std::optional<QString> screen,
                                         QString stackTrace)
{
    const QString reportScreen = screen.value_or(currentScreenName());
    // The message is not part of the key: two different messages of one type on one screen, such
    // as "network_error|Menu Screen", count as one report within the cooldown.
    QCoro::Task<> sending = send(type + QLatin1Char('|') + reportScreen, message, type, reportScreen, stackTrace);
    co_await std::move(sending);
}

QCoro::Task<> CrashReportService::reportUiWarning(QString message)
{
    const QString type = QStringLiteral("crash");
    const QString screen = currentScreenName();
    QCoro::Task<> sending = send(type + QLatin1Char('|') + screen + QStringLiteral("|ui"), message, type, screen, {});
    co_await std::move(sending);
}

QCoro::Task<> CrashReportService::send(QString key, QString message, QString type, QString reportScreen,
                                       QString stackTrace)
{
    // Monotonic, so a change of the wall clock neither stretches nor cuts the quiet period.
    const qint64 now = Clock::monotonicMs();
    // Checked and recorded without a wait between them, so two reports started together send one;
    // a report dropped later (no token, failed send) still starts the quiet period.
    const auto last = _lastReportTimes.constFind(key);
    // With the last report at 1,000 ms, one at 300,999 ms is skipped and one at 301,000 ms goes
    // out.
    if (last != _lastReportTimes.cend() && now - *last < kCooldownMs) {
        qInfo().noquote() << "[CrashReport] Skipping duplicate: " + key + " (cooldown 5m)";
        co_return;
    }
    _lastReportTimes.insert(key, now);

    // Built before the first wait, so the timestamp and screen are those of the error, not of the
    // sending.
    const Json body = _errorReport(message, type, reportScreen, stackTrace);
    const std::optional<QString> token = co_await KioskApi::_token();
    if (!token || token->isEmpty())
        co_return;
    const QNetworkRequest request = KioskApi::jsonRequest(KioskApi::apiUrl(QStringLiteral("kiosk/report-error")), token, true);
    const QByteArray verb = "POST";
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    try {
        co_await httpExchange(request, verb, bytes, kSendLimit);
        // httpExchange() returns for any HTTP status, so this line means that the server answered.
        qInfo().noquote() << "[CrashReport] Sent: " + key;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CrashReport] Failed to send report: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> CrashReportService::reportNoResponse(QString label)
{
    const QString message = QStringLiteral("User tapped \"") + label + QStringLiteral("\" but received no response.");
    const QString type = QStringLiteral("no_response");
    // The label is in the message but not in the key, so two silent buttons on one screen share a
    // cooldown.
    co_await report(message, type);
}
