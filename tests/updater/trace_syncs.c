/* Preloaded into the updater by the kill tests, and into the host (or the start program that starts
 * it) by the host's start test: appends to the file KIOSK_SYNC_TRACE a line "sync <path>" for each
 * fsync or fdatasync that succeeds, "rename <from> -> <to>" for each rename and "create <path>" for
 * each file made new only (O_EXCL), in the order they happen, so a test sees which files were on the
 * disk before a rename or a mark. The sync of the file whose path is KIOSK_SYNC_FAILS fails with EIO,
 * as on a worn sector. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    if (!pathOf(fd, path))
        return;
    char* line = NULL;
    if (asprintf(&line, "%s %s\n", what, path) >= 0) {
        trace(line);
        free(line);
    }
}

static void traceSync(int fd)
{
    traceFile("sync", fd);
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
    char* line = NULL;
    if (asprintf(&line, "rename %s -> %s\n", from, to) >= 0) {
        trace(line);
        free(line);
    }
    return real(from, to);
}
