#include "platform/process_lock.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ProcessLock ProcessLock::take(const std::filesystem::path& file)
{
    // Closed on exec: a program started from here (the updater) never holds the lock.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return {Outcome::Failed, "cannot open the lock file: " + std::generic_category().message(errno)};
    // The descriptor stays open for the process's life: the lock goes with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {Outcome::Held, {}};
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return {Outcome::HeldElsewhere, {}};
    return {Outcome::Failed, "cannot lock the file: " + std::generic_category().message(error)};
}
