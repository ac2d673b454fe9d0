// The configuration window under a flood of WM_MOUSE_READ_AGAIN: 5,000 posts
// to the running HKT75 (found in this session's runtime folder), and while
// they are handled, requests it answers (its activation request, which
// answers 1) sent one after the other. Prints the longest and the median
// answer time and the flood's length until the last answer. Driven by
// bench/read_runs.sh, which also counts the reads the flood cost in the
// simulated mouse's log.
//   bench_readflood                      the flood of WM_MOUSE_READ_AGAIN
//   bench_readflood left PROFILE LEVEL   WM_SWITCH_PROFILE PROFILE sent first
//                                        (a profile the mouse is not on, so
//                                        the window leaves it), then 5,000
//                                        WM_CPI_INDEX_CHANGED LEVEL (a level
//                                        neither profile holds): each report
//                                        asks the mouse where it holds it
#include "core/pubunit_device_records.h"
#include "platform/ProcessStart.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace hkt::platform;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const WindowHandle window = FindWindowByClass(QStringLiteral("THKT75CFGMAIN"));
    if (!window) {
        std::fprintf(stderr, "no configuration window in this session\n");
        return 2;
    }
    std::uint32_t message = WM_MOUSE_READ_AGAIN;
    std::int64_t value = 0;
    if (argc == 4 && std::strcmp(argv[1], "left") == 0) {
        if (SendWindowMessage(window, WM_SWITCH_PROFILE, std::atoi(argv[2]), 0, std::chrono::seconds(30)) !=
            std::optional<std::int64_t>(0)) {
            std::fprintf(stderr, "the switch was not answered\n");
            return 1;
        }
        message = WM_CPI_INDEX_CHANGED;
        value = std::atoi(argv[3]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_readflood [left PROFILE LEVEL]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A post that the window's full backlog refuses is the sender's to see
    // (a busy window lets it fill): counted, and the flood goes on.
    int refused = 0;
    for (int i = 0; i < 5000; ++i)
        if (!PostWindowMessage(window, message, value, 0))
            ++refused;
    const double posted = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::vector<double> answers;
    for (int i = 0; i < 20; ++i) {
        const auto t = Clock::now();
        const auto r = SendWindowMessage(window, kActivateWindowMessage, 0, 0, std::chrono::seconds(30));
        if (r != std::optional<std::int64_t>(1)) {
            std::fprintf(stderr, "no answer\n");
            return 1;
        }
        answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::vector<double> sorted = answers;
    std::sort(sorted.begin(), sorted.end());
    std::printf("flood_posted %.1f ms\n", posted);
    std::printf("flood_refused %d posts\n", refused);
    std::printf("flood_first_answer %.1f ms\n", answers.front());
    std::printf("flood_longest_answer %.1f ms\n", sorted.back());
    std::printf("flood_median_answer %.1f ms\n", sorted[sorted.size() / 2]);
    std::printf("flood_until_last_answer %.1f ms\n", total);
    return 0;
}
