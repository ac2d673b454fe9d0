// exec -> first painted window of a real program on an X server: starts the
// program given on the command line (with this process's environment), then
// watches the server until a top-level window whose WM_CLASS names the
// program is viewable and shows anything but black along its middle row,
// and prints "first_paint <ms> ms". The program is then ended (SIGTERM,
// SIGKILL after 5 s). Driven by bench/first_paint_vs.sh, which runs two
// builds interleaved on one server.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool NamesProgram(xcb_connection_t *c, xcb_window_t w, const std::string &cls)
{
    const auto ck = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, ck, nullptr), &std::free);
    if (!r)
        return false;
    const int len = xcb_get_property_value_length(r.get());
    const auto *v = static_cast<const char *>(xcb_get_property_value(r.get()));
    // "instance\0class\0": the instance alone decides (HKT75, not HKT75MON).
    return len > 0 && std::string(v, strnlen(v, std::size_t(len))) == cls;
}

bool Painted(xcb_connection_t *c, xcb_window_t w)
{
    const auto ak = xcb_get_window_attributes(c, w);
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, ak, nullptr), &std::free);
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const auto gk = xcb_get_geometry(c, w);
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, gk, nullptr), &std::free);
    if (!g || g->width < 2 || g->height < 2)
        return false;
    const auto ik = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, std::int16_t(g->height / 2), g->width, 1, ~0u);
    Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(c, ik, nullptr), &std::free);
    if (!img)
        return false;
    const std::uint8_t *d = xcb_get_image_data(img.get());
    const int n = xcb_get_image_data_length(img.get());
    for (int i = 0; i < n; ++i)
        if (d[i] != 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WM_CLASS_INSTANCE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string cls = argv[1];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    double ms = -1;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        const auto tk = xcb_query_tree(c, root);
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, tk, nullptr), &std::free);
        bool done = false;
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !done; ++i)
                done = NamesProgram(c, kids[i], cls) && Painted(c, kids[i]);
        }
        if (done) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 499) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    xcb_disconnect(c);
    if (ms < 0) {
        std::fprintf(stderr, "the window was never painted\n");
        return 1;
    }
    std::printf("first_paint %.1f ms\n", ms);
    return 0;
}
