#include "install_journal.h"

#include "durable_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace install_journal {

namespace {

constexpr const char* kFormatLine = "TAVRELLO-UPDATE-JOURNAL 1";

const std::map<Phase, std::string> kPhaseNames{
    {Phase::Swapping, "swapping"}, {Phase::Trial, "trial"}, {Phase::RollingBack, "rolling-back"}};

// A suffix the journal may name: its tag, a dash and a stamp; never a path of its own.
bool isSuffix(const std::string& suffix, const std::string& tag)
{
    if (suffix.size() <= tag.size() + 1 || suffix.compare(0, tag.size() + 1, tag + '-') != 0)
        return false;
    return std::all_of(suffix.begin() + std::ptrdiff_t(tag.size() + 1), suffix.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

bool taken(const fs::path& installation, const std::string& suffix)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(beside(installation, suffix), error));
}

}  // namespace

Journal fresh(const fs::path& installation, const std::string& version)
{
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    for (int n = 0;; ++n) {
        std::string unique = std::to_string(stamp);
        if (n)
            unique += '-' + std::to_string(n);
        Journal journal{Phase::Swapping, version, "new-" + unique, "old-" + unique, "failed-" + unique,
                        "healthy-" + unique};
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
    if (!std::getline(file, line) || line != kFormatLine)
        throw JournalError("the update journal is not one");
    std::map<std::string, std::string> values;
    while (std::getline(file, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    Journal journal;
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
    if (!isSuffix(journal.staged, "new") || !isSuffix(journal.backup, "old") || !isSuffix(journal.failed, "failed")
        || !isSuffix(journal.mark, "healthy"))
        throw JournalError("the update journal names a folder it cannot own");
    return journal;
}

void write(const fs::path& installation, const Journal& journal)
{
    std::ostringstream text;
    text << kFormatLine << '\n'
         << "phase " << kPhaseNames.at(journal.phase) << '\n'
         << "version " << journal.version << '\n'
         << "staged " << journal.staged << '\n'
         << "backup " << journal.backup << '\n'
         << "failed " << journal.failed << '\n'
         << "mark " << journal.mark << '\n';
    durable_files::write(fileOf(installation), text.str());
}

void remove(const fs::path& installation)
{
    durable_files::remove(fileOf(installation));
}

}  // namespace install_journal
