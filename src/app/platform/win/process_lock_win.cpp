#include "platform/process_lock.h"

#include <windows.h>

#include <system_error>

namespace {

std::string message(const char* step, DWORD error)
{
    return std::string(step) + ": " + std::system_category().message(int(error));
}

}  // namespace

ProcessLock ProcessLock::take(const std::filesystem::path& file)
{
    // Not inheritable (no security attributes): a program started from here (the updater) never
    // holds the lock.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {Outcome::Failed, message("cannot open the lock file", GetLastError())};
    // The handle stays open for the process's life: the lock goes with it.
    OVERLAPPED firstByte{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte))
        return {Outcome::Held, {}};
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION)
        return {Outcome::HeldElsewhere, {}};
    return {Outcome::Failed, message("cannot lock the file", error)};
}
