#pragma once
// TDM: the data module both programs create first, before any window. It owns
// the ten blob stores the suite keeps its records in, loads them at start-up
// (factory defaults where storage has nothing), holds the working copy of the
// current profile that the windows edit in place, and switches, saves and
// restores the profiles.
//
// Both programs share the stored values without a lock: the configuration
// program writes, then tells the monitor, which reloads. Every value is
// replaced atomically by the value store, so a reader never sees half a value.
//
// Stored images are untrusted. Whatever they hold, the working copy and every
// profile store end up as a whole, valid profile (the loaded one, or that
// entry's factory defaults), never an all-zero or half-written one that the
// next save would write over good data or APPLY would send to the mouse.
// Each such fall-back leaves one diagnostic line.
//
// Main thread only. The records are large (over 400 KiB together): create a
// TDM on the heap.

#include "core/MouseKnowledge.h"
#include "core/kwProfile.h"
#include "core/pubunit_device.h"
#include "core/pubunit_device_config.h"

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <memory>

// What a data module is built over. The programs leave everything empty and
// get the user's store and folders; tests point each root at a temporary
// folder, and two modules over one store play the two programs.
struct TDMRoots {
    std::shared_ptr<hkt::platform::ValueStore> ValueStore{}; // null: the user's store
    QString ProgramFolder{};   // folder of config.ini; empty: the executable's folder
    QString DocumentsFolder{}; // empty: the user's documents folder
    // The display language (a position in the language file) an all-settings
    // record made from the factory defaults takes: the programs pass the
    // desktop's, as an installer would have chosen it; a stored choice is
    // never replaced by it. Outside 0..255: the first language.
    int FreshLanguage = 0;
};

class TDM : public QObject {
    Q_OBJECT

    // Declared first: the stores below are built over it.
    TDMRoots FRoots;

public:
    explicit TDM(QObject *parent = nullptr);
    explicit TDM(TDMRoots roots, QObject *parent = nullptr);
    ~TDM() override;

    // The creation and destruction events; the constructor runs the first.
    void DataModuleCreate(QObject *Sender);
    void DataModuleDestroy(QObject *Sender);

    // ---- stores
    TkwProfile kwProfileAllSettingInfo;
    TkwProfile kwProfileGame1;
    TkwProfile kwProfileGame2;
    TkwProfile kwProfileGame3;
    TkwProfile kwProfileGame4;
    TkwProfile kwProfileGame5;
    TkwProfile kwProfileSettingGroup;
    TkwProfile kwProfileDefaultGame;
    TkwProfile kwProfileTest;
    TkwProfile kwProfileRecordMacroInfo;

    // ---- records (the windows read and change them in place)
    TALLGAMESINFO FAllProfileSettingInfo{};
    // Slots 0..4 refer to kwProfileGame1..5 once the start-up has run; slot 5
    // is never set.
    std::array<TkwProfile *, 6> FProfileGroup{};
    std::array<bool, PROFILE_COUNT> FProfileChanged{};
    TProfileSettingGroup FProfileSettingGroup{};
    int FProfileGroupIndex = 0;
    int FProfileIndex = 0;
    TMouseProfileInfo FCurrentProfileInfo{};
    TOtherConfig FOtherConfig{};
    TMouseProfileInfo FDefaultProfileInfo{};
    TMouseProfileInfo FTestProfileInfo{};
    TMACROKEYINFO FRecordMacroInfo{};
    TOptionsFromConfigFile FOptionsFromConfigFile{};

    // ---- paths
    // The profile folder (documents folder, ProfileFolder, '/'), created with
    // all missing parents. When it cannot be created the path is still
    // returned (one diagnostic line): profiles then live in the value store
    // only, since a store takes a folder only when it exists.
    QString GetPersonalDocumentProfilePath();
    // The macro database file (profile folder, ProfileMacroFolder,
    // "/MacroSet.MSDB"); creates the profile folder and the macro folder.
    QString GetPersonalDocumentMacroDatabasePath();

    // ---- start-up and reload
    void LoadProfileGroupSettingInfoFromRegistry();
    void LoadAllProfileInfoFromRegistry();
    void LoadCurrentProfileInfoFromRegistry();
    // Replaces the current profile's store and working copy with the file (a
    // file shorter than a profile is refused and changes nothing).
    bool LoadCurrentProfileInfoFromFile(const QString &AFile);
    // The same from bytes already read and checked by the caller: the store
    // becomes exactly `image` (at least a whole profile), the working copy its
    // first profile's worth. False, and nothing changes, for a shorter image.
    bool LoadCurrentProfileInfoFromImage(const QByteArray &image);
    bool LoadProfileInfoFromRegistry(int AProfileIndex);
    bool LoadRecordMacroInfoFromRegistry();

