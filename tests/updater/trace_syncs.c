/* Preloaded into the updater by the kill tests, and into the host (or the start program that starts
 * it) by the host's start test: appends to the file KIOSK_SYNC_TRACE a line "sync <path>" for each
 * fsync or fdatasync that succeeds, followed for a file by "size <path> <bytes>" (what the disk then
 * holds of it), "rename <from> -> <to>" for each rename, "create <path>" for each file made new only
 * (O_EXCL) and "start <path>" for each program started (posix_spawn), in the order they happen, so a
 * test sees which files were on the disk before a rename, a mark or a start. The sync of the file
 * whose path is KIOSK_SYNC_FAILS fails with EIO, as on a worn sector. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void trace(const char* line)
{
    const char* file = getenv("KIOSK_SYNC_TRACE");
    if (!file)
        return;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

static void traceFormatted(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    char* line = NULL;
    if (vasprintf(&line, format, values) >= 0) {
        trace(line);
        free(line);
    }
    va_end(values);
}

/* The path the descriptor was opened under; false when it has none. */
static int pathOf(int fd, char path[PATH_MAX])
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, PATH_MAX - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return 1;
}

static void traceFile(const char* what, int fd)
{
    char path[PATH_MAX];
    if (pathOf(fd, path))
        traceFormatted("%s %s\n", what, path);
}

static void traceSync(int fd)
{
    char path[PATH_MAX];
    struct stat status;
    if (!pathOf(fd, path))
        return;
    traceFormatted("sync %s\n", path);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        traceFormatted("size %s %lld\n", path, (long long)status.st_size);
}

static int syncFails(int fd)
{
    const char* failing = getenv("KIOSK_SYNC_FAILS");
    char path[PATH_MAX];
    return failing && pathOf(fd, path) && strcmp(path, failing) == 0;
}

static int openTraced(const char* name, const char* path, int flags, va_list rest)
{
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    const int takesMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = takesMode ? (mode_t)va_arg(rest, int) : 0;
    const int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL))
        traceFile("create", fd);
    return fd;
}

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openTraced("open", path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openTraced("open64", path, flags, rest);
    va_end(rest);
    return fd;
}

static int syncTraced(const char* name, int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    if (syncFails(fd)) {
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0)
        traceSync(fd);
    return result;
}

int fsync(int fd)
{
    return syncTraced("fsync", fd);
}

int fdatasync(int fd)
{
    return syncTraced("fdatasync", fd);
}

int rename(const char* from, const char* to)
{
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    traceFormatted("rename %s -> %s\n", from, to);
    return real(from, to);
}

typedef int (*Spawn)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                     char* const[]);

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes,
                char* const argv[], char* const envp[])
{
    const Spawn real = (Spawn)dlsym(RTLD_NEXT, "posix_spawn");
    traceFormatted("start %s\n", path);
    return real(pid, path, actions, attributes, argv, envp);
}
