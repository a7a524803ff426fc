/*
 * Keeps an update's record as a small text file beside the installation: a format line, then a key
 * and its value on each line. fresh() picks four unused names that share one stamp, the folders'
 * identities are filled in before write() stores the record through durable_files, and read()
 * takes it back, refusing suffixes and identities of the wrong shape. beside() builds the paths,
 * so the journal, folders and mark share the installation's parent folder.
 */
#include "install_journal.h"

#include "durable_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace install_journal {

namespace {

constexpr const char* kFormatLine = "TAVRELLO-UPDATE-JOURNAL 2";
// As the updaters of earlier versions wrote it, without the folders' identities.
constexpr const char* kFirstFormatLine = "TAVRELLO-UPDATE-JOURNAL 1";

// Used in both directions: write() looks a phase up by key, read() searches by name. A phase
// without an entry makes write() throw std::out_of_range, so a new one needs its line here.
const std::map<Phase, std::string> kPhaseNames{
    {Phase::Swapping, "swapping"}, {Phase::Trial, "trial"}, {Phase::RollingBack, "rolling-back"}};

bool isDigits(std::string_view text)
{
    // all_of holds for an empty range, hence the separate test: it is what refuses "new-5-", whose
    // second number is missing.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A suffix the journal may name: its tag, a dash and a stamp as fresh() makes it; never a path of
// its own.
bool isSuffix(const std::string& suffix, const std::string& tag)
{
    if (suffix.size() <= tag.size() + 1 || suffix.compare(0, tag.size() + 1, tag + '-') != 0)
        return false;
    const std::string_view stamp = std::string_view(suffix).substr(tag.size() + 1);
    const std::size_t dash = stamp.find('-');
    // "new-1700000000000-2" splits into 1700000000000 and 2 and passes; "new-1-2-3" fails because
    // "2-3" is not all digits.
    return dash == std::string_view::npos ? isDigits(stamp) : isDigits(stamp.substr(0, dash)) && isDigits(stamp.substr(dash + 1));
}

// An identity as folder_identity gives it, digits, a colon, digits; or an inode alone, as some
// earlier builds wrote it.
bool isIdentity(const std::string& identity)
{
    const std::size_t colon = identity.find(':');
    if (colon == std::string::npos)
        return isDigits(identity);
    return isDigits(std::string_view(identity).substr(0, colon)) && isDigits(std::string_view(identity).substr(colon + 1));
}

std::string stampNow()
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

bool taken(const fs::path& installation, const std::string& suffix)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(beside(installation, suffix), error));
}

}  // namespace

Journal fresh(const fs::path& installation, const std::string& version)
{
    const std::string stamp = stampNow();
    // The four names change together: if only "old-1700000000000" exists, all of them move on to
    // "1700000000000-1". Nothing is created here, so the names are free only as of this check.
    for (int n = 0;; ++n) {
        std::string unique = stamp;
        if (n)
            unique += '-' + std::to_string(n);
        Journal journal{Phase::Swapping, version, "new-" + unique, "old-" + unique, "failed-" + unique,
                        "healthy-" + unique, {}, {}};
        if (!taken(installation, journal.staged) && !taken(installation, journal.backup)
            && !taken(installation, journal.failed) && !taken(installation, journal.mark))
            return journal;
    }
}

fs::path beside(const fs::path& installation, const std::string& suffix)
{
    fs::path path = installation;
    path += "." + suffix;
    return path;
}

fs::path fileOf(const fs::path& installation)
{
    return beside(installation, "update");
}

bool isUpdateSuffix(const std::string& suffix)
{
    return isSuffix(suffix, "new") || isSuffix(suffix, "old") || isSuffix(suffix, "failed") || isSuffix(suffix, "healthy");
}

std::optional<Journal> read(const fs::path& installation)
{
    std::ifstream file(fileOf(installation), std::ios::binary);
    if (!file) {
        std::error_code error;
        if (!fs::exists(fileOf(installation), error))
            return std::nullopt;
        throw JournalError("the update journal cannot be read");
    }
    std::string line;
    if (!std::getline(file, line) || (line != kFormatLine && line != kFirstFormatLine))
        throw JournalError("the update journal is not one");
    const bool firstFormat = line == kFirstFormatLine;
    std::map<std::string, std::string> values;
    // Splits at the first space, so a version may hold spaces itself. A line without a space is
    // skipped, an unknown key is ignored and a repeated key keeps its last value.
    while (std::getline(file, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    Journal journal;
    // operator[] gives an empty string for a missing key, which matches no phase here and fails
    // the suffix and identity checks below.
    const auto phase = std::find_if(kPhaseNames.begin(), kPhaseNames.end(),
                                    [&values](const auto& entry) { return entry.second == values["phase"]; });
    if (phase == kPhaseNames.end())
        throw JournalError("the update journal names no phase");
    journal.phase = phase->first;
    journal.version = values["version"];
    journal.staged = values["staged"];
    journal.backup = values["backup"];
    journal.failed = values["failed"];
    journal.mark = values["mark"];
    // Checked before any caller can build a path from them: digits and a dash after the tag leave
    // no room for a slash or "..".
    if (!isSuffix(journal.staged, "new") || !isSuffix(journal.backup, "old") || !isSuffix(journal.failed, "failed")
        || !isSuffix(journal.mark, "healthy"))
        throw JournalError("the update journal names a folder it cannot own");
    if (firstFormat)
        return journal;
    journal.stagedIdentity = values["staged-identity"];
    journal.backupIdentity = values["backup-identity"];
    if (!isIdentity(journal.stagedIdentity) || !isIdentity(journal.backupIdentity))
        throw JournalError("the update journal does not say which folders the update made");
    return journal;
}

// Puts the second format on the disk whichever format was read. Both identities must be filled in
// first: fresh() leaves them empty, and read() refuses such a record.
void write(const fs::path& installation, const Journal& journal)
{
    std::ostringstream text;
    text << kFormatLine << '\n'
         << "phase " << kPhaseNames.at(journal.phase) << '\n'
         << "version " << journal.version << '\n'
         << "staged " << journal.staged << '\n'
         << "backup " << journal.backup << '\n'
         << "failed " << journal.failed << '\n'
         << "mark " << journal.mark << '\n'
         << "staged-identity " << journal.stagedIdentity << '\n'
         << "backup-identity " << journal.backupIdentity << '\n';
    durable_files::write(fileOf(installation), text.str());
}

void remove(const fs::path& installation)
{
    durable_files::remove(fileOf(installation));
}

fs::path setAside(const fs::path& installation)
{
    // The name does not start with a tag isUpdateSuffix() knows, so the file is not taken for an
    // update's folder or mark.
    const fs::path aside = beside(installation, setAsideSuffix + stampNow());
    durable_files::rename(fileOf(installation), aside);
    return aside;
}

}  // namespace install_journal
