#pragma once

#include "core/base/json.h"

#include <optional>

#include <qcoro/qcorotask.h>

// The Dojo terminal the staff chose, stored whole as Dojo's API gave it, under "dojo_terminal"
// ("dojo_terminal_test" in test-payment mode) in the session store, through its one update queue.
class DojoTerminalStore
{
public:
    static QCoro::Task<> save(Json terminal);
    // None when nothing is stored or the stored value is not an object.
    static QCoro::Task<std::optional<Json>> load();
    static QCoro::Task<> clear();
};
