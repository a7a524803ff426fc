#include "durable_files.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace durable_files {

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, DWORD error)
{
    throw fs::filesystem_error(what, path, std::error_code(int(error), std::system_category()));
}

// Written through a temporary file that is flushed to the disk, then moved over the file with the
// move itself written through: NTFS keeps the old file or the new one, never half of one.
void writeWhole(const fs::path& file, const std::string& bytes)
{
    fs::path temporary = file;
    temporary += ".tmp";
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail("cannot create", temporary, GetLastError());
    DWORD error = ERROR_SUCCESS;
    std::size_t written = 0;
    while (written < bytes.size() && error == ERROR_SUCCESS) {
        DWORD count = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - written, 1 << 20));
        if (WriteFile(handle, bytes.data() + written, chunk, &count, nullptr) && count > 0)
            written += count;
        else
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(handle))
        error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_SUCCESS
        && !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        fail("cannot write", file, error);
    }
}

}  // namespace

void write(const fs::path& file, const std::string& bytes)
{
    writeWhole(file, bytes);
}

void copy(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        fail("cannot read", from, ERROR_FILE_NOT_FOUND);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        fail("cannot read", from, ERROR_READ_FAULT);
    writeWhole(to, bytes);
}

void remove(const fs::path& file)
{
    if (!DeleteFileW(file.c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            fail("cannot remove", file, error);
    }
}

}  // namespace durable_files
