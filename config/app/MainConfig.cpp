#include "config/app/MainConfig.h"

#include "config/app/MainConfigButtons.h"
#include "config/app/MainConfigDPI.h"
#include "config/app/MainConfigInfo.h"
#include "config/app/MainConfigLight.h"
#include "config/app/MainConfigMouse.h"
#include "config/app/MainConfigProfiles.h"
#include "config/app/MouseLevelsAndRates.h"
#include "config/app/RunInputLock.h"
#include "platform/DeviceTransferLock.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/kwMenuDefinitions.h"
#include "config/ui/kwMenuEx.h"
#include "config/ui/showdialog.h"
#include "config/ui/showdialog2.h"
#include "core/DMUnit.h"
#include "core/kwMacroClassUnit.h"
#include "core/kwStdCmd.h"
#include "core/pubunit_device_commands.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ProcessStart.h"
#include "platform/SystemMouseSettings.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <initializer_list>

using namespace hkt::skin;

namespace {

constexpr int kFormWidth = 801;
constexpr int kFormHeight = 638;
constexpr int kHeaderHeight = 64;
constexpr int kPageTop = 118;
constexpr int kPageHeight = 446;
constexpr int kButtonAreaWidth = 470;
constexpr int kProgressStepMs = 100;
constexpr int kProgressStepRateMs = 200;
constexpr int kProgressLastStepMs = 1000;
constexpr int kCloseAfterOKMs = 500;
// A read of the mouse's levels and rates that failed while the mouse is there
// is tried again after this long, this many times.
constexpr int kReadAgainMs = 500;
constexpr int kReadAgainTries = 4;
// The start-up read waits for the first paint, or this long after the first
// show when no paint comes (a window started minimised).
constexpr int kStartUpReadLatestMs = 1000;

// The clock of the monitor's WM_MOUSE_READ_AGAIN (CLOCK_MONOTONIC, shared by
// the session's processes), in ms.
std::int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs once after the watched widget's first paint has been delivered.
class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget *AWatched, std::function<void()> AThen)
        : QObject(AWatched), FThen(std::move(AThen))
    {
        AWatched->installEventFilter(this);
    }
    bool eventFilter(QObject *AObject, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) {
            AObject->removeEventFilter(this);
            // Once the loop goes idle: the platform hands the painted picture
            // to the display server then (an X connection is flushed before
            // the loop blocks), so the screen shows it before this runs.
            QObject *context = parent();
            std::function<void()> then = FThen;
            if (auto *loop = QAbstractEventDispatcher::instance())
                connect(
                    loop, &QAbstractEventDispatcher::aboutToBlock, context,
                    [context, then] { QTimer::singleShot(0, context, then); }, Qt::SingleShotConnection);
            else
                QTimer::singleShot(0, context, then);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> FThen;
};

const QString kDefaultMacroSet = QStringLiteral("DefaultMacroSet");

// The displays' rectangles, first display first.
QList<QRect> DisplayRects(const TMainConfigSetup &ASetup)
{
    if (ASetup.Screens)
        return ASetup.Screens();
    QList<QRect> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.append(s->geometry());
    return screens;
}
constexpr char kNoDocumentsFolderText[] =
    "THE FOLDERS FOR PROFILES AND MACROS CANNOT BE CREATED, THEY WILL NOT BE SAVED THERE!";

// Closes every menu and dialog of the process without an answer: a modal
// dialog's loop returns as for CANCEL (its caller stores nothing), a menu
// closes as when clicked away. Hiding, not rejecting: a dialog's own
// cancel path may ask a question of its own.
void CloseDialogsAndMenus(const QWidget *AMain)
{
    for (int n = 0; n < 16; ++n) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->hide();
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != AMain && w->isVisible() && qobject_cast<QDialog *>(w))
            w->hide();
}

// Puts the open modal dialogs back above the window that was just raised,
// the one that takes input last and with the keyboard. Raised alone, the
// window would hide its own question: without a window manager that keeps
// dialogs above their window it then looks frozen, refusing every click.
void RaiseModalDialogs(const QWidget *AMain)
{
    QWidget *top = QApplication::activeModalWidget();
    if (!top || top == AMain)
        return;
    // Older dialogs first (a macro manager under its own question).
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->modality() != Qt::NonModal && w != AMain->windowHandle() &&
            w != top->windowHandle())
            w->raise();
    top->raise();
    top->activateWindow();
}

} // namespace

THKT75CFGMAIN::THKT75CFGMAIN(TDM &ADM, TMainConfigSetup ASetup, QWidget *AOwner)
    : QWidget(AOwner, Qt::Window | Qt::FramelessWindowHint), DMRef(ADM), FSetup(std::move(ASetup)),
      FWindow(QString::fromLatin1(CONFIG_WINDOW_CLASS), FSetup.RuntimeRoot), FMouseKnown(ADM.MouseKnowledge())
{
    // One window a program: what an earlier window of the data module learnt
    // of the mouse's profile and of its own writes is not this one's.
    FMouseKnown.WindowStarts();
    setObjectName(QStringLiteral("HKT75CFGMAIN"));
    setWindowTitle(QStringLiteral("GAMING MOUSE CONFIG"));
    setFixedSize(kFormWidth, kFormHeight);
    FProgramFolder = hkt::platform::WithTrailingSeparator(
        FSetup.ProgramFolder.isEmpty() ? hkt::platform::ProgramFolder() : FSetup.ProgramFolder);
    FDesktopMouse = FSetup.DesktopMouse ? FSetup.DesktopMouse
                                        : std::shared_ptr<hkt::platform::SystemMouseSettings>(
                                              hkt::platform::MakeSystemMouseSettings());
    InstallFontSubstitutes();
    setFont(SkinFont(QStringLiteral("Tahoma"), 12));
    // Message dialogs are centred on this window whichever window is active.
    SetMainWindow(this);

    kwHIDData1 = std::make_unique<TkwHIDData>(nullptr, FSetup.Hid);
    kwHIDData1->FastOnData = false;
    kwHIDEvent1 = std::make_unique<TkwHIDEvent>(nullptr, FSetup.Hid);
    kwHIDEvent1->OnDeviceArrival = [this](QObject *Sender) { kwHIDEvent1DeviceArrival(Sender); };
    kwHIDEvent1->OnDeviceRemove = [this](QObject *) {
        FRemovedAt = MonotonicMs();
        // The mouse that comes next is a new presence: its reads may warn.
        FMouseHeldReadWarned = false;
    };
    FDevice = std::make_unique<TDeviceWriteGuard>(DMRef, *kwHIDData1, FSetup.RuntimeRoot);
    FDevice->SetWaitMs(FSetup.DeviceWaitMs);
    FInputLock = std::make_unique<TRunInputLock>(this);
    FReadAgain = new QTimer(this);
    FReadAgain->setSingleShot(true);
    FReadAgain->setInterval(kReadAgainMs);
    connect(FReadAgain, &QTimer::timeout, this, [this] { RequestMouseRead(TReadCause::Retry); });
    FDrainRetry = new QTimer(this);
    FDrainRetry->setSingleShot(true);
    FDrainRetry->setInterval(50);
    connect(FDrainRetry, &QTimer::timeout, this, [this] { DrainPendingMessages(); });
    connect(FDevice.get(), &TDeviceWriteGuard::busyChanged, this, [this](bool b) { OnDeviceBusyChanged(b); });
    connect(FDevice.get(), &TDeviceWriteGuard::mouseHeldElsewhere, this, [this] {
        const bool wrote = !FDevice->HeldRunOnlyRead();
        // The reads of one presence of the mouse (the window's and the one
        // the monitor asks for once its readers are open again) are one
        // event: said once.
        if (!wrote && FMouseHeldReadWarned)
            return;
        FMouseHeldWarningWrote = FMouseHeldWarningWrote || wrote;
        if (FMouseHeldWarningDue)
            return;  // already on its way
        FMouseHeldWarningDue = true;
        QMetaObject::invokeMethod(this, [this] { ShowMouseHeldWarning(); }, Qt::QueuedConnection);
    });

    kwLanguage1 = new TkwLanguage(this, FProgramFolder);
    KWMENUEX1 = new TkwMenuEx(this);
    FillFunctionMenu(*KWMENUEX1);
    FMacroSetClass = std::make_unique<TkwMacroSetClass>();

    BuildForm();

    FWindow.SetHandler([this](std::uint32_t Msg, std::int64_t WParam, std::int64_t LParam) {
        return WndProc(Msg, WParam, LParam);
    });
    // The mouse's reports come as posts and its profile switches as sends:
    // taken as they arrive, a switch never overtakes a report sent before it.
    FWindow.SetPostsInArrivalOrder(true);

    FormCreate(this);

    // The window opens centred on the first display: without a frame the
    // desktop has nothing to place it by, and X servers without a window
    // manager would leave it at the top left corner.
    const QList<QRect> displays = DisplayRects(FSetup);
    if (!displays.isEmpty()) {
        const QRect d = displays.first();
        move(d.left() + (d.width() - kFormWidth) / 2, d.top() + (d.height() - kFormHeight) / 2);
    }
}

