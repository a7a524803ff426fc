/*
 * Divides a kiosk duration by a scale read once from the environment: at 10, 1000 ms become 100;
 * unset, unreadable, zero or negative counts as 1.
 */
#include "updater_clock.h"

#include <cstdlib>

namespace updater_clock {

std::chrono::milliseconds real(std::chrono::milliseconds kioskDuration)
{
    static const double scale = [] {
        const char* text = std::getenv("KIOSK_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 0.0;
        return value > 0 ? value : 1.0;
    }();
    return std::chrono::milliseconds(static_cast<long long>(double(kioskDuration.count()) / scale));
}

}  // namespace updater_clock
