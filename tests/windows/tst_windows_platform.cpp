// The app's Windows platform layer on Windows (Wine): data protection, the registry values, the
// machine's description, the well-known folders, the file sync and replace, the process lock and the
// host program's version block, which this program carries because it is linked with the host
// program's resources.
#include "check.h"
#include "kiosk_version.h"
#include "windows_fixtures.h"

#include "platform/autostart.h"
#include "platform/data_protection.h"
#include "platform/win/detached_process_win.h"
#include "platform/device_info.h"
#include "platform/file_sync.h"
#include "platform/host_version.h"
#include "platform/kiosk_start_entry.h"
#include "platform/machine_id.h"
#include "platform/process_lock.h"
#include "platform/well_known_folders.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using fixtures::fromUtf8;
using namespace std::string_literals;

namespace {

// Each case changes real system state (registry values, environment variables, files, processes),
// calls the platform layer, and then checks the outcome mostly by asking Windows itself instead of
// the layer. RestoredValue and RestoredVariable save what was there on construction and put it
// back when the case's scope ends, so they must be made before the first change. Two cases need a
// second process and start this same program for it: main looks at the first argument and runs a
// child mode instead of the cases. Parent and child meet through a report file, which the parent
// polls for. The current folder and the environment belong to the whole process, so a case that
// changes them has to leave them fit for the next one.
constexpr const wchar_t* cryptographyKey = L"SOFTWARE\\Microsoft\\Cryptography";
constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Goes through a path, which holds UTF-16 on Windows, so accented letters in the UTF-8 literals
// arrive intact whatever the ANSI code page is.
std::wstring wide(const std::string& utf8)
{
    return fromUtf8(utf8).wstring();
}

// A registry value read through the registry API: its type and raw bytes, or none when absent.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    // Asks twice: first for the size alone, then for the data. RRF_NOEXPAND keeps an expandable
    // string as it is stored; without it a later write would put the expanded text back in its
    // place. Every failure, not just a missing value, comes back as none.
    static std::optional<RegistryValue> read(HKEY root, const wchar_t* key, const wchar_t* name)
    {
        RegistryValue value;
        DWORD size = 0;
        if (RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.bytes.resize(size);
        if (RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(), &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        // The first call may name more bytes than the second one copies, so the buffer is cut to
        // the size really delivered.
        value.bytes.resize(size);
        return value;
    }

    void write(HKEY root, const wchar_t* key, const wchar_t* name) const
    {
        RegSetKeyValueW(root, key, name, type, bytes.data(), DWORD(bytes.size()));
    }

    // Counts the terminating zero in, as a REG_SZ value is meant to be stored with it: a
    // 36-character GUID becomes 37 characters, 74 bytes.
    static RegistryValue text(const std::wstring& value)
    {
        const auto* first = reinterpret_cast<const BYTE*>(value.c_str());
        return {REG_SZ, std::vector<BYTE>(first, first + (value.size() + 1) * sizeof(wchar_t))};
    }

    // Takes the bytes as UTF-16 without looking at the type, so it suits string values only. The
    // length is given explicitly, which makes stored terminators part of the string; they are
    // stripped here, however many there are. No bytes give an empty string.
    std::wstring asText() const
    {
        std::wstring value(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }
};

// Puts a registry value back as it was when the object was made.
class RestoredValue
{
public:
    // The old value is read while the members are initialised, before the case can change
    // anything.
    RestoredValue(HKEY root, const wchar_t* key, const wchar_t* name)
        : root(root), key(key), name(name), saved(RegistryValue::read(root, key, name))
    {
    }
    ~RestoredValue()
    {
        // None saved means there was no value to read, so whatever the case left behind is deleted
        // rather than overwritten.
        if (saved)
            saved->write(root, key, name);
        else
            RegDeleteKeyValueW(root, key, name);
    }

private:
    HKEY root;
    // The key and name are kept as pointers, not copied: they must outlive the object. The callers
    // pass literals and constants.
    const wchar_t* key;
    const wchar_t* name;
    std::optional<RegistryValue> saved;
};

// Puts an environment variable back as it was.
class RestoredVariable
{
public:
    explicit RestoredVariable(const wchar_t* name) : name(name)
    {
        // 32767 characters is the longest an environment variable can be on Windows, so a single
        // call is enough and no size query is needed.
        std::wstring value(32767, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        // A variable that is set but empty also gives length 0; the error code tells it from one
        // that does not exist, which has to be removed again rather than set to nothing.
        if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
            saved = value.substr(0, length);
    }
    // A null value makes SetEnvironmentVariableW delete the variable.
    ~RestoredVariable() { SetEnvironmentVariableW(name, saved ? saved->c_str() : nullptr); }

private:
    const wchar_t* name;
    std::optional<std::wstring> saved;
};

void protectedBytesComeBackToTheSameUser()
{
    // The s suffix keeps the whole of the second text, zeros included; as a plain C string it
    // would end after "bytes". The 4096 characters cover a text far longer than the others.
    for (const std::string& clear : {std::string("{\"token\":\"kiosk-session-token\"}"),
                                     "bytes\0with\0zeros and café"s, std::string(4096, 'x')}) {
        const std::string sealed = DataProtection::protect(clear);
        CHECK(sealed != clear);
        // Being different is not enough: the clear text must not lie anywhere inside the sealed
        // bytes either.
        CHECK(sealed.find(clear) == std::string::npos);
        // The placeholder turns a refusal into a readable mismatch instead of an access to an
        // empty optional.
        CHECK_EQUAL(DataProtection::unprotect(sealed).value_or("<refused>"), clear);
    }
}

void foreignBytesAreRefused()
{
    const std::string sealed = DataProtection::protect("the session's secret");
    // The encrypted text and its signature lie at the end of the sealed bytes.
    std::string tailChanged = sealed;
    // An exclusive or with a nonzero mask is certain to change the byte, whatever it was. One bit
    // differs, 30 bytes before the end.
    tailChanged[tailChanged.size() - 30] = char(tailChanged[tailChanged.size() - 30] ^ 0x01);
    std::string lastChanged = sealed;
    lastChanged.back() = char(lastChanged.back() ^ 0x80);
    const std::vector<std::pair<const char*, std::string>> foreign{
        {"plain text", "the session's secret"},
        {"nothing", ""},
        {"a byte of the encrypted tail changed", tailChanged},
        {"the last byte changed", lastChanged},
        {"cut short", sealed.substr(0, sealed.size() - 16)},
    };
    // The description stands on both sides of the comparison, so a failure names the input that
    // was wrongly accepted.
    for (const auto& [what, bytes] : foreign)
        CHECK_EQUAL(std::string(what) + ": " + DataProtection::unprotect(bytes).value_or("<refused>"),
                    std::string(what) + ": <refused>");
}

void machineGuidComesFromTheRegistry()
{
    // The value lies under HKEY_LOCAL_MACHINE, so the case needs the right to write there. The
    // three steps below overwrite and finally delete it; the destructor brings the machine's own
    // value back.
    const RestoredValue restored(HKEY_LOCAL_MACHINE, cryptographyKey, L"MachineGuid");
    RegistryValue::text(L"6f1c2b7e-93aa-4c57-b1de-0c2f3e8a9d41").write(HKEY_LOCAL_MACHINE, cryptographyKey, L"MachineGuid");
    CHECK_EQUAL(MachineId::machineGuid().value_or("<none>"), std::string("6f1c2b7e-93aa-4c57-b1de-0c2f3e8a9d41"));

    // A value of the right name but the wrong type must count as no GUID, not have its four bytes
    // read as text.
    const DWORD number = 7;
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, cryptographyKey, L"MachineGuid", REG_DWORD, &number, sizeof number);
    CHECK_EQUAL(MachineId::machineGuid().value_or("<none>"), std::string("<none>"));

    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, cryptographyKey, L"MachineGuid");
    CHECK_EQUAL(MachineId::machineGuid().value_or("<none>"), std::string("<none>"));
}

void deviceInfoNamesThisMachine()
{
    const std::optional<DeviceInfo> info = DeviceInfo::read();
    CHECK(info.has_value());
    // The expected name is read straight from the registry, so the layer is not checked against
    // itself.
    const std::optional<RegistryValue> name = RegistryValue::read(
        HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", L"ComputerName");
    CHECK(name.has_value());
    CHECK_EQUAL(info->computerName, check::text(fs::path(name->asText())));

    // The true version, not the one a manifest would make the program see.
    std::smatch match;
    // The groups are major version, minor version and build: "Windows 10.0 (build 19045)" gives
    // "19045" as the third. The match points into info->osVersion, so info has to stay alive and
    // unchanged until the last use of match.
    CHECK(std::regex_match(info->osVersion, match, std::regex(R"(Windows (\d+)\.(\d+) \(build (\d+)\))")));
    const std::optional<RegistryValue> build =
        RegistryValue::read(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentBuildNumber");
    CHECK(build.has_value());
    CHECK_EQUAL(match[3].str(), check::text(fs::path(build->asText())));
}

void autostartIsWrittenReplacedAndRemoved()
{
    // The cases for the start entry all write this one value under the user's Run key, so each of
    // them saves and restores it.
    const RestoredValue restored(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
    const std::vector<std::string> programs{"C:\\Program Files\\Tavrello\\tavrello.exe",
                                            "C:\\Kiosks\\Café Ñandú (x86)\\tavrello.exe"};
    // Nothing is deleted between the rounds: the second write has to replace the first program's
    // entry.
    for (const std::string& program : programs) {
        CHECK(!Autostart::write(program, {}).has_value());
        const std::optional<RegistryValue> value = RegistryValue::read(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
        CHECK(value.has_value());
        CHECK_EQUAL(value->type, DWORD(REG_SZ));
        // The path is quoted even when there are no arguments, as both programs have a space in
        // their path and the command line would otherwise be split there.
        CHECK(value->asText() == L"\"" + wide(program) + L"\"");
    }
    // Each argument reaches the program as it is, read back as Windows splits a command line.
    CHECK(!Autostart::write(programs[0], {"--program", "C:\\Kiosks\\Café \"Ñandú\"\\tavrello.exe"}).has_value());
    const std::optional<RegistryValue> command = RegistryValue::read(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
    CHECK(command.has_value());
    int count = 0;
    // CommandLineToArgvW returns the pointers and the strings in one block, so one LocalFree
    // releases it all, after the parts have been copied. On failure it returns null; the loop then
    // does nothing and the comparison below fails.
    wchar_t** split = CommandLineToArgvW(command->asText().c_str(), &count);
    std::vector<std::string> parts;
    for (int i = 0; split && i < count; ++i)
        parts.push_back(check::text(fs::path(split[i])));
    LocalFree(split);
    CHECK_EQUAL(parts, (std::vector<std::string>{programs[0], "--program", "C:\\Kiosks\\Café \"Ñandú\"\\tavrello.exe"}));
    // Success here also shows that the value existed under exactly this name.
    CHECK_EQUAL(RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk"), LSTATUS(ERROR_SUCCESS));
    CHECK(!RegistryValue::read(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk").has_value());
}

const fs::path builtFolder = fixtures::thisProgram().parent_path();

// The entry runs the start program from beside the installation, copied there from it once it has
// shown that it runs (a damaged one leaves the previous copy); the installation may be missing
// mid-update at the next start. It runs it through cmd.exe, which starts the host when the start
// program cannot run.
void autostartRunsTheStartProgramBesideTheInstallation()
{
    const RestoredValue restored(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
    const std::string start = fixtures::readFile(builtFolder / "kiosk-start.exe");
    CHECK(!start.empty());
    // In the first round the installation's start program runs and must replace the copy beside
    // it. In the second it is an empty file, which cannot run, so the copy ending in "start 1"
    // must stay and one warning must be given.
    for (const bool newOneRuns : {true, false}) {
        const fixtures::TemporaryFolder root;
        const fs::path installation = root.path() / fromUtf8("Café Ñandú (x86)");
        // The same program either way, told apart by bytes after its end.
        const std::string newStart = newOneRuns ? start + "start 2" : "";
        fixtures::writeFile(installation / "kiosk-start.exe", newStart);
        fixtures::writeFile(root.path() / "kiosk-start.exe", start + "start 1");
        const fs::path host = installation / "tavrello.exe";

        std::vector<std::string> warnings;
        CHECK(!kiosk_start_entry::write(check::text(host), [&warnings](const std::string& w) { warnings.push_back(w); }).has_value());

        CHECK_EQUAL(warnings.size(), newOneRuns ? std::size_t(0) : std::size_t(1));
        CHECK_EQUAL(fixtures::readFile(root.path() / "kiosk-start.exe"), newOneRuns ? newStart : start + "start 1");
        const std::optional<RegistryValue> value = RegistryValue::read(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
        CHECK(value.has_value());
        const std::wstring command = quotedArgument((root.path() / "kiosk-start.exe").wstring()) + L" \"--program\" "
                                     + quotedArgument(host.wstring());
        // The text ends in: cmd.exe" /d /s /c "<start program> "--program" <host> || "<host>"".
        // With /s, cmd strips only the outermost pair of quotes after /c and leaves the inner ones
        // alone; /d skips AutoRun commands; || runs the host only if the first command fails. Just
        // the end is compared, because the folder of cmd.exe depends on the system.
        CHECK(value->asText().ends_with(L"\\cmd.exe\" /d /s /c \"" + command + L" || \"" + host.wstring() + L"\"\""));
    }
}

// The entry as the system runs it at the session's start: a start program beside the installation
// that cannot run (missing, empty, cut short) still has the host started.
void autostartStartsTheHostWhenTheStartProgramCannotRun()
{
    const RestoredValue restored(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
    const std::string start = fixtures::readFile(builtFolder / "kiosk-start.exe");
    // "none" is the control round: with an intact start program the host must be started as well.
    for (const std::string damage : {"none", "missing", "empty", "cut short"}) {
        const fixtures::TemporaryFolder root;
        const fs::path installation = root.path() / fromUtf8("Kiosk App (x86)");
        const fs::path host = installation / "tavrello.exe";
        fs::create_directories(installation);
        fs::copy_file(builtFolder / "stand-in-host.exe", host);
        fixtures::writeFile(installation / "version.txt", "1.2.0\n");
        fixtures::writeFile(root.path() / "kiosk-start.exe", start);
        const fs::path report = root.path() / "starts.txt";
        SetEnvironmentVariableW(L"KIOSK_STAND_IN_REPORT", report.c_str());
        // The installation holds no kiosk-start.exe here, so the entry must be written without an
        // error even then. Warnings are dropped, as they are not this case's subject.
        CHECK(!kiosk_start_entry::write(check::text(host), [](const std::string&) {}).has_value());
        const std::optional<RegistryValue> value = RegistryValue::read(HKEY_CURRENT_USER, runKey, L"VelmoysKiosk");
        CHECK(value.has_value());

        // The damage is done only after the entry has been written, as if the file had broken
        // between two sessions. The entry itself stays the same in all rounds.
        if (damage == "missing")
            fs::remove(root.path() / "kiosk-start.exe");
        else if (damage == "empty")
            fixtures::writeFile(root.path() / "kiosk-start.exe", "");
        else if (damage == "cut short")
            fixtures::writeFile(root.path() / "kiosk-start.exe", start.substr(0, start.size() / 3));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command line it is given, so it gets a buffer of its
        // own that can be changed.
        std::wstring commandLine = value->asText();
        CHECK(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, root.path().c_str(), &startup, &info));
        CloseHandle(info.hThread);
        // This waits for cmd.exe alone. The host may write its report later, hence the polling
        // below, up to 300 times 100 ms, about 30 seconds.
        CHECK_EQUAL(WaitForSingleObject(info.hProcess, 60000), DWORD(WAIT_OBJECT_0));
        CloseHandle(info.hProcess);
        bool started = false;
        for (int poll = 0; poll < 300 && !started; ++poll) {
            // The report must begin with the version that was put into version.txt, followed by a
            // space.
            started = fixtures::readFile(report).starts_with("1.2.0 ");
            if (!started)
                Sleep(100);
        }
        // Removes the variable so that processes started by later cases do not inherit it.
        SetEnvironmentVariableW(L"KIOSK_STAND_IN_REPORT", nullptr);
        CHECK_EQUAL(damage + (started ? ": started" : ": not started"), damage + ": started");
    }
}

void wellKnownFoldersAreTheSystems()
{
    const RestoredVariable restored(L"PUBLIC");
    SetEnvironmentVariableW(L"PUBLIC", wide("D:\\Kiosk Öffentlich").c_str());
    CHECK_EQUAL(WellKnownFolders::publicFolder(), std::string("D:\\Kiosk Öffentlich"));
    // With the variable gone the layer has to fall back to the usual path instead of returning an
    // empty one.
    SetEnvironmentVariableW(L"PUBLIC", nullptr);
    CHECK_EQUAL(WellKnownFolders::publicFolder(), std::string("C:\\Users\\Public"));

    const fs::path documents = fromUtf8(WellKnownFolders::documentsFolder());
    CHECK(documents.is_absolute());
    CHECK(fs::is_directory(documents));
    wchar_t profile[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    // The call returns 0 when the variable is missing and the size it needs when the buffer is too
    // small, so only a length strictly between 0 and MAX_PATH means that profile was filled.
    CHECK(length > 0 && length < MAX_PATH);
    // Holds only where the documents folder has not been moved out of the user's profile.
    CHECK_EQUAL(documents.parent_path(), fs::path(profile));
}

void hostVersionIsTheProgramsVersionBlock()
{
    // The header gives the version known at compile time; the layer has to find the same one in
    // the running program's resources.
    CHECK_EQUAL(HostVersion::productVersion().value_or("<none>"), std::string(KIOSK_PRODUCT_VERSION));
}

void writtenBytesAreSyncedToDisk()
{
    const fixtures::TemporaryFolder folder;
    // _O_BINARY turns off the translation of line ends, so the bytes on disk are the bytes
    // written.
    const int fd = _wopen((folder.path() / "session.json").c_str(), _O_CREAT | _O_WRONLY | _O_BINARY, 0600);
    CHECK(fd >= 0);
    CHECK_EQUAL(_write(fd, "{}", 2), 2);
    // Works on the open descriptor, so it has to come before _close.
    CHECK(syncFileToDisk(fd));
    _close(fd);
    CHECK_EQUAL(fixtures::readFile(folder.path() / "session.json"), std::string("{}"));
}

void writtenFileTakesTheOldOnesPlace()
{
    const fixtures::TemporaryFolder folder;
    const fs::path session = folder.path() / "kiosk_session.json";
    const fs::path written = folder.path() / "kiosk_session.json.tmp";
    fixtures::writeFile(session, "old");
    fixtures::writeFile(written, "new");
    // The returned optional carries an error, so an empty one means success. The new file is
    // moved, not copied: its temporary name must be gone afterwards.
    CHECK(!replaceFileDurably(written, session).has_value());
    CHECK_EQUAL(fixtures::readFile(session), std::string("new"));
    CHECK(!fs::exists(written));
    // Nothing left to put in place: the failure is told, and the file stays as it was.
    CHECK(replaceFileDurably(written, session).has_value());
    CHECK_EQUAL(fixtures::readFile(session), std::string("new"));
}

// Child mode of this program: takes the lock on the file, writes the report file once it holds it,
// and waits to be ended.
int holdLock()
{
    // The arguments are taken from the wide command line instead of argv, whose narrow strings
    // cannot hold characters outside the ANSI code page. main has already made sure that indexes 2
    // and 3 exist.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const fs::path lock = arguments[2];
    const fs::path report = arguments[3];
    // Both paths are copies by now, so the block can go.
    LocalFree(arguments);
    // The returned object is dropped at once, yet the parent counts on the lock staying held until
    // this process ends. On exit code 2 no report is written, and the parent's wait runs out.
    if (ProcessLock::take(lock).outcome != ProcessLock::Outcome::Held)
        return 2;
    // Written under another name and then renamed, so that the report appears in one step and its
    // existence alone means the lock is held.
    fixtures::writeFile(fs::path(report).concat(".part"), "held");
    fs::rename(fs::path(report).concat(".part"), report);
    Sleep(INFINITE);
    return 0;
}

void processLockGoesWithItsProcess()
{
    const fixtures::TemporaryFolder folder;
    const fs::path lock = folder.path() / "kiosk.lock";
    const fs::path report = folder.path() / "held.txt";
    // The paths are quoted because either may contain spaces; the child splits this line again to
    // find them at indexes 2 and 3.
    std::wstring commandLine = L"\"" + fixtures::thisProgram().wstring() + L"\" --hold-lock \"" + lock.wstring() + L"\" \""
                               + report.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    CHECK(CreateProcessW(fixtures::thisProgram().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         folder.path().c_str(), &startup, &holder));
    CloseHandle(holder.hThread);
    // Waits up to about 30 seconds. The lock may be tried only after the report exists; before
    // that this process could win it and the child would give up.
    for (int poll = 0; poll < 300 && !fs::exists(report); ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CHECK(fs::exists(report));

    CHECK(ProcessLock::take(lock).outcome == ProcessLock::Outcome::HeldElsewhere);
    // Ended as a killed kiosk is: the lock goes with the process.
    TerminateProcess(holder.hProcess, 9);
    // TerminateProcess returns before the process is gone, so the lock may still be held until
    // this wait ends.
    WaitForSingleObject(holder.hProcess, 10000);
    CloseHandle(holder.hProcess);
    // The lock file itself may remain on disk after the kill; that must not keep the next holder
    // out.
    CHECK(ProcessLock::take(lock).outcome == ProcessLock::Outcome::Held);
    // Held here now: any other take is another holder's.
    CHECK(ProcessLock::take(lock).outcome == ProcessLock::Outcome::HeldElsewhere);
}

// Child mode of this program: the report file gets the current folder, then every argument after
// the file's own, one a line.
int reportStart()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string report = check::text(fs::current_path()) + "\n";
    // Indexes 0 to 2 are the program, the mode switch and the report file. An empty argument still
    // gives a line of its own.
    for (int i = 3; i < count; ++i)
        report += check::text(fs::path(arguments[i])) + "\n";
    // Written whole under another name first: the test reads it as soon as it exists.
    const fs::path file = arguments[2];
    fixtures::writeFile(fs::path(file).concat(".part"), report);
    fs::rename(fs::path(file).concat(".part"), file);
    LocalFree(arguments);
    return 0;
}

void updaterStartsOutsideTheInstallation()
{
    const fixtures::TemporaryFolder root;
    const fs::path installation = root.path() / "Tavrello (x86)";
    const fs::path temporary = root.path() / "Temp";
    fs::create_directories(installation);
    fs::create_directories(temporary);
    // This program stands in for the updater, copied out of the installation as the app copies it.
    const fs::path updater = temporary / "kiosk_updater_1_kiosk-updater.exe";
    fs::copy_file(fixtures::thisProgram(), updater);
    const fs::path report = temporary / "started.txt";

    // The app itself runs with the installation as its current folder.
    SetCurrentDirectoryW(installation.c_str());
    // Each argument tries one trap of command line quoting: a trailing backslash that could
    // swallow a closing quote, quotes with and without a backslash before them, an empty argument
    // that could vanish, characters that cmd.exe treats specially, and a letter outside ASCII.
    const std::vector<std::wstring> arguments{L"--report-start", report.wstring(), L"--program",
                                              (installation / "tavrello.exe").wstring(), L"C:\\trailing\\",
                                              L"say \"hi\" \\\"there\\\"", L"", L"100% & ^ K\u00fcche"};
    CHECK(!startDetachedProcess(updater.wstring(), arguments, temporary.wstring()).has_value());
    for (int poll = 0; poll < 300 && !fs::exists(report); ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<std::string> lines;
    std::istringstream text(fixtures::readFile(report));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // The first line is the child's current folder and must be the temporary one, not the
    // installation. The two leading arguments are missing here because the child uses them up
    // itself.
    const std::vector<std::string> expected{check::text(temporary), "--program", check::text(installation / "tavrello.exe"),
                                            "C:\\trailing\\", "say \"hi\" \\\"there\\\"", "", "100% & ^ Küche"};
    CHECK_EQUAL(lines, expected);
    // Leaves the installation before root is cleaned up, since this process's own current folder
    // could not be deleted.
    SetCurrentDirectoryW(root.path().parent_path().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // The child modes are checked before any case runs, so a child never starts the cases again.
    // The counts cover the indexes that each mode reads without checking.
    if (argc >= 3 && std::string(argv[1]) == "--report-start")
        return reportStart();
    if (argc >= 4 && std::string(argv[1]) == "--hold-lock")
        return holdLock();
    // A case runs only if it is listed here. They share the registry value, the environment and
    // the current folder, so each has to clean up before the next.
    return check::runCases({{"protectedBytesComeBackToTheSameUser", protectedBytesComeBackToTheSameUser},
                            {"foreignBytesAreRefused", foreignBytesAreRefused},
                            {"machineGuidComesFromTheRegistry", machineGuidComesFromTheRegistry},
                            {"deviceInfoNamesThisMachine", deviceInfoNamesThisMachine},
                            {"autostartIsWrittenReplacedAndRemoved", autostartIsWrittenReplacedAndRemoved},
                            {"autostartRunsTheStartProgramBesideTheInstallation", autostartRunsTheStartProgramBesideTheInstallation},
                            {"autostartStartsTheHostWhenTheStartProgramCannotRun", autostartStartsTheHostWhenTheStartProgramCannotRun},
                            {"wellKnownFoldersAreTheSystems", wellKnownFoldersAreTheSystems},
                            {"hostVersionIsTheProgramsVersionBlock", hostVersionIsTheProgramsVersionBlock},
                            {"writtenBytesAreSyncedToDisk", writtenBytesAreSyncedToDisk},
                            {"writtenFileTakesTheOldOnesPlace", writtenFileTakesTheOldOnesPlace},
                            {"processLockGoesWithItsProcess", processLockGoesWithItsProcess},
                            {"updaterStartsOutsideTheInstallation", updaterStartsOutsideTheInstallation}},
                           argc, argv);
}
