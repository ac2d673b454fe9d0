#include "core/MouseKnowledge.h"

#include "core/pubunit_device_encoders.h"

#include <utility>

namespace {

using TKind = TMouseKnowledge::TKind;

// "Not known" (and "none") of a level, of a rate.
int None(TKind AKind)
{
    return AKind == TKind::Level ? -1 : 0;
}

bool IsValue(TKind AKind, int AValue)
{
    if (AKind == TKind::Level)
        return AValue >= 0 && AValue < CPI_LEVELS_IN_USE;
    return AValue == 125 || AValue == 250 || AValue == 500 || AValue == 1000;
}

// A value's bit in a set of values in doubt: bit N for level N, a rate's own
// code; 0 for anything else.
std::uint8_t Bit(TKind AKind, int AValue)
{
    if (!IsValue(AKind, AValue))
        return 0;
    if (AKind == TKind::Level)
        return std::uint8_t(1u << AValue);
    switch (AValue) {
    case 125: return REPORT_RATE_CODE_125;
    case 250: return REPORT_RATE_CODE_250;
    case 500: return REPORT_RATE_CODE_500;
    default: return REPORT_RATE_CODE_1000;
    }
}

bool InDoubt(TKind AKind, std::uint8_t ADoubt, int AValue)
{
    const std::uint8_t bit = Bit(AKind, AValue);
    return bit != 0 && (ADoubt & bit) != 0;
}

} // namespace

void TMouseKnowledge::WindowStarts()
{
    FSerial = 0;
    FWrites = {};
    FProfileKnown = false;
    FLeft = {};
}

// ---- the window's writes ----------------------------------------------------------

const TMouseKnowledge::TWrite *TMouseKnowledge::Note(TMouseState AWhat, int AProfile) const
{
    if (AWhat == TMouseState::ActiveProfile)
        return &FWrites[0];
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return nullptr;
    const std::size_t base = AWhat == TMouseState::CPILevel ? 1 : 1 + PROFILE_COUNT;
    return &FWrites[base + std::size_t(AProfile)];
}

void TMouseKnowledge::Wrote(TMouseState AWhat, int AProfile, int AValue)
{
    if (const TWrite *n = Note(AWhat, AProfile))
        *const_cast<TWrite *>(n) = {++FSerial, AValue};
    // What the window wrote is what the mouse now holds: the PC's value is no
    // longer owed to it.
    switch (AWhat) {
    case TMouseState::CPILevel:
        HoldsLevel(AProfile, AValue);
        break;
    case TMouseState::ReportRate:
        HoldsRate(AProfile, AValue >= 0 && AValue <= 0xFF ? ReportRateOfCode(std::uint8_t(AValue)) : 0);
        break;
    case TMouseState::ActiveProfile:
        break;
    }
}

const TMouseKnowledge::TWrite *TMouseKnowledge::LastWrite(TMouseState AWhat, int AProfile) const
{
    return Note(AWhat, AProfile);
}

bool TMouseKnowledge::WrittenSince(TMouseState AWhat, int AProfile, std::uint64_t AAt) const
{
    const TWrite *n = Note(AWhat, AProfile);
    return n && n->Serial > AAt;
}

// ---- the active profile -----------------------------------------------------------

bool TMouseKnowledge::ProfileKnown() const
{
    // A write of the window's own (APPLY, a profile button) put the mouse on
    // the window's profile: that answers the question too.
    return FProfileKnown || WrittenSince(TMouseState::ActiveProfile, 0, 0);
}

bool TMouseKnowledge::FollowsProfileRead(int AActive, int AShown, bool AEdited)
{
    FProfileKnown = true;
    if (AActive == AShown)
        return false;
    if (!AEdited)
        return true;
    FLeft = {AActive, AShown, FSerial, true};
    return false;
}

bool TMouseKnowledge::LeavesStartUpSwitch(int AReported, int AShown, bool AEdited)
{
    if (AReported == AShown)
        return false;
    if (!ProfileKnown()) {
        if (!AEdited)
            return false;
        FProfileKnown = true;
        FLeft = {AReported, AShown, FSerial, true};
        return true;
    }
    // Once the window writes the mouse's profile (APPLY, a profile button),
    // a report of a switch is news again.
    return FLeft.MouseWasOnIt && FLeft.Profile == AReported && FLeft.Shown == AShown &&
           !WrittenSince(TMouseState::ActiveProfile, 0, FLeft.At);
}

void TMouseKnowledge::SwitchJudged(int AReported, int AShown, bool AFollowed)
{
    FProfileKnown = true;
    FLeft = AFollowed ? TLeftSwitch{} : TLeftSwitch{AReported, AShown, FSerial};
}

int TMouseKnowledge::LeftSwitchFor(int AShown)
{
    // The reports behind a left switch may have been made on its profile up
    // to the window's own switch or its write of the active profile.
    if (FLeft.Profile < 0 || FLeft.Shown != AShown || WrittenSince(TMouseState::ActiveProfile, 0, FLeft.At)) {
        FLeft = {};
        return -1;
    }
    return FLeft.Profile;
}

