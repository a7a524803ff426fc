#pragma once

#include <optional>
#include <string>

// The machine's own identity as the operating system keeps it: the registry's MachineGuid under
// HKLM\SOFTWARE\Microsoft\Cryptography on Windows, /etc/machine-id on Linux. None when it cannot
// be read.
class MachineId
{
public:
    static std::optional<std::string> machineGuid();
};
