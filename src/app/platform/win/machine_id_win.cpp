#include "platform/machine_id.h"

#include <windows.h>

// Read through the registry API (never a "reg" process found on the PATH), from the 64-bit view so
// a 32-bit build sees the same value.
std::optional<std::string> MachineId::machineGuid()
{
    char value[128];
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    if (status != ERROR_SUCCESS || size <= 1)
        return std::nullopt;
    return std::string(value, size - 1);
}
