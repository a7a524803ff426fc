/*
 * Makes file changes outlast a power cut by the order of its calls: contents are flushed before a
 * rename puts them in place, and the folder is flushed after its entries change. write and copy
 * both end in writeWhole, while remove and rename change the entry themselves. The sync functions
 * flush what ordinary writes left behind. Failed system calls end in fail, which throws.
 */
#include "durable_files.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace durable_files {

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

fs::path temporaryBeside(const fs::path& file)
{
    // "a.json" gives "a.json.tmp" in the same folder, and so on the same file system, which rename
    // needs. The name is fixed, so a file must have one writer at a time.
    fs::path temporary = file;
    temporary += ".tmp";
    return temporary;
}

void syncEntry(const fs::path& path, int flags, const char* what)
{
    // Reading access is enough for fsync and is the only kind a folder can be opened with.
    // O_NOFOLLOW makes a symbolic link fail instead of flushing its target.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
    if (fd < 0)
        fail(std::string("cannot open ") + what, path, errno);
    const int result = ::fsync(fd);
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        fail(std::string("cannot sync ") + what, path, error);
}

// The folder's entries (a rename, a removal) reach the disk only with the folder itself.
void syncFolder(const fs::path& folder)
{
    syncEntry(folder, O_DIRECTORY, "the folder");
}

void writeWhole(const fs::path& file, const std::string& bytes, mode_t mode)
{
    const fs::path temporary = temporaryBeside(file);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot create", temporary, errno);
    std::size_t written = 0;
    int error = 0;
    // write may take fewer bytes than offered: if 4 of 10 are accepted, the next call starts at
    // byte 4 with 6 left. A call interrupted by a signal is repeated.
    while (written < bytes.size() && !error) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0)
            written += std::size_t(count);
        else if (count < 0 && errno != EINTR)
            error = errno;
    }
    // The mode given to open is cut by the umask and ignored for a leftover temporary file; this
    // sets it exactly.
    if (!error && ::fchmod(fd, mode) != 0)
        error = errno;
    // Must precede the rename, or a power cut could leave the final name on incomplete contents.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    // Up to a failed rename the old file is untouched, so only the temporary one needs removing.
    if (error) {
        ::unlink(temporary.c_str());
        fail("cannot write", file, error);
    }
    // The path needs a folder part: a bare file name has an empty parent, which cannot be opened.
    syncFolder(file.parent_path());
}

}  // namespace

void write(const fs::path& file, const std::string& bytes)
{
    writeWhole(file, bytes, 0644);
}

void copy(const fs::path& from, const fs::path& to)
{
    struct stat status {};
    if (::stat(from.c_str(), &status) != 0)
        fail("cannot read", from, errno);
    std::ifstream in(from, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        fail("cannot read", from, EIO);
    // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755.
    writeWhole(to, bytes, status.st_mode & 07777);
}

void remove(const fs::path& file)
{
    if (::unlink(file.c_str()) != 0) {
        // An already missing file is the wanted state, and no folder entry has changed.
        if (errno == ENOENT)
            return;
        fail("cannot remove", file, errno);
    }
    syncFolder(file.parent_path());
}

void rename(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("cannot rename", from, errno);
    syncFolder(to.parent_path());
}

void syncFile(const fs::path& file, bool created)
{
    syncEntry(file, 0, "the file");
    // Appending to an existing file leaves its folder entry as it was.
    if (created)
        syncFolder(file.parent_path());
}

void syncTree(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // Tested first, because is_directory and is_regular_file follow links and syncEntry
        // refuses to open one.
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
            syncFolder(entry.path());
        else if (entry.is_regular_file())
            syncEntry(entry.path(), 0, "the file");
    }
    // The iterator yields only what lies inside the folder, so the folder and its entry in the
    // parent are flushed separately.
    syncFolder(folder);
    syncFolder(folder.parent_path());
}

void syncRunningInstallation(const fs::path& folder)
{
    // A running program's files open for reading here, which fsync takes.
    syncTree(folder);
}

}  // namespace durable_files
