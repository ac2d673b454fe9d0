#include "config/app/MainConfigApply.h"

#include "config/app/ButtonFunctions.h"
#include "config/app/DeviceWriteGuard.h"
#include "config/app/MouseLevelsAndRates.h"
#include "core/DMUnit.h"
#include "core/kwMacroClassUnit.h"
#include "core/kwStdCmd.h"
#include "core/pubunit_device_commands.h"
#include "platform/SystemMouseSettings.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The writes of one run; the first failure decides the outcome.
struct TWriteLog {
    bool Failed = false;
    bool Ok(std::uint32_t r)
    {
        Failed = Failed || r != 0;
        return r == 0;
    }
};

} // namespace

void ApplySystemMouseSettings(hkt::platform::SystemMouseSettings &ADesktop, const TSystemMouseSettings &ASettings)
{
    // An acceleration without a row (a profile from a file may carry one)
    // skips only the acceleration.
    if (const auto row = hkt::platform::AccelerationRow(ASettings.Acceleration))
        ADesktop.SetMouse(*row);
    ADesktop.SetMouseSpeed(ASettings.PointerSpeed);
    ADesktop.SetWheelScrollLines(ASettings.WheelLines);
}

void BuildProfileDeviceImages(const TMouseProfileInfo &AProfile, const TMACROKEYINFOLIST &AMacros,
                              const TDeviceMacroArea &AArea, TProfileDeviceImages &AImages)
{
    auto copy = std::make_unique<TMouseProfileInfo>(AProfile);
    const int count = std::min<int>(AMacros.nMacroInfoCount, MACRO_LIST_CAPACITY);
    for (auto &b : copy->ConfigInfo.ButtonFuncInfo) {
        if (b.DeviceFunctionCode != DEVICE_FUNCTION_MACRO)
            continue;
        const int slot = b.MacroKeyInfo.nMacroIndex;
        if (slot < 0 || slot >= count || AArea.Lengths[slot] <= 0) {
            // The button map is encoded from this copy: the mouse gets DISABLE.
            DisableButton(b);
            continue;
        }
        b.MacroKeyInfo = AMacros.MacroInfos[slot];
        b.MacroKeyInfo.nMacroIndex = std::uint16_t(slot);
    }
    EncodeProfileDeviceImages(*copy, AImages);
}

namespace {

// The macro area of one run, encoded from the macros the macro buttons of
// the five profiles name, whatever set each was chosen from: the area is
// shared by the five profiles and a button's slot is the mouse's only link
// to its macro, so two sets' macros never share a slot. A macro keeps its
// position in its set as its slot unless a macro met earlier (profiles 0 to
// 4, buttons 0 to 13) took that slot; the others take the lowest free ones.
// So buttons that all come from one set are sent exactly as that set lies;
// a profile with a macro away from its position is written by every run.
// The window lets a profile name at most MACRO_BUTTON_LIMIT macros, so five
// profiles always fit the 30 slots; only profiles read from files can name
// more, and the buttons of macros left without a slot are sent disabled.
class TMacroAreaPlan {
public:
    TMacroAreaPlan(TDM &dm, const TkwMacroSetClass &db) : FDB(db)
    {
        *FMacros = TMACROKEYINFOLIST{};
        *FArea = TDeviceMacroArea{};
        struct Named {
            TButtonMacro macro;
            int slot = -1;
        };
        std::vector<Named> named;
        auto profile = std::make_unique<TMouseProfileInfo>();
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            *profile = TMouseProfileInfo{};
            dm.ReadProfileInfo(*profile, p);
            for (const TBUTTONFUNCINFO &b : profile->ConfigInfo.ButtonFuncInfo) {
                if (b.DeviceFunctionCode != DEVICE_FUNCTION_MACRO)
                    continue;
                const std::optional<TButtonMacro> m = FindButtonMacroInDatabase(b, db);
                if (m && SlotIndexOf(named, *m) < 0)
                    named.push_back({*m, -1});
            }
        }
        std::array<bool, MACRO_LIST_CAPACITY> taken{};
        for (Named &n : named)
            if (!taken[size_t(n.macro.Position)])
                taken[size_t(n.slot = n.macro.Position)] = true;
        int unplaced = 0;
        for (Named &n : named) {
            if (n.slot >= 0)
                continue;
            const auto free = std::find(taken.begin(), taken.end(), false);
            if (free == taken.end()) {
                ++unplaced;
                continue;
            }
            *free = true;
            n.slot = int(free - taken.begin());
        }
        if (unplaced > 0)
            qWarning("hkt75: the profiles' buttons name %d macros more than the mouse's %d slots hold; their "
                     "buttons are sent disabled",
                     unplaced, MACRO_LIST_CAPACITY);

