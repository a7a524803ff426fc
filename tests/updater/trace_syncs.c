/* Preloaded into the updater by the kill tests, and into the host by its start test: appends to the
 * file KIOSK_SYNC_TRACE a line "sync <path>" for each fsync or fdatasync that succeeds,
 * "rename <from> -> <to>" for each rename and "create <path>" for each file made new only (O_EXCL), in
 * the order they happen, so a test sees which files were on the disk before a rename or a mark. */
#define _GNU_SOURCE
#include <dlfcn.h>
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

static void traceFile(const char* what, int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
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

int fsync(int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const int result = real(fd);
    if (result == 0)
        traceSync(fd);
    return result;
}

int fdatasync(int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    const int result = real(fd);
    if (result == 0)
        traceSync(fd);
    return result;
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
