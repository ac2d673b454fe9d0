// What the mouse holds of its levels and rates, and which of the PC's values
// follow it: the reads byte for byte, the record of what the mouse holds
// beside its profiles in the store, and the rule that only a value the user
// edited in the window since the mouse last held the PC's is kept.
#include "config/app/MouseLevelsAndRates.h"
#include "core/DMUnit.h"
#include "core/pubunit_device_transport.h"
#include "platform/ValueStore.h"
#include "sim/InProcessHidBackend.h"
#include "sim/VirtualMouse.h"
#include "support/DyingStore.h"
#include "support/ReportBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <span>

using hkt::platform::DirectoryValueStore;
using hkt::platform::ReadStatus;
using hkt::sim::LogKind;
using hkt::sim::VirtualMouse;
using hkt::test::Bytes;
using hkt::test::DyingStore;

namespace {

const QString kKey = QStringLiteral("software\\HKT75GM");

class MouseLevelsAndRates : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(m_tmp.path() + "/prog");
        m_mouse->SetStrict(true);
        HIDUsageAndPage = USAGE_AND_PAGE{1, 0xFFA0};
        m_hid->GetHIDDeviceList().clear();
    }
    void TearDown() override
    {
        for (const auto &v : m_mouse->Violations())
            ADD_FAILURE() << "host mistake: " << v.what;
    }
    std::unique_ptr<TDM> Start()
    {
        return std::make_unique<TDM>(TDMRoots{m_values, m_tmp.path() + "/prog", m_tmp.path() + "/docs/"});
    }
    QByteArray Value(const QString &name) const
    {
        QByteArray data;
        return m_values->ReadValue(kKey, name, data) == ReadStatus::Ok ? data : QByteArray("<none>");
    }
    // A store of its own and a mouse fresh from the factory.
    void FreshStoreAndMouse(const QString &name)
    {
        m_values = std::make_shared<DirectoryValueStore>(m_tmp.path() + "/registry-" + name);
        m_mouse = std::make_shared<VirtualMouse>();
        m_hid = std::make_unique<TkwHIDData>(nullptr, hkt::sim::MakeInProcessHidBackend(m_mouse));
        m_hid->GetHIDDeviceList().clear();
    }
    // Sets profile p's level and rate on the mouse, as its buttons do.
    void OnTheMouse(int p, int level, int code)
    {
        ASSERT_TRUE(m_mouse->SetProfile(p));
        ASSERT_TRUE(m_mouse->SetDpiLevel(level));
        ASSERT_TRUE(m_mouse->SetRateCode(code));
    }
    static int Level(TDM &dm, int p)
    {
        auto info = std::make_unique<TMouseProfileInfo>();
        dm.ReadProfileInfo(*info, p);
        return info->ConfigInfo.CurrentCPIIndex;
    }
    static int Rate(TDM &dm, int p)
    {
        auto info = std::make_unique<TMouseProfileInfo>();
        dm.ReadProfileInfo(*info, p);
        return info->ConfigInfo.ReportRate;
    }
    // Profile 1's level and rate set on the mouse, a start that reads them,
    // and what the PC then holds and owes, as case `c` of a table expects.
    template <class Case>
    std::unique_ptr<TDM> StartOnTheMouseAndExpect(const Case &c)
    {
        OnTheMouse(1, c.level, c.code);
        auto dm = Start();
        FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
        EXPECT_EQ(Level(*dm, 1), c.expLevel) << c.name;
        EXPECT_EQ(Rate(*dm, 1), c.expRate) << c.name;
        EXPECT_EQ(dm->IsLevelOwedToMouse(1), c.levelOwed) << c.name;
        EXPECT_EQ(dm->IsRateOwedToMouse(1), c.rateOwed) << c.name;
        return dm;
    }
    // An edit of the window: the profile's store and mark, as the pages do.
    static void Edit(TDM &dm, int p, int level, int rate)
    {
        ASSERT_TRUE(dm.SwitchToProfile(p));
        dm.FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = level;
        dm.FCurrentProfileInfo.ConfigInfo.ReportRate = std::uint16_t(rate);
        dm.SaveBackToCurrentProfileInfo();
    }

    QTemporaryDir m_tmp;
    std::shared_ptr<DirectoryValueStore> m_values = std::make_shared<DirectoryValueStore>(m_tmp.path() + "/registry");
    std::shared_ptr<VirtualMouse> m_mouse = std::make_shared<VirtualMouse>();
    std::unique_ptr<TkwHIDData> m_hid =
        std::make_unique<TkwHIDData>(nullptr, hkt::sim::MakeInProcessHidBackend(m_mouse));
};

} // namespace

