#pragma once

#include "platform/autostart.h"

#include <functional>
#include <optional>
#include <string>

// The autostart entry runs the start program (kiosk-start, from src/updater) from beside the
// installation, never a program inside it: an update stopped by a power cut may leave no
// installation folder to start from, and the start program finishes or undoes that update before it
// starts the host. Should the start program there not run (damaged, missing), the entry starts the
// host itself.
namespace kiosk_start_entry {

// Puts the installation's start program beside it when that copy differs, no update is under way
// and the new one shows that it runs (start_program.h); otherwise the previous copy stays. Then
// writes the entry that runs the copy there for this host, falling back to the host; with no start
// program there at all, the entry starts the host itself. `warn` hears why a copy was not put there.
std::optional<Autostart::Failure> write(const std::string& hostProgram,
                                        const std::function<void(const std::string&)>& warn);

}  // namespace kiosk_start_entry
