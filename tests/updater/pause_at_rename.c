/* Preloaded into the updater by the kill tests: holds the process at one rename until the test lets
 * it go on, so that the test can change the disk at that moment of a live update.
 * KIOSK_PAUSE_AT_RENAME is "before:<text>" or "after:<text>"; at the first rename whose
 * "<from> -> <to>" holds the text, the file KIOSK_PAUSE_FILE is made and the process waits until the
 * file of that name with ".go" added is there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

int rename(const char* from, const char* to)
{
    static int held = 0;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* pause = getenv("KIOSK_PAUSE_AT_RENAME");
    int before = 0;
    int after = 0;
    if (pause && !held) {
        const int isBefore = strncmp(pause, "before:", 7) == 0;
        const int isAfter = strncmp(pause, "after:", 6) == 0;
        const char* text = isBefore ? pause + 7 : pause + 6;
        char* move = NULL;
        if ((isBefore || isAfter) && asprintf(&move, "%s -> %s", from, to) >= 0) {
            const int match = strstr(move, text) != NULL;
            before = match && isBefore;
            after = match && isAfter;
            held = match;
            free(move);
        }
    }
    if (before)
        holdHere();
    const int result = real(from, to);
    if (after)
        holdHere();
    return result;
}
