/*
 * Writes the updater's log and reads the last update's result back out of it. installed() and
 * notInstalled() word the ending, the function from appendingTo() puts the time stamp before it,
 * and lastEnding() searches for stamp bracket and wording together. Writer and reader must
 * therefore change together.
 */
#include "update_log.h"

#include "durable_files.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

namespace update_log {

Log appendingTo(const std::filesystem::path& file)
{
    // The path is captured by value, so the returned function can outlive the caller's copy.
    return [file](const std::string& line) {
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::error_code missing;
        // Asked before the stream is opened, because opening creates the file. The stream is a
        // temporary, closed at the end of its statement and so before the sync.
        const bool created = !std::filesystem::exists(file, missing);
        std::ofstream(file, std::ios::app) << '[' << stamp << "] " << line << std::endl;
        // A log the disk does not take stops no update: the step it tells of goes on.
        try {
            durable_files::syncFile(file, created);
        } catch (const std::exception&) {
        }
    };
}

std::string seconds(std::chrono::milliseconds duration)
{
    // The cast cuts off fractions: 1999 ms gives "1 s".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

namespace {

// Starts with the stamp's closing bracket, so a line such as "] An earlier update to version ..."
// is not taken for an ending. The rest must agree with the text spelled out in installed() and
// notInstalled().
constexpr std::string_view kEnding = "] Update to version ";
constexpr std::string_view kInstalled = " installed";
constexpr std::string_view kNotInstalled = " not installed: ";

}  // namespace

std::string installed(const std::string& version)
{
    return "Update to version " + version + std::string(kInstalled);
}

std::string notInstalled(const std::string& version, const std::string& why)
{
    return "Update to version " + version + std::string(kNotInstalled) + why;
}

std::optional<Ending> lastEnding(const std::string& text)
{
    std::optional<Ending> last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Written in text mode: a Windows line ends with a carriage return.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find(kEnding);
        if (start == std::string::npos)
            continue;
        // A version holds no blank.
        const std::string rest = line.substr(start + kEnding.size());
        const std::size_t end = rest.find(' ');
        if (end == 0 || end == std::string::npos)
            continue;
        // For "1.2 installed" the blank is at 3, leaving the version "1.2" and " installed". A
        // refusal without a reason is passed over, since an empty reason in Ending means
        // installed.
        const std::string_view after = std::string_view(rest).substr(end);
        if (after == kInstalled)
            last = Ending{rest.substr(0, end), {}};
        else if (after.starts_with(kNotInstalled) && after.size() > kNotInstalled.size())
            last = Ending{rest.substr(0, end), std::string(after.substr(kNotInstalled.size()))};
    }
    return last;
}

}  // namespace update_log