        FMacros->nMacroInfoCount = MACRO_LIST_CAPACITY;
        for (const Named &n : named)
            if (n.slot >= 0) {
                FMacros->MacroInfos[n.slot] = n.macro.Macro;
                FPlaced.push_back({n.macro.SetIndex, n.macro.Position, n.slot});
            }
        EncodeMacroArea(*FMacros, *FArea);
        for (int m = 0; m < MACRO_LIST_CAPACITY; ++m)
            if (!taken[size_t(m)])
                FArea->Lengths[m] = 0;
    }

    // Every macro button of `profile` names its slot in this area (one the
    // area leaves empty when its macro has none, which sends it disabled).
    void PlaceButtons(TMouseProfileInfo &profile) const
    {
        for (TBUTTONFUNCINFO &b : profile.ConfigInfo.ButtonFuncInfo) {
            if (b.DeviceFunctionCode != DEVICE_FUNCTION_MACRO)
                continue;
            const std::optional<TButtonMacro> m = FindButtonMacroInDatabase(b, FDB);
            const int slot = m ? SlotOf(*m) : -1;
            b.MacroKeyInfo.nMacroIndex = slot >= 0 ? std::uint16_t(slot) : std::uint16_t(0xFFFF);
        }
    }

    // Whether a macro of `profile` sits in a slot other than its position:
    // such a slot depends on the other profiles' macros, so it may move with
    // them while this profile is unchanged.
    bool Displaces(const TMouseProfileInfo &profile) const
    {
        for (const TBUTTONFUNCINFO &b : profile.ConfigInfo.ButtonFuncInfo)
            if (b.DeviceFunctionCode == DEVICE_FUNCTION_MACRO)
                if (const std::optional<TButtonMacro> m = FindButtonMacroInDatabase(b, FDB))
                    if (SlotOf(*m) != m->Position)
                        return true;
        return false;
    }

    const TMACROKEYINFOLIST &Macros() const { return *FMacros; }
    const TDeviceMacroArea &Area() const { return *FArea; }

private:
    struct TPlaced {
        int set, position, slot;
    };
    int SlotOf(const TButtonMacro &m) const
    {
        for (const TPlaced &p : FPlaced)
            if (p.set == m.SetIndex && p.position == m.Position)
                return p.slot;
        return -1;
    }
    template <class List>
    static int SlotIndexOf(const List &named, const TButtonMacro &m)
    {
        for (std::size_t i = 0; i < named.size(); ++i)
            if (named[i].macro.SetIndex == m.SetIndex && named[i].macro.Position == m.Position)
                return int(i);
        return -1;
    }

    const TkwMacroSetClass &FDB;
    std::unique_ptr<TMACROKEYINFOLIST> FMacros = std::make_unique<TMACROKEYINFOLIST>();
    std::unique_ptr<TDeviceMacroArea> FArea = std::make_unique<TDeviceMacroArea>();
    std::vector<TPlaced> FPlaced;
};

// One run of APPLY, as the steps of its protocol with the PC and the mouse:
//   mark    the profile the mouse is on when APPLY is clicked: a switch made
//           on the mouse after it is the user's last action;
//   save    the PC's stores, the macro database and the owed marks, before
//           anything is written into the mouse;
//   read    what the mouse holds of the levels and rates it also changes by
//           itself, each right before it could be written;
//   follow  a value the user did not edit in the window since the mouse last
//           held the PC's takes the mouse's;
//   write   every changed profile, the macro area and the active profile,
//           inside the mouse's write bracket; a read and the writes it
//           governs are one step, with no disk, painting or event handling
//           between them;
//   note    what the mouse now holds, into the record beside the stores and
//           into the stores themselves.
// The owed values are stored as in doubt before the first save and settled
// by the notes after the writes (TDM::SaveOwedWritesAhead), so a program that
// ends anywhere between the two never takes a later change on the mouse for a
// write that did not land. Each step waits with the loop running only where
// it says so.
class TApplyRun {
public:
    explicit TApplyRun(TApplyContext &AContext)
        : c(AContext), dm(AContext.DM), dev(AContext.Device), hid(AContext.Device.HID())
    {
    }

