#include "shell/app_error_hooks.h"

#include "core/base/current_screen.h"
#include "shell/startup_error.h"
#include "core/session/kiosk_storage.h"
#include "core/backend/crash_report_service.h"
#include "core/backend/error_reporting_client.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"

#include <QDebug>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>

namespace {

QString errorTextOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Stored and reported without waiting; neither call fails to its caller.
void keepAndReport(const QString& message, const QString& stackTrace)
{
    fireAndForget(KioskStorage::savePendingCrash(AppErrorHooks::pendingCrash(message, stackTrace)));
    fireAndForget(CrashReportService::report(message, QStringLiteral("crash"), std::nullopt, stackTrace));
}

// A record already waiting may be a real crash still to be reported at the next start: a warning
// never takes its place.
QCoro::Task<> keepUnlessOneIsWaiting(Json record)
{
    const std::optional<Json> waiting = co_await KioskStorage::loadPendingCrash();
    if (waiting)
        co_return;
    // Made before it is awaited: GCC 12 destroys the arguments of a call inside a co_await twice.
    QCoro::Task<> saving = KioskStorage::savePendingCrash(std::move(record));
    co_await std::move(saving);
}

}  // namespace

Json AppErrorHooks::pendingCrash(const QString& message, const QString& stackTrace)
{
    return {
        {"error_type", "crash"},
        {"error_message", message.toStdString()},
        {"stack_trace", stackTrace.toStdString()},
        {"current_screen", currentScreenName().toStdString()},
        {"timestamp", Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()},
    };
}

// A C++ exception carries no stack trace of its throw site; the record says so with an empty text.
void AppErrorHooks::handleUncaught(std::exception_ptr error)
{
    const QString message = errorTextOf(error);
    const QString stackTrace;
    ErrorReportingClient::capture(message, stackTrace);
    qWarning().noquote() << "[App] Uncaught: " + message;
    setStartupError(QStringLiteral("Uncaught: ") + message + QLatin1Char('\n') + stackTrace);
    keepAndReport(message, stackTrace);
}

void AppErrorHooks::install(QQmlEngine* engine)
{
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine, &QQmlEngine::warnings, engine, &AppErrorHooks::handleUiErrors);
}

void AppErrorHooks::handleUiErrors(const QList<QQmlError>& errors)
{
    for (const QQmlError& error : errors) {
        const QString message = error.toString();
        ErrorReportingClient::capture(message, {});
        qWarning().noquote() << message;
        setStartupError(message);
        fireAndForget(keepUnlessOneIsWaiting(AppErrorHooks::pendingCrash(message, {})));
        fireAndForget(CrashReportService::reportUiWarning(message));
    }
}