TEST_F(MouseLevelsAndRates, OneReadOfTheRatesThenEachProfilesTable)
{
    OnTheMouse(2, 3, 0x08);
    m_mouse->ClearLog();
    const TMouseLevelsAndRates read = ReadMouseLevelsAndRates(*m_hid);
    std::vector<Bytes> requests;
    for (const auto &e : m_mouse->Log())
        if (e.kind == LogKind::SetFeature)
            requests.push_back(Bytes(e.bytes.begin(), e.bytes.begin() + 8));
    // Each profile's table (its byte 1 is the level), then its rate byte.
    const std::vector<Bytes> expected = {
        {0x02, 0x03, 0x4F, 0x00, 0x2A, 0x00, 0xFA, 0xFA}, {0x02, 0x03, 0x48, 0x00, 0x01, 0x00, 0xFA, 0xFA},
        {0x02, 0x03, 0x4F, 0x01, 0x2A, 0x00, 0xFA, 0xFA}, {0x02, 0x03, 0x49, 0x00, 0x01, 0x00, 0xFA, 0xFA},
        {0x02, 0x03, 0x4F, 0x02, 0x2A, 0x00, 0xFA, 0xFA}, {0x02, 0x03, 0x4A, 0x00, 0x01, 0x00, 0xFA, 0xFA},
        {0x02, 0x03, 0x4F, 0x03, 0x2A, 0x00, 0xFA, 0xFA}, {0x02, 0x03, 0x4B, 0x00, 0x01, 0x00, 0xFA, 0xFA},
        {0x02, 0x03, 0x4F, 0x04, 0x2A, 0x00, 0xFA, 0xFA}, {0x02, 0x03, 0x4C, 0x00, 0x01, 0x00, 0xFA, 0xFA},
    };
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(read.Complete());
    EXPECT_EQ(read.Level[2], 3);
    EXPECT_EQ(read.Rate[2], 125);
    EXPECT_EQ(read.Rate[0], 500);

    // A failed read leaves its profile unread and the others go on.
    m_mouse->FailAfter(0, 2); // profile 0's table request, profile 1's
    const TMouseLevelsAndRates partial = ReadMouseLevelsAndRates(*m_hid);
    EXPECT_FALSE(partial.Complete());
    EXPECT_EQ(partial.Level, (std::array<int, PROFILE_COUNT>{-1, -1, 3, 3, 4}));
    EXPECT_EQ(partial.Rate, (std::array<int, PROFILE_COUNT>{0, 0, 125, 500, 500}));
}

TEST_F(MouseLevelsAndRates, OnlyWhatTheWindowEditedSinceKeepsThePcsValue)
{
    struct Case {
        const char *name;
        bool editLevel, editRate;   // edited in the window after the start
        int mouseLevel, mouseCode;  // what the mouse then holds for profile 1
        int expectedLevel, expectedRate;
        bool changed;
    };
    // Profile 1 (index 1) starts as the fresh mouse and PC have it: level 1,
    // 500 Hz. The window's edits: level 2, 1000 Hz.
    const Case cases[] = {
        {"nothing edited", false, false, 3, 0x08, 3, 125, true},
        {"rate edited", false, true, 3, 0x08, 3, 1000, true},
        {"level edited", true, false, 3, 0x08, 2, 125, true},
        {"both edited", true, true, 3, 0x08, 2, 1000, false},
        {"level off in the PC's table", false, false, 4, 0x02, 1, 500, false},
    };
    for (const Case &c : cases) {
        FreshStoreAndMouse(c.name);
        auto dm = Start();
        if (c.mouseLevel == 4) {
            // The PC's table has level 4 switched off.
            ASSERT_TRUE(dm->SwitchToProfile(1));
            dm->FCurrentProfileInfo.ConfigInfo.CPIState[4].Enabled = 0;
            dm->SaveBackToCurrentProfileInfo();
            ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
            ASSERT_TRUE(dm->SwitchToProfile(0));
        }
        FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
        if (c.editLevel || c.editRate)
            Edit(*dm, 1, c.editLevel ? 2 : Level(*dm, 1), c.editRate ? 1000 : Rate(*dm, 1));
        ASSERT_TRUE(dm->SwitchToProfile(0));
        OnTheMouse(1, c.mouseLevel, c.mouseCode);

        const auto changed = FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
        EXPECT_EQ(changed[1], c.changed) << c.name;
        EXPECT_EQ(Level(*dm, 1), c.expectedLevel) << c.name;
        EXPECT_EQ(Rate(*dm, 1), c.expectedRate) << c.name;
        // Whatever was kept is owed to the mouse; what followed is not.
        EXPECT_EQ(dm->IsLevelOwedToMouse(1), c.expectedLevel != c.mouseLevel) << c.name;
        EXPECT_EQ(dm->IsRateOwedToMouse(1), c.expectedRate != ReportRateOfCode(std::uint8_t(c.mouseCode))) << c.name;
        EXPECT_EQ(dm->MouseHolds(1), (TDM::TMouseHolds{c.mouseLevel, ReportRateOfCode(std::uint8_t(c.mouseCode))}))
            << c.name;
    }
}