    TApplyOutcome Run()
    {
        MarkTheActiveProfile();
        SaveOnThePC();
        HandTheDesktopItsSettings();
        if (!MousePresent()) {
            // Nothing reached the mouse: the owed values are owed, no longer
            // in doubt.
            dm.EndOwedWrites();
            dm.SaveMouseHolds({true, true, true, true, true});
            return TApplyOutcome::MouseAbsent;
        }
        OpenTheWriteBracket();
        FollowTheActiveProfilesLevel();
        // Encoded before the profiles (and written after them, as always) so
        // the button maps agree with it.
        macroArea = std::make_unique<TMacroAreaPlan>(dm, c.MacroSet);
        MarkProfilesWhoseMacrosMoved();
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            WriteProfile(p);
            dev.Pump();
        }
        // Every owed value was written and noted, or was not written: none is
        // in doubt any more for this program.
        dm.EndOwedWrites();
        WriteMacrosAndTheActiveProfile();
        CloseTheWriteBracket();
        NoteWhatTheMouseHolds();
        dev.NotifyMonitorProfileChanged();

        if (log.Failed) {
            if (c.ShowMessage)
                c.ShowMessage(QStringLiteral("WARNING"), QString::fromLatin1(kApplyFailedText));
            return TApplyOutcome::WriteFailed;
        }
        return stored ? TApplyOutcome::Written : TApplyOutcome::StoreFailed;
    }

