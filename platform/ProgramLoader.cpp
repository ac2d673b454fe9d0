#include "platform/ProgramLoader.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

bool ReadAt(int fd, void *to, std::size_t size, unsigned long long at)
{
    auto *p = static_cast<char *>(to);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        at += std::size_t(n);
        size -= std::size_t(n);
    }
    return true;
}

// The extents a module's headers name, checked against the file's size.
struct Extents {
    unsigned long long size;
    unsigned long long beyond = 0;   // the furthest byte named past the end; 0: none

    bool Need(unsigned long long offset, unsigned long long length)
    {
        if (offset <= size && length <= size - offset)
            return true;
        const unsigned long long end = offset + length < offset ? ~0ULL : offset + length;
        if (end > beyond)
            beyond = end;
        return false;
    }
};

// Reads `count` headers of type H from `at` on, a batch at a time, handing
// each to `each`; false with errno when one cannot be read.
template <typename H, typename F>
bool ForEachHeader(int fd, unsigned long long at, unsigned long long count, F each)
{
    H batch[32];
    for (unsigned long long i = 0; i < count;) {
        const unsigned n = count - i < 32 ? unsigned(count - i) : 32u;
        if (!ReadAt(fd, batch, n * sizeof(H), at + i * sizeof(H)))
            return false;
        for (unsigned k = 0; k < n; ++k)
            each(batch[k]);
        i += n;
    }
    return true;
}

// Whether every part of the module its headers name lies inside the file
// (e.beyond says where they reach when not); false with errno when the
// headers cannot be read. The dynamic loader maps the segments without
// comparing them with the file's size, and touching a mapped page past the
// end is SIGBUS, so a module cut short must be caught before dlopen. Only a
// header of this machine's class is looked into: anything else dlopen
// refuses by reading, with a message naming the file.
bool ReadExtents(int fd, Extents &e)
{
    ElfW(Ehdr) eh;
    if (e.size < sizeof eh)
        return true;
    if (!ReadAt(fd, &eh, sizeof eh, 0))
        return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0
        || eh.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32)
        || eh.e_phentsize != sizeof(ElfW(Phdr)))
        return true;
    if (!e.Need(eh.e_phoff, 1ULL * eh.e_phnum * sizeof(ElfW(Phdr))))
        return true;
    if (!ForEachHeader<ElfW(Phdr)>(fd, eh.e_phoff, eh.e_phnum, [&](const ElfW(Phdr) &ph) {
            if (ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC)
                e.Need(ph.p_offset, ph.p_filesz);
        }))
        return false;
    // The section headers come last: a file cut anywhere loses them first,
    // even where all that is mapped is still there.
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(ElfW(Shdr)))
        return true;
    unsigned long long count = eh.e_shnum;
    if (count == 0) {
        // More sections than the header's field holds: section 0 has the count.
        ElfW(Shdr) first;
        if (!e.Need(eh.e_shoff, sizeof first))
            return true;
        if (!ReadAt(fd, &first, sizeof first, eh.e_shoff))
            return false;
        count = first.sh_size;
    }
    unsigned long long tableSize;
    if (__builtin_mul_overflow(count, sizeof(ElfW(Shdr)), &tableSize))
        tableSize = ~0ULL;
    if (!e.Need(eh.e_shoff, tableSize))
        return true;
    return ForEachHeader<ElfW(Shdr)>(fd, eh.e_shoff, count, [&](const ElfW(Shdr) &sh) {
        if (sh.sh_type != SHT_NOBITS && sh.sh_type != SHT_NULL)
            e.Need(sh.sh_offset, sh.sh_size);
    });
}

// Whether the module at `path` is a regular file with all its parts there;
// otherwise one line on stderr names it and says what it is.
bool ModuleIsWhole(const char *program, const char *path)
{
    // O_NONBLOCK: a FIFO in the module's place opens at once, for the type
    // test to refuse, instead of waiting for a writer with the session's
    // signals held.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path, std::strerror(errno));
        return false;
    }
    struct stat st;
    bool whole = false;
    if (fstat(fd, &st) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path, std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: %s is %s, not a program module\n", program, path, KindOf(st.st_mode));
    } else {
        Extents e{(unsigned long long)st.st_size};
        if (!ReadExtents(fd, e))
            std::fprintf(stderr, "%s: %s cannot be read: %s\n", program, path, std::strerror(errno));
        else if (e.beyond != 0)
            std::fprintf(stderr, "%s: %s is cut short: it has %llu bytes, its headers name bytes up to %llu\n",
                         program, path, e.size, e.beyond);
        else
            whole = true;
    }
    close(fd);
    return whole;
}

} // namespace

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

    const char *program = argc > 0 ? argv[0] : "";
    // Beside the real executable, also when started through a symlink.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        path[n] = '\0';
    char *slash = n > 0 ? std::strrchr(path, '/') : nullptr;
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(module) >= sizeof path) {
        std::fprintf(stderr, "%s: the program's folder cannot be found\n", program);
        return 127;
    }
    std::strcpy(slash + 1, module);
    // dlopen opens the name again: in between only whoever may write the
    // program folder could put something else there, and could as well
    // replace the module itself.
    if (!ModuleIsWhole(program, path))
        return 127;
    // Global and bound lazily, as an executable's own libraries are: the
    // libraries the program loads later see the same symbols, and the start
    // costs what it did.
    void *handle = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "%s: %s\n", program, dlerror());
        return 127;
    }
    using Main = int (*)(int, char **);
    const auto run = reinterpret_cast<Main>(dlsym(handle, entry));
    if (!run) {
        std::fprintf(stderr, "%s: %s\n", program, dlerror());
        return 127;
    }
    return run(argc, argv);
}

// HKT75 and HKT75MON: the build names the module and its entry function.
int main(int argc, char **argv)
{
    return RunProgramModule(HKT75_PROGRAM_MODULE, HKT75_PROGRAM_ENTRY, argc, argv);
}
