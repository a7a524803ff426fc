/*
 * Runs a task detached inside a wrapper coroutine that catches whatever escapes it and passes it
 * to one process-wide sink, or logs a warning while no sink is set.
 */
#include "core/base/fire_and_forget.h"

#include <QDebug>

namespace {

EscapedErrorSink& sink()
{
    static EscapedErrorSink s;
    return s;
}

void report(std::exception_ptr error)
{
    if (sink()) {
        sink()(error);
        return;
    }
    try {
        // An exception_ptr gives no access to its message, so the error is thrown again and caught
        // by type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[App] Unhandled error:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[App] Unhandled error of unknown type";
    }
}

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        report(std::current_exception());
    }
}

}  // namespace

void fireAndForget(QCoro::Task<> task)
{
    // The wrapper starts at once and owns the task; dropping its handle detaches it safely.
    guarded(std::move(task));
}

void setEscapedErrorSink(EscapedErrorSink s)
{
    sink() = std::move(s);
}
