#pragma once
// What the PC knows of the state the mouse also changes by itself: which
// profile it is on, and each profile's DPI level and polling rate. The mouse
// changes them with its own buttons at any moment, whether or not a program
// listens; the configuration window changes them by its writes; a read tells
// what the mouse held when it answered, a report what it held a moment
// before. They arrive in any order, and whatever the order the window and the
// mouse must end up agreeing, with the user's last action standing. This
// value keeps what the three told, and its transitions are the one place
// that judges them:
//
//  - the window's writes, each with a serial number: a report is judged by
//    what the window wrote after it arrived;
//  - the active profile: not known when the window starts; known once a read
//    of the window's is answered, the mouse reports a switch, or the window
//    writes it. Beside it, a switch the window did not follow (the window
//    stayed on the profile the user was editing, or the mouse had moved on
//    by the time the report was handled): the level and rate reports behind
//    it may have been made on that switch's profile;
//  - each profile's level and rate as the mouse was last known to hold them
//    (read from it, written into it or reported by it), and the values in
//    doubt: written by runs that ended before they learnt whether the write
//    landed (the program killed, the mouse unplugged). A PC value that
//    differs from what the mouse is known to hold is owed to the mouse.
//
// Pure logic: no device, no store, no Qt. The data module keeps the one value
// of the program (and its levels and rates on disk, beside the profiles);
// the window's transitions go through it. A level is 0..4; a rate is in Hz
// (125, 250, 500, 1000); the window's writes carry what went to the mouse
// (a profile, a level, a rate code).

#include "core/pubunit_device_records.h"

#include <array>
#include <cstdint>

// What the mouse also changes by itself.
enum class TMouseState { ActiveProfile, CPILevel, ReportRate };

class TMouseKnowledge {
public:
    // A value the mouse answered with that is no level or rate it can hold
    // (erased memory reads 0xFF): it holds nothing usable there, so the PC's
    // value is owed.
    static constexpr int kHoldsNothing = -2;

    // A window starts knowing nothing of the mouse's profile nor of writes of
    // its own; the levels and rates (and their doubts) carry over.
    void WindowStarts();

    // ---- the window's writes
    struct TWrite {
        std::uint64_t Serial = 0; // 0: never written by the window
        int Value = -1;           // the profile, level index or rate code written
    };
    // A write of the window's that the mouse took. A level or rate written is
    // also what the mouse is now known to hold (a rate given as its code).
    void Wrote(TMouseState AWhat, int AProfile, int AValue);
    // The serial of the latest write; a report keeps the one current when it
    // arrived.
    std::uint64_t Writes() const { return FSerial; }
    // The last write of that state (the profile is ignored for the active
    // profile); null for a profile out of range.
    const TWrite *LastWrite(TMouseState AWhat, int AProfile) const;
    // Whether the window wrote that state after serial AAt.
    bool WrittenSince(TMouseState AWhat, int AProfile, std::uint64_t AAt) const;

    // ---- the active profile
    // Whether the mouse has said which profile it is on since the window
    // started, or the window has put it on one.
    bool ProfileKnown() const;
    // A read of the window's answered that the mouse is on AActive while the
    // window shows AShown. True: the window follows (it goes to AActive).
    // Once the user has edited in the window (AEdited) it stays on the
    // profile shown: the edit is that profile's, and the user's last action
    // stands over what the mouse held before it; the mouse's profile is then
    // a switch left, whose later reports tell nothing new.
    bool FollowsProfileRead(int AActive, int AShown, bool AEdited);
    // Whether a report of a switch to AReported is one the window has left
    // already: the answer it left at its start, or the first answer to reach
    // it while the mouse's profile is not known and the user has edited (then
    // taken as a read's answer would be). The window then stays, and tells
    // the monitor, which followed the report, its profile.
    bool LeavesStartUpSwitch(int AReported, int AShown, bool AEdited);
    // A report of a switch to AReported was judged by the mouse's state: the
    // window followed it, or stayed on AShown (the mouse had moved on).
    void SwitchJudged(int AReported, int AShown, bool AFollowed);
    // Whether a switch the window left may still own the level and rate
    // reports that come.
    bool HasLeftSwitch() const { return FLeft.Profile >= 0; }
    // The profile of a switch the window left, which a level or rate report
    // made now may have been made on; -1 when none (a switch left before the
    // window's own switch, or before the window wrote the mouse's profile, is
    // forgotten here).
    int LeftSwitchFor(int AShown);
    // The mouse's reports are on the window's profile again.
    void ReportsOnShownProfile() { FLeft = {}; }

