/*
 * Builds the names of an update's temporary files, and finds leftovers there and beside the
 * installation by name. Both cleaners work alike: a predicate judges each entry, entriesOf()
 * gathers the matches, and removeEntry() deletes them one by one, so an entry that cannot go is
 * logged and does not hold up the rest. backupsAwaitAFirstScreen() reads the same folder but
 * changes nothing.
 */
#include "update_files.h"

#include <algorithm>
#include <array>
#include <vector>

namespace fs = std::filesystem;

namespace update_files {

namespace {

// These build the names and also find them again later: after a change here, files left under the
// old names are no longer recognised.
constexpr const char* kPackagePrefix = "kiosk_update_";
constexpr const char* kPackageSuffix = ".pkg";
constexpr const char* kUpdaterPrefix = "kiosk_updater_";

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare() cuts the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test must come first: for a shorter text the subtraction would wrap round to a huge
    // position and compare() would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The entries of the folder that the test picks, gathered before any goes.
std::vector<fs::path> entriesOf(const fs::path& folder, const std::function<bool(const fs::directory_entry&)>& picked)
{
    // Whether a directory iterator still shows entries removed during the walk is unspecified,
    // hence the list. A folder that cannot be opened gives an empty one; an error on the way gives
    // what was found until then.
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (picked(*entry))
            entries.push_back(entry->path());
    }
    return entries;
}

void removeEntry(const fs::path& path, const Log& log)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        log("Could not remove " + utf8(path) + ": " + error.message());
    else
        log("Removed " + utf8(path));
}

}  // namespace

std::string utf8(const fs::path& path)
{
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

void removeQuietly(const fs::path& path, const Log& log)
{
    std::error_code error;
    // A path that does not exist is no error to remove_all(), so nothing is logged for it.
    fs::remove_all(path, error);
    if (error)
        log("Could not remove " + utf8(path) + ": " + error.message());
}

std::string packageName(long long stampMs)
{
    // Stamp 1700 gives "kiosk_update_1700.pkg".
    return kPackagePrefix + std::to_string(stampMs) + kPackageSuffix;
}

std::string updaterCopyName(long long stampMs, const std::string& updaterFileName)
{
    return kUpdaterPrefix + std::to_string(stampMs) + "_" + updaterFileName;
}

void removeLeftovers(const fs::path& installation, const std::optional<install_journal::Journal>& journal,
                     Backups backups, const Log& log)
{
    // Without the installation, a folder beside it may be the only whole copy left.
    std::error_code missing;
    if (!fs::is_directory(installation, missing))
        return;
    // The dot keeps neighbours out: for an installation "kiosk", "kiosk.update.tmp" is considered
    // with the suffix "update.tmp", while "kiosk-start" and "kiosk" itself are not.
    const std::string name = utf8(installation.filename()) + ".";
    // Without a journal these stay four empty strings, which match no entry, since a name that
    // gets as far as the search begins with the prefix.
    std::array<std::string, 4> needed;
    if (journal)
        needed = {name + journal->staged, name + journal->backup, name + journal->failed, name + journal->mark};
    const auto left = [&](const fs::directory_entry& entry) {
        const std::string entryName = utf8(entry.path().filename());
        if (!startsWith(entryName, name) || std::find(needed.begin(), needed.end(), entryName) != needed.end())
            return false;
        const std::string suffix = entryName.substr(name.size());
        // Comes before the general test, which could otherwise pick a backup. Names the journal
        // needs were already spared above, whichever mode is asked for.
        if (backups == Backups::Keep && startsWith(suffix, "old-"))
            return false;
        return install_journal::isUpdateSuffix(suffix) || suffix == "update.tmp";
    };
    for (const fs::path& entry : entriesOf(installation.parent_path(), left))
        removeEntry(entry, log);
}

bool backupsAwaitAFirstScreen(const fs::path& installation)
{
    const std::string name = utf8(installation.filename()) + ".";
    // Directory order is unspecified, so the two findings are collected separately and joined only
    // after the walk.
    bool setAside = false;
    bool backup = false;
    std::error_code error;
    for (fs::directory_iterator entry(installation.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
        const std::string entryName = utf8(entry->path().filename());
        if (!startsWith(entryName, name))
            continue;
        const std::string suffix = entryName.substr(name.size());
        setAside = setAside || startsWith(suffix, install_journal::setAsideSuffix);
        backup = backup || (startsWith(suffix, "old-") && install_journal::isUpdateSuffix(suffix));
    }
    return setAside && backup;
}

void removeTemporaryLeftovers(const fs::path& temporaryFolder, const Log& log)
{
    const auto left = [](const fs::directory_entry& entry) {
        const std::string entryName = utf8(entry.path().filename());
        // A package must match at both ends. An updater copy is known by its prefix alone, as its
        // ending is whatever file name the caller gave.
        const bool package = startsWith(entryName, kPackagePrefix) && endsWith(entryName, kPackageSuffix);
        std::error_code error;
        return (package || startsWith(entryName, kUpdaterPrefix)) && entry.is_regular_file(error);
    };
    for (const fs::path& entry : entriesOf(temporaryFolder, left))
        removeEntry(entry, log);
}

}  // namespace update_files
