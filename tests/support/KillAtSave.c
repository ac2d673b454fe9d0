/* A program killed as by a crash the moment one of its saves has landed:
 * preloaded (LD_PRELOAD) into a program, every rename(2) that succeeds once
 * the file HKT75_KILL_ARM names exists is counted (every save of the
 * settings store, a profile file or the macro database lands by a rename),
 * and its target is appended as a line to that file's ".saves" neighbour.
 * The file holds a number N: right after the N-th such rename the process
 * sends itself SIGKILL, so nothing of what it would have done next (its next
 * save, its next report to the mouse) happens. N = 0 only counts. The file
 * may name a file instead ("MacroSet.MSDB"): then the kill comes right after
 * the first save of a file of that name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* -1 when not armed; the count to kill at, or 0 with `name` set to the file
 * name to kill at (empty: only count). */
static long armed_at(const char *arm, char *name, size_t size)
{
    name[0] = '\0';
    FILE *f = fopen(arm, "re");
    if (!f)
        return -1;
    long n = 0;
    if (fscanf(f, "%ld", &n) != 1) {
        n = 0;
        rewind(f);
        if (!fgets(name, (int)size, f))
            name[0] = '\0';
        name[strcspn(name, "\n")] = '\0';
    }
    fclose(f);
    return n;
}

static void note(const char *arm, const char *target)
{
    char path[4096];
    if (snprintf(path, sizeof path, "%s.saves", arm) >= (int)sizeof path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    /* One write per line: the test reads the file while the program runs. */
    char line[4096];
    int len = snprintf(line, sizeof line, "%s\n", target);
    if (len > 0 && len < (int)sizeof line && write(fd, line, (size_t)len) < 0) {
    }
    close(fd);
}

int rename(const char *from, const char *to)
{
    static int (*next)(const char *, const char *);
    static long counted;
    if (!next)
        next = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    int r = next(from, to);
    const char *arm = getenv("HKT75_KILL_ARM");
    if (r != 0 || !arm)
        return r;
    char name[256];
    long n = armed_at(arm, name, sizeof name);
    if (n < 0)
        return r;
    note(arm, to);
    const char *base = strrchr(to, '/');
    base = base ? base + 1 : to;
    if ((n > 0 && ++counted == n) || (name[0] && strcmp(base, name) == 0))
        kill(getpid(), SIGKILL);
    return r;
}
