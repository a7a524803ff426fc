/* Preloaded into the updater by the kill tests: it cannot end a program (SIGKILL is refused, as
 * Windows may refuse to end a hung one), so a new version that draws nothing stays as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sys/types.h>

int kill(pid_t pid, int signal)
{
    int (*real)(pid_t, int) = (int (*)(pid_t, int))dlsym(RTLD_NEXT, "kill");
    if (signal == SIGKILL) {
        errno = EPERM;
        return -1;
    }
    return real(pid, signal);
}
