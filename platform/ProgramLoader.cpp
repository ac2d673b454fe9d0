#include "platform/ProgramLoader.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

int RunProgramModule(const char *module, const char *entry, int argc, char **argv)
{
    // First of all: until the program has its handlers, a signal waits
    // instead of ending the process. The mask survives into the program,
    // whose Catch() installs the handlers and lifts it.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    // Beside the real executable, also when started through a symlink.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        path[n] = '\0';
    char *slash = n > 0 ? std::strrchr(path, '/') : nullptr;
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(module) >= sizeof path) {
        std::fprintf(stderr, "%s: the program's folder cannot be found\n", argc > 0 ? argv[0] : "");
        return 127;
    }
    std::strcpy(slash + 1, module);
    // Global and bound lazily, as an executable's own libraries are: the
    // libraries the program loads later see the same symbols, and the start
    // costs what it did.
    void *handle = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "", dlerror());
        return 127;
    }
    using Main = int (*)(int, char **);
    const auto run = reinterpret_cast<Main>(dlsym(handle, entry));
    if (!run) {
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "", dlerror());
        return 127;
    }
    return run(argc, argv);
}

// HKT75 and HKT75MON: the build names the module and its entry function.
int main(int argc, char **argv)
{
    return RunProgramModule(HKT75_PROGRAM_MODULE, HKT75_PROGRAM_ENTRY, argc, argv);
}
