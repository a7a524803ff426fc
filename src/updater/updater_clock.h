#pragma once

#include <chrono>

// The updater's waits are kiosk time: KIOSK_TIME_SCALE (kiosk milliseconds per real millisecond)
// speeds them up as it speeds up the kiosk's own clock, so tests see a limit pass in a moment.
namespace updater_clock {

// The real duration to wait for a kiosk duration.
std::chrono::milliseconds real(std::chrono::milliseconds kioskDuration);

}  // namespace updater_clock
