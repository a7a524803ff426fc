#pragma once

#include "core/base/clock.h"

#include <qcoro/qcorotask.h>

// Waits for the task at most this long (kiosk time); a task still running then carries on in the
// background.
QCoro::Task<> awaitAtMost(QCoro::Task<> task, Clock::Duration limit);
