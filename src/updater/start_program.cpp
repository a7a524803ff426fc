#include "start_program.h"

#include "durable_files.h"
#include "folder_identity.h"
#include "install_journal.h"
#include "update_files.h"
#include "update_swap.h"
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
    // Sizes are compared before bytes, so both files are read into memory only when their lengths
    // agree. A missing copy counts as different, which is how the first one gets put in place.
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

fs::path prepareCheck(const fs::path& folder)
{
    fs::path scratch;
    // create_directory() gives false for a folder that already exists, so a leftover
    // kiosk-start-check-0 moves the loop on to kiosk-start-check-1. Other failures throw, which
    // ends the loop.
    for (int n = 0; !fs::create_directory(scratch = folder / ("kiosk-start-check-" + std::to_string(n))); ++n) {}
    const fs::path standIn = scratch / "kiosk";
    fs::create_directory(standIn);
    install_journal::Journal journal = install_journal::fresh(standIn, "check");
    journal.stagedIdentity = folder_identity::of(standIn);
    journal.backupIdentity = journal.stagedIdentity;
    install_journal::write(standIn, journal);
    return standIn;
}

bool passedCheck(const fs::path& standIn)
{
    std::error_code error;
    const bool settled = fs::is_directory(standIn, error) && !fs::exists(fs::symlink_status(install_journal::fileOf(standIn), error));
    fs::remove_all(standIn.parent_path(), error);
    return settled;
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
    fs::path standIn;
    try {
        standIn = prepareCheck(update_swap::outsideInstallation(installation));
    } catch (const std::exception& e) {
        return std::string("the start program could not be checked: ") + e.what();
    }
    std::string why;
    const std::optional<int> exitCode = updater_process::run(installed, {checkArgument, update_files::utf8(standIn)},
                                                             installation.parent_path(), kCheckLimit, why);
    // Called before either verdict below, so the scratch folder is cleared even when the program
    // did not run.
    const bool settled = passedCheck(standIn);
    if (!exitCode)
        return "the start program " + update_files::utf8(installed) + " does not run (" + why + "); the one beside the installation stays";
    // Exit code 0 alone is not enough: a program that does nothing and exits 0 leaves the record,
    // and is refused as "exit code 0, the record it was given not settled".
    if (*exitCode != 0 || !settled)
        return "the start program " + update_files::utf8(installed) + " failed its check (exit code " + std::to_string(*exitCode)
               + (settled ? "" : ", the record it was given not settled") + "); the one beside the installation stays";
    try {
        durable_files::copy(installed, beside);
    } catch (const std::exception& e) {
        return std::string("the start program could not be put beside the installation: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace start_program
