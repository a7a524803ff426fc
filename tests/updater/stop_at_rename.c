/* Preloaded into the updater by the kill tests: stops the process at one rename, before or after it.
 * KIOSK_KILL_AT_RENAME kills it there with SIGKILL, as a power cut would stop it. KIOSK_PAUSE_AT_RENAME
 * holds it there until the test lets it go on, so that the test can change the disk at that moment of
 * a live update: the file KIOSK_PAUSE_FILE is made and the process waits until the file of that name
 * with ".go" added is there. Either is "before:<text>" or "after:<text>"; the first rename whose
 * "<from> -> <to>" holds the text is the one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum Moment { Elsewhere, Before, After };

static enum Moment momentOf(const char* spec, const char* from, const char* to)
{
    if (!spec)
        return Elsewhere;
    const int isBefore = strncmp(spec, "before:", 7) == 0;
    const int isAfter = strncmp(spec, "after:", 6) == 0;
    const char* text = isBefore ? spec + 7 : spec + 6;
    char* move = NULL;
    if (!(isBefore || isAfter) || asprintf(&move, "%s -> %s", from, to) < 0)
        return Elsewhere;
    const int match = strstr(move, text) != NULL;
    free(move);
    return !match ? Elsewhere : isBefore ? Before : After;
}

static void holdHere(void)
{
    const char* file = getenv("KIOSK_PAUSE_FILE");
    char* go = NULL;
    if (!file || asprintf(&go, "%s.go", file) < 0)
        return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    while (access(go, F_OK) != 0)
        usleep(10000);
    free(go);
}

static void stopHere(enum Moment kill, enum Moment pause, enum Moment now)
{
    if (kill == now)
        raise(SIGKILL);
    if (pause == now)
        holdHere();
}

int rename(const char* from, const char* to)
{
    static int held = 0;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const enum Moment kill = momentOf(getenv("KIOSK_KILL_AT_RENAME"), from, to);
    const enum Moment pause = held ? Elsewhere : momentOf(getenv("KIOSK_PAUSE_AT_RENAME"), from, to);
    held = held || pause != Elsewhere;
    stopHere(kill, pause, Before);
    const int result = real(from, to);
    stopHere(kill, pause, After);
    return result;
}
