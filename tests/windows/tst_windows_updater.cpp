// kiosk-updater.exe run as the app runs it, on Windows paths (Wine): an installation of a stand-in
// host under the user's temporary folder is swapped for a signed package's program folder and kept
// once the new host has drawn its first screen; it is left as it was when the package does not
// verify, and put back when the new host exits at once or never draws. A host still running is
// ended first: Windows would not let its folder be renamed. And the updater ended at each moment
// (TerminateProcess, as a power cut would stop it; a folder held open keeps a rename retrying long
// enough to end it between two), then kiosk-start.exe run as the autostart entry runs it: a whole
// installation each time, and nothing left once the next update has finished.
#include "check.h"
#include "windows_fixtures.h"

#include "durable_files.h"
#include "install_journal.h"
#include "package_archive.h"
#include "update_package.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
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
        // The app starts a copy from outside the installation: Windows keeps a running program's
        // file, and with it the backup folder, from being deleted.
        fs::create_directories(root.path() / "packages");
        fs::copy_file(folder / "kiosk-updater.exe", root.path() / "packages" / "kiosk_updater_1_kiosk-updater.exe");
        SetEnvironmentVariableW(L"KIOSK_STAND_IN_REPORT", report.c_str());
    }

    // A program folder as a package holds it: the host (behaving as stand_in_host.cpp says), its
    // data, a file only this version has, and the updater and the start program.
    static void writeProgramFolder(const fs::path& path, const std::string& version, const std::string& behaviour = "")
    {
        fs::create_directories(path / "data");
        fs::copy_file(builtFolder / "stand-in-host.exe", path / "tavrello.exe");
        fs::copy_file(builtFolder / "kiosk-updater.exe", path / "kiosk-updater.exe");
        fs::copy_file(builtFolder / "kiosk-start.exe", path / "kiosk-start.exe");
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
        // As long as eventually() waits: under Wine on a loaded machine an update takes a while.
        for (int poll = 0; poll < 600; ++poll) {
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

    // Everything beside the installation but the report, the packages and the start program:
    // staged or backup folders, marks, a journal.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
            const std::string name = check::text(entry.path().filename());
            if (entry.path() != folder && !name.starts_with("starts.txt") && name != "packages" && name != "kiosk-start.exe")
                names.push_back(name);
        }
        return names;
    }

    // Ends every host that started and still runs, as a power cut would. An id is taken for a host
    // only while its program is one: the ids of hosts that ended may have gone to others.
    void endHosts() const
    {
        std::istringstream pids(fixtures::readFile(fs::path(report.wstring() + L".pids")));
        for (DWORD pid = 0; pids >> pid;) {
            const HANDLE host = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
            if (!host)
                continue;
            wchar_t image[MAX_PATH];
            DWORD length = MAX_PATH;
            if (QueryFullProcessImageNameW(host, 0, image, &length) && fs::path(image).filename() == "tavrello.exe") {
                TerminateProcess(host, 1);
                WaitForSingleObject(host, 10000);
            }
            CloseHandle(host);
        }
    }

    // Lets a host that waits go on.
    void letHostsGoOn() const { fixtures::writeFile(fs::path(report.wstring() + L".go"), ""); }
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