THKT75CFGMAIN::~THKT75CFGMAIN()
{
    if (hkt::skin::DialogCentreWindow() == this)
        SetMainWindow(nullptr);
    // The desktop-settings worker uses FDesktopMouse: let it end first.
    TkwThread::WaitForAll();
    // Everything that is bound to the window goes while the window is still
    // whole. Left to QWidget's destructor, the window's last deactivation and
    // its controls' destruction would run the pages' event filters and
    // handlers, which call into a window whose own destructor has already
    // run. The pages first: they watch controls of other containers.
    for (QObject *page : std::initializer_list<QObject *>{FButtons, FMouse, FDPI, FLight, FProfiles, FInfo})
        delete page;
    FButtons = nullptr;
    FMouse = nullptr;
    FDPI = nullptr;
    FLight = nullptr;
    FProfiles = nullptr;
    FInfo = nullptr;
    QList<QPointer<QObject>> children;
    for (QObject *c : this->children())
        children.append(c);
    for (const QPointer<QObject> &c : children)
        delete c.data();
}

bool THKT75CFGMAIN::RegisterWindow()
{
    if (FWindow.Register())
        return true;
    // The window runs on, but the monitor's messages (profile switches from
    // the mouse, Exit) cannot reach it: never without a word.
    qWarning("HKT75: the window cannot be registered; the monitor cannot reach it");
    return false;
}

StateButton *THKT75CFGMAIN::AddButton(const char *AName, const char *ACaption, int AX, int AY, int AW, int AH)
{
    auto *b = Place<StateButton>(this, AX, AY, AW, AH);
    b->setObjectName(QLatin1String(AName));
    b->setText(QLatin1String(ACaption));
    b->setFont(SkinFont(QStringLiteral("Tahoma"), 12, true));
    b->setFallback(FaceFallback(FaceKind::Command));
    SetSkinStyle(b, QStringLiteral("mymainbutton"));
    return b;
}

