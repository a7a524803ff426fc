/*
 * Reads the computer's name and the Windows version into one record. Both must succeed, otherwise
 * there is no value at all.
 */
#include "platform/device_info.h"

#include "platform/win/utf8_text.h"

#include <windows.h>

#include <string>

namespace {

// RtlGetVersion tells the true version; GetVersionEx answers what the manifest claims.
bool windowsVersion(RTL_OSVERSIONINFOW& info)
{
    using RtlGetVersion = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    // ntdll is loaded in every Windows process, so its handle is only looked up and needs no
    // release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return false;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion)
        return false;
    info = {};
    // The size field must be set before the call, as it tells the system which layout the
    // structure has.
    info.dwOSVersionInfoSize = sizeof info;
    return rtlGetVersion(&info) == 0;
}

}  // namespace

std::optional<DeviceInfo> DeviceInfo::read()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    RTL_OSVERSIONINFOW version;
    if (!GetComputerNameW(name, &length) || !windowsVersion(version))
        return std::nullopt;
    // GetComputerNameW has replaced length with the character count without the terminator.
    // Version 10.0 with build 19045 reads "Windows 10.0 (build 19045)"; Windows 11 also reports
    // 10.0, so the build tells them apart.
    return DeviceInfo{toUtf8(name, int(length)),
                      "Windows " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion)
                          + " (build " + std::to_string(version.dwBuildNumber) + ")"};
}