// A host on trial writes its own installation to the disk: Windows lets no one open its running
// program for writing, which a flush needs, so that file is left to the system and the rest is
// written.
void runningInstallationIsWrittenAroundItsProgram()
{
    const Installation installation("Kiosk App (x86)", "hangs");
    std::wstring commandLine = quoted(installation.program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running{};
    CHECK(CreateProcessW(installation.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         installation.root.path().c_str(), &startup, &running));
    CloseHandle(running.hThread);
    CHECK_EQUAL(installation.starts(1), std::vector<std::string>{"1.2.0"});

    bool refused = false;
    try {
        durable_files::syncTree(installation.folder);
    } catch (const fs::filesystem_error&) {
        refused = true;
    }
    std::string failure;
    try {
        durable_files::syncRunningInstallation(installation.folder);
    } catch (const fs::filesystem_error& error) {
        failure = error.what();
    }
    TerminateProcess(running.hProcess, 1);
    WaitForSingleObject(running.hProcess, 10000);
    CloseHandle(running.hProcess);
    CHECK(refused);
    CHECK_EQUAL(failure, std::string());
}

// ---- ended at each moment, then the machine's start ----

enum class EndAt {
    WaitingForTheOldHost,
    BeforeTheFirstRename,
    BetweenTheRenames,
    DuringTheFirstScreenWait,
    BetweenTheRollbackRenames,
};

// A variable of this process, put back as it was when the object goes.
class ChangedVariable
{
public:
    ChangedVariable(const wchar_t* name, const std::wstring& value) : name(name)
    {
        wchar_t previous[32767];
        const DWORD length = GetEnvironmentVariableW(name, previous, 32767);
        if (length > 0 && length < 32767)
            before = std::wstring(previous, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ChangedVariable() { SetEnvironmentVariableW(name, before ? before->c_str() : nullptr); }
    ChangedVariable(const ChangedVariable&) = delete;
    ChangedVariable& operator=(const ChangedVariable&) = delete;

private:
    const wchar_t* name;
    std::optional<std::wstring> before;
};

// A folder opened without leave to delete it: Windows refuses to rename it until it is closed.
class HeldFolder
{
public:
    explicit HeldFolder(const fs::path& folder)
        : handle(CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr))
    {
        CHECK(handle != INVALID_HANDLE_VALUE);
    }
    ~HeldFolder() { release(); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    void release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle;
};

// Waits for the condition, at most a minute.
bool eventually(const std::function<bool()>& condition)
{
    for (int poll = 0; poll < 1200; ++poll) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

// The user's temporary folder as the app leaves it for the updater: the package and the copy of
// the updater it starts, and the log. Every program started while it lives takes it as its own.
class UserTemporaryFolder
{
public:
    UserTemporaryFolder() : tmp(L"TMP", folder.path().wstring()), temp(L"TEMP", folder.path().wstring()) {}

    const fs::path& path() const { return folder.path(); }
    std::string log() const { return fixtures::readFile(folder.path() / "kiosk_update.log"); }

    // Whether a line of the log holds both texts.
    bool logged(const std::string& first, const std::string& second) const
    {
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);) {
            if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
                return true;
        }
        return false;
    }

    // The files in it but the log.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
            const std::string name = check::text(entry.path().filename());
            if (name != "kiosk_update.log")
                names.push_back(name);
        }
        return names;
    }

private:
    TemporaryFolder folder;
    ChangedVariable tmp;
    ChangedVariable temp;
};

// The updater started as the app starts it, from the temporary folder, for the package of that
// stamp; running until it ends or is ended.
class RunningUpdater
{
public:
    RunningUpdater(const Installation& installation, const UserTemporaryFolder& temporary, const std::string& version,
                   int stamp, DWORD host)
    {
        const fs::path updater = temporary.path() / ("kiosk_updater_" + std::to_string(stamp) + "_kiosk-updater.exe");
        std::wstring commandLine = quoted(updater) + L" --package "
                                   + quoted(temporary.path() / ("kiosk_update_" + std::to_string(stamp) + ".pkg"))
                                   + L" --version " + fixtures::fromUtf8(version).wstring() + L" --program "
                                   + quoted(installation.program) + L" --pid " + std::to_wstring(host) + L" --log "
                                   + quoted(temporary.path() / "kiosk_update.log");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        CHECK(CreateProcessW(updater.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             temporary.path().c_str(), &startup, &info));
        CloseHandle(info.hThread);
    }
    ~RunningUpdater()
    {
        end();
        CloseHandle(info.hProcess);
    }
    RunningUpdater(const RunningUpdater&) = delete;
    RunningUpdater& operator=(const RunningUpdater&) = delete;

    void end()
    {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 10000);
    }

    long exitCode()
    {
        DWORD code = DWORD(-1);
        if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(info.hProcess, &code);
        return long(code);
    }