    // ---- reading and switching
    bool SwitchToProfile(int AProfileIndex);
    bool SwitchToProfileGroup(int AProfileGroupIndex);
    bool ReadCurrentProfileInfo();
    bool ReadProfileInfo(TMouseProfileInfo &AProfileInfo, int AProfileIndex);
    static bool IsProfileIndexInRange(int AProfileIndex);
    static bool IsProfileGroupIndexInRange(int AProfileGroupIndex);

    // ---- writing back and saving (true when every write it made succeeded)
    void SaveBackToCurrentProfileInfo();
    bool SaveCurrentProfileInfoToRegistry();
    bool SaveCurrentProfileInfoToFile();
    bool SaveCurrentProfileInfoToFile(const QString &AFile);
    bool SaveBackToProfileInfo(const TMouseProfileInfo &AProfileInfo, int AProfileIndex);
    bool SaveProfileInfoToRegistry(int AProfileIndex);
    bool SaveBackAllProfileInfo();
    bool SaveBackAllProfileInfoToRegistry();
    bool SaveBackAllProfileInfoToFile();
    bool SaveBackAllProfileSettingInfo();
    void SaveBackToProfileGroupSettingInfo();
    bool SaveProfileGroupSettingInfoToRegistry();
    bool SaveBackRecordMacroInfoToRegistry(const TMACROKEYINFO &ARecordMacroInfo);
    // Refuses (false, nothing changes) a name that is not a plain file name of
    // at most 20 characters or a folder longer than the record can hold.
    bool ChangeCurrentProfileFileNameAndPath(const QString &AProfileFilePath);

    // ---- factory defaults
    void RestoreCurrentProfileInfoToDefault();
    void RestoreAllProfileInfoToDefault();
    bool RestoreProfileInfoToDefault(int AProfileIndex);
    bool RestoreProfileGroupToDefault(int AProfileGroupIndex);
    bool RestoreProfileSettingGroupToDefault();
    void RestoreToDefaultCPISetting();
    void RestoreToDefaultLightAndReportAdvancedSetting();
    void InitTestDefaultValue();

    // ---- changed flags and macros
    void SetProfileChanged(int AIndex, bool AIsChanged);
    bool IsProfileChanged(int AIndex) const;
    // The changed flags, kept in the value store while a run of APPLY has
    // profiles the mouse does not yet hold: APPLY stores them before it writes
    // the mouse and again when its run ends. The start-up takes them back, so
    // the next APPLY after a run that never ended (the program killed, the
    // mouse unplugged) writes every profile still owed to the mouse. No value
    // when none is owed. False when the store refused.
    bool SaveProfileChangedMarks();