void THKT75CFGMAIN::BuildForm()
{
    ImageMain = Place<SkinImage>(this, 0, 0, kFormWidth, kFormHeight);
    ImageMain->setObjectName(QStringLiteral("ImageMain"));
    ImageMain->setFallback([](QPainter &p, const QRectF &r) { PaintMainBack(p, r); });
    // Clicks on the background reach the window (dragging by the header).
    ImageMain->setAttribute(Qt::WA_TransparentForMouseEvents);

    LabelTitle = Place<SkinLabel>(this, 66, 20, 360, 26, QStringLiteral("GAMING MOUSE CONFIG"));
    LabelTitle->setFont(SkinFont(QStringLiteral("Futura Std Medium"), 18, true, true));
    SetSkinStyle(LabelTitle, QStringLiteral("wlabel"));
    LabelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    BTNMIN = Place<StateButton>(this, 736, 16, 20, 22);
    BTNMIN->setObjectName(QStringLiteral("BTNMIN"));
    BTNMIN->setFallback(GlyphFallback(Glyph::Minimise));
    BtnClose = Place<StateButton>(this, 764, 16, 20, 22);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setFallback(GlyphFallback(Glyph::Close));
    connect(BTNMIN, &StateButton::clicked, this, [this] { BTNMINClick(BTNMIN); });
    connect(BtnClose, &StateButton::clicked, this, [this] { BtnCloseClick(BtnClose); });

    // The four tabs.
    const char *tabNames[] = {"BtnMainConfig", "BtnCPI", "BtnColor", "BSBTNINFO"};
    const char *tabCaptions[] = {"GENERAL", "DPI", "LIGHT", "INFO"};
    StateButton **tabs[] = {&BtnMainConfig, &BtnCPI, &BtnColor, &BSBTNINFO};
    for (int tag = 0; tag < 4; ++tag) {
        auto *b = Place<StateButton>(this, 16 + tag * 120, 72, 116, 40);
        b->setObjectName(QLatin1String(tabNames[tag]));
        b->setText(QLatin1String(tabCaptions[tag]));
        b->setProperty("Tag", tag);
        b->setStaysPressed(true);
        b->setFont(SkinFont(QStringLiteral("Tahoma"), 13, true));
        b->setFallback(FaceFallback(FaceKind::Tab));
        SetSkinStyle(b, QStringLiteral("mystatebtn"));
        connect(b, &StateButton::clicked, this, [this, b] { BtnMainConfigMouseUp(b); });
        *tabs[tag] = b;
    }

    BtnOK = AddButton("BtnOK", "OK", 520, 76, 84, 32);
    BtnCancel = AddButton("BtnCancel", "CANCEL", 610, 76, 84, 32);
    BtnApply = AddButton("BtnApply", "APPLY", 700, 76, 84, 32);
    connect(BtnApply, &StateButton::clicked, this, [this] { BtnApplyClick(BtnApply); });
    connect(BtnOK, &StateButton::clicked, this, [this] { BtnOKClick(BtnOK); });
    connect(BtnCancel, &StateButton::clicked, this, [this] { BtnCancelClick(BtnCancel); });

    // The pages.
    TabControlMain = Place<QStackedWidget>(this, 0, kPageTop, kFormWidth, kPageHeight);
    TabControlMain->setObjectName(QStringLiteral("TabControlMain"));
    auto page = [this](const char *name) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        TabControlMain->addWidget(w);
        return w;
    };
    Layout1 = page("Layout1");
    Layout2 = page("Layout2");
    Layout3 = page("Layout3");
    TabItemInfo = page("TabItemInfo");
    LayoutButtonArea = Place<QWidget>(Layout1, 0, 0, kButtonAreaWidth, kPageHeight);
    LayoutButtonArea->setObjectName(QStringLiteral("LayoutButtonArea"));
    LayoutMouseArea = Place<QWidget>(Layout1, kButtonAreaWidth, 0, kFormWidth - kButtonAreaWidth, kPageHeight);
    LayoutMouseArea->setObjectName(QStringLiteral("LayoutMouseArea"));
    LayoutInfo = Place<QWidget>(TabItemInfo, 0, 0, kFormWidth, kPageHeight);
    LayoutInfo->setObjectName(QStringLiteral("LayoutInfo"));
    LayoutInfoOEM = Place<QWidget>(TabItemInfo, 0, 0, kFormWidth, kPageHeight);
    LayoutInfoOEM->setObjectName(QStringLiteral("LayoutInfoOEM"));
    LayoutInfoOEM->hide();

    // The bottom bar: profiles, then RESTORE, RESET ALL, LOAD FILE, SAVE AS.
    for (int tag = 0; tag < 5; ++tag) {
        auto *b = Place<StateButton>(this, 16 + tag * 96, 584, 92, 36);
        b->setObjectName(QStringLiteral("BtnProfile%1").arg(tag + 1));
        b->setText(QStringLiteral("PROFILE%1").arg(tag + 1));
        b->setProperty("Tag", tag);
        b->setStaysPressed(true);
        b->setFont(SkinFont(QStringLiteral("Futura Std Medium"), 12, true, true));
        b->setFallback(FaceFallback(FaceKind::Profile));
        SetSkinStyle(b, QStringLiteral("mystatebtn"));
        BtnProfile[std::size_t(tag)] = b;
    }
    BtnRestor = AddButton("BtnRestor", "RESTORE", 508, 586, 68, 32);
    BtnRestoreall = AddButton("BtnRestoreall", "RESET ALL", 578, 586, 68, 32);
    BtnLoad = AddButton("BtnLoad", "LOAD FILE", 648, 586, 68, 32);
    BtnSave = AddButton("BtnSave", "SAVE AS", 718, 586, 68, 32);
    for (StateButton *b : {BtnRestor, BtnRestoreall, BtnLoad, BtnSave})
        b->setFont(SkinFont(QStringLiteral("Tahoma"), 10, true));

    BtnHelp = AddButton("BtnHelp", "", 470, 20, 40, 26);
    BtnHelp->hide();
    PopBoxLanguage = Place<QComboBox>(this, 520, 22, 160, 24);
    PopBoxLanguage->setObjectName(QStringLiteral("PopBoxLanguage"));
    SetSkinStyle(PopBoxLanguage, QStringLiteral("languagestyle"));
    PopBoxLanguage->hide();

    ProgressBarTime = Place<QProgressBar>(this, 16, 569, 769, 10);
    ProgressBarTime->setObjectName(QStringLiteral("ProgressBarTime"));
    ProgressBarTime->setRange(0, 100);
    ProgressBarTime->setValue(0);
    ProgressBarTime->setTextVisible(false);
    ProgressBarTime->hide();
    TimerProcess = new QTimer(this);
    TimerProcess->setInterval(kProgressStepMs);
    connect(TimerProcess, &QTimer::timeout, this, [this] { TimerProcessTimer(TimerProcess); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kCloseAfterOKMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(Timer2); });

    FControls.BtnProfile = BtnProfile;
    FControls.BtnRestor = BtnRestor;
    FControls.BtnRestoreall = BtnRestoreall;
    FControls.BtnLoad = BtnLoad;
    FControls.BtnSave = BtnSave;
    FControls.BtnHelp = BtnHelp;
    FControls.PopBoxLanguage = PopBoxLanguage;
    FControls.LayoutInfo = LayoutInfo;
    FControls.LayoutInfoOEM = LayoutInfoOEM;

    FButtons = new TMainConfigButtons(*this, LayoutButtonArea);
    FMouse = new TMainConfigMouse(*this, LayoutMouseArea);
    FDPI = new TMainConfigDPI(*this, Layout2);
    FLight = new TMainConfigLight(*this, Layout3);
    FProfiles = new TMainConfigProfiles(*this, this);
    FInfo = new TMainConfigInfo(*this, TabItemInfo);

    // The command registry: the six page refreshes in their fixed order.
    kwCommandSetting1 = new TkwCommandSetting(this);
    auto add = [this](const char *name, std::function<void()> f) {
        TkwCommand c;
        c.Name = QLatin1String(name);
        c.OnExecute = [f = std::move(f)](TkwGetSet, void *, std::uint32_t) { f(); };
        kwCommandSetting1->Commands().Add(std::move(c));
    };
    add("SetButton", [this] { FButtons->kwCommandSetting1Commands0Execute(); });
    add("SetCPI", [this] { FDPI->kwCommandSetting1Commands1Execute(); });
    add("SetMouseParam", [this] { FMouse->kwCommandSetting1Commands2Execute(); });
    add("SetProfileBtn", [this] { FProfiles->kwCommandSetting1Commands3Execute(); });
    add("SetReport", [this] { FMouse->kwCommandSetting1Commands4Execute(); });
    add("SetLED", [this] { FLight->kwCommandSetting1Commands5Execute(); });
}

// ---- start-up -----------------------------------------------------------------

void THKT75CFGMAIN::FormCreate(QObject *)
{
    LoadSkin();
    InitMacroDatabase();
    FState.CentreTestAreaPending = true;
    ShowPage(0);
    if (FSetup.ReadMouseBeforeShow) {
        RequestMouseRead(TReadCause::StartUp);
        RunMouseRead();
    }
    TakeCurrentProfilesState();

    FInfo->FillLanguageBox();
    FInfo->ApplyLanguage();
    // The box row that shows the stored language (rows skip languages the
    // system does not know); none for a language outside the file's list.
    FInfo->ShowLanguageSelection();

    FButtons->BuildMacroSubmenu();
    RefreshPages();
    // The refresh ran the pages' change handlers; start-up has no edits.
    FState.SettingsChanged = false;
    FState.ReportRateChanged = false;

    FButtons->ShowMouseView(0);
    if (FMacroFolderUnusable)
        new TAfterFirstPaint(ImageMain, [this] { ShowNoDocumentsFolderWarning(); });
    FFormCreated = true;
}

void THKT75CFGMAIN::TakeCurrentProfilesState()
{
    const auto &cfg = DMRef.FCurrentProfileInfo.ConfigInfo;
    FState.SystemMouseSettings = {cfg.PointerSpeed, cfg.VWheelSpeed, cfg.PointerAcceleration};
    FState.LiveLEDConfig = TLEDCONFIG{};
    FState.LiveLEDConfig.R = cfg.LEDConfig.R;
    FState.LiveLEDConfig.G = cfg.LEDConfig.G;
    FState.LiveLEDConfig.B = cfg.LEDConfig.B;
    FState.LiveLEDConfig.BRIGHT_LEVEL = cfg.LEDConfig.BRIGHT_LEVEL;
    FState.LiveLEDConfig.BREATH_SPEED = cfg.LEDConfig.BREATH_SPEED;
}

void THKT75CFGMAIN::MacrosChanged(bool ASyncButtons)
{
    if (ASyncButtons)
        FButtons->SyncButtonMacros();
    FButtons->BuildMacroSubmenu();
}

