#pragma once

#include "platform/autostart.h"

#include <functional>
#include <optional>
#include <string>

// The autostart entry runs the start program (kiosk-start, from src/updater) from beside the
// installation, never a program inside it: an update stopped by a power cut may leave no
// installation folder to start from, and the start program finishes or undoes that update before it
// starts the host. The copy beside the host program is the one the installation brought.
namespace kiosk_start_entry {

// Puts the start program beside the installation when the copy there differs (the previous one
// stays when it cannot be replaced, e.g. while it runs) and writes the entry that runs it for this
// host; with no start program there at all, the entry starts the host itself. `warn` hears why a
// copy failed.
std::optional<Autostart::Failure> write(const std::string& hostProgram,
                                        const std::function<void(const std::string&)>& warn);

}  // namespace kiosk_start_entry
