#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

#include <exception>

class QQmlEngine;
class QQmlError;

// The two hooks that keep the last failure for the next start (the pending crash record) and
// report it to the backend. Neither ends the process, shows anything or rethrows. An escaped
// exception always writes its record; a QML warning writes one only when none is waiting, and is
// quiet under a report key of its own, so no warning ever hides a real crash.
class AppErrorHooks
{
public:
    // The root error handler: every exception that escapes the app's code, coroutines included.
    static void handleUncaught(std::exception_ptr error);
    // The UI error hook: the QML engine's errors and warnings, which it then no longer prints itself.
    // The kiosk's own views raise none; one that comes is a fault worth a report.
    static void install(QQmlEngine* engine);
    static void handleUiErrors(const QList<QQmlError>& errors);

    // The pending crash record of an error seen now on the current screen.
    static Json pendingCrash(const QString& message, const QString& stackTrace);
};
