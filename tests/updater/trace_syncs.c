/* Preloaded into the updater by the kill tests: appends to the file KIOSK_SYNC_TRACE a line
 * "sync <path>" for each fsync or fdatasync that succeeds and "rename <from> -> <to>" for each rename,
 * in the order they happen, so a test sees which files were on the disk before a rename. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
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

static void traceSync(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    char* line = NULL;
    if (asprintf(&line, "sync %s\n", path) >= 0) {
        trace(line);
        free(line);
    }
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