void THKT75CFGMAIN::RequestMouseRead(TReadCause ACause, std::int64_t AMonitorReadAt)
{
    if (FEnding)
        return;
    switch (ACause) {
    case TReadCause::StartUp:
        if (FStartUpReadDone)
            return;
        break;
    case TReadCause::Arrival:
        // The arrival the window is told of at its start, for a mouse that
        // was there all along, or one that a read after the last removal
        // already got whole: nothing can have changed unseen.
        if (FCompleteReadStartedAt >= 0 && FCompleteReadStartedAt > FRemovedAt)
            return;
        break;
    case TReadCause::MonitorReopened:
        // What the mouse changed since the monitor read it after opening its
        // readers, they report; a read that started after that got the rest.
        if (AMonitorReadAt > 0 && FCompleteReadStartedAt >= AMonitorReadAt)
            return;
        // A running read that began before then may have read a profile
        // before a change the monitor left to the reads: one more follows it.
        if (AMonitorReadAt > 0 && FReadRunning && FReadStartedAt < AMonitorReadAt)
            FReadAgainAfter = true;
        break;
    case TReadCause::Retry:
        break;
    }
    // Each event's read has its tries, whichever read carries it out.
    if (ACause != TReadCause::Retry)
        FReadAgainLeft = kReadAgainTries;
    if (FReadDue || FReadRunning)
        return;
    FReadDue = true;
    if (!FSetup.ReadMouseBeforeShow || FFormCreated)
        QTimer::singleShot(0, this, [this] { RunMouseRead(); });
}

void THKT75CFGMAIN::RunMouseRead()
{
    if (!FReadDue || FEnding)
        return;
    // Behind a run under way, as its own run; a trigger meanwhile merges.
    FDevice->RunOrQueue([this] {
        if (!FReadDue || FEnding)
            return;
        FReadDue = false;
        FReadRunning = true;
        // This read stands for a retry that was waiting.
        FReadAgain->stop();
        FReadStartedAt = MonotonicMs();
        FDevice->OnlyReads();
        FStartUpReadDone = true;
        const bool complete =
            FMouseKnown.ProfileKnown() ? KeepLevelsAndRatesMadeOnTheMouse(false) : StartOnMouseProfile();
        FReadRunning = false;
        if (complete)
            FCompleteReadStartedAt = FReadStartedAt;
        RetryIncompleteRead(complete);
        if (std::exchange(FReadAgainAfter, false))
            RequestMouseRead(TReadCause::MonitorReopened);
    });
}

bool THKT75CFGMAIN::UserEdited() const
{
    return FState.SettingsChanged || FState.LevelChosen;
}

bool THKT75CFGMAIN::StartOnMouseProfile()
{
    // The mouse may have been switched while the program was not running:
    // started on the stored profile, the next APPLY would write that back as
    // active. The same read as APPLY's; a mouse that does not answer leaves
    // the stored profile until a later read gets the answer. An edit made
    // before the answer belongs to the profile shown: it stays, and nothing
    // is stored behind the user's back.
    const bool edited = UserEdited();
    std::uint8_t active = 0;
    bool switched = false;
    const bool answered = ReadActiveProfile(FDevice->HID(), active, ACTIVE_PROFILE_ADDRESS) == 0 && active < PROFILE_COUNT;
    if (answered && FMouseKnown.FollowsProfileRead(active, DMRef.FProfileIndex, edited) &&
        DMRef.SwitchToProfile(active)) {
        DMRef.SaveBackAllProfileSettingInfo();
        switched = true;
    }
    const bool complete = KeepLevelsAndRatesMadeOnTheMouse(!edited) && answered;
    if (switched && FFormCreated) {
        // The window was painted on the stored profile: it shows the mouse's
        // now, with nothing marked edited.
        TakeCurrentProfilesState();
        MacrosChanged(true);
        RefreshPages();
        FState.SettingsChanged = false;
        FState.ReportRateChanged = false;
    }
    return complete;
}

bool THKT75CFGMAIN::KeepLevelsAndRatesMadeOnTheMouse(bool AStore)
{
    // The mouse's DPI and rate buttons change its profiles while no window
    // is there to hear of it (or in the moment before one ended). A value the
    // PC holds as the mouse last held it takes the mouse's, so the window
    // shows what the mouse plays and APPLY does not write the old value
    // back; a value edited in the window since keeps the PC's. Before any
    // edit the stores take what was read, and with them the record of what
    // the mouse holds; later the stores on disk and that record stay
    // together until the user saves.
    const TMouseLevelsAndRates read = ReadMouseLevelsAndRates(FDevice->HID());
    const std::array<bool, PROFILE_COUNT> changed = FollowMouseLevelsAndRates(DMRef, read);
    if (AStore) {
        std::array<bool, PROFILE_COUNT> known{};
        bool any = false;
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            known[size_t(p)] = read.Level[size_t(p)] >= 0 || read.Rate[size_t(p)] != 0;
            if (changed[size_t(p)]) {
                DMRef.SaveProfileInfoToRegistry(p);
                any = true;
            }
        }
        DMRef.SaveMouseHolds(known);
        if (any)
            DMRef.SaveBackAllProfileInfoToFile();
    }
    if (FFormCreated && changed[size_t(DMRef.FProfileIndex)])
        ShowLevelAndRate();
    return read.Complete();
}

void THKT75CFGMAIN::RetryIncompleteRead(bool AComplete)
{
    if (AComplete) {
        FReadAgainLeft = 0;
        FReadAgain->stop();
        return;
    }
    THIDDataParam param;
    param.UsageAndPage = HIDUsageAndPage;
    if (FReadAgainLeft <= 0 || !kwHIDData1->IsDeviceExist(param))
        return;
    --FReadAgainLeft;
    FReadAgain->start();
}

void THKT75CFGMAIN::ShowLevelAndRate()
{
    const bool settingsChanged = FState.SettingsChanged;
    const bool rateChanged = FState.ReportRateChanged;
    FDPI->ShowCPILevelSelection();
    FMouse->ShowReportRate();
    FState.SettingsChanged = settingsChanged;
    FState.ReportRateChanged = rateChanged;
}

void THKT75CFGMAIN::InitMacroDatabase()
{
    const QString path = DMRef.GetPersonalDocumentMacroDatabasePath();
    // The program runs on with the database in memory; nothing is saved into
    // a folder that is not there. The user hears of it once the window shows.
    FMacroFolderUnusable = !QFileInfo(QFileInfo(path).absolutePath()).isDir();
    // A database that is not there is made in memory (and written when its
    // folder exists).
    FMacroSetClass->LoadMacrosetDB(path);
    if (!FMacroSetClass->MacroSetExist(kDefaultMacroSet)) {
        FMacroSetClass->CreateNewMacroSet(kDefaultMacroSet);
        FMacroSetClass->SwitchToMacroSet(kDefaultMacroSet);
        FMacroSetClass->CreateNewMacro(QStringLiteral("Macro1"));
        FMacroSetClass->CreateNewMacro(QStringLiteral("Macro2"));
        if (!FMacroFolderUnusable)
            FMacroSetClass->SaveMacroSetDB();
    }
    FMacroSetClass->SwitchToMacroSet(kDefaultMacroSet);
}