TEST_F(MouseLevelsAndRates, TheWorkingCopyFollowsWithoutItsOtherEditsReachingTheStore)
{
    auto dm = Start();
    ASSERT_TRUE(dm->SwitchToProfile(0));
    // A light preview lives in the working copy only.
    dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 0x5A;
    OnTheMouse(0, 4, 0x01);
    const auto changed = FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
    EXPECT_TRUE(changed[0]);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 4);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.ReportRate, 1000);
    EXPECT_EQ(Level(*dm, 0), 4);
    EXPECT_EQ(Rate(*dm, 0), 1000);
    auto stored = std::make_unique<TMouseProfileInfo>();
    dm->ReadProfileInfo(*stored, 0);
    EXPECT_NE(stored->ConfigInfo.LEDConfig.R, 0x5A);
    // Following the mouse marks nothing: the mouse holds it already.
    EXPECT_FALSE(dm->IsProfileChanged(0));
}

TEST_F(MouseLevelsAndRates, TheRecordIsStampedWithItsProfileAndSavedBeforeIt)
{
    auto dm = Start();
    // Nothing stored yet: every value as loaded stands in for the mouse's.
    for (int p = 0; p < PROFILE_COUNT; ++p) {
        EXPECT_FALSE(dm->IsLevelOwedToMouse(p)) << p;
        EXPECT_FALSE(dm->IsRateOwedToMouse(p)) << p;
    }
    EXPECT_EQ(Value(QStringLiteral("LevelsAndRatesInTheMouse")), QByteArray("<none>"));

    // An entry is stored only with its profile's store: a level the mouse
    // reported for profile 0 is not stored until profile 0 is.
    dm->NoteMouseHoldsLevel(0, 4);
    dm->NoteMouseHoldsRate(0, 125);
    dm->NoteMouseHoldsRate(3, 1000);
    dm->NoteMouseHoldsRate(2, TDM::kHoldsNothing);
    ASSERT_TRUE(dm->SaveProfileInfoToRegistry(3));
    // Per profile: level, reserved, rate (LE), then the stamp: the stored
    // profile's level, reserved, rate. FF 00 0000 FF 00 0000 is "not known".
    // The factory levels are 0, 1, 2, 3, 4, every rate 500 Hz.
    const QByteArray unknown("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    EXPECT_EQ(Value(QStringLiteral("LevelsAndRatesInTheMouse")),
              unknown + unknown + unknown + QByteArray("\x03\x00\xE8\x03\x03\x00\xF4\x01", 8) + unknown);
    ASSERT_TRUE(dm->SaveBackAllProfileInfo());
    // Profile 2's rate is nothing the mouse can hold: not known, so the next
    // start follows the mouse, whose read tells again.
    const QByteArray all = QByteArray("\x04\x00\x7D\x00\x00\x00\xF4\x01", 8) +
                           QByteArray("\x01\x00\xF4\x01\x01\x00\xF4\x01", 8) + unknown +
                           QByteArray("\x03\x00\xE8\x03\x03\x00\xF4\x01", 8) +
                           QByteArray("\x04\x00\xF4\x01\x04\x00\xF4\x01", 8);
    EXPECT_EQ(Value(QStringLiteral("LevelsAndRatesInTheMouse")), all);

    // The next start reads it back where the stamp matches the profile.
    auto again = Start();
    EXPECT_EQ(again->MouseHolds(0), (TDM::TMouseHolds{4, 125}));
    EXPECT_TRUE(again->IsLevelOwedToMouse(0));
    EXPECT_EQ(again->MouseHolds(2), (TDM::TMouseHolds{2, 500}));
    EXPECT_FALSE(again->IsRateOwedToMouse(2));
    EXPECT_EQ(again->MouseHolds(3), (TDM::TMouseHolds{3, 1000}));
    EXPECT_TRUE(again->IsRateOwedToMouse(3));
}