private:
    // Save: the PC's stores, the macro database, the unsaved mark. Every
    // store is flushed to disk, which can take a while: the window keeps
    // painting between them (nothing reaches the mouse here).
    void SaveOnThePC()
    {
        dm.SaveBackToCurrentProfileInfo();
        // The current profile is always written; so is every profile with a
        // level or rate edited in the window that the mouse does not hold yet.
        dm.SetProfileChanged(dm.FProfileIndex, true);
        for (int p = 0; p < PROFILE_COUNT; ++p)
            if (dm.IsLevelOwedToMouse(p) || dm.IsRateOwedToMouse(p))
                dm.SetProfileChanged(p, true);
        // The owed values go into the record as in doubt before any store
        // takes them: from the first save on, a program that ends leaves
        // them for the next read of the mouse to settle, so a change made on
        // the mouse afterwards is never taken for a write that did not land.
        stored = dm.SaveOwedWritesAhead() && stored;
        stored = dm.SaveCurrentProfileInfoToRegistry() && stored;
        dev.Pump();
        stored = dm.SaveCurrentProfileInfoToFile() && stored;
        dev.Pump();
        stored = dm.SaveBackAllProfileInfoToFile() && stored;
        dev.Pump();
        stored = dm.SaveBackAllProfileInfoToRegistry() && stored;
        dev.Pump();
        dm.SaveBackToProfileGroupSettingInfo();
        stored = dm.SaveProfileGroupSettingInfoToRegistry() && stored;
        // Which profiles the mouse is owed goes into the store before the
        // mouse is touched, and leaves it only when this run ends: a run that
        // never ends leaves them for the next APPLY.
        stored = dm.SaveProfileChangedMarks() && stored;
        dev.Pump();
        if (c.SaveMacroDatabase)
            stored = c.MacroSet.SaveMacroSetDB() && stored;
        dev.Pump();
        // Said now, outside the mouse's write bracket; the mouse is still
        // written, but the edits stay unsaved until a store takes them.
        if (stored)
            c.State.SettingsChanged = false;
        else if (c.ShowMessage)
            c.ShowMessage(QStringLiteral("WARNING"), QString::fromLatin1(kApplyStoreFailedText));
    }

    // The desktop's settings, on a one-shot worker with its own copy.
    void HandTheDesktopItsSettings()
    {
        hkt::platform::SystemMouseSettings *desktop = &c.DesktopMouse;
        TkwThread::ThreadCallFunction(
            [desktop](void *Buffer, std::uint32_t Size) {
                if (Size == sizeof(TSystemMouseSettings))
                    ApplySystemMouseSettings(*desktop, *static_cast<const TSystemMouseSettings *>(Buffer));
            },
            &c.State.SystemMouseSettings, sizeof(TSystemMouseSettings));
    }

    bool MousePresent()
    {
        THIDDataParam param;
        param.UsageAndPage = HIDUsageAndPage;
        if (hid.IsDeviceExist(param))
            return true;
        if (c.ShowMessage)
            c.ShowMessage(QStringLiteral("WARNING"), QString::fromLatin1(kApplyNoMouseText));
        return false;
    }

    // The write bracket opens; the progress display starts.
    void OpenTheWriteBracket()
    {
        log.Ok(SendWriteStateCommand(hid, 0));
        if (c.StartProgress)
            c.StartProgress();
    }

    // Before the saves, which can take a while (the loop runs between them):
    // the write of the active profile is judged against what the mouse was
    // on when the user clicked, so a switch made on the mouse while the PC's
    // stores were flushed is not written over. No mouse: nothing is judged.
    void MarkTheActiveProfile()
    {
        std::uint8_t active = 0;
        if (ReadActiveProfile(hid, active, ACTIVE_PROFILE_ADDRESS) == 0 && active < PROFILE_COUNT)
            activeAtStart = active;
    }

    // Read and follow: the level read back (the same two reads as
    // ReadCurrentCPIIndex), taken only for the window's own profile, and only
    // when the window holds no edit of it that the mouse is owed.
    void FollowTheActiveProfilesLevel()
    {
        std::uint8_t active = 0;
        int index = 0;
        if (ReadActiveProfile(hid, active, ACTIVE_PROFILE_ADDRESS) == 0 && active < PROFILE_COUNT &&
            ReadProfileCPIIndex(hid, active, index) == 0 && active == dm.FProfileIndex &&
            FollowMouseLevelAndRate(dm, active, index, 0, dm.FCurrentProfileInfo))
            followed[size_t(active)] = true;
        dm.SaveBackToCurrentProfileInfo();
        dm.SaveCurrentProfileInfoToRegistry();
        if (c.ShowLevelAndRate)
            c.ShowLevelAndRate();
    }

    // A profile whose macros this run's area does not hold at their
    // positions is written now, changed or not (its slots may have moved
    // since its map was written), and stays owed to the next run, whose area
    // may move them again. Marked in the store before the first profile is
    // written.
    void MarkProfilesWhoseMacrosMoved()
    {
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            *profile = TMouseProfileInfo{};
            dm.ReadProfileInfo(*profile, p);
            displaced[size_t(p)] = macroArea->Displaces(*profile);
        }
        if (std::none_of(displaced.begin(), displaced.end(), [](bool d) { return d; }))
            return;
        for (int p = 0; p < PROFILE_COUNT; ++p)
            if (displaced[size_t(p)])
                dm.SetProfileChanged(p, true);
        dm.SaveProfileChangedMarks();
    }

    // Read and follow one profile's level and rate into the scratch copy and
    // its images: 0, or the read's failure. A value the user did not edit in
    // the window since follows the mouse, so a change made on the mouse while
    // nobody listened (window closed, mouse plugged in late, monitor down) is
    // never written over.
    std::uint32_t ReadAndFollow(int p, TProfileDeviceImages &images)
    {
        int level = -1;
        int rate = 0;
        const std::uint32_t read = ReadMouseLevelAndRate(hid, p, level, rate);
        if (read == 0 && FollowMouseLevelAndRate(dm, p, level, rate, *profile)) {
            followed[size_t(p)] = true;
            EncodeCPITable(*profile, images.CPI);
            images.RateCode = GetReportRateCode(*profile);
        }
        return read;
    }

    // Write one profile when it is changed. A profile that is not written is
    // read all the same, so the window ends knowing what the mouse holds;
    // should that read find something the mouse cannot use (erased memory),
    // the profile is written after all, since only the PC's values can
    // repair it.
    void WriteProfile(int p)
    {
        bool write = dm.IsProfileChanged(p);
        *profile = TMouseProfileInfo{};
        dm.ReadProfileInfo(*profile, p);
        TProfileDeviceImages images;
        bool ok = true;
        if (!write)
            write = ReadAndFollow(p, images) == 0 && LevelOrRateOwed(dm, p, *profile);
        if (write) {
            dev.Wait();
            macroArea->PlaceButtons(*profile);
            BuildProfileDeviceImages(*profile, macroArea->Macros(), macroArea->Area(), images);
            ok = log.Ok(WriteButtonMap(hid, images.Buttons, ButtonMapAddress(p)));
            dev.Pump();
            ok = log.Ok(WriteLEDConfig(hid, images.Light, LEDConfigAddress(p))) && ok;
            dev.Pump();
            ok = WriteLevelAndRate(p, images) && ok;
        }
        if (followed[size_t(p)]) {
            // Into the store in memory at once (stored after the run), and
            // into the working copy for the window's own profile. (The run
            // copied the working copy into the store before it began.)
            if (p == dm.FProfileIndex) {
                dm.FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = profile->ConfigInfo.CurrentCPIIndex;
                dm.FCurrentProfileInfo.ConfigInfo.ReportRate = profile->ConfigInfo.ReportRate;
            }
            dm.SaveBackToProfileInfo(*profile, p);
        }
        // A profile the mouse did not take whole stays marked, so the next
        // APPLY writes it again.
        if (write && ok && !displaced[size_t(p)])
            dm.SetProfileChanged(p, false);
        else if (write && !ok)
            dm.SetProfileChanged(p, true);
    }

    // Read, follow and write the level and rate as one step. A level or rate
    // the mouse may hold otherwise is never written unread: when the read is
    // not answered the profile stays owed to the next run.
    bool WriteLevelAndRate(int p, TProfileDeviceImages &images)
    {
        if (!log.Ok(ReadAndFollow(p, images)))
            return false;
        using State = TDeviceWriteGuard::TMouseState;
        bool ok = true;
        if (log.Ok(WriteCPITable(hid, images.CPI, CPITableAddress(p))))
            dev.NoteMouseStateWritten(State::CPILevel, p, images.CPI.CurrentCPIIndex);
        else
            ok = false;
        if (log.Ok(WriteReportRate(hid, images.RateCode, ReportRateAddress(p))))
            dev.NoteMouseStateWritten(State::ReportRate, p, images.RateCode);
        else
            ok = false;
        return ok;
    }

    void WriteMacrosAndTheActiveProfile()
    {
        log.Ok(WriteMacroArea(hid, macroArea->Area(), MACRO_AREA_BASE));
        // The user's last action wins: a profile chosen on the mouse while
        // this run wrote it is not written over (its report may reach the
        // window only after this write, too late for the write gate to give
        // it back); the window's switch to it follows the run. Read and write
        // are one step.
        std::uint8_t activeNow = 0;
        const bool switchedOnTheMouse = activeAtStart &&
                                        ReadActiveProfile(hid, activeNow, ACTIVE_PROFILE_ADDRESS) == 0 &&
                                        activeNow < PROFILE_COUNT && activeNow != *activeAtStart;
        if (!switchedOnTheMouse &&
            log.Ok(WriteActiveProfile(hid, std::uint8_t(dm.FProfileIndex), ACTIVE_PROFILE_ADDRESS)))
            dev.NoteMouseStateWritten(TDeviceWriteGuard::TMouseState::ActiveProfile, dm.FProfileIndex,
                                      dm.FProfileIndex);
        dev.Pump();
    }

    void CloseTheWriteBracket()
    {
        log.Ok(SendWriteStateCommand(hid, 1));
        dev.Pump();
        log.Ok(SendRefreshCommand(hid, 1, 0));
        dev.Wait();
    }

    // Note: only the profiles the mouse did not take stay marked (should the
    // store refuse, it keeps more marks than needed: the next APPLY writes
    // more). What the run took from the mouse is stored, and with it what the
    // mouse holds: the stores were saved before the writes, so (when they all
    // were) every stored profile now is what its entry says the mouse holds.
    void NoteWhatTheMouseHolds()
    {
        dm.SaveProfileChangedMarks();
        if (std::any_of(followed.begin(), followed.end(), [](bool f) { return f; })) {
            for (int p = 0; p < PROFILE_COUNT; ++p)
                if (followed[size_t(p)])
                    stored = dm.SaveProfileInfoToRegistry(p) && stored;
            stored = dm.SaveBackAllProfileInfoToFile() && stored;
            if (followed[size_t(dm.FProfileIndex)] && c.ShowLevelAndRate)
                c.ShowLevelAndRate();
        }
        if (stored)
            dm.SaveMouseHolds({true, true, true, true, true});
    }

    TApplyContext &c;
    TDM &dm;
    TDeviceWriteGuard &dev;
    TkwHIDData &hid;
    TWriteLog log;
    // Every store on the PC took its save.
    bool stored = true;
    // Profiles whose level or rate this run took from the mouse.
    std::array<bool, PROFILE_COUNT> followed{};
    // Profiles whose macros this run's area holds away from their positions.
    std::array<bool, PROFILE_COUNT> displaced{};
    std::optional<std::uint8_t> activeAtStart;
    std::unique_ptr<TMacroAreaPlan> macroArea;
    // The profile being read or written (a scratch copy, 120 KiB).
    std::unique_ptr<TMouseProfileInfo> profile = std::make_unique<TMouseProfileInfo>();
};

} // namespace

TApplyOutcome ApplySettings(TApplyContext &AContext)
{
    TApplyOutcome outcome = TApplyOutcome::Refused;
    AContext.Device.Run([&] { outcome = TApplyRun(AContext).Run(); });
    return outcome;
}