// ---- levels and rates -------------------------------------------------------------

void TMouseKnowledge::Hold(TKind AKind, TValue &AValue, int AHeld)
{
    if (!IsValue(AKind, AHeld) && AHeld != kHoldsNothing)
        return;
    AValue.Known = AHeld;
    // Whatever the mouse is known to hold now settles an earlier doubt.
    AValue.Before = None(AKind);
    AValue.Doubt = 0;
}

void TMouseKnowledge::Settle(TKind AKind, TValue &AValue, int ARead)
{
    if (ARead == None(AKind))
        return; // not read: the doubt waits for the next read
    if (AValue.Doubt != 0 && (ARead == AValue.Before || InDoubt(AKind, AValue.Doubt, ARead)))
        AValue.Known = ARead;
    AValue.Before = None(AKind);
    AValue.Doubt = 0;
}

TMouseKnowledge::THolds TMouseKnowledge::Holds(int AProfile) const
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return {};
    const TProfileValues &v = FValues[std::size_t(AProfile)];
    return {v.Level.Known, v.Rate.Known};
}

void TMouseKnowledge::HoldsLevel(int AProfile, int ALevel)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return;
    Hold(TKind::Level, FValues[std::size_t(AProfile)].Level, ALevel);
}

void TMouseKnowledge::HoldsRate(int AProfile, int ARate)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return;
    Hold(TKind::Rate, FValues[std::size_t(AProfile)].Rate, ARate);
}

bool TMouseKnowledge::LevelOwed(int AProfile, int APCLevel) const
{
    return AProfile >= 0 && AProfile < PROFILE_COUNT && APCLevel != FValues[std::size_t(AProfile)].Level.Known;
}

bool TMouseKnowledge::RateOwed(int AProfile, int APCRate) const
{
    return AProfile >= 0 && AProfile < PROFILE_COUNT && APCRate != FValues[std::size_t(AProfile)].Rate.Known;
}

bool TMouseKnowledge::WritingAhead(int AProfile, THolds APC)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return false;
    // Only an owed value can change in the mouse by the run's writes; the
    // run writes the PC's value as its store holds it.
    TProfileValues &v = FValues[std::size_t(AProfile)];
    v.Level.Writing = LevelOwed(AProfile, APC.Level) && IsValue(TKind::Level, APC.Level) ? APC.Level : -1;
    v.Rate.Writing = RateOwed(AProfile, APC.Rate) && IsValue(TKind::Rate, APC.Rate) ? APC.Rate : 0;
    return v.Level.Writing >= 0 || v.Rate.Writing > 0;
}

void TMouseKnowledge::EndWriting()
{
    for (TProfileValues &v : FValues) {
        v.Level.Writing = -1;
        v.Rate.Writing = 0;
    }
}

void TMouseKnowledge::Settle(int AProfile, int ALevel, int ARate)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return;
    TProfileValues &v = FValues[std::size_t(AProfile)];
    Settle(TKind::Level, v.Level, ALevel);
    Settle(TKind::Rate, v.Rate, ARate);
}

TMouseKnowledge::TStored TMouseKnowledge::Stored(int AProfile) const
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return {};
    const TProfileValues &v = FValues[std::size_t(AProfile)];
    // What the mouse held before every value in doubt stays the one a read
    // settles them all by; the run under way adds its own value to them. A
    // value written back to what the mouse held before is no doubt of its
    // own: finding it there tells the same as finding it held before.
    const auto stored = [](TKind kind, const TValue &value, int &held) {
        held = value.Doubt != 0 ? value.Before : value.Known;
        return std::uint8_t((value.Doubt | Bit(kind, value.Writing)) & ~Bit(kind, held));
    };
    TStored s;
    s.LevelsInDoubt = stored(TKind::Level, v.Level, s.Held.Level);
    s.RatesInDoubt = stored(TKind::Rate, v.Rate, s.Held.Rate);
    return s;
}

void TMouseKnowledge::Restore(int AProfile, const TStored &AStored, THolds APC)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return;
    TProfileValues &v = FValues[std::size_t(AProfile)];
    const auto restore = [](TKind kind, TValue &value, int held, std::uint8_t doubt, int pc) {
        value.Doubt = std::uint8_t(doubt & ~Bit(kind, held));
        value.Before = value.Doubt != 0 ? held : None(kind);
        value.Known = InDoubt(kind, value.Doubt, pc) ? pc : held;
        value.Writing = None(kind);
    };
    restore(TKind::Level, v.Level, AStored.Held.Level, AStored.LevelsInDoubt, APC.Level);
    restore(TKind::Rate, v.Rate, AStored.Held.Rate, AStored.RatesInDoubt, APC.Rate);
}

void TMouseKnowledge::AsLoaded(int AProfile, THolds APC)
{
    if (AProfile < 0 || AProfile >= PROFILE_COUNT)
        return;
    FValues[std::size_t(AProfile)] = {{APC.Level, -1, 0, -1}, {APC.Rate, 0, 0, 0}};
}