// Whatever the stored record holds, a start never owes the mouse a value the
// window did not edit since the mouse held it: a record that cannot be
// matched to its profile leaves the mouse's value standing (the next read
// follows it), and one that had to be set aside is kept as .bak.
TEST_F(MouseLevelsAndRates, AStaleOrUnreadableRecordLeavesTheMousesValueStanding)
{
    const QString name = QStringLiteral("LevelsAndRatesInTheMouse");
    // Profile 1 stored at level 3, 125 Hz after the mouse held level 1, 500 Hz
    // (an edit not yet applied): the record owes both.
    const auto storeEdited = [&](const QString &dir) {
        m_values = std::make_shared<DirectoryValueStore>(m_tmp.path() + "/" + dir);
        auto dm = Start();
        Edit(*dm, 1, 3, 125);
        ASSERT_TRUE(dm->SaveBackAllProfileInfo());
        ASSERT_TRUE(dm->IsLevelOwedToMouse(1));
    };
    struct Case {
        const char *name;
        QByteArray record; // empty: the value removed
        bool keptAside;    // .bak holds the value as it was
        bool owed;         // profile 1's level and rate still owed
    };
    const QByteArray unknown("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    const QByteArray entry1Applied("\x01\x00\xF4\x01\x03\x00\x7D\x00", 8); // as saved
    const QByteArray entry1Before("\x01\x00\xF4\x01\x01\x00\xF4\x01", 8);  // a save earlier
    const Case cases[] = {
        {"as saved", unknown + entry1Applied + unknown + unknown + unknown, false, true},
        // The program ended after the entry of the save before, not this one's.
        {"a save behind its profile", unknown + entry1Before + unknown + unknown + unknown, false, false},
        {"missing (an earlier version)", QByteArray(), false, false},
        {"the unstamped record of the version before", QByteArray("\x01\x00\xF4\x01", 4).repeated(5), true, false},
        {"every entry not known", unknown.repeated(5), false, false},
        {"out of range", unknown + QByteArray("\x07\x00\x7B\x00\x03\x00\x7D\x00", 8) + unknown.repeated(3), true,
         false},
        {"random bytes", QByteArray("\x5A\xC3\x11\x90\xEE\x02\x7F\x44", 8).repeated(5), true, false},
        {"cut short", (unknown + entry1Applied).left(13), true, false},
        // APPLY's write of level 3, 125 Hz in doubt: the mouse holds neither
        // the value before nor the one written, so it changed since.
        {"a write in doubt", unknown + QByteArray("\x01\x48\xF4\x01\x03\x08\x7D\x00", 8) + unknown.repeated(3),
         false, false},
        {"a write in doubt as the version before kept it",
         unknown + QByteArray("\x01\x83\xF4\x01\x03\x08\x7D\x00", 8) + unknown.repeated(3), false, false},
        {"two runs' writes in doubt", unknown + QByteArray("\x01\x49\xF4\x01\x03\x09\x7D\x00", 8) + unknown.repeated(3),
         false, false},
        {"a level in doubt without its flag", unknown + QByteArray("\x01\x03\xF4\x01\x03\x00\x7D\x00", 8) +
                                                    unknown.repeated(3),
         true, false},
        {"a set of levels naming none", unknown + QByteArray("\x01\x40\xF4\x01\x03\x00\x7D\x00", 8) +
                                              unknown.repeated(3),
         true, false},
        {"a set of levels naming a sixth", unknown + QByteArray("\x01\x60\xF4\x01\x03\x00\x7D\x00", 8) +
                                                 unknown.repeated(3),
         true, false},
        {"a rate in doubt that is no rate code", unknown + QByteArray("\x01\x00\xF4\x01\x03\x10\x7D\x00", 8) +
                                                       unknown.repeated(3),
         true, false},
    };
    for (const Case &c : cases) {
        storeEdited(QStringLiteral("registry-") + c.name);
        if (c.record.isEmpty())
            ASSERT_TRUE(m_values->DeleteValue(kKey, name));
        else
            ASSERT_TRUE(m_values->WriteValue(kKey, name, c.record));
        auto dm = Start();
        EXPECT_EQ(dm->IsLevelOwedToMouse(1), c.owed) << c.name;
        EXPECT_EQ(dm->IsRateOwedToMouse(1), c.owed) << c.name;
        // The mouse then says level 2, 250 Hz: an owed value keeps the PC's,
        // any other follows the mouse.
        OnTheMouse(1, 2, 0x04);
        FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
        EXPECT_EQ(Level(*dm, 1), c.owed ? 3 : 2) << c.name;
        EXPECT_EQ(Rate(*dm, 1), c.owed ? 125 : 250) << c.name;
        ASSERT_TRUE(dm->SaveBackAllProfileInfo());
        EXPECT_EQ(Value(name + QStringLiteral(".bak")), c.keptAside ? c.record : QByteArray("<none>")) << c.name;
        EXPECT_EQ(Value(name).size(), 40) << c.name;
    }
}

// The mouse answered, with a byte that is no level or rate it can hold:
// it holds nothing usable there, so the PC's value is owed whether or not it
// was edited.
TEST_F(MouseLevelsAndRates, AByteThatIsNoLevelOrRateOwesThePcsValue)
{
    struct Case {
        const char *name;
        std::uint16_t address; // of profile 1's byte
        std::uint8_t byte;
        int level, rate; // as read
    };
    // Profile 1's DPI table: level count 5, current level 3 (as set below),
    // then per level: on, X / 50 (LE), Y / 50 (LE), light mask, 0, 0; the
    // factory's X and Y are 1000, 2000, 4000, 8200 and 16400.
    const auto table = [](int offset) { return std::uint16_t(CPITableAddress(1) + offset); };
    const Case cases[] = {
        {"rate FF", 0x49, 0xFF, 3, TDM::kHoldsNothing},
        {"rate 03", 0x49, 0x03, 3, TDM::kHoldsNothing},
        {"rate 00", 0x49, 0x00, 3, TDM::kHoldsNothing},
        {"level 07", table(1), 0x07, TDM::kHoldsNothing, 500},
        // A table the mouse cannot cycle through: the level it names is
        // nothing usable either.
        {"level count 00", table(0), 0x00, TDM::kHoldsNothing, 500},
        {"level count FF", table(0), 0xFF, TDM::kHoldsNothing, 500},
        {"level count 06", table(0), 0x06, TDM::kHoldsNothing, 500},
        {"current level at the count", table(0), 0x03, TDM::kHoldsNothing, 500},
        {"X of level 1 at 0 DPI", table(2 + 8 + 1), 0x00, TDM::kHoldsNothing, 500},
        {"X of level 1 above 16400 DPI", table(2 + 8 + 2), 0x02, TDM::kHoldsNothing, 500},
        {"Y of level 5 above 16400 DPI", table(2 + 32 + 3), 0xFF, TDM::kHoldsNothing, 500},
        // What the mouse can play stays the mouse's.
        {"level count 04", table(0), 0x04, 3, 500},
        {"X of level 1 at 50 DPI", table(2 + 8 + 1), 0x01, 3, 500},
    };
    for (const Case &c : cases) {
        FreshStoreAndMouse(c.name);
        OnTheMouse(1, 3, 0x02);
        m_mouse->Poke(c.address, std::span<const std::uint8_t>(&c.byte, 1));
        auto dm = Start();
        int level = -1;
        int rate = 0;
        ASSERT_EQ(ReadMouseLevelAndRate(*m_hid, 1, level, rate), 0u) << c.name;
        EXPECT_EQ(level, c.level) << c.name;
        EXPECT_EQ(rate, c.rate) << c.name;
        const TMouseLevelsAndRates read = ReadMouseLevelsAndRates(*m_hid);
        EXPECT_TRUE(read.Complete()) << c.name;
        FollowMouseLevelsAndRates(*dm, read);
        // What could be taken was; the unusable value keeps the PC's, owed.
        EXPECT_EQ(Level(*dm, 1), c.level >= 0 ? c.level : 1) << c.name;
        EXPECT_EQ(Rate(*dm, 1), 500) << c.name;
        EXPECT_EQ(dm->IsLevelOwedToMouse(1), c.level < 0) << c.name;
        EXPECT_EQ(dm->IsRateOwedToMouse(1), c.rate < 0) << c.name;
    }
}

TEST_F(MouseLevelsAndRates, OnlyARealChangeMarksTheCurrentProfile)
{
    // The pages copy the current profile back on every refresh: the profile
    // shown first is marked only when something of it really changed.
    auto dm = Start();
    ASSERT_TRUE(dm->SwitchToProfile(0));
    dm->SaveBackToCurrentProfileInfo();
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    ASSERT_TRUE(dm->SwitchToProfile(1));
    dm->FCurrentProfileInfo.ConfigInfo.ReportRate = 1000;
    dm->SaveBackToCurrentProfileInfo();
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    ASSERT_TRUE(dm->SaveProfileChangedMarks());
    EXPECT_EQ(Value(QStringLiteral("ProfilesNotYetInTheMouse")), QByteArray("\x00\x01\x00\x00\x00", 5));
}


// The program killed at any write of the saves that follow the mouse (the
// start-up's, APPLY's): whatever pair of values it left, the next start owes
// the mouse nothing, and a change made on the mouse afterwards stands.
TEST_F(MouseLevelsAndRates, AKillAtAnyWriteOfTheSavesNeverOwesTheMouseAValueItChanged)
{
    const auto run = [&](int writesLeft) {
        auto values = std::make_shared<hkt::platform::MemoryValueStore>();
        m_mouse = std::make_shared<VirtualMouse>();
        m_hid = std::make_unique<TkwHIDData>(nullptr, hkt::sim::MakeInProcessHidBackend(m_mouse));
        m_hid->GetHIDDeviceList().clear();
        const auto start = [&](std::shared_ptr<hkt::platform::ValueStore> store) {
            return std::make_unique<TDM>(TDMRoots{std::move(store), m_tmp.path() + "/prog", m_tmp.path() + "/docs/"});
        };
        start(values)->SaveBackAllProfileInfo();
        // With the window closed, every profile changed on the mouse.
        for (int p = 0; p < PROFILE_COUNT; ++p)
            OnTheMouse(p, (p + 1) % 5, 0x08);
        auto dying = std::make_shared<DyingStore>(values, writesLeft);
        {
            auto dm = start(dying);
            const TMouseLevelsAndRates read = ReadMouseLevelsAndRates(*m_hid);
            const auto changed = FollowMouseLevelsAndRates(*dm, read);
            // The start-up's saves, then APPLY's.
            for (int p = 0; p < PROFILE_COUNT; ++p)
                if (changed[std::size_t(p)])
                    dm->SaveProfileInfoToRegistry(p);
            dm->SaveMouseHolds({true, true, true, true, true});
            dm->SaveCurrentProfileInfoToRegistry();
            dm->SaveBackAllProfileInfoToFile();
            dm->SaveBackAllProfileInfoToRegistry();
            dm->SaveProfileChangedMarks();
        }
        // Then again on the mouse, with the window closed.
        for (int p = 0; p < PROFILE_COUNT; ++p)
            OnTheMouse(p, (p + 2) % 5, 0x04);
        auto next = start(values);
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            EXPECT_FALSE(next->IsLevelOwedToMouse(p)) << "killed after " << writesLeft << " writes, profile " << p;
            EXPECT_FALSE(next->IsRateOwedToMouse(p)) << "killed after " << writesLeft << " writes, profile " << p;
        }
        FollowMouseLevelsAndRates(*next, ReadMouseLevelsAndRates(*m_hid));
        for (int p = 0; p < PROFILE_COUNT; ++p) {
            EXPECT_EQ(Level(*next, p), (p + 2) % 5) << "killed after " << writesLeft << " writes, profile " << p;
            EXPECT_EQ(Rate(*next, p), 250) << "killed after " << writesLeft << " writes, profile " << p;
        }
        return dying->Writes();
    };
    const int writes = run(1 << 20);
    ASSERT_GT(writes, 10);
    for (int n = 0; n < writes && !HasFailure(); ++n)
        run(n);
}

