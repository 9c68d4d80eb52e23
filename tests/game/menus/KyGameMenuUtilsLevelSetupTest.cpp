// The levels prepared in code: the tutorial's record keeps the modifiers it
// held, the lockbox and mothership records are reset; the lockbox level may
// come from the current playlist's boss entries.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/level/KyHqLevelModifiers.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyGameMenuUtils_playlist.h"
#include "game/menus/KyLevelSetupMenus.h"  // the mission record

namespace
{
// The stat and the value of each modifier, in order; a value also travels as
// the instance name (the alien buff is applied by its name).
struct ExpectedModifier
{
    // Kept as text and hashed at comparison time, because a modifier stores only the hash of its
    // stat name; the text also labels the trace of a failing entry.
    const char* stat;
    const char* value;
};

// N is deduced from the array, so a table's length is also the exact number of modifiers the
// record must hold. Order counts too, since entry i is compared with modifier i.
template <size_t N>
void ExpectModifiers(const KyMissionData& mission, const ExpectedModifier (&expected)[N])
{
    // Must be fatal: the loop below indexes up to N, which would run past the end of a shorter
    // list. The assertion leaves only this helper, so the calling test carries on with its next
    // statement.
    ASSERT_EQ(mission.levelModifiers.size(), N);
    for (size_t i = 0; i < N; ++i)
    {
        SCOPED_TRACE(expected[i].stat);
        EXPECT_EQ(mission.levelModifiers[i].statId, KyHash::Compute(expected[i].stat));
        EXPECT_STREQ(mission.levelModifiers[i].paramText.CStr(), expected[i].value);
        EXPECT_STREQ(mission.levelModifiers[i].instanceName.CStr(), expected[i].value);
    }
}
}  // namespace

TEST(GameMenuUtilsLevelSetupTest, TheTutorialLevelIsSetUpWithItsModifiersAfterTheRecordsOwn)
{
    KyMissionData mission;
    // The node and lockbox indices start at values other than -1, so finding -1 afterwards shows
    // that the setup wrote them.
    mission.nodeValue = 4;
    mission.lockboxIndex = 2;
    KyLevelModifier earlier;
    // Only the stat id is set, so this modifier's texts are expected to stay empty, as the first
    // row of the table below says.
    earlier.statId = KyHash::Compute("weatheradd");
    mission.levelModifiers.push_back(earlier);

    KyGameMenuUtils::SetupTutorialLevel(mission, 1234);
    EXPECT_STREQ(mission.levelFile.CStr(), "level_tutorial.xml");
    EXPECT_EQ(mission.levelType, kMissionLevelTutorial);
    EXPECT_EQ(mission.seed, 1234u);
    EXPECT_EQ(mission.nodeValue, -1);
    EXPECT_EQ(mission.lockboxIndex, -1);
    EXPECT_EQ(mission.hqDoorLevelIndex, -1);

    // The record's own modifier first, then the tutorial's, each fresh.
    const ExpectedModifier expected[] = {{"weatheradd", ""},
                                         {"enableregularenemyspawn", "false"},
                                         {"usetutorialhud", ""},
                                         {"disableaggression", ""},
                                         {"disableinsertbeam", ""},
                                         {"alienbuff", "tutorial_alienbuff"},
                                         {"disableleaderboards", ""},
                                         {"disablepickupchance", ""}};
    // Eight entries in all: the one pushed above plus the tutorial's seven. A setup that cleared
    // the list would fail on the size before any entry was compared.
    ExpectModifiers(mission, expected);
}

