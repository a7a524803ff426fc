/* Preloaded into the updater by the kill tests: kills the process with SIGKILL at one rename, as a
 * power cut would stop it there. KIOSK_KILL_AT_RENAME is "before:<text>" or "after:<text>"; the
 * first rename whose "<from> -> <to>" holds the text is the one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int rename(const char* from, const char* to)
{
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* kill = getenv("KIOSK_KILL_AT_RENAME");
    int before = 0;
    int after = 0;
    if (kill) {
        const int isBefore = strncmp(kill, "before:", 7) == 0;
        const int isAfter = strncmp(kill, "after:", 6) == 0;
        const char* text = isBefore ? kill + 7 : kill + 6;
        char* move = NULL;
        if ((isBefore || isAfter) && asprintf(&move, "%s -> %s", from, to) >= 0) {
            const int match = strstr(move, text) != NULL;
            before = match && isBefore;
            after = match && isAfter;
            free(move);
        }
    }
    if (before)
        raise(SIGKILL);
    const int result = real(from, to);
    if (after)
        raise(SIGKILL);
    return result;
}