// APPLY stores the values it is about to write as in doubt, beside what the
// mouse held before, and is killed before it can note what the mouse took.
// The next read settles it: the mouse still holding the value before means
// the write never landed and the PC's value is owed; the value written, or
// any other (changed on the mouse since), stands.
TEST_F(MouseLevelsAndRates, AWriteLeftInDoubtIsSettledByTheNextRead)
{
    const QString name = QStringLiteral("LevelsAndRatesInTheMouse");
    // Profile 1 edited to level 3, 125 Hz; the mouse held level 1, 500 Hz.
    const QByteArray owed("\x01\x00\xF4\x01\x03\x00\x7D\x00", 8);
    const QByteArray inDoubt("\x01\x48\xF4\x01\x03\x08\x7D\x00", 8);
    const QByteArray written("\x03\x00\x7D\x00\x03\x00\x7D\x00", 8);
    struct Case {
        const char *name;
        int level, code;      // what the mouse holds when read
        int expLevel, expRate; // the PC's afterwards
        bool levelOwed, rateOwed;
    };
    const Case cases[] = {
        {"as before: the write never landed", 1, 0x02, 3, 125, true, true},
        {"as written", 3, 0x08, 3, 125, false, false},
        {"changed on the mouse since", 2, 0x04, 2, 250, false, false},
        {"the level landed, the rate did not", 3, 0x02, 3, 125, false, true},
        {"the level as before, the rate changed since", 1, 0x01, 3, 1000, true, false},
    };
    for (const Case &c : cases) {
        FreshStoreAndMouse(c.name);
        {
            auto dm = Start();
            Edit(*dm, 1, 3, 125);
            ASSERT_TRUE(dm->SaveBackAllProfileInfo());
            EXPECT_EQ(Value(name).mid(8, 8).toHex(' '), owed.toHex(' ')) << c.name;
            ASSERT_TRUE(dm->SaveOwedWritesAhead());
            // Nothing else was in doubt: the other entries are as they were.
            EXPECT_EQ(Value(name).mid(8, 8).toHex(' '), inDoubt.toHex(' ')) << c.name;
            EXPECT_EQ(Value(name).left(8).toHex(' '), QByteArray("\x00\x00\xF4\x01\x00\x00\xF4\x01", 8).toHex(' '))
                << c.name;
        }
        // Killed; a start without the mouse keeps the doubt through its saves.
        {
            auto dm = Start();
            EXPECT_FALSE(dm->IsLevelOwedToMouse(1)) << c.name;
            EXPECT_FALSE(dm->IsRateOwedToMouse(1)) << c.name;
            ASSERT_TRUE(dm->SaveBackAllProfileInfo());
            EXPECT_EQ(Value(name).mid(8, 8).toHex(' '), inDoubt.toHex(' ')) << c.name;
        }
        auto dm = StartOnTheMouseAndExpect(c);
        // Settled: saved as what the read found, nothing in doubt.
        ASSERT_TRUE(dm->SaveBackAllProfileInfo());
        const QByteArray entry = Value(name).mid(8, 8);
        ASSERT_EQ(entry.size(), 8) << c.name;
        EXPECT_EQ(int(entry[1]), 0) << c.name;
        EXPECT_EQ(int(entry[5]), 0) << c.name;
        EXPECT_EQ(int(entry[0]), c.level) << c.name;
    }

    // A run that noted what the mouse took stores it, nothing in doubt.
    m_values = std::make_shared<DirectoryValueStore>(m_tmp.path() + "/registry-noted");
    auto dm = Start();
    Edit(*dm, 1, 3, 125);
    ASSERT_TRUE(dm->SaveBackAllProfileInfo());
    ASSERT_TRUE(dm->SaveOwedWritesAhead());
    dm->NoteMouseHoldsLevel(1, 3);
    dm->NoteMouseHoldsRate(1, 125);
    dm->EndOwedWrites();
    ASSERT_TRUE(dm->SaveMouseHolds({true, true, true, true, true}));
    EXPECT_EQ(Value(name).mid(8, 8).toHex(' '), written.toHex(' '));
}

