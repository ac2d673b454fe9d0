#include "config/app/MouseLevelsAndRates.h"

#include "config/app/DPILevels.h"
#include "core/DMUnit.h"
#include "core/pubunit_device_commands.h"
#include "core/pubunit_device_encoders.h"
#include "platform/DeviceTransferLock.h"

#include <algorithm>
#include <memory>

bool TMouseLevelsAndRates::Complete() const
{
    return std::none_of(Level.begin(), Level.end(), [](int l) { return l == -1; }) &&
           std::none_of(Rate.begin(), Rate.end(), [](int r) { return r == 0; });
}

bool IsCPITableUsable(const TDeviceCPITable &ATable)
{
    if (ATable.CPILevel < 1 || ATable.CPILevel > CPI_LEVELS_IN_USE || ATable.CurrentCPIIndex >= ATable.CPILevel)
        return false;
    // The levels in use, as the DPI page shows them: 50 to 16400 in steps
    // of 50, each value stored divided by 50.
    const auto shown = [](const std::uint8_t (&v)[2]) {
        const int dpi = (v[0] | v[1] << 8) * CPI_VALUE_STEP;
        return dpi >= CPI_MIN_VALUE && dpi <= CPI_MAX_VALUE;
    };
    for (int i = 0; i < ATable.CPILevel; ++i)
        if (!shown(ATable.Levels[i].X) || !shown(ATable.Levels[i].Y))
            return false;
    return true;
}

std::uint32_t ReadMouseLevelAndRate(TkwHIDData &AHID, int AProfile, int &ALevel, int &ARate)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return 87; // ERROR_INVALID_PARAMETER, as the device routines answer
    TDeviceCPITable table;
    if (const std::uint32_t r = ReadCPITable(AHID, table, CPITableAddress(AProfile)); r != 0)
        return r;
    std::uint8_t code = 0;
    if (const std::uint32_t r = ReadDeviceMemory(AHID, &code, 1, ReportRateAddress(AProfile)); r != 0)
        return r;
    // An answer is an answer: a byte that is no level or rate (erased memory
    // reads 0xFF) says the mouse holds nothing usable there, which the PC's
    // value repairs; it is no reason to leave the profile unwritten. The
    // level is only as good as the table it indexes: a table the mouse
    // cannot cycle through is repaired the same way.
    ALevel = IsCPITableUsable(table) ? int(table.CurrentCPIIndex) : TDM::kHoldsNothing;
    const int rate = ReportRateOfCode(code);
    ARate = rate != 0 ? rate : TDM::kHoldsNothing;
    return 0;
}

TMouseLevelsAndRates ReadMouseLevelsAndRates(TkwHIDData &AHID)
{
    // Profile by profile, each value by itself: the memory map names each
    // rate byte and each table on its own, and a read spanning several is
    // nothing the mouse promises to answer.
    TMouseLevelsAndRates read;
    const hkt::platform::DeviceTransferRun oneRun;
    for (int p = 0; p < PROFILE_COUNT; ++p) {
        int level = -1;
        int rate = 0;
        if (ReadMouseLevelAndRate(AHID, p, level, rate) == 0) {
            read.Level[std::size_t(p)] = level;
            read.Rate[std::size_t(p)] = rate;
        }
    }
    return read;
}

namespace {

bool LevelPlayable(const TMOUSECONFIGINFO &cfg, int level)
{
    return level >= 0 && level < CheckedCPILevel(cfg) && cfg.CPIState[level].Enabled == 1;
}

} // namespace

bool FollowMouseLevelAndRate(TDM &ADM, int AProfile, int ALevel, int ARate, TMouseProfileInfo &AProfileInfo)
{
    // A write an earlier program left in doubt is settled by this read
    // first; then owed or not is judged against what the mouse was known to
    // hold before this read.
    ADM.SettleMouseWriteInDoubt(AProfile, ALevel, ARate);
    const bool levelOwed = ADM.IsLevelOwedToMouse(AProfile);
    const bool rateOwed = ADM.IsRateOwedToMouse(AProfile);
    TMOUSECONFIGINFO &cfg = AProfileInfo.ConfigInfo;
    bool changed = false;
    // kHoldsNothing is noted too: it owes the PC's value to the mouse.
    if (ALevel >= 0 || ALevel == TDM::kHoldsNothing) {
        ADM.NoteMouseHoldsLevel(AProfile, ALevel);
        if (ALevel >= 0 && !levelOwed && ALevel != cfg.CurrentCPIIndex && LevelPlayable(cfg, ALevel)) {
            cfg.CurrentCPIIndex = ALevel;
            changed = true;
        }
    }
    if (ARate > 0 || ARate == TDM::kHoldsNothing) {
        ADM.NoteMouseHoldsRate(AProfile, ARate);
        if (ARate > 0 && !rateOwed && ARate != int(cfg.ReportRate)) {
            cfg.ReportRate = std::uint16_t(ARate);
            changed = true;
        }
    }
    return changed;
}

bool LevelOrRateOwed(const TDM &ADM, int AProfile, const TMouseProfileInfo &AProfileInfo)
{
    const TDM::TMouseHolds &holds = ADM.MouseHolds(AProfile);
    return AProfileInfo.ConfigInfo.CurrentCPIIndex != holds.Level || int(AProfileInfo.ConfigInfo.ReportRate) != holds.Rate;
}

std::array<bool, PROFILE_COUNT> FollowMouseLevelsAndRates(TDM &ADM, const TMouseLevelsAndRates &ARead)
{
    std::array<bool, PROFILE_COUNT> changed{};
    auto profile = std::make_unique<TMouseProfileInfo>();
    for (int p = 0; p < PROFILE_COUNT; ++p) {
        const std::size_t i = std::size_t(p);
        if (ARead.Level[i] == -1 && ARead.Rate[i] == 0)
            continue;
        if (p == ADM.FProfileIndex) {
            // The working copy decides (it may hold an edit not yet copied
            // back); the store takes the same two values, and nothing else of
            // the working copy (a light preview stays out of it).
            *profile = ADM.FCurrentProfileInfo;
            if (!FollowMouseLevelAndRate(ADM, p, ARead.Level[i], ARead.Rate[i], *profile))
                continue;
            TMOUSECONFIGINFO &cur = ADM.FCurrentProfileInfo.ConfigInfo;
            cur.CurrentCPIIndex = profile->ConfigInfo.CurrentCPIIndex;
            cur.ReportRate = profile->ConfigInfo.ReportRate;
            ADM.ReadProfileInfo(*profile, p);
            profile->ConfigInfo.CurrentCPIIndex = cur.CurrentCPIIndex;
            profile->ConfigInfo.ReportRate = cur.ReportRate;
        } else {
            ADM.ReadProfileInfo(*profile, p);
            if (!FollowMouseLevelAndRate(ADM, p, ARead.Level[i], ARead.Rate[i], *profile))
                continue;
        }
        ADM.SaveBackToProfileInfo(*profile, p);
        changed[i] = true;
    }
    return changed;
}