namespace
{
// Both lockbox levels': only the spawn switch and the buff carry a value.
const ExpectedModifier kLockboxModifiers[] = {
    {"disableinsertbeam", ""},          {"uselockboxlevelhud", ""},  {"enableregularenemyspawn", "false"},
    {"alienbuff", "hideout_alienbuff"}, {"disablepickupchance", ""}, {"disableaggression", ""},
    {"disableextractbeam", ""}};

void ExpectLockboxModifiers(const KyMissionData& mission) { ExpectModifiers(mission, kLockboxModifiers); }

// A design data instance whose current playlist has the boss entries.
class GameMenuUtilsLockboxSetupTest : public ::testing::Test
{
protected:
    // The setup functions are given no design data, so the fixture's instance is published
    // globally for each test.
    void SetUp() override { KyGameDesignData::SetInstance(&m_design); }
    // The global pointer is cleared here because m_design is a member and dies with the fixture
    // right after the test.
    void TearDown() override { KyGameDesignData::SetInstance(nullptr); }
    // Adds a further playlist with the next higher id, without removing earlier ones; the tests
    // expect the boss entries of the one added last. The library takes the raw pointer, and
    // nothing here deletes it. The assertion is fatal only inside this helper.
    void UsePlaylist(std::vector<KyLevelPlaylistBossSettings> bosses)
    {
        auto* playlist = new KyLevelPlaylist();
        playlist->SetBossSettings(bosses);
        playlist->SetId(++m_lastId);
        ASSERT_TRUE(m_design.GetLevelPlaylistLibrary()->AddPlaylist(playlist));
    }
    // An empty string means that the entry names no such level or objective, which is why miniBoss
    // may be left out.
    static KyLevelPlaylistBossSettings Boss(const char* lockbox, const char* postLockbox, const char* miniBoss = "")
    {
        KyLevelPlaylistBossSettings boss;
        boss.lockboxLevel = lockbox;
        boss.postLockboxLevel = postLockbox;
        boss.miniBossObjective = miniBoss;
        return boss;
    }
    KyGameDesignData m_design;
    // Incremented before use, so the first playlist gets id 1 and no two playlists in a test share
    // an id.
    uint32_t m_lastId = 0;
};
}  // namespace

TEST_F(GameMenuUtilsLockboxSetupTest, TheLockboxLevelIsTheHideoutOrThePlaylistsEntry)
{
    KyMissionData mission;
    mission.levelFile = "city_01.xml";
    mission.nodeValue = 3;
    mission.playlistLevelIndex = 2;
    // Two leftover modifiers: if they survived the setup, the list would hold nine entries instead
    // of the seven lockbox ones.
    mission.levelModifiers.resize(2);
    // Index -1 asks for no playlist entry, so the level is the hideout and the lockbox index stays
    // -1.
    KyGameMenuUtils::SetupLockboxLevel(-1, mission);
    EXPECT_STREQ(mission.levelFile.CStr(), "level_kid_hideout.xml");
    EXPECT_EQ(mission.levelType, kMissionLevelMidMissionLockbox);
    EXPECT_EQ(mission.seed, 0xFFFFFFFFu);
    EXPECT_EQ(mission.nodeValue, -1);
    EXPECT_EQ(mission.lockboxIndex, -1);
    EXPECT_EQ(mission.hqDoorLevelIndex, -1);
    EXPECT_EQ(mission.playlistLevelIndex, -1);
    ExpectLockboxModifiers(mission);  // the record was reset first

    // A valid-looking index alone is not enough: with no playlist to look in, the index is not
    // even recorded in the mission.
    KyGameMenuUtils::SetupLockboxLevel(1, mission);
    EXPECT_STREQ(mission.levelFile.CStr(), "level_kid_hideout.xml") << "no playlist";
    EXPECT_EQ(mission.lockboxIndex, -1);

    UsePlaylist({});
    KyGameMenuUtils::SetupLockboxLevel(1, mission);
    EXPECT_EQ(mission.lockboxIndex, -1) << "a playlist without boss entries changes nothing";

    // The middle entry is left empty on purpose, and only the last one has a post-lockbox level,
    // so each way of choosing a level gives a different file name.
    UsePlaylist({Boss("lockbox_a.xml", ""), Boss("", ""), Boss("lockbox_c.xml", "after_c.xml")});
    struct Case
    {
        int32_t index;
        const char* level;
    };
    const Case cases[] = {
        {0, "lockbox_a.xml"},
        {1, "level_kid_hideout.xml"},  // an entry naming no level keeps the hideout
        {2, "lockbox_c.xml"},
        {3, "after_c.xml"},  // past the end: the last entry's post-lockbox level
        {40, "after_c.xml"},
    };
    // One record is reused for all cases. The modifier check on each pass therefore also shows
    // that repeated setups do not pile up: the list holds seven entries every time, not seven
    // more.
    for (const Case& c : cases)
    {
        // With three entries, indices 0 to 2 select directly. Index 3 is past the end, so the
        // level comes from entry 2's post-lockbox name, after_c.xml, while the mission still
        // records 3.
        KyGameMenuUtils::SetupLockboxLevel(c.index, mission);
        EXPECT_STREQ(mission.levelFile.CStr(), c.level) << c.index;
        EXPECT_EQ(mission.lockboxIndex, c.index) << "the given index, not the last entry's";
        ExpectLockboxModifiers(mission);
    }
    // Index 5 is past these two entries, and the last one has no post-lockbox level to offer, so
    // the choice falls back to that entry's own lockbox level.
    UsePlaylist({Boss("lockbox_a.xml", ""), Boss("lockbox_b.xml", "")});
    KyGameMenuUtils::SetupLockboxLevel(5, mission);
    EXPECT_STREQ(mission.levelFile.CStr(), "lockbox_b.xml") << "without a post-lockbox level, the last lockbox level";
}