void THKT75CFGMAIN::LoadSkin()
{
    qApp->setStyleSheet(LoadStyleFile(FProgramFolder));
    LoadAppIcon();

    TImageDataBase &db = GlobalImageDataBase();
    db.AssignIMAGE(ImageMain->pictureRef(), QStringLiteral("cfgMainback.png"), QStringLiteral("background"));
    ImageMain->update();
    for (StateButton *b : {BtnMainConfig, BtnCPI, BtnColor, BSBTNINFO})
        AssignStatePictures(db, b->picturesRef(), QStringLiteral("tabbutton-1.png"), QStringLiteral("tabbutton-2.png"),
                            QStringLiteral("tabbutton-3.png"), QStringLiteral("buttons"));
    for (StateButton *b : BtnProfile)
        AssignStatePictures(db, b->picturesRef(), QStringLiteral("ProfileButton-1.png"),
                            QStringLiteral("ProfileButton-2.png"), QStringLiteral("ProfileButton-3.png"),
                            QStringLiteral("Buttons"));
    for (StateButton *b : {BtnOK, BtnCancel, BtnApply, BtnRestor, BtnRestoreall, BtnLoad, BtnSave})
        AssignStatePictures(db, b->picturesRef(), QStringLiteral("ok-1.png"), QStringLiteral("ok-2.png"),
                            QStringLiteral("ok-2.png"), QStringLiteral("Buttons"));
    // These two files are normal, pressed, hot.
    AssignStatePictures(db, BTNMIN->picturesRef(), QStringLiteral("min-1.png"), QStringLiteral("min-3.png"),
                        QStringLiteral("min-2.png"), QStringLiteral("Buttons"));
    AssignStatePictures(db, BtnClose->picturesRef(), QStringLiteral("Close-1.png"), QStringLiteral("Close-3.png"),
                        QStringLiteral("Close-2.png"), QStringLiteral("Buttons"));
    FMouse->LoadSkin();
    update();
}

void THKT75CFGMAIN::LoadAppIcon()
{
    const QString path = ResolvePath(FProgramFolder, QStringLiteral("images/0409/icons/logo.ico"));
    const QIcon icon = QFileInfo(path).isFile() ? QIcon(path) : QIcon();
    if (!icon.availableSizes().isEmpty()) {
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
    } else {
        SayUnusableSkinFile(path, "window icon", "is not an icon", "the desktop's icon");
    }
}

void THKT75CFGMAIN::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    // A restore from minimised is spontaneous: FormShow runs for shows the
    // program asks for.
    if (!AEvent->spontaneous())
        FormShow(this);
}

void THKT75CFGMAIN::FormShow(QObject *)
{
    FState.ReportRateChanged = false;
    const QString monitorClass = QString::fromLatin1(MONITOR_WINDOW_CLASS);
    const QString monitorExe = QString::fromLatin1(MONITOR_EXE_NAME);
    // The monitor's window is hidden: there is nothing to bring forward. A
    // monitor that cannot be started is not reported. Only at the window's
    // first show: a later one (a restore, a raise from the tray) finds a
    // monitor that the user ended on purpose, or one just restarting.
    if (!FMonitorLookedFor && !hkt::platform::FindWindowByClass(monitorClass, FSetup.RuntimeRoot)) {
        if (FSetup.StartMonitor)
            FSetup.StartMonitor(FProgramFolder, monitorExe);
        else
            hkt::platform::StartProgram(FProgramFolder, monitorExe);
    }
    if (!FMonitorLookedFor) {
        // The mouse is read once the window is on the screen: its transfers
        // are not on the way to the first paint.
        auto startUpRead = [this] { RequestMouseRead(TReadCause::StartUp); };
        new TAfterFirstPaint(ImageMain, startUpRead);
        QTimer::singleShot(kStartUpReadLatestMs, this, startUpRead);
    }
    FMonitorLookedFor = true;
    const QList<QRect> screens = DisplayRects(FSetup);
    if (screens.size() > 1)
        move(screens.first().left(), y());
}

// ---- pages --------------------------------------------------------------------

bool THKT75CFGMAIN::UseOEMInfoLayout() const
{
    // Read again on every tab click: "1" (the default) is the plain layout.
    const hkt::platform::IniFile ini(FProgramFolder + QStringLiteral("config.ini"));
    return ini.ReadString(QStringLiteral("OtherConfig"), QStringLiteral("helppagestyle"), QStringLiteral("1")) !=
           QStringLiteral("1");
}

void THKT75CFGMAIN::ShowPage(int ATag)
{
    if (ATag < 0 || ATag > 3)
        return;
    const bool oem = UseOEMInfoLayout();
    LayoutInfo->setVisible(!oem);
    LayoutInfoOEM->setVisible(oem);
    TabControlMain->setCurrentIndex(ATag);
    const StateButton *tabs[] = {BtnMainConfig, BtnCPI, BtnColor, BSBTNINFO};
    for (int t = 0; t < 4; ++t)
        const_cast<StateButton *>(tabs[t])->setChecked(t == ATag);
}

int THKT75CFGMAIN::CurrentPage() const
{
    return TabControlMain->currentIndex();
}

void THKT75CFGMAIN::BtnMainConfigMouseUp(QObject *Sender)
{
    if (Sender)
        ShowPage(Sender->property("Tag").toInt());
}

void THKT75CFGMAIN::RefreshPages()
{
    // Showing a profile is no edit of it: the pages' change handlers run as
    // their controls take the profile's values (a rate radio checked), and
    // a switch made on the mouse would otherwise have the close question
    // ask about edits nobody made. Callers that do edit say so.
    const bool settingsChanged = FState.SettingsChanged;
    const bool rateChanged = FState.ReportRateChanged;
    kwCommandSetting1->SetData(&DMRef.FAllProfileSettingInfo, int(sizeof(DMRef.FAllProfileSettingInfo)));
    FState.SettingsChanged = settingsChanged;
    FState.ReportRateChanged = rateChanged;
}

// ---- dialogs ------------------------------------------------------------------

namespace {
// A message dialog of the window is open: the monitor's editing messages
// wait for its end, which drains them.
class TDialogOpen {
public:
    TDialogOpen(int &ADepth, std::function<void()> AOnClose) : FDepth(ADepth), FOnClose(std::move(AOnClose))
    {
        ++FDepth;
    }
    ~TDialogOpen()
    {
        if (--FDepth == 0)
            FOnClose();
    }
    TDialogOpen(const TDialogOpen &) = delete;
    TDialogOpen &operator=(const TDialogOpen &) = delete;

private:
    int &FDepth;
    std::function<void()> FOnClose;
};
} // namespace

int THKT75CFGMAIN::Message(const QString &ATitle, const QString &AText)
{
    // Once the program ends no question is asked: the answer is CANCEL.
    if (FEnding)
        return SkinDialog::ResultCancel;
    const QString title = Translate(ATitle), text = Translate(AText);
    // A dialog opened inside a device sequence is one of its waits.
    const TDeviceWriteGuard::WaitScope scope(*FDevice);
    const TDialogOpen open(FDialogDepth, [this] { ScheduleMessageDrain(); });
    if (FSetup.Dialog)
        return FSetup.Dialog(title, text);
    // Every message of the window but the close question only informs.
    return ShowDialog(title, text, TDialogButtons::OkOnly);
}