private:
    PROCESS_INFORMATION info{};
};

// A package of that version whose host behaves so, and a copy of the updater, in the temporary
// folder as the app leaves them.
void prepareUpdate(const Installation& installation, const UserTemporaryFolder& temporary, const std::string& version,
                   const std::string& behaviour, int stamp)
{
    const fs::path source = installation.root.path() / "packages" / fixtures::fromUtf8(version);
    Installation::writeProgramFolder(source, version, behaviour);
    fixtures::writeFile(temporary.path() / ("kiosk_update_" + std::to_string(stamp) + ".pkg"), signedPackage(source, version));
    fs::copy_file(builtFolder / "kiosk-updater.exe",
                  temporary.path() / ("kiosk_updater_" + std::to_string(stamp) + "_kiosk-updater.exe"));
}

// The machine's start: the autostart entry's program, from beside the installation.
long startMachine(const Installation& installation)
{
    const fs::path start = installation.root.path() / "kiosk-start.exe";
    return fixtures::runToEnd(start, quoted(start) + L" --program " + quoted(installation.program), installation.root.path());
}

// The version of the count-th start, once there is one.
std::string startNumber(const Installation& installation, std::size_t count)
{
    const std::vector<std::string> starts = installation.starts(count);
    return starts.size() >= count ? starts[count - 1] : "<fewer than " + std::to_string(count) + " starts>";
}

bool holdsVersion(const Installation& installation, const std::string& version)
{
    std::vector<std::string> only;
    for (const fs::directory_entry& entry : fs::directory_iterator(installation.folder)) {
        if (check::text(entry.path().filename()).starts_with("only-"))
            only.push_back(check::text(entry.path().filename()));
    }
    return fixtures::readFile(installation.folder / "data" / "app.so") == "app " + version
           && only == std::vector<std::string>{"only-" + version};
}

fs::path journalFolder(const Installation& installation, std::string install_journal::Journal::*folder)
{
    const std::optional<install_journal::Journal> journal = install_journal::read(installation.folder);
    return journal ? install_journal::beside(installation.folder, (*journal).*folder) : fs::path();
}

// Whether the updater has written its journal yet. This test reads it while the updater makes it: a
// journal that comes into being between the read's two looks (none to open, then one there) reads as
// unreadable, and is only not written yet.
bool journalWritten(const Installation& installation)
{
    try {
        return !journalFolder(installation, &install_journal::Journal::staged).empty();
    } catch (const install_journal::JournalError&) {
        return false;
    }
}

