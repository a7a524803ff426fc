#pragma once

#include "core/base/json.h"

#include <string>

// The session the save-loop helper writes as its n-th save: every field follows from n, so a
// loaded map is either exactly one of these or damaged. The filler makes each write long enough
// for kills to land inside it.
inline Json saveLoopSession(long long n)
{
    return {{"counter", n},
            {"data", {{"token", "token-" + std::to_string(n)}, {"kiosk", {{"name", "Kiosk " + std::to_string(n)}}}}},
            {"filler", std::string(64 * 1024, char('a' + n % 26))}};
}
