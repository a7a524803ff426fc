/*
 * Drives Navigator's awaitable push from plain code through a coroutine that takes its route by
 * value, so nothing refers back to the caller.
 */
#include "shell/push_route.h"

#include "core/base/fire_and_forget.h"

namespace {

QCoro::Task<> pushIgnoringResult(Navigator::Route route)
{
    co_await Navigator::instance()->push(std::move(route));
}

}  // namespace

void pushRoute(Navigator::Route route)
{
    fireAndForget(pushIgnoringResult(std::move(route)));
}