    // ---- levels and rates
    struct THolds {
        int Level = -1; // 0..4; -1 not known; kHoldsNothing
        int Rate = 0;   // Hz; 0 not known; kHoldsNothing
        bool operator==(const THolds &) const = default;
    };
    THolds Holds(int AProfile) const;
    // What the mouse is now known to hold (read, written or reported): a
    // level 0..4 or a rate in Hz, or kHoldsNothing; other values are
    // ignored. It settles an earlier doubt.
    void HoldsLevel(int AProfile, int ALevel);
    void HoldsRate(int AProfile, int ARate);
    // The PC's value is owed to the mouse: it differs from what the mouse is
    // known to hold.
    bool LevelOwed(int AProfile, int APCLevel) const;
    bool RateOwed(int AProfile, int APCRate) const;
    // A run of the window's is about to write APC's owed level and rate into
    // the mouse: until EndWriting they are in doubt. True when any is owed.
    bool WritingAhead(int AProfile, THolds APC);
    // The run noted what the mouse took, or did not write: none of its
    // values is in doubt any more.
    void EndWriting();
    // A read of the profile's level and rate (-1 / 0: not read) settles the
    // values an earlier run left in doubt. A value read that the mouse held
    // before those runs, or that one of them wrote, tells nothing of the
    // user's: the mouse is taken to hold it, so the PC's value (the user's
    // last edit) is owed when it differs. Only a value outside them was
    // chosen on the mouse since, and then the last run's write counts as
    // landed, so the PC's value follows the mouse unless it was only saved,
    // never written. The doubt is gone whatever was read; callers note the
    // read afterwards (HoldsLevel / HoldsRate).
    void Settle(int AProfile, int ALevel, int ARate);

    // One profile's levels and rates as kept beside the stored profiles:
    // what the mouse held before the values in doubt (or simply held, when
    // none is), and the values in doubt as sets: bit N for level N, a rate
    // code's own bit (1000 Hz 0x01, 500 Hz 0x02, 250 Hz 0x04, 125 Hz 0x08).
    struct TStored {
        THolds Held;
        std::uint8_t LevelsInDoubt = 0;
        std::uint8_t RatesInDoubt = 0;
    };
    // What to keep of the profile now: the values of a run under way are in
    // doubt, beside the ones an earlier run left that no read has settled.
    TStored Stored(int AProfile) const;
    // Taken back at the next start, with APC the profile's level and rate as
    // stored. Until a read settles a doubt, the mouse is counted as holding
    // what the last run wrote, the PC's value (nothing owed), when the PC's
    // value is among the values in doubt or the one held before them;
    // otherwise the PC's value was saved but never written, and is owed.
    void Restore(int AProfile, const TStored &AStored, THolds APC);
    // Nothing is known of the profile but its PC values: they stand in for
    // what the mouse holds (nothing was edited since), so the mouse's value
    // follows at the next read.
    void AsLoaded(int AProfile, THolds APC);

    // The two values of a profile that the mouse also changes.
    enum class TKind { Level, Rate };

private:
    // One value the mouse also changes by itself (a level, or a rate in Hz).
    struct TValue {
        int Known;
        int Before;              // with Doubt: what the mouse held before the values in doubt
        std::uint8_t Doubt = 0;  // left in doubt by runs that ended (the set's bits)
        int Writing;             // the run under way's value, until EndWriting
    };
    static void Hold(TKind AKind, TValue &AValue, int AHeld);
    static void Settle(TKind AKind, TValue &AValue, int ARead);
    struct TProfileValues {
        TValue Level{-1, -1, 0, -1};
        TValue Rate{0, 0, 0, 0};
    };
    struct TLeftSwitch {
        int Profile = -1;     // none
        int Shown = -1;       // the window's profile then
        std::uint64_t At = 0; // Writes() then
        // The window learnt at its start that the mouse is on Profile and
        // stayed on its own for an edit: a report of a switch to Profile
        // tells nothing the window has not left already (the monitor's first
        // read passes on what the mouse held all along), until the window
        // writes the mouse's profile.
        bool MouseWasOnIt = false;
    };
    const TWrite *Note(TMouseState AWhat, int AProfile) const;

    std::uint64_t FSerial = 0;
    // The active profile, then the five levels, then the five rates.
    std::array<TWrite, 1 + 2 * PROFILE_COUNT> FWrites{};
    bool FProfileKnown = false;
    TLeftSwitch FLeft;
    std::array<TProfileValues, PROFILE_COUNT> FValues{};
};
