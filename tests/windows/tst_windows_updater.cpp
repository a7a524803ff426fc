// kiosk-updater.exe run as the app runs it, on Windows paths (Wine): an installation of a stand-in
// host under the user's temporary folder is swapped for a signed package's program folder, or left
// as it was when the package does not verify.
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

enum class Fault { None, Tampered, OtherVersion };

// An installation of the stand-in host of one version, with the updater beside it.
struct Installation {
    TemporaryFolder root;
    fs::path folder;
    fs::path program;
    fs::path report;

    explicit Installation(const std::string& name)
        : folder(root.path() / fixtures::fromUtf8(name)), program(folder / "tavrello.exe"),
          report(root.path() / "starts.txt")
    {
        writeProgramFolder(folder, "1.2.0");
        fs::copy_file(builtFolder / "kiosk-updater.exe", folder / "kiosk-updater.exe");
        // The app starts a copy from outside the installation: Windows keeps a running program's
        // file, and with it the backup folder, from being deleted.
        fs::create_directories(root.path() / "packages");
        fs::copy_file(folder / "kiosk-updater.exe", root.path() / "packages" / "kiosk_updater_1_kiosk-updater.exe");
        SetEnvironmentVariableW(L"KIOSK_STAND_IN_REPORT", report.c_str());
    }

    // A program folder as a package holds it: the host, its data and a file only this version has.
    static void writeProgramFolder(const fs::path& path, const std::string& version)
    {
        fs::create_directories(path / "data");
        fs::copy_file(builtFolder / "stand-in-host.exe", path / "tavrello.exe");
        fixtures::writeFile(path / "version.txt", version + "\n");
        fixtures::writeFile(path / "data" / "app.so", "app " + version);
        fixtures::writeFile(path / ("only-" + version), "");
    }

    // The versions that started, in order, once `count` have.
    std::vector<std::string> starts(std::size_t count) const
    {
        std::vector<std::string> versions;
        for (int poll = 0; poll < 300; ++poll) {
            versions.clear();
            std::istringstream lines(fixtures::readFile(report));
            for (std::string line; std::getline(lines, line);)
                versions.push_back(line.substr(0, line.find(' ')));
            if (versions.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return versions;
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

long runUpdater(const Installation& installation, const fs::path& package, const std::string& version)
{
    const DWORD host = endedProcessId();
    const fs::path updater = installation.root.path() / "packages" / "kiosk_updater_1_kiosk-updater.exe";
    const std::wstring commandLine = quoted(updater) + L" --package " + quoted(package) + L" --version "
                                     + fixtures::fromUtf8(version).wstring() + L" --program "
                                     + quoted(installation.program) + L" --pid " + std::to_wstring(host)
                                     + L" --log " + quoted(installation.root.path() / "update.log");
    return fixtures::runToEnd(updater, commandLine, installation.root.path());
}

void update(const std::string& installName, Fault fault)
{
    const Installation installation(installName);
    const fs::path newFolder = installation.root.path() / "packages" / "new";
    Installation::writeProgramFolder(newFolder, "1.3.0");
    std::string bytes = signedPackage(newFolder, "1.3.0");
    if (fault == Fault::Tampered)
        bytes[bytes.size() - 1030] = char(bytes[bytes.size() - 1030] ^ 1);
    const fs::path package = installation.root.path() / "packages" / "kiosk update.pkg";
    fixtures::writeFile(package, bytes);

    const std::string expected = fault == Fault::OtherVersion ? "1.4.0" : "1.3.0";
    const long exitCode = runUpdater(installation, package, expected);

    const bool updates = fault == Fault::None;
    CHECK_EQUAL(exitCode, updates ? 0L : 1L);
    CHECK_EQUAL(installation.starts(1), std::vector<std::string>{updates ? "1.3.0" : "1.2.0"});
    CHECK_EQUAL(fixtures::readFile(installation.folder / "data" / "app.so"), std::string(updates ? "app 1.3.0" : "app 1.2.0"));
    // No mix: the other version's own file is not there.
    CHECK(fs::exists(installation.folder / (updates ? "only-1.3.0" : "only-1.2.0")));
    CHECK(!fs::exists(installation.folder / (updates ? "only-1.2.0" : "only-1.3.0")));
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{"update.log"});
    CHECK(!fs::exists(package));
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
         {"packageOfAnotherVersionIsRefused", [] { update("kiosk", Fault::OtherVersion); }}},
        argc, argv);
}
