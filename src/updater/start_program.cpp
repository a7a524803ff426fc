#include "start_program.h"

#include "durable_files.h"
#include "install_journal.h"
#include "update_files.h"
#include "updater_process.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace start_program {

namespace {

// A start program that runs answers at once; one that hangs is not put in place.
constexpr std::chrono::milliseconds kCheckLimit{10'000};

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

std::string fileName()
{
    return updater_process::programFileName("kiosk-start");
}

fs::path besideInstallation(const fs::path& installation)
{
    return installation.parent_path() / fileName();
}

std::optional<std::string> putBeside(const fs::path& installation)
{
    const fs::path installed = installation / fileName();
    const fs::path beside = besideInstallation(installation);
    std::error_code error;
    if (!fs::is_regular_file(installed, error) || sameProgram(installed, beside))
        return std::nullopt;
    // A version on trial may yet be rolled back: its start program waits until it is kept. A journal
    // that cannot be read counts as an update under way too.
    if (fs::exists(fs::symlink_status(install_journal::fileOf(installation), error)))
        return std::nullopt;
    std::string why;
    const std::optional<int> exitCode =
        updater_process::run(installed, {checkArgument}, installation.parent_path(), kCheckLimit, why);
    if (!exitCode)
        return "the start program " + update_files::utf8(installed) + " does not run (" + why + "); the one beside the installation stays";
    if (*exitCode != 0)
        return "the start program " + update_files::utf8(installed) + " failed its check (exit code " + std::to_string(*exitCode)
               + "); the one beside the installation stays";
    try {
        durable_files::copy(installed, beside);
    } catch (const std::exception& e) {
        return std::string("the start program could not be put beside the installation: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace start_program
