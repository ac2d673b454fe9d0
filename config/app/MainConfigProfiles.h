#pragma once
// The profile buttons, RESTORE, RESET ALL, LOAD FILE and SAVE AS.
//
// Every action here that writes the mouse or replaces the current profile
// runs as one sequence of the window's device-write gate, so none of them
// interleaves with APPLY or with each other. A profile index outside 0..4
// switches nothing and writes nothing. A confirmation answered after the
// current profile changed (the monitor switched it meanwhile) is dropped.

#include <QObject>

#include <cstdint>
#include <optional>

class QWidget;
class TMainConfigHost;

// The confirmations' texts, as the window shows them.
inline constexpr char RESTORE_TITLE[] = "RESET THIS PROFILE";
inline constexpr char RESTORE_TEXT[] = "ARE YOU SURE YOU WANT TO RESET THIS PROFILE ?";
inline constexpr char RESTORE_TEXT2[] = "RESET THE CURRENT PROFILE BACK TO FACTORY SETTING.";
inline constexpr char RESET_ALL_TITLE[] = "RESET ALL PROFILES";
inline constexpr char RESET_ALL_TEXT[] = "ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?";

class TMainConfigProfiles : public QObject {
    Q_OBJECT
public:
    // Binds the window's profile bar (Host.Controls()); AContainer owns the page.
    TMainConfigProfiles(TMainConfigHost &AHost, QWidget *AContainer);

    // "SetProfileBtn" refresh (command 3): the pressed profile button.
    void kwCommandSetting1Commands3Execute();
    // A click on the profile button whose Tag is ATag (also RESET ALL). True
    // when the switch ran.
    bool BtnProfile1Click(int ATag);
    // A switch the mouse itself made (WM_SWITCH_PROFILE). The mouse's active
    // profile is read first, and decides, in one step before the window's
    // stores and pages (TDeviceWriteGuard::SettleReport):
    //  - the mouse is on that profile (or does not answer): the window and
    //    the monitor follow it as a click would, and the mouse is not written;
    //  - one of the window's own writes has put the mouse on another profile
    //    since the report arrived (AArrivedAt: the gate's MouseStateWrites()
    //    then; APPLY during the switch): the switch is written back, then
    //    followed;
    //  - the mouse has moved on from it otherwise (by itself, or put back by
    //    a write of the window's that the report reached the window after,
    //    as from a monitor that stalled): the report is left; the window and
    //    the stores stay, and the monitor, which followed the report, is told
    //    the window's profile again.
    // True when the window is on the switch's profile afterwards.
    bool SwitchMadeOnTheMouse(int ATag, std::uint64_t AArrivedAt);
    void BtnRestorClick();
    void BtnRestoreallClick();
    void BtnLoadMouseUp();
    void BtnSaveMouseUp();

    // The folder both file dialogs start in: the file folder of profile
    // entry 0 of the profile-group record.
    QString ProfilePath() const;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void WriteCurrentCPITable(int AProfile);
    // True when the window switched.
    bool SwitchProfile(int ATag, const std::optional<std::uint64_t> &AArrivedAt);

    TMainConfigHost &FHost;
};
