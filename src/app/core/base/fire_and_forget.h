#pragma once

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

// Starts a coroutine nobody awaits. An exception that escapes it goes to the installed sink (the
// root error handler) instead of vanishing or reaching the event loop.
void fireAndForget(QCoro::Task<> task);

using EscapedErrorSink = std::function<void(std::exception_ptr)>;
void setEscapedErrorSink(EscapedErrorSink sink);
