/*
 * Keeps one process-wide error in a function-local static, built on first use; setting replaces
 * it, and reading returns a copy.
 */
#include "shell/startup_error.h"

namespace {

std::optional<QString>& startupErrorValue()
{
    static std::optional<QString> error;
    return error;
}

}  // namespace

std::optional<QString> startupError()
{
    return startupErrorValue();
}

void setStartupError(const QString& error)
{
    startupErrorValue() = error;
}
