#include "platform/system_settings.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

std::optional<std::string> SystemSettings::open(Page page)
{
    const wchar_t* uri = page == Page::wifi ? L"ms-settings:network-wifi" : L"ms-settings:";
    // ShellExecute hands the URI to its registered handler; a value above 32 means it started.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", uri, nullptr, nullptr, SW_SHOWNORMAL);
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code > 32)
        return std::nullopt;
    return "ShellExecute failed with code " + std::to_string(code);
}
