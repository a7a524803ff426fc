// kiosk-updater.exe run as the app runs it, on Windows paths (Wine): an installation of a stand-in
// host under the user's temporary folder is swapped for a signed package's program folder and kept
// once the new host has drawn its first screen; it is left as it was when the package does not
// verify, and put back when the new host exits at once or never draws. A host still running is
// ended first: Windows would not let its folder be renamed.
#include "check.h"
#include "windows_fixtures.h"

#include "package_archive.h"
#include "update_package.h"

#include <windows.h>

#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using fixtures::TemporaryFolder;

namespace {

const fs::path builtFolder = fixtures::thisProgram().parent_path();

enum class Fault { None, Tampered, OtherVersion, ExitsAtOnce, NeverDrawsItsFirstScreen };

// An installation of the stand-in host of one version, with the updater beside it.
struct Installation {
    TemporaryFolder root;
    fs::path folder;
    fs::path program;
    fs::path report;

    explicit Installation(const std::string& name, const std::string& behaviour = "")
        : folder(root.path() / fixtures::fromUtf8(name)), program(folder / "tavrello.exe"),
          report(root.path() / "starts.txt")
    {
        writeProgramFolder(folder, "1.2.0", behaviour);
        fs::copy_file(builtFolder / "kiosk-updater.exe", folder / "kiosk-updater.exe");
        // The app starts a copy from outside the installation: Windows keeps a running program's
        // file, and with it the backup folder, from being deleted.
        fs::create_directories(root.path() / "packages");
        fs::copy_file(folder / "kiosk-updater.exe", root.path() / "packages" / "kiosk_updater_1_kiosk-updater.exe");
        SetEnvironmentVariableW(L"KIOSK_STAND_IN_REPORT", report.c_str());
    }

    // A program folder as a package holds it: the host (behaving as stand_in_host.cpp says), its
    // data and a file only this version has.
    static void writeProgramFolder(const fs::path& path, const std::string& version, const std::string& behaviour = "")
    {
        fs::create_directories(path / "data");
        fs::copy_file(builtFolder / "stand-in-host.exe", path / "tavrello.exe");
        fixtures::writeFile(path / "version.txt", version + "\n");
        if (!behaviour.empty())
            fixtures::writeFile(path / "behaviour.txt", behaviour + "\n");
        fixtures::writeFile(path / "data" / "app.so", "app " + version);
        fixtures::writeFile(path / ("only-" + version), "");
    }

    // The versions that started, in order, once `count` have.
    std::vector<std::string> starts(std::size_t count) const { return reportColumn(count, 0); }
    // The current folder of each start.
    std::vector<std::string> startFolders() const { return reportColumn(0, 1); }

