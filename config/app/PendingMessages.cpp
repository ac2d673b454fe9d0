/*
 * Keeps the pending monitor messages in a deque in arrival order: Add appends each one after
 * dropping what it supersedes, and Take removes them from the front.
 */
#include "config/app/PendingMessages.h"

#include "core/pubunit_device_records.h"

#include <iterator>

void TPendingMessages::Add(const TPendingMessage &AMessage)
{
    if (AMessage.Msg == WM_SWITCH_PROFILE && !FItems.empty() && FItems.back().Msg == WM_SWITCH_PROFILE) {
        FItems.back() = AMessage;
        return;
    }
    if (AMessage.Msg == WM_CPI_INDEX_CHANGED || AMessage.Msg == WM_REPORT_RATE_CHANGED) {
        // The walk goes newest first and stops at the most recent pending switch, so a report is
        // only matched against reports on the same profile, and only the newest of its kind is
        // checked.
        for (auto it = FItems.rbegin(); it != FItems.rend() && it->Msg != WM_SWITCH_PROFILE; ++it) {
            if (it->Msg != AMessage.Msg)
                continue;
            // Arrival order is serial order: an older one of the kind holds
            // no newer serial.
            if (it->MouseStateWrites == AMessage.MouseStateWrites)
                FItems.erase(std::next(it).base());
            break;
        }
    }
    FItems.push_back(AMessage);
}

std::optional<TPendingMessage> TPendingMessages::Take()
{
    if (FItems.empty())
        return std::nullopt;
    TPendingMessage m = FItems.front();
    FItems.pop_front();
    return m;
}
