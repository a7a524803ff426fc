#include "platform/kiosk_start_entry.h"

#include "durable_files.h"
#include "update_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both regular files with the same bytes.
bool sameProgram(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    return fs::is_regular_file(first, error) && fs::is_regular_file(second, error)
           && fs::file_size(first, error) == fs::file_size(second, error) && contentOf(first) == contentOf(second);
}

}  // namespace

namespace kiosk_start_entry {

std::optional<Autostart::Failure> write(const std::string& hostProgram, const std::function<void(const std::string&)>& warn)
{
    const fs::path host = fromUtf8(hostProgram).make_preferred();
    const fs::path installation = host.parent_path();
    const fs::path installed = installation / fromUtf8(Autostart::startProgramFileName());
    const fs::path beside = installation.parent_path() / fromUtf8(Autostart::startProgramFileName());
    std::error_code error;
    if (fs::is_regular_file(installed, error) && !sameProgram(installed, beside)) {
        try {
            durable_files::copy(installed, beside);
        } catch (const std::exception& e) {
            warn(std::string("the start program could not be put beside the installation: ") + e.what());
        }
    }
    if (fs::is_regular_file(beside, error))
        return Autostart::write(update_files::utf8(beside), {"--program", update_files::utf8(host)});
    return Autostart::write(update_files::utf8(host), {});
}

}  // namespace kiosk_start_entry