TEST_F(GameMenuUtilsLockboxSetupTest, TheMothershipCarriesTheLockboxModifiersAndNoPlaylist)
{
    // A playlist with both kinds of level is in place, so the fixed mothership file below shows
    // that its entries are not consulted.
    UsePlaylist({Boss("lockbox_a.xml", "after_a.xml")});
    KyMissionData mission;
    mission.lockboxIndex = 4;
    mission.seed = 9;
    KyGameMenuUtils::SetupMothershipLevel(mission);
    EXPECT_STREQ(mission.levelFile.CStr(), "level_mothership.xml");
    EXPECT_EQ(mission.levelType, kMissionLevelPostMissionLockbox);
    EXPECT_EQ(mission.seed, 0xFFFFFFFFu);
    EXPECT_EQ(mission.lockboxIndex, -1);
    ExpectLockboxModifiers(mission);
}

TEST_F(GameMenuUtilsLockboxSetupTest, MiniBossEntriesAreCountedUpToTheLimit)
{
    // Entries 0, 2 and 3 name a mini boss and entry 1 does not, so the gap tells entry positions
    // apart from a running count of matches.
    const std::vector<KyLevelPlaylistBossSettings> bosses = {Boss("", "", "mini_a"), Boss("", ""),
                                                             Boss("", "", "mini_c"), Boss("", "", "mini_d")};
    struct Case
    {
        uint32_t limit;
        std::vector<int32_t> expected;
    };
    // The limit bounds the entries looked at, not the matches found: limit 3 covers entries 0 to 2
    // and yields 0 and 2, whereas three matches would also have included 3. A limit beyond the
    // list, such as 100, stops at its end.
    const Case cases[] = {{0, {7}}, {1, {7, 0}}, {3, {7, 0, 2}}, {4, {7, 0, 2, 3}}, {100, {7, 0, 2, 3}}};
    for (const Case& c : cases)
    {
        // The 7 is a marker that must stay in front, since the function only appends.
        std::vector<int32_t> out = {7};  // not cleared first
        KyGameMenuUtils::GetMiniBossEntryIndices(bosses, c.limit, out);
        EXPECT_EQ(out, c.expected) << "limit " << c.limit;
    }
}

TEST(GameMenuUtilsLevelSetupTest, AnHqLevelsModifiersFollowItsListAndOnlyTheFirstSaysFalse)
{
    // Starts with one modifier so that appending can be told from replacing.
    std::vector<KyLevelModifier> modifiers(1);
    modifiers[0].statId = KyHash::Compute("weatheradd");
    KyGameMenuUtils::AddHqLevelModifiers(modifiers);
    struct Expected
    {
        const char* stat;
        const char* value;
        // Compared with the modifier's amountText; only the last row expects anything there.
        const char* props;
    };
    const Expected expected[] = {{"weatheradd", "", ""},
                                 {"enableregularenemyspawn", "false", ""},
                                 {"usehqdoorhud", "", ""},
                                 {"disableinsertbeam", "", ""},
                                 {"disableaggression", "", ""},
                                 {"disablepickupchance", "", ""},
                                 {"pauseremindertime", "", ""},
                                 {"showdestroypropbackpack", "destroypropbackpack_hq", "juicetank;juicetank"}};
    // One existing modifier plus seven added makes eight. The check is fatal because the loop
    // below indexes the list by the table's length.
    ASSERT_EQ(modifiers.size(), std::size(expected)) << "appended after the list's own";
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].stat);
        EXPECT_EQ(modifiers[i].statId, KyHash::Compute(expected[i].stat));
        EXPECT_STREQ(modifiers[i].paramText.CStr(), expected[i].value);
        EXPECT_STREQ(modifiers[i].amountText.CStr(), expected[i].props);
    }
}
