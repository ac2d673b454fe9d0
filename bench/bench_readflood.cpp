// The configuration window under a flood of WM_MOUSE_READ_AGAIN: 5,000 posts
// to the running HKT75 (found in this session's runtime folder), and while
// they are handled, requests it answers (its activation request, which
// answers 1) sent one after the other. Prints the longest and the median
// answer time and the flood's length until the last answer. Driven by
// bench/read_runs.sh, which also counts the reads the flood cost in the
// simulated mouse's log.
#include "core/pubunit_device_records.h"
#include "platform/ProcessStart.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < 5000; ++i)
        if (!PostWindowMessage(window, WM_MOUSE_READ_AGAIN, 0, 0)) {
            std::fprintf(stderr, "post %d refused\n", i);
            return 1;
        }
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
    std::printf("flood_first_answer %.1f ms\n", answers.front());
    std::printf("flood_longest_answer %.1f ms\n", sorted.back());
    std::printf("flood_median_answer %.1f ms\n", sorted[sorted.size() / 2]);
    std::printf("flood_until_last_answer %.1f ms\n", total);
    return 0;
}
