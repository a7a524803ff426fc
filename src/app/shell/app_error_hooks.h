#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

#include <exception>

class QQmlEngine;
class QQmlError;

// The two hooks that keep the last failure for the next start (the pending crash record) and
// report it to the backend. Neither ends the process, shows anything or rethrows.
class AppErrorHooks
{
public:
    // The root error handler: every exception that escapes the app's code, coroutines included.
    static void handleUncaught(std::exception_ptr error);
    // The UI error hook: the QML engine's errors and warnings, which it then no longer prints itself.
    static void install(QQmlEngine* engine);
    static void handleUiErrors(const QList<QQmlError>& errors);

    // The pending crash record of an error seen now on the current screen.
    static Json pendingCrash(const QString& message, const QString& stackTrace);
};