int THKT75CFGMAIN::AskKeepingDismissal(const QString &ATitle, const QString &AText)
{
    if (FEnding)
        return SkinDialog::ResultDismissed;
    const QString title = Translate(ATitle), text = Translate(AText);
    const TDeviceWriteGuard::WaitScope scope(*FDevice);
    const TDialogOpen open(FDialogDepth, [this] { ScheduleMessageDrain(); });
    if (FSetup.Dialog)
        return FSetup.Dialog(title, text);
    return ShowDialog(title, text, TDialogButtons::OkCancel, TDialogDismissal::Tell);
}

int THKT75CFGMAIN::Message2(const QString &ATitle, const QString &AText, const QString &AText2)
{
    if (FEnding)
        return SkinDialog::ResultCancel;
    const QString title = Translate(ATitle), text = Translate(AText), text2 = Translate(AText2);
    const TDeviceWriteGuard::WaitScope scope(*FDevice);
    const TDialogOpen open(FDialogDepth, [this] { ScheduleMessageDrain(); });
    if (FSetup.Dialog2)
        return FSetup.Dialog2(title, text, text2);
    return ShowDialog2(title, text, text2);
}

// ---- APPLY and OK -----------------------------------------------------------------

TApplyOutcome THKT75CFGMAIN::ApplySettings()
{
    // An APPLY clicked before the start-up read (the window was just
    // painted) writes what the mouse is on, as a later one does: the read
    // comes first.
    if (!FStartUpReadDone && !FDevice->Busy()) {
        RequestMouseRead(TReadCause::StartUp);
        RunMouseRead();
    }
    TApplyContext context{DMRef,
                          *FMacroSetClass,
                          FState,
                          *FDevice,
                          *FDesktopMouse,
                          [this](const QString &t, const QString &x) { return Message(t, x); },
                          [this] {
                              TimerProcess->stop();
                              TimerProcess->setInterval(FState.ReportRateChanged ? kProgressStepRateMs
                                                                                 : kProgressStepMs);
                              TimerProcess->start();
                              ProgressBarTime->show();
                          },
                          [this] { ShowLevelAndRate(); },
                          !FMacroFolderUnusable};
    return ::ApplySettings(context);
}

void THKT75CFGMAIN::BtnApplyClick(QObject *)
{
    if (FDevice->Busy())
        return;
    ApplySettings();
}

void THKT75CFGMAIN::BtnOKClick(QObject *)
{
    if (FDevice->Busy())
        return;
    if (ApplySettings() == TApplyOutcome::Written)
        Timer2->start();
}