// Whether the previous release's start program, which stays beside the installation until a new
// version is kept, takes the journal's identities: it reads them only as "<volume serial>:<file
// index>" and compares them whole with the folders', on this volume.
bool readByThePreviousStart(const Installation& installation)
{
    const HANDLE root = CreateFileW(installation.root.path().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = root != INVALID_HANDLE_VALUE && GetFileInformationByHandle(root, &info);
    if (root != INVALID_HANDLE_VALUE)
        CloseHandle(root);
    const std::string volume = std::to_string(info.dwVolumeSerialNumber) + ':';
    const auto onThisVolume = [&volume](const std::string& identity) {
        return identity.starts_with(volume) && identity.size() > volume.size()
               && std::all_of(identity.begin() + std::ptrdiff_t(volume.size()), identity.end(),
                              [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::optional<install_journal::Journal> journal = install_journal::read(installation.folder);
    return read && journal && onThisVolume(journal->stagedIdentity) && onThisVolume(journal->backupIdentity);
}

void endedAt(EndAt moment, const std::string& newHost, const std::string& comesUp)
{
    const Installation installation("Kiosk App (x86)");
    fs::copy_file(builtFolder / "kiosk-start.exe", installation.root.path() / "kiosk-start.exe");
    const UserTemporaryFolder temporary;
    prepareUpdate(installation, temporary, "1.3.0", newHost, 1);
    const ChangedVariable realTime(L"KIOSK_TIME_SCALE", L"1");

    PROCESS_INFORMATION oldHost{};
    DWORD runningHost = endedProcessId();
    if (moment == EndAt::WaitingForTheOldHost) {
        // The app that started the update hangs: the updater waits a minute for it.
        fixtures::writeFile(installation.folder / "behaviour.txt", "hangs\n");
        std::wstring commandLine = quoted(installation.program);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        CHECK(CreateProcessW(installation.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             installation.root.path().c_str(), &startup, &oldHost));
        CloseHandle(oldHost.hThread);
        runningHost = oldHost.dwProcessId;
        CHECK_EQUAL(installation.starts(1), std::vector<std::string>{"1.2.0"});
    }
    std::optional<HeldFolder> held;
    if (moment == EndAt::BeforeTheFirstRename || moment == EndAt::BetweenTheRenames)
        held.emplace(installation.folder);

    RunningUpdater updater(installation, temporary, "1.3.0", 1, runningHost);
    switch (moment) {
    case EndAt::WaitingForTheOldHost:
        CHECK(eventually([&] { return temporary.log().find("Kiosk updater started") != std::string::npos; }));
        break;
    case EndAt::BeforeTheFirstRename:
        // Unpacked and written down; the first rename is refused and retried.
        CHECK(eventually([&] { return temporary.logged("Move attempt 1 of", "failed"); }));
        CHECK(fs::exists(install_journal::fileOf(installation.folder)));
        break;
    case EndAt::BetweenTheRenames: {
        CHECK(eventually([&] { return journalWritten(installation); }));
        const HeldFolder staged(journalFolder(installation, &install_journal::Journal::staged));
        held->release();
        // The installation went to its backup; the staged folder is refused its place.
        CHECK(eventually([&] { return temporary.logged("Move attempt 1 of", ".new-"); }));
        CHECK(!fs::exists(installation.folder));
        updater.end();
        break;
    }
    case EndAt::DuringTheFirstScreenWait:
        CHECK_EQUAL(installation.starts(1), std::vector<std::string>{"1.3.0"});
        break;
    case EndAt::BetweenTheRollbackRenames: {
        // The new host ends without drawing once the backup is held: the new folder goes aside,
        // the backup is refused its way back.
        CHECK_EQUAL(installation.starts(1), std::vector<std::string>{"1.3.0"});
        const HeldFolder backup(journalFolder(installation, &install_journal::Journal::backup));
        installation.letHostsGoOn();
        CHECK(eventually([&] { return temporary.logged("Move attempt 1 of", ".old-"); }));
        CHECK(!fs::exists(installation.folder));
        CHECK(fs::exists(journalFolder(installation, &install_journal::Journal::failed)));
        updater.end();
        break;
    }
    }
    // The power goes: the updater and every host with it.
    updater.end();
    held.reset();
    installation.endHosts();
    if (oldHost.hProcess) {
        TerminateProcess(oldHost.hProcess, 1);
        WaitForSingleObject(oldHost.hProcess, 10000);
        CloseHandle(oldHost.hProcess);
        fs::remove(installation.folder / "behaviour.txt");
    }
    if (fs::exists(install_journal::fileOf(installation.folder)))
        CHECK(readByThePreviousStart(installation));
    if (newHost == "waits")
        installation.letHostsGoOn();
    const std::size_t startsBefore = installation.starts(0).size();

    // A new version that never draws waits out its two minutes in three seconds.
    const ChangedVariable scale(L"KIOSK_TIME_SCALE", newHost == "hangs" ? L"40" : L"1");
    CHECK_EQUAL(startMachine(installation), 0L);

    // A new version held to its first screen starts once more before the previous one is back.
    const std::size_t machineStarts = newHost == "hangs" ? 2 : 1;
    CHECK_EQUAL(startNumber(installation, startsBefore + machineStarts), comesUp);
    CHECK(holdsVersion(installation, comesUp));
    CHECK(!fs::exists(install_journal::fileOf(installation.folder)));
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{});
    CHECK_EQUAL(temporary.leftovers(), std::vector<std::string>{});

    // The next update finishes and leaves nothing beside the installation, nor any package.
    const std::size_t startsNow = installation.starts(0).size();
    prepareUpdate(installation, temporary, "1.4.0", "", 2);
    RunningUpdater next(installation, temporary, "1.4.0", 2, endedProcessId());
    CHECK_EQUAL(next.exitCode(), 0L);
    CHECK_EQUAL(startNumber(installation, startsNow + 1), std::string("1.4.0"));
    CHECK(holdsVersion(installation, "1.4.0"));
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{});
    // The updater's own copy stays until the next start or download: Windows keeps a running
    // program's file.
    CHECK_EQUAL(temporary.leftovers(), std::vector<std::string>{"kiosk_updater_2_kiosk-updater.exe"});
}

// ---- what the start and the updater trust ----

// A journal that cannot be read is set aside: the update goes on, and a folder a technician named
// like an update's stays.
void unreadableJournalIsSetAside()
{
    const Installation installation("Kiosk App (x86)");
    fs::copy_file(builtFolder / "kiosk-start.exe", installation.root.path() / "kiosk-start.exe");
    const UserTemporaryFolder temporary;
    const ChangedVariable scale(L"KIOSK_TIME_SCALE", L"1");
    fixtures::writeFile(install_journal::fileOf(installation.folder), "\x7f\x01 not a journal\n");
    fs::create_directories(install_journal::beside(installation.folder, "old-manual"));

    prepareUpdate(installation, temporary, "1.3.0", "", 1);
    RunningUpdater updater(installation, temporary, "1.3.0", 1, endedProcessId());
    CHECK_EQUAL(updater.exitCode(), 0L);
    CHECK(holdsVersion(installation, "1.3.0"));
    CHECK(!fs::exists(install_journal::fileOf(installation.folder)));
    CHECK_EQUAL(startMachine(installation), 0L);
    std::vector<std::string> left = installation.leftovers();
    std::sort(left.begin(), left.end());
    CHECK_EQUAL(left.size(), std::size_t(2));
    CHECK_EQUAL(left[0], std::string("Kiosk App (x86).old-manual"));
    CHECK(left[1].starts_with("Kiosk App (x86).update.bad-"));
}

// Ended between the swap's renames, then a folder of someone else's put under the backup's name:
// the start does not make it the installation, but the staged version the journal vouches for.
void plantedBackupIsNotSwappedIn()
{
    const Installation installation("Kiosk App (x86)");
    fs::copy_file(builtFolder / "kiosk-start.exe", installation.root.path() / "kiosk-start.exe");
    const UserTemporaryFolder temporary;
    const ChangedVariable scale(L"KIOSK_TIME_SCALE", L"1");
    prepareUpdate(installation, temporary, "1.3.0", "", 1);
    std::optional<HeldFolder> held(std::in_place, installation.folder);
    RunningUpdater updater(installation, temporary, "1.3.0", 1, endedProcessId());
    CHECK(eventually([&] { return journalWritten(installation); }));
    const fs::path backup = journalFolder(installation, &install_journal::Journal::backup);
    {
        const HeldFolder staged(journalFolder(installation, &install_journal::Journal::staged));
        held.reset();
        CHECK(eventually([&] { return temporary.logged("Move attempt 1 of", ".new-"); }));
        updater.end();
    }
    CHECK(!fs::exists(installation.folder));
    // Made before the backup goes, as a folder put in its place would be: a folder made after it
    // may be given its file index again.
    const fs::path planted = installation.root.path() / "planted";
    Installation::writeProgramFolder(planted, "6.6.6");
    fs::remove_all(backup);
    fs::rename(planted, backup);

    CHECK_EQUAL(startMachine(installation), 0L);
    CHECK_EQUAL(startNumber(installation, 1), std::string("1.3.0"));
    CHECK(holdsVersion(installation, "1.3.0"));
    CHECK(temporary.log().find("is not the backup this update made") != std::string::npos);
}

// With no installation and no journal, the one backup an update left comes back.
void loneBackupComesBack()
{
    const Installation installation("Kiosk App (x86)");
    fs::copy_file(builtFolder / "kiosk-start.exe", installation.root.path() / "kiosk-start.exe");
    const UserTemporaryFolder temporary;
    fs::rename(installation.folder, install_journal::beside(installation.folder, "old-1"));

    CHECK_EQUAL(startMachine(installation), 0L);
    CHECK_EQUAL(startNumber(installation, 1), std::string("1.2.0"));
    CHECK(holdsVersion(installation, "1.2.0"));
    CHECK_EQUAL(installation.leftovers(), std::vector<std::string>{});
}

// The new version's start program replaces the one beside the installation once the version is
// kept, and only when it runs.
void newStartProgramIsPutBesideOnlyWhenItRuns(bool runs)
{
    const Installation installation("Kiosk App (x86)");
    const std::string start = fixtures::readFile(builtFolder / "kiosk-start.exe");
    fixtures::writeFile(installation.root.path() / "kiosk-start.exe", start);
    const UserTemporaryFolder temporary;
    const ChangedVariable scale(L"KIOSK_TIME_SCALE", L"1");
    const fs::path source = installation.root.path() / "packages" / "1.3.0";
    Installation::writeProgramFolder(source, "1.3.0");
    const std::string newStart = runs ? start + "1.3.0" : start.substr(0, start.size() / 3);
    fixtures::writeFile(source / "kiosk-start.exe", newStart);
    fixtures::writeFile(temporary.path() / "kiosk_update_1.pkg", signedPackage(source, "1.3.0"));
    fs::copy_file(builtFolder / "kiosk-updater.exe", temporary.path() / "kiosk_updater_1_kiosk-updater.exe");

    RunningUpdater updater(installation, temporary, "1.3.0", 1, endedProcessId());
    CHECK_EQUAL(updater.exitCode(), 0L);
    CHECK(holdsVersion(installation, "1.3.0"));
    CHECK(fixtures::readFile(installation.root.path() / "kiosk-start.exe") == (runs ? newStart : start));
    CHECK_EQUAL(startMachine(installation), 0L);
    CHECK_EQUAL(startNumber(installation, 2), std::string("1.3.0"));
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
         {"runningHostIsEndedFirst", runningHostIsEndedFirst},
         {"runningInstallationIsWrittenAroundItsProgram", runningInstallationIsWrittenAroundItsProgram},
         {"endedWaitingForTheOldHost", [] { endedAt(EndAt::WaitingForTheOldHost, "", "1.2.0"); }},
         {"endedAfterUnpackingBeforeTheFirstRename", [] { endedAt(EndAt::BeforeTheFirstRename, "", "1.2.0"); }},
         {"endedBetweenTheRenames", [] { endedAt(EndAt::BetweenTheRenames, "", "1.2.0"); }},
         {"endedDuringTheFirstScreenWaitKeptAtTheStart", [] { endedAt(EndAt::DuringTheFirstScreenWait, "waits", "1.3.0"); }},
         {"endedDuringTheFirstScreenWaitRolledBackAtTheStart",
          [] { endedAt(EndAt::DuringTheFirstScreenWait, "hangs", "1.2.0"); }},
         {"endedBetweenTheRollbackRenames", [] { endedAt(EndAt::BetweenTheRollbackRenames, "waits-then-exits", "1.2.0"); }},
         {"unreadableJournalIsSetAside", unreadableJournalIsSetAside},
         {"plantedBackupIsNotSwappedIn", plantedBackupIsNotSwappedIn},
         {"loneBackupComesBack", loneBackupComesBack},
         {"newStartProgramThatRunsIsPutBeside", [] { newStartProgramIsPutBesideOnlyWhenItRuns(true); }},
         {"newStartProgramThatCannotRunLeavesThePreviousOne", [] { newStartProgramIsPutBesideOnlyWhenItRuns(false); }}},
        argc, argv);
}
