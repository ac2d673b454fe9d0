#include "config/app/DeviceWriteGuard.h"

#include "core/DMUnit.h"
#include "core/pubunit_device_commands.h"
#include "core/pubunit_device_encoders.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <utility>

TDeviceWriteGuard::TDeviceWriteGuard(TDM &ADM, TkwHIDData &AHID, QString ARuntimeRoot, QObject *AParent)
    : QObject(AParent), FDM(ADM), FHID(AHID), FRuntimeRoot(std::move(ARuntimeRoot))
{
}

void TDeviceWriteGuard::Enter()
{
    if (FDepth++ == 0)
        emit busyChanged(true);
}

void TDeviceWriteGuard::RunNow(const std::function<void()> &Sequence)
{
    // The sequence's own waits count from zero: a wait around it (a dialog
    // of no sequence) must not make its inline steps look re-entrant.
    const int savedWaits = FWaitDepth;
    FWaitDepth = 0;
    const bool outermost = FDepth == 0;
    bool heldElsewhere = false;
    if (outermost)
        FRunWrote = false;
    {
        const hkt::platform::DeviceTransferRun run;
        Enter();
        RunSequence(Sequence);
        Leave();
        heldElsewhere = outermost && run.WaitedInVain();
    }
    FWaitDepth = savedWaits;
    if (heldElsewhere) {
        FHeldRunOnlyRead = !FRunWrote;
        emit mouseHeldElsewhere();
    }
}

void TDeviceWriteGuard::RunSequence(const std::function<void()> &Sequence)
{
    const bool outer = std::exchange(FSequenceOnlyReads, false);
    Sequence();
    if (!FSequenceOnlyReads)
        FRunWrote = true;
    FSequenceOnlyReads = outer;
}

void TDeviceWriteGuard::Leave()
{
    --FDepth;
    if (FDepth > 0)
        return;
    // Queued sequences run in order, each one as a sequence of its own; the
    // drain is not re-entered by a sequence that queues another.
    if (!FDraining) {
        FDraining = true;
        while (!FQueue.empty()) {
            auto next = std::move(FQueue.front());
            FQueue.pop_front();
            ++FDepth;
            RunSequence(next);
            --FDepth;
        }
        FDraining = false;
    }
    emit busyChanged(false);
}

bool TDeviceWriteGuard::Run(const std::function<void()> &Sequence)
{
    if (MustWait())
        return false;
    RunNow(Sequence);
    return true;
}

bool TDeviceWriteGuard::RunOrQueue(std::function<void()> Sequence)
{
    if (MustWait()) {
        FQueue.push_back(std::move(Sequence));
        return false;
    }
    RunNow(Sequence);
    return true;
}

void TDeviceWriteGuard::Pump()
{
    const WaitScope scope(*this);
    QCoreApplication::processEvents();
}

void TDeviceWriteGuard::Wait()
{
    const WaitScope scope(*this);
    QCoreApplication::processEvents();
    if (FWaitMs <= 0)
        return;
    // The pause runs the loop: painting, timers and clicks go on.
    QEventLoop loop;
    QTimer::singleShot(FWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

std::uint32_t TDeviceWriteGuard::SendRefreshAndNotify()
{
    const std::uint32_t r = SendRefreshCommand(FHID, 1, 0);
    Wait();
    NotifyMonitorProfileChanged();
    return r;
}

void TDeviceWriteGuard::NotifyMonitorProfileChanged()
{
    const auto monitor =
        hkt::platform::FindWindowByClass(QString::fromLatin1(MONITOR_WINDOW_CLASS), FRuntimeRoot);
    if (monitor)
        hkt::platform::SendWindowMessage(monitor, WM_PROFILE_CHANGED, 1, FDM.FProfileIndex);
}

void TDeviceWriteGuard::NoteMouseStateWritten(TMouseState AWhat, int AProfile, int AValue)
{
    FDM.MouseKnowledge().Wrote(AWhat, AProfile, AValue);
}

std::uint64_t TDeviceWriteGuard::MouseStateWrites() const
{
    return FDM.MouseKnowledge().Writes();
}

bool TDeviceWriteGuard::WrittenSince(TMouseState AWhat, int AProfile, std::uint64_t AArrivedAt) const
{
    return FDM.MouseKnowledge().WrittenSince(AWhat, AProfile, AArrivedAt);
}

bool TDeviceWriteGuard::RewriteOverwrittenReport(TMouseState AWhat, int AProfile, int AReported,
                                                 std::uint64_t AArrivedAt,
                                                 const std::function<std::uint32_t(int &)> &ARead,
                                                 const std::function<std::uint32_t()> &AWrite)
{
    // Nothing of the window's came after the report: the mouse is not asked.
    const TMouseKnowledge::TWrite *n = FDM.MouseKnowledge().LastWrite(AWhat, AProfile);
    if (!n || n->Serial <= AArrivedAt || n->Value == AReported)
        return false;
    return SettleReport(AWhat, AProfile, AReported, AArrivedAt, ARead, AWrite) == TReportOutcome::Rewritten;
}

TDeviceWriteGuard::TReportOutcome TDeviceWriteGuard::SettleReport(TMouseState AWhat, int AProfile, int AReported,
                                                                  std::uint64_t AArrivedAt,
                                                                  const std::function<std::uint32_t(int &)> &ARead,
                                                                  const std::function<std::uint32_t()> &AWrite)
{
    int onTheMouse = -1;
    if (ARead(onTheMouse) != 0)
        return TReportOutcome::Unknown;
    if (onTheMouse == AReported)
        return TReportOutcome::Holds;
    // Only a write of the window's own that came after the report and that
    // the mouse still holds was made over the user's press: the press is
    // newer, and the mouse gets it back. A mouse that moved on from both
    // reports where it went by itself.
    const TMouseKnowledge::TWrite *n = FDM.MouseKnowledge().LastWrite(AWhat, AProfile);
    if (!n || n->Serial <= AArrivedAt || n->Value == AReported || onTheMouse != n->Value)
        return TReportOutcome::NoLongerHeld;
    if (AWrite() != 0)
        return TReportOutcome::Unknown;
    NoteMouseStateWritten(AWhat, AProfile, AReported);
    return TReportOutcome::Rewritten;
}