void THKT75CFGMAIN::OnDeviceBusyChanged(bool ABusy)
{
    // What the monitor sent meanwhile runs first, then the user's hand is
    // back (a release held by the lock comes after the messages).
    if (!ABusy)
        ScheduleMessageDrain();
    FInputLock->SetLocked(ABusy);
    // Neither main button starts a run while one runs.
    BtnApply->setEnabled(!ABusy);
    BtnOK->setEnabled(!ABusy);
    if (!ABusy && FEnding) {
        EndNow();
        return;
    }
    if (!ABusy && FClosePending) {
        FClosePending = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void THKT75CFGMAIN::TimerProcessTimer(QObject *)
{
    if (ProgressBarTime->value() == 90) {
        TimerProcess->stop();
        TimerProcess->setInterval(kProgressLastStepMs);
        TimerProcess->start();
        ProgressBarTime->setValue(91);
    } else {
        const int v = ProgressBarTime->value() + 10;
        ProgressBarTime->setValue(std::min(v, 100));
        if (v >= 100) {
            TimerProcess->stop();
            ProgressBarTime->hide();
            ProgressBarTime->setValue(0);
        }
    }
}

void THKT75CFGMAIN::Timer2Timer(QObject *)
{
    if (ProgressBarTime->isVisible())
        return;
    Timer2->stop();
    // An edit made while the progress ran is not lost: the close asks
    // whenever SettingsChanged is set again.
    close();
}

// ---- closing ------------------------------------------------------------------------

bool THKT75CFGMAIN::AskSaveOnClose()
{
    if (!FState.SettingsChanged)
        return true;
    const int answer = AskKeepingDismissal(QStringLiteral("WARNING"),
                                           QStringLiteral("THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?"));
    // The program was ended while the question was open: nothing is stored.
    if (FEnding)
        return true;
    // Escape or the question's close is a step back, not "don't save": the
    // window stays with every edit.
    if (answer == SkinDialog::ResultDismissed)
        return false;
    if (answer != SkinDialog::ResultOK)
        return true;
    bool stored = DMRef.SaveBackAllProfileSettingInfo();
    stored = DMRef.SaveCurrentProfileInfoToRegistry() && stored;
    stored = DMRef.SaveBackAllProfileInfo() && stored;
    stored = DMRef.SaveBackAllProfileInfoToFile() && stored;
    // What is stored here is not yet in the mouse: the next start's APPLY
    // must still write it.
    stored = DMRef.SaveProfileChangedMarks() && stored;
    if (stored)
        return true;
    // The user asked to keep the edits and they are not kept: ending now
    // would lose them without a word. The window stays, the edits still
    // unsaved, so the next close asks again.
    Message(QStringLiteral("WARNING"), QString::fromLatin1(kApplyStoreFailedText));
    return FEnding;
}

void THKT75CFGMAIN::closeEvent(QCloseEvent *AEvent)
{
    // Never in the middle of a device sequence: the close follows its end.
    if (FDevice->Busy()) {
        FClosePending = true;
        AEvent->ignore();
        return;
    }
    if (!FEnding && !AskSaveOnClose()) {
        AEvent->ignore();
        return;
    }
    Timer2->stop();
    TimerProcess->stop();
    AEvent->accept();
}

void THKT75CFGMAIN::BtnCancelClick(QObject *)
{
    close();
}

void THKT75CFGMAIN::BtnCloseClick(QObject *)
{
    close();
}

void THKT75CFGMAIN::BTNMINClick(QObject *)
{
    showMinimized();
}

void THKT75CFGMAIN::kwHIDEvent1DeviceArrival(QObject *)
{
    // During a run APPLY stays disabled until the run ends.
    if (!FDevice->Busy())
        BtnApply->setEnabled(true);
    // The mouse may have changed while it was away or before the window
    // found it.
    RequestMouseRead(TReadCause::Arrival);
}

void THKT75CFGMAIN::mousePressEvent(QMouseEvent *AEvent)
{
    // The frameless window moves by its header.
    if (AEvent->button() == Qt::LeftButton && AEvent->position().y() < kHeaderHeight && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(AEvent);
}

// ---- window messages ----------------------------------------------------------------

namespace {

// The monitor's messages that edit a profile or write the mouse, with a
// value that names something (the others change nothing and are not held).
bool IsEditingMessage(std::uint32_t Msg, std::int64_t WParam)
{
    switch (Msg) {
    case WM_SWITCH_PROFILE:
        return WParam >= 0 && WParam < PROFILE_COUNT;
    case WM_CPI_INDEX_CHANGED:
        return WParam >= 0 && WParam < CPI_LEVELS_IN_USE;
    case WM_REPORT_RATE_CHANGED:
        return WParam == 1 || WParam == 2 || WParam == 4 || WParam == 8;
    case WM_MOUSE_READ_AGAIN:
        return true;
    default:
        return false;
    }
}

} // namespace

std::int64_t THKT75CFGMAIN::WndProc(std::uint32_t Msg, std::int64_t WParam, std::int64_t LParam)
{
    if (IsEditingMessage(Msg, WParam)) {
        // The program is ending: nothing more is edited or written.
        if (FEnding)
            return 0;
        // A read already due or running takes this one in: a flood of them
        // costs no more than one read, and the window keeps answering.
        if (Msg == WM_MOUSE_READ_AGAIN && (FReadDue || FReadRunning)) {
            RequestMouseRead(TReadCause::MonitorReopened, LParam);
            return 0;
        }
        // Behind one that waits, or while it may not run: held, in order. A
        // level or rate behind a switch the window left reads the mouse to
        // learn its profile: held too, so that the burst it came in (the
        // platform hands over every post that has arrived in one go, and the
        // drain runs after) is coalesced into one report of each kind.
        const bool readsTheMouse =
            FMouseKnown.HasLeftSwitch() && (Msg == WM_CPI_INDEX_CHANGED || Msg == WM_REPORT_RATE_CHANGED);
        if (readsTheMouse || !FPendingMessages.Empty() || MessagesMustWait()) {
            FPendingMessages.Add({Msg, WParam, LParam, FDevice->MouseStateWrites()});
            ScheduleMessageDrain();
            return 0;
        }
        RunEditingMessage({Msg, WParam, LParam, FDevice->MouseStateWrites()});
        return 0;
    }
    // Posts reach this window as they arrive; the rest still waits for the
    // end of a send of this window, as the platform holds posts.
    if (hkt::platform::InsideSendWait()) {
        QMetaObject::invokeMethod(
            this, [this, Msg, WParam, LParam] { WndProc(Msg, WParam, LParam); }, Qt::QueuedConnection);
        return 0;
    }
    switch (Msg) {
    case WM_EXIT_PROGRAM:
        WMExitProgram();
        return 0;
    case hkt::platform::kActivateWindowMessage:
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
        RaiseModalDialogs(this);
        return 1;
    default:
        // WM_RESERVED, and the editing messages with a value that names nothing.
        return 0;
    }
}

bool THKT75CFGMAIN::MessagesMustWait() const
{
    // A run of device writes, a send of this window (what arrives in its wait
    // would run nested inside whatever sent), or any dialog open: its answer
    // is for the profile it was opened on.
    return FDevice->Busy() || hkt::platform::InsideSendWait() || FDialogDepth > 0 ||
           QApplication::activeModalWidget() != nullptr || BarHeld();
}

bool THKT75CFGMAIN::BarHeld() const
{
    // A held bar writes each move into the profile shown when the drag
    // began; a switch in the middle would carry the rest of the drag into
    // the next profile.
    const auto bars = findChildren<hkt::skin::TrackBar *>();
    return std::any_of(bars.begin(), bars.end(), [](const hkt::skin::TrackBar *b) { return b->isDragging(); });
}

void THKT75CFGMAIN::RunEditingMessage(const TPendingMessage &AMessage)
{
    switch (AMessage.Msg) {
    case WM_SWITCH_PROFILE:
        WMSwitchProfile(AMessage.WParam, AMessage.MouseStateWrites);
        break;
    case WM_CPI_INDEX_CHANGED:
        WMCPIIndexChanged(AMessage.WParam, AMessage.MouseStateWrites);
        break;
    case WM_REPORT_RATE_CHANGED:
        WMReportRateChanged(AMessage.WParam, AMessage.MouseStateWrites);
        break;
    case WM_MOUSE_READ_AGAIN:
        RequestMouseRead(TReadCause::MonitorReopened, AMessage.LParam);
        break;
    default:
        break;
    }
}

void THKT75CFGMAIN::ScheduleMessageDrain()
{
    // One drain on its way serves every message held before it runs.
    if (FPendingMessages.Empty() || FMessageDrainQueued)
        return;
    FMessageDrainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FMessageDrainQueued = false;
            DrainPendingMessages();
        },
        Qt::QueuedConnection);
}

void THKT75CFGMAIN::DrainPendingMessages()
{
    // One drain at a time: a switch run from here waits with the loop running.
    if (FDrainingMessages)
        return;
    FDrainingMessages = true;
    // Held messages die with an ending program: its end stores and writes nothing.
    while (!FEnding && !FPendingMessages.Empty()) {
        if (MessagesMustWait()) {
            // The end of a run or of a send drains again; a dialog's end is
            // looked for.
            if (!FDevice->Busy() && !hkt::platform::InsideSendWait())
                FDrainRetry->start();
            break;
        }
        RunEditingMessage(*FPendingMessages.Take());
    }
    FDrainingMessages = false;
}

void THKT75CFGMAIN::ShowMouseHeldWarning()
{
    if (!FMouseHeldWarningDue || FEnding)
        return;
    if (!InformationBoxMayOpen()) {
        QTimer::singleShot(50, this, [this] { ShowMouseHeldWarning(); });
        return;
    }
    FMouseHeldWarningDue = false;
    const bool wrote = std::exchange(FMouseHeldWarningWrote, false);
    if (!wrote)
        FMouseHeldReadWarned = true;
    const QString text = QString::fromLatin1(wrote ? kMouseHeldElsewhereText : kMouseHeldElsewhereReadText);
    if (FMouseHeldWarning) {
        // The box still shows: it says what the last run did when that
        // wrote; a read adds nothing to it.
        if (wrote)
            if (auto *box = qobject_cast<TFrmDialog *>(FMouseHeldWarning.data()))
                box->LabelText->setSourceText(Translate(text));
        return;
    }
    if (FSetup.Dialog) {
        Message(QStringLiteral("WARNING"), text);
        return;
    }
    // It only informs: the window goes on taking clicks while it shows.
    FMouseHeldWarning = OpenInformation(Translate(QStringLiteral("WARNING")), Translate(text), this);
}

bool THKT75CFGMAIN::InformationBoxMayOpen() const
{
    // Never inside a run of device writes (its waits run this loop), nested
    // in a send of this window, over another dialog, or over APPLY's
    // progress before it has shown the run's end.
    return !FDevice->Busy() && !hkt::platform::InsideSendWait() && FDialogDepth == 0 &&
           QApplication::activeModalWidget() == nullptr && ProgressBarTime->isHidden();
}

void THKT75CFGMAIN::ShowNoDocumentsFolderWarning()
{
    if (FEnding)
        return;
    if (!InformationBoxMayOpen()) {
        QTimer::singleShot(50, this, [this] { ShowNoDocumentsFolderWarning(); });
        return;
    }
    const QString text = QString::fromLatin1(kNoDocumentsFolderText);
    if (FSetup.Dialog) {
        Message(QStringLiteral("WARNING"), text);
        return;
    }
    OpenInformation(Translate(QStringLiteral("WARNING")), Translate(text), this);
}

void THKT75CFGMAIN::WMExitProgram()
{
    FEnding = true;
    // A question open now (the close question among them) is left
    // unanswered, so nothing it guards is stored.
    CloseDialogsAndMenus(this);
    if (FDevice->Busy()) {
        // The run finishes its writes (it closes the mouse's write bracket);
        // its end ends the program. Nothing the user does meanwhile counts.
        setEnabled(false);
        return;
    }
    EndNow();
}

void THKT75CFGMAIN::EndNow()
{
    if (FEnded)
        return;
    FEnded = true;
    Timer2->stop();
    TimerProcess->stop();
    hide();
    // Every event loop ends, a dialog's nested one included, so no handler
    // that was waiting on a dialog keeps the program running.
    if (FSetup.EndProgram)
        FSetup.EndProgram();
    else
        QCoreApplication::exit(0);
}

void THKT75CFGMAIN::WMSwitchProfile(std::int64_t WParam, std::optional<std::uint64_t> AArrivedAt)
{
    // Only profiles 0..4 have a button.
    if (WParam < 0 || WParam >= PROFILE_COUNT)
        return;
    const int tag = int(WParam);
    const std::uint64_t arrivedAt = AArrivedAt.value_or(FDevice->MouseStateWrites());
    // The mouse itself has switched: the switch is judged by the mouse's
    // state, never dropped unread (it comes here only when no run is in
    // progress; should one be, it follows it).
    FDevice->RunOrQueue([this, tag, arrivedAt] {
        // Whatever is written, the switch's own sequence writes and says.
        FDevice->OnlyReads();
        if (FMouseKnown.LeavesStartUpSwitch(tag, DMRef.FProfileIndex, UserEdited())) {
            // The monitor, which followed the report, comes back to the
            // window's profile.
            FDevice->NotifyMonitorProfileChanged();
            return;
        }
        const bool followed = FProfiles->SwitchMadeOnTheMouse(tag, arrivedAt);
        FMouseKnown.SwitchJudged(tag, DMRef.FProfileIndex, followed);
    });
}

namespace {

// What the mouse holds of a profile's level (its index) or rate (its code).
std::uint32_t ReadMouseState(TkwHIDData &AHID, TDeviceWriteGuard::TMouseState AWhat, int AProfile, int &AValue)
{
    if (AWhat == TDeviceWriteGuard::TMouseState::CPILevel)
        return ReadProfileCPIIndex(AHID, AProfile, AValue);
    std::uint8_t v = 0;
    const std::uint32_t r = ReadDeviceMemory(AHID, &v, 1, ReportRateAddress(AProfile));
    AValue = v;
    return r;
}

} // namespace

int THKT75CFGMAIN::ReportedProfile(TDeviceWriteGuard::TMouseState AWhat, int AValue)
{
    const int current = DMRef.FProfileIndex;
    const int left = FMouseKnown.LeftSwitchFor(current);
    if (left < 0)
        return current;
    // The report may also have been made after the mouse left that profile
    // (on the window's, where a write of the window's own put it): where the
    // mouse holds it tells, the profile it is on first.
    int p = current;
    FDevice->Run([&] {
        FDevice->OnlyReads();
        TkwHIDData &hid = FDevice->HID();
        const auto holds = [&](int AProfile) {
            int onTheMouse = -1;
            return ReadMouseState(hid, AWhat, AProfile, onTheMouse) == 0 && onTheMouse == AValue;
        };
        if (holds(current))
            FMouseKnown.ReportsOnShownProfile();
        else if (holds(left))
            p = left;
    });
    return p;
}

namespace {

// The record of the profile a report of the mouse's is for: the working copy
// of the current profile, or a copy of another profile's store, kept back in
// it as a whole and marked as a change of the current profile is.
class TReportedRecord {
public:
    TReportedRecord(TDM &ADM, int AProfile) : FDM(ADM), FProfile(AProfile)
    {
        if (!IsCurrent()) {
            FCopy = std::make_unique<TMouseProfileInfo>();
            FDM.ReadProfileInfo(*FCopy, FProfile);
        }
    }
    bool IsCurrent() const { return FProfile == FDM.FProfileIndex; }
    TMouseProfileInfo &Info() { return FCopy ? *FCopy : FDM.FCurrentProfileInfo; }
    void SaveBack()
    {
        if (!FCopy) {
            FDM.SaveBackToCurrentProfileInfo();
        } else if (FDM.SaveBackToProfileInfo(*FCopy, FProfile)) {
            FDM.SetProfileChanged(FProfile, true);
        }
    }

private:
    TDM &FDM;
    int FProfile;
    std::unique_ptr<TMouseProfileInfo> FCopy;
};

} // namespace

void THKT75CFGMAIN::WMCPIIndexChanged(std::int64_t WParam, std::optional<std::uint64_t> AArrivedAt)
{
    if (WParam < 0 || WParam >= CPI_LEVELS_IN_USE)
        return;
    using State = TDeviceWriteGuard::TMouseState;
    const int level = int(WParam);
    const int p = ReportedProfile(State::CPILevel, level);
    TReportedRecord record(DMRef, p);
    TMouseProfileInfo &info = record.Info();
    const bool changed = info.ConfigInfo.CurrentCPIIndex != level;
    info.ConfigInfo.CurrentCPIIndex = std::int32_t(level);
    if (AArrivedAt && FDevice->WrittenSince(State::CPILevel, p, *AArrivedAt)) {
        // The window's own write of this profile's table (APPLY) came after
        // the user's press: the mouse gets the press back.
        TDeviceCPITable table{};
        EncodeCPITable(info, table);
        TkwHIDData &hid = FDevice->HID();
        FDevice->Run([&] {
            FDevice->RewriteOverwrittenReport(
                State::CPILevel, p, table.CurrentCPIIndex, *AArrivedAt,
                [&](int &onTheMouse) { return ReadMouseState(hid, State::CPILevel, p, onTheMouse); },
                [&] { return WriteCPITable(hid, table, CPITableAddress(p)); });
        });
    }
    // Kept in the profile's store as the rate is, so a switch (which loads
    // the next profile from its store) and APPLY keep it. The unsaved mark
    // stays as it was: the mouse holds the level already, and the next start
    // takes it from the mouse should the PC never store it.
    DMRef.NoteMouseHoldsLevel(p, level);
    if (changed)
        record.SaveBack();
    if (record.IsCurrent())
        FDPI->ShowCPILevelSelection();
}

void THKT75CFGMAIN::WMReportRateChanged(std::int64_t WParam, std::optional<std::uint64_t> AArrivedAt)
{
    const int rate = WParam > 0 && WParam <= 0xFF ? ReportRateOfCode(std::uint8_t(WParam)) : 0;
    if (rate == 0)
        return; // not a rate code of the mouse
    using State = TDeviceWriteGuard::TMouseState;
    const int p = ReportedProfile(State::ReportRate, int(WParam));
    if (AArrivedAt && FDevice->WrittenSince(State::ReportRate, p, *AArrivedAt)) {
        // APPLY wrote this profile's rate after the user's press: the mouse
        // gets the press back.
        const auto code = std::uint8_t(WParam);
        TkwHIDData &hid = FDevice->HID();
        FDevice->Run([&] {
            FDevice->RewriteOverwrittenReport(
                State::ReportRate, p, code, *AArrivedAt,
                [&](int &onTheMouse) { return ReadMouseState(hid, State::ReportRate, p, onTheMouse); },
                [&] { return WriteReportRate(hid, code, ReportRateAddress(p)); });
        });
    }
    DMRef.NoteMouseHoldsRate(p, rate);
    TReportedRecord record(DMRef, p);
    TMouseProfileInfo &info = record.Info();
    const bool changed = info.ConfigInfo.ReportRate != rate;
    info.ConfigInfo.ReportRate = std::uint16_t(rate);
    // Kept in the profile's store as the level is; a change made on the
    // mouse is no edit of the window's, so the close question does not ask.
    if (changed)
        record.SaveBack();
    if (record.IsCurrent())
        ShowLevelAndRate();
}
