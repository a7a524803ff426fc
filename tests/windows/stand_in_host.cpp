// A stand-in for the host program in the updater's tests: each start appends its process id to the
// file named by KIOSK_STAND_IN_REPORT with ".pids" added, then its version (the file version.txt
// beside it) and its current folder to that file itself, then behaves as behaviour.txt beside it
// says: "exits" ends at once without the first-screen mark, "hangs" never draws its first screen and
// never ends; "waits" and "waits-then-exits" first wait for the report's ".go" twin, then leave the
// mark or end without it; otherwise it leaves the mark when the updater asks for one
// (KIOSK_HEALTH_MARK) and exits.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::wstring variable(const wchar_t* name)
{
    std::wstring value(32767, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), DWORD(value.size())));
    return value;
}

}  // namespace

int main()
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    const fs::path folder = fs::path(self).parent_path();
    std::string version;
    std::string behaviour;
    std::ifstream versionFile(folder / "version.txt");
    std::getline(versionFile, version);
    std::ifstream behaviourFile(folder / "behaviour.txt");
    std::getline(behaviourFile, behaviour);

    const std::wstring report = variable(L"KIOSK_STAND_IN_REPORT");
    if (!report.empty()) {
        std::ofstream{fs::path(report + L".pids"), std::ios::app | std::ios::binary} << GetCurrentProcessId() << '\n';
        std::ofstream out{fs::path(report), std::ios::app | std::ios::binary};
        const std::u8string folder = fs::current_path().u8string();
        out << version << ' ' << std::string(folder.begin(), folder.end()) << '\n';
    }
    if (behaviour == "hangs")
        Sleep(INFINITE);
    if (behaviour == "waits" || behaviour == "waits-then-exits") {
        while (!fs::exists(fs::path(report + L".go")))
            Sleep(50);
    }
    const std::wstring mark = variable(L"KIOSK_HEALTH_MARK");
    if (!mark.empty() && behaviour != "exits" && behaviour != "waits-then-exits")
        std::ofstream{fs::path(mark)};
    return 0;
}
