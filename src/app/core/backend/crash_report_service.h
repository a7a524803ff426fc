#pragma once

#include "core/base/json.h"

#include <QHash>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Sends the kiosk's own error reports to the backend ("kiosk/report-error"): one per kind of error
// and screen in 300 s, none without an API token, no retry. Never fails to its caller; the outcome
// shows only in the log.
class CrashReportService
{
public:
    // type: "crash", "network_error", "no_response", "printer_error". Without a screen, the name of
    // the top route is reported.
    static QCoro::Task<> report(QString message, QString type, std::optional<QString> screen = std::nullopt,
                                QString stackTrace = {});
    // A button whose action ended without any answer.
    static QCoro::Task<> reportNoResponse(QString label);
    // A warning of the QML engine, reported as a "crash" but quiet for 300 s under a key of its own
    // (type, screen, "ui"), so that it never silences a real crash on the same screen.
    static QCoro::Task<> reportUiWarning(QString message);

    // The report body (ErrorReport).
    static Json _errorReport(const QString& message, const QString& type, const QString& screen,
                             const QString& stackTrace);
    // Report key to the monotonic time (ms) of its last report; never cleared while the process runs.
    static QHash<QString, qint64> _lastReportTimes;

private:
    static QCoro::Task<> send(QString key, QString message, QString type, QString screen, QString stackTrace);
};
