/*
 * Refreshes the start program beside the installation, then picks the autostart entry by what lies
 * there. A failed copy only warns, since an earlier copy may still serve.
 */
#include "platform/kiosk_start_entry.h"

#include "start_program.h"
#include "update_files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace kiosk_start_entry {

std::optional<Autostart::Failure> write(const std::string& hostProgram, const std::function<void(const std::string&)>& warn)
{
    // The string is taken as UTF-8; a path built from plain char would use the system's narrow
    // encoding on Windows.
    const fs::path host = fs::path(std::u8string(hostProgram.begin(), hostProgram.end())).make_preferred();
    const fs::path installation = host.parent_path();
    if (const std::optional<std::string> problem = start_program::putBeside(installation))
        warn(*problem);
    const fs::path beside = start_program::besideInstallation(installation);
    std::error_code error;
    if (fs::is_regular_file(beside, error))
        return Autostart::write(update_files::utf8(beside), {"--program", update_files::utf8(host)}, update_files::utf8(host));
    return Autostart::write(update_files::utf8(host), {});
}

}  // namespace kiosk_start_entry