// Two APPLYs killed with a start between whose read of the mouse failed:
// the first one anywhere between its first save and its last (its writes
// landed or not), the second before its writes. Every value either run may
// have written is in doubt beside what the mouse held before the first, and
// the next read settles them all: a value among them tells nothing of the
// user's, whose last edit is then owed; only a value outside them was chosen
// on the mouse.
TEST_F(MouseLevelsAndRates, TwoWritesLeftInDoubtAreSettledByWhatTheMouseHeldBeforeTheFirst)
{
    // Profile 1 holds level 1 and 500 Hz in the PC and the mouse.
    struct Case {
        const char *name;
        int firstLevel, firstRate;   // the first run's edit
        int secondLevel, secondRate; // the second's
        int level, code;             // what the mouse holds at the settling read
        int expLevel, expRate;       // the PC's afterwards
        bool levelOwed, rateOwed;
        const char *entry;           // profile 1's entry after the second run
    };
    const Case cases[] = {
        {"neither write landed: the last edit is owed", 3, 125, 2, 250, 1, 0x02, 2, 250, true, true,
         "01 4c f4 01 02 0c fa 00"},
        {"the second write landed", 3, 125, 2, 250, 2, 0x04, 2, 250, false, false, "01 4c f4 01 02 0c fa 00"},
        {"the first write landed: the last edit is owed", 3, 125, 2, 250, 3, 0x08, 2, 250, true, true,
         "01 4c f4 01 02 0c fa 00"},
        {"the first level landed, the second rate", 3, 125, 2, 250, 3, 0x04, 2, 250, true, false,
         "01 4c f4 01 02 0c fa 00"},
        {"changed on the mouse since", 3, 125, 2, 250, 0, 0x01, 0, 1000, false, false, "01 4c f4 01 02 0c fa 00"},
        // Back to what the mouse held: finding it there tells as much as the
        // value held before does.
        {"edited back, the first write had landed", 3, 125, 1, 500, 3, 0x08, 1, 500, true, true,
         "01 48 f4 01 01 08 f4 01"},
        {"edited back, neither landed", 3, 125, 1, 500, 1, 0x02, 1, 500, false, false, "01 48 f4 01 01 08 f4 01"},
    };
    const QString name = QStringLiteral("LevelsAndRatesInTheMouse");
    for (const Case &c : cases) {
        FreshStoreAndMouse(c.name);
        OnTheMouse(1, 1, 0x02);
        {
            auto dm = Start();
            FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
            Edit(*dm, 1, 1, 500);
            ASSERT_TRUE(dm->SaveBackAllProfileInfo());
            ASSERT_FALSE(dm->IsLevelOwedToMouse(1)) << c.name;
            ASSERT_FALSE(dm->IsRateOwedToMouse(1)) << c.name;
        }
        // The first APPLY stores its values in doubt and its profiles, and is
        // killed before it writes the mouse.
        {
            auto dm = Start();
            Edit(*dm, 1, c.firstLevel, c.firstRate);
            ASSERT_TRUE(dm->SaveOwedWritesAhead()) << c.name;
            ASSERT_TRUE(dm->SaveBackAllProfileInfo()) << c.name;
        }
        // A start whose read of the mouse fails; then the second APPLY, killed
        // before its writes too.
        {
            auto dm = Start();
            m_mouse->FailAfter(0, 10);
            FollowMouseLevelsAndRates(*dm, ReadMouseLevelsAndRates(*m_hid));
            m_mouse->FailAfter(0, 0);
            Edit(*dm, 1, c.secondLevel, c.secondRate);
            ASSERT_TRUE(dm->SaveOwedWritesAhead()) << c.name;
            ASSERT_TRUE(dm->SaveBackAllProfileInfo()) << c.name;
        }
        // What the mouse held before the first run, beside both runs' values.
        EXPECT_EQ(Value(name).mid(8, 8).toHex(' '), QByteArray(c.entry)) << c.name;

        StartOnTheMouseAndExpect(c);
    }
}
