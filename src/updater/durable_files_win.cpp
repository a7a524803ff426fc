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

// A folder's handle, not its reparse point's target: FlushFileBuffers writes its entries with it.
constexpr DWORD kFolder = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Which files a flush of a folder leaves out.
enum class Skip {
    Nothing,
    Running,  // a program or library mapped to run, which no one may open for writing
};

// FlushFileBuffers asks for a handle with write access, a folder's as well (its entries are
// written with it).
void flush(const fs::path& path, DWORD flags, Skip skip = Skip::Nothing)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && skip == Skip::Running && GetLastError() == ERROR_SHARING_VIOLATION)
        return;
    if (handle == INVALID_HANDLE_VALUE)
        fail("cannot open", path, GetLastError());
    const DWORD error = FlushFileBuffers(handle) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    if (error != ERROR_SUCCESS)
        fail("cannot flush", path, error);
}

void flushTree(const fs::path& folder, Skip skip)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
            flush(entry.path(), kFolder);
        else if (entry.is_regular_file())
            flush(entry.path(), FILE_FLAG_OPEN_REPARSE_POINT, skip);
    }
    flush(folder, kFolder);
    flush(folder.parent_path(), kFolder);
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

void rename(const fs::path& from, const fs::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        fail("cannot rename", from, GetLastError());
}

void syncFile(const fs::path& file, bool created)
{
    flush(file, FILE_FLAG_OPEN_REPARSE_POINT);
    if (created)
        flush(file.parent_path(), kFolder);
}

void syncTree(const fs::path& folder)
{
    flushTree(folder, Skip::Nothing);
}

void syncRunningInstallation(const fs::path& folder)
{
    flushTree(folder, Skip::Running);
}

}  // namespace durable_files