    // ---- what the mouse holds of what it also changes by itself
    // Each profile's DPI level and polling rate can change on the mouse at
    // any time, with or without a program listening. The module keeps, per
    // profile, the level and rate (Hz) the PC's values are judged against:
    // what the mouse was last known to hold (read from it, written into it or
    // reported by it). A value of the PC's that differs from it was edited in
    // the window since and is owed to the mouse; one that equals it follows
    // the mouse at the next read. Where the mouse's value is not known (no
    // record, a stale or unreadable one, an entry it could not fill), the
    // PC's value as loaded stands in for it: nothing was edited since, so the
    // mouse's value stands, while an edit the window makes before the next
    // read is still owed. A value read from the mouse that is no level or
    // rate it can hold (erased memory reads 0xFF) is kHoldsNothing: the
    // mouse holds nothing usable there, so the PC's value is owed.
    //
    // Kept in the value store beside the changed marks, each entry stamped
    // with the level and rate of the profile store it describes. An entry is
    // saved before its profile's store (every save of a profile store, to the
    // registry or its file, saves its entry first), and at the next start it
    // counts only when its stamp matches the profile as loaded: a crash
    // between the two saves, or a store written without its entry, leaves a
    // mismatch, and the mouse's value stands.
    //
    // APPLY stores the profiles first and writes the mouse after: a program
    // that ends between its saves and the one that notes what the mouse took
    // would leave an entry saying the mouse still holds its old value, and
    // the next APPLY would take a later change made on the mouse for that old
    // value and write over it. So the values a run is about to write are
    // stored first as in doubt, beside what the mouse held before; the next
    // read of the mouse settles the doubt (TMouseKnowledge::Settle): a value
    // that the mouse held before or that such a run wrote tells nothing of
    // the user's, and the PC's value (the last edit) is owed when it differs;
    // only a value outside them was chosen on the mouse since, and stands.
    // Runs that end one after another without a read between add their
    // values to the doubt. (A value that is only saved, by the close
    // question, is owed whatever the mouse does meanwhile: the user chose to
    // keep it for a later APPLY.)
    static constexpr int kHoldsNothing = TMouseKnowledge::kHoldsNothing;
    using TMouseHolds = TMouseKnowledge::THolds;
    TMouseHolds MouseHolds(int AProfileIndex) const;
    // A level 0..4 or a rate in Hz the mouse holds, or kHoldsNothing; other
    // values are ignored.
    void NoteMouseHoldsLevel(int AProfileIndex, int ALevel);
    void NoteMouseHoldsRate(int AProfileIndex, int ARate);
    // Whether the PC's level / rate of the profile (the working copy for the
    // current profile) is owed to the mouse: it differs from what the mouse
    // is known to hold.
    bool IsLevelOwedToMouse(int AProfileIndex) const;
    bool IsRateOwedToMouse(int AProfileIndex) const;
    // A run of writes (APPLY) is about to store its profiles and write every
    // owed level and rate into the mouse: they are stored as in doubt first,
    // stamped with the profile stores in memory (which the run saves next).
    // False when the store refused.
    bool SaveOwedWritesAhead();
    // The run has noted what the mouse took (or the writes did not happen):
    // the next save of the record stores only what the mouse holds.
    void EndOwedWrites();
    // A read of profile AProfileIndex's level and rate (either -1 / 0 when
    // not read) settles the doubt left by programs that ended in the middle
    // of their writes (TMouseKnowledge::Settle). Callers note the read
    // afterwards.
    void SettleMouseWriteInDoubt(int AProfileIndex, int ALevel, int ARate);
    // Stores the entries of the profiles `which` marks, stamped with their
    // profile stores in memory; the other entries stay as stored. Callers
    // save the stores themselves (the saves above do both, entry first).
    // False when the store refused.
    bool SaveMouseHolds(const std::array<bool, PROFILE_COUNT> &which);
    // What the program knows of the mouse's state that the mouse also
    // changes by itself (MouseKnowledge.h): its levels and rates are the ones
    // above, kept beside the profiles; the window keeps there what it learns
    // of the mouse's profile and of its own writes.
    TMouseKnowledge &MouseKnowledge() { return FMouse; }
    const TMouseKnowledge &MouseKnowledge() const { return FMouse; }
    // Distinct macro slots (0..29) of macro buttons over the five profiles, in
    // the order first met.
    QList<int> GetAllProfilesMacroIndexList();

    // ---- defaults callbacks bound to the stores
    void kwProfileGame1RestoreToDefault(QByteArray &AStream);
    void kwProfileGame2RestoreToDefault(QByteArray &AStream);
    void kwProfileGame3RestoreToDefault(QByteArray &AStream);
    void kwProfileGame4RestoreToDefault(QByteArray &AStream);
    void kwProfileGame5RestoreToDefault(QByteArray &AStream);
    void kwProfileTestRestoreToDefault(QByteArray &AStream);
    void kwProfileAllSettingInfoRestoreToDefault(QByteArray &AStream);
    void kwProfileSettingGroupRestoreToDefault(QByteArray &AStream);

private:
    TkwProfile &CurrentStore() { return *FProfileGroup[std::size_t(FProfileIndex)]; }
    void ReadOptions();
    void Bind(TkwProfile &store, const QString &name);
    void BindProfileStore(int p);
    void LoadProfileGroupStore(bool startUp);
    void LoadAllSettingsStore(bool startUp);
    bool RepairProfileSettingGroup(qint64 imageSize);
    void SetGroupAndProfileIndex();
    void LoadProfileChangedMarks();
    void LoadMouseHolds();
    // The level and rate a profile's store image holds (0, 0 past a short
    // image), and the PC's: the working copy's for the current profile.
    TMouseHolds StoreLevelAndRate(int AProfileIndex) const;
    TMouseHolds PCLevelAndRate(int AProfileIndex) const;
    bool SaveMouseHoldsOf(int AProfileIndex);
    TMouseKnowledge FMouse;
    // The record's value; its image is the record as stored (empty when
    // nothing usable is), so nothing is written while it would not change.
    TkwProfile FMouseHoldsStore;
    bool SaveStoreToFile(int AProfileIndex);
};

// The data module of the running program; set by the program's entry when it
// creates its one instance. Tests create their own and leave it alone.
extern TDM *DM;