    std::vector<std::string> reportColumn(std::size_t count, int column) const
    {
        std::vector<std::string> values;
        for (int poll = 0; poll < 300; ++poll) {
            values.clear();
            std::istringstream lines(fixtures::readFile(report));
            for (std::string line; std::getline(lines, line);)
                values.push_back(column == 0 ? line.substr(0, line.find(' ')) : line.substr(line.find(' ') + 1));
            if (values.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return values;
    }

    // No host was started with a current folder inside the installation (or its backup).
    bool startedOutside() const
    {
        for (const std::string& started : startFolders())
            if (started.starts_with(check::text(folder)))
                return false;
        return true;
    }

    // Everything beside the installation but the report and the packages: staged or backup folders.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
            const std::string name = check::text(entry.path().filename());
            if (entry.path() != folder && entry.path() != report && name != "packages")
                names.push_back(name);
        }
        return names;
    }
};

std::string signedPackage(const fs::path& folder, const std::string& version)
{
    const auto key = update_package::secretKeyFromSeedHex(KIOSK_TEST_UPDATE_SEED);
    std::stringstream payload(std::ios::in | std::ios::out | std::ios::binary);
    package_archive::write(folder, payload);
    std::ostringstream package;
    update_package::sign(payload, version, *key, package);
    return package.str();
}

// A process id of a program that has ended: the host has exited before the updater starts. It is
// ended before it ever runs, so it reports no start.
DWORD endedProcessId()
{
    std::wstring commandLine = L"\"" + (builtFolder / "stand-in-host.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &info))
        return 0;
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

std::wstring quoted(const fs::path& path)
{
    return L"\"" + path.wstring() + L"\"";
}

long runUpdater(const Installation& installation, const fs::path& package, const std::string& version, DWORD host)
{
    const fs::path updater = installation.root.path() / "packages" / "kiosk_updater_1_kiosk-updater.exe";
    const std::wstring commandLine = quoted(updater) + L" --package " + quoted(package) + L" --version "
                                     + fixtures::fromUtf8(version).wstring() + L" --program "
                                     + quoted(installation.program) + L" --pid " + std::to_wstring(host)
                                     + L" --log " + quoted(installation.root.path() / "update.log");
    return fixtures::runToEnd(updater, commandLine, installation.root.path());
}

// Signs a package of version 1.3.0 whose host behaves so; its path.
fs::path writePackage(const Installation& installation, Fault fault)
{
    const fs::path newFolder = installation.root.path() / "packages" / "new";
    const char* behaviour = fault == Fault::ExitsAtOnce ? "exits" : fault == Fault::NeverDrawsItsFirstScreen ? "hangs" : "";
    Installation::writeProgramFolder(newFolder, "1.3.0", behaviour);
    std::string bytes = signedPackage(newFolder, "1.3.0");
    if (fault == Fault::Tampered)
        bytes[bytes.size() - 1030] = char(bytes[bytes.size() - 1030] ^ 1);
    const fs::path package = installation.root.path() / "packages" / "kiosk update.pkg";
    fixtures::writeFile(package, bytes);
    return package;
}

void update(const std::string& installName, Fault fault)
{
    const Installation installation(installName);
    const fs::path package = writePackage(installation, fault);
    // The updater's waits pass 40 times as fast: the first screen's limit in 3 s.
    SetEnvironmentVariableW(L"KIOSK_TIME_SCALE", L"40");

    const std::string expected = fault == Fault::OtherVersion ? "1.4.0" : "1.3.0";
    const long exitCode = runUpdater(installation, package, expected, endedProcessId());

    const bool updates = fault == Fault::None;
    const bool refused = fault == Fault::Tampered || fault == Fault::OtherVersion;
    CHECK_EQUAL(exitCode, updates ? 0L : 1L);
    const std::vector<std::string> starts = updates ? std::vector<std::string>{"1.3.0"}
                                            : refused ? std::vector<std::string>{"1.2.0"}
                                                      : std::vector<std::string>{"1.3.0", "1.2.0"};
    CHECK_EQUAL(installation.starts(starts.size()), starts);
    CHECK(installation.startedOutside());
    CHECK_EQUAL(fixtures::readFile(installation.folder / "data" / "app.so"), std::string(updates ? "app 1.3.0" : "app 1.2.0"));
    // No mix: the other version's own file is not there.
    CHECK(fs::exists(installation.folder / (updates ? "only-1.3.0" : "only-1.2.0")));
    CHECK(!fs::exists(installation.folder / (updates ? "only-1.2.0" : "only-1.3.0")));
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{"update.log"});
    CHECK(!fs::exists(package));
}

void runningHostIsEndedFirst()
{
    // The old host hangs: the app that started the update never exited.
    const Installation installation("kiosk", "hangs");
    const fs::path package = writePackage(installation, Fault::None);
    SetEnvironmentVariableW(L"KIOSK_TIME_SCALE", L"30");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running{};
    std::wstring commandLine = quoted(installation.program);
    CHECK(CreateProcessW(installation.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         installation.root.path().c_str(), &startup, &running));
    CloseHandle(running.hThread);
    CHECK_EQUAL(installation.starts(1), std::vector<std::string>{"1.2.0"});

    const long exitCode = runUpdater(installation, package, "1.3.0", running.dwProcessId);
    const bool gone = WaitForSingleObject(running.hProcess, 0) == WAIT_OBJECT_0;
    if (!gone)
        TerminateProcess(running.hProcess, 1);
    CloseHandle(running.hProcess);
    CHECK(gone);
    CHECK_EQUAL(exitCode, 0L);
    CHECK_EQUAL(installation.starts(2), (std::vector<std::string>{"1.2.0", "1.3.0"}));
    CHECK_EQUAL(fixtures::readFile(installation.folder / "data" / "app.so"), std::string("app 1.3.0"));
    CHECK(fixtures::readFile(installation.root.path() / "update.log").find("Old process still running") != std::string::npos);
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{"update.log"});
}

}  // namespace

int main(int argc, char** argv)
{
    return check::runCases(
        {{"signedPackageIsInstalled", [] { update("kiosk", Fault::None); }},
         {"installationPathWithSpacesAndBrackets", [] { update("Kiosk App (x86)", Fault::None); }},
         {"installationPathWithShellCharacters", [] { update("Fish & Chips 100% O'Brien %TEMP%", Fault::None); }},
         {"installationPathBeyondAscii", [] { update("Café Ñandú 寿司", Fault::None); }},
         {"tamperedPackageIsRefused", [] { update("kiosk", Fault::Tampered); }},
         {"packageOfAnotherVersionIsRefused", [] { update("kiosk", Fault::OtherVersion); }},
         {"newVersionThatExitsAtOnceIsRolledBack", [] { update("kiosk", Fault::ExitsAtOnce); }},
         {"newVersionThatNeverDrawsIsRolledBack", [] { update("Kiosk App (x86)", Fault::NeverDrawsItsFirstScreen); }},
         {"runningHostIsEndedFirst", runningHostIsEndedFirst}},
        argc, argv);
}
