#include "update_install.h"
#include "update_log.h"
#include "updater_process.h"

#include <iostream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

// kiosk-updater --package <file> --version <version> --program <host program> --pid <host process id>
//               --log <file>
// Started detached by the app, which then exits; every step goes to the log file.
int main(int argc, char** argv)
{
    const std::vector<fs::path> args = updater_process::arguments(argc, argv);
    std::optional<fs::path> package, program, logFile;
    std::string version;
    long pid = 0;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string name = args[i].string();
        // Nothing below depends on the folder the updater was started in.
        if (name == "--package")
            package = fs::absolute(args[i + 1]);
        else if (name == "--version")
            version = args[i + 1].string();
        else if (name == "--program")
            program = fs::absolute(args[i + 1]);
        else if (name == "--log")
            logFile = fs::absolute(args[i + 1]);
        else if (name == "--pid")
            pid = std::stol(args[i + 1].string());
    }
    if (!package || version.empty() || !program || !logFile || pid <= 0 || args.size() % 2) {
        std::cerr << "usage: kiosk-updater --package <file> --version <version> --program <host program> --pid <id> --log <file>\n";
        return 2;
    }

    const update_log::Log log = update_log::appendingTo(*logFile);
    log("Kiosk updater started");
    const update_install::Outcome outcome = update_install::run({*package, version, *program, pid}, log);
    return outcome == update_install::Outcome::Updated ? 0 : 1;
}
