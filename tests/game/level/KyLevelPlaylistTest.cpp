// The level playlist record: its content fingerprint, its validation and its
// lookups; and the level library's chunk sets and chunk keys.
#include "game/level/KyLevelPlaylist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/level/KyLevelLibrary.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// A playlist with something in every part of the fingerprint.
KyLevelPlaylist LevelPlaylistSample()
{
    // Built anew on each call, so a test can change its copy without affecting the next one.
    KyLevelPlaylist playlist;
    playlist.m_startRow = 2;
    playlist.m_lockboxSpace = 3;
    playlist.m_lockboxCount = {1, 4};
    playlist.m_emptyNodeRowRange = {2, 6};
    playlist.m_newUserStartFrames.emplace_back("start");
    KyLevelPlaylistLevel level;
    level.file = "city.lvl";
    level.frame = "city";
    // With both a span and a frame the level counts as placed, so it enters the fingerprint.
    level.span = 1;
    level.rowRange = {0, 5};
    playlist.AddLevel(level);
    playlist.AddPlacementGroup("downtown", 2);
    KyPatrolRule patrol;
    patrol.id = "vans";
    patrol.count = {1, 3};
    playlist.AddPatrol(patrol);
    KyLevelPlaylistBossSettings boss;
    boss.objectivePlaylist = "boss.xml";
    boss.miniBossObjective = "miniboss";
    playlist.SetBossSettings({boss});
    // The first string repeats the level's file name, which is how Validate finds the presence id
    // for it.
    playlist.AddRichPresenceEntry({KyStringFixed<64>("city.lvl"), KyStringFixed<64>("ksiCity")});
    playlist.AddObjectivePlaylist("standard.xml");
    return playlist;
}

TEST(KyLevelPlaylistTest, TheIdFollowsTheContentThatMakesTheMap)
{
    const uint32_t base = LevelPlaylistSample().ComputeId();
    EXPECT_EQ(LevelPlaylistSample().ComputeId(), base) << "equal content, equal id";
    // Guards against an id that is the same for every playlist, which the equality check above
    // would let through.
    EXPECT_NE(base, KyLevelPlaylist().ComputeId());

    // Changes that leave the id: a range minimum, a level that is never
    // placed (no span or no frame), the objective playlists.
    const std::vector<std::pair<const char*, std::function<void(KyLevelPlaylist&)>>> same = {
        {"lockbox count minimum", [](KyLevelPlaylist& p) { p.m_lockboxCount.min = 0; }},
        {"empty row minimum", [](KyLevelPlaylist& p) { p.m_emptyNodeRowRange.min = 0; }},
        {"unplaced level",
         [](KyLevelPlaylist& p) {
             // File and frame are given but the span is left at its default, so this level never
             // gets a place on the map.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.frame = "extra";
             p.AddLevel(level);
         }},
        {"level without frame",
         [](KyLevelPlaylist& p) {
             // The reverse case: a span of 2 but no frame, which keeps the level out of the
             // fingerprint just the same.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.span = 2;
             p.AddLevel(level);
         }},
        {"objective playlists", [](KyLevelPlaylist& p) { p.AddObjectivePlaylist("other.xml"); }},
    };
    for (const auto& change : same)
    {
        // Each change starts from a fresh sample, so changes cannot add up or cancel out, and the
        // label names the one that failed.
        KyLevelPlaylist playlist = LevelPlaylistSample();
        change.second(playlist);
        EXPECT_EQ(playlist.ComputeId(), base) << change.first;
    }
    // Changes that move it: a maximum, the numbers, a placed level, a
    // patrol's count minimum (a patrol's ranges enter whole), the bosses, the
    // rich presence, the start frames.
    const std::vector<std::pair<const char*, std::function<void(KyLevelPlaylist&)>>> differ = {
        {"lockbox count maximum", [](KyLevelPlaylist& p) { p.m_lockboxCount.max = 5; }},
        {"start row", [](KyLevelPlaylist& p) { p.m_startRow = 3; }},
        {"placed level",
         [](KyLevelPlaylist& p) {
             // Like the unplaced level above but with a span of 1; that one field decides whether
             // the id moves.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.frame = "extra";
             level.span = 1;
             p.AddLevel(level);
         }},
        {"patrol count minimum",
         [](KyLevelPlaylist& p) {
             // The rule has to be a copy, because the list it comes from is cleared before the
             // changed rule is added back.
             KyPatrolRule patrol = p.GetPatrols()[0];
             patrol.count.min = 0;
             p.ClearPatrols();
             p.AddPatrol(patrol);
         }},
        {"boss grade mode",
         [](KyLevelPlaylist& p) {
             // The settings are replaced as a whole list, so the change is made in a copy and then
             // set.
             std::vector<KyLevelPlaylistBossSettings> bosses = p.GetBossSettings();
             bosses[0].firstCycleKillStatGradeMode = 1;
             p.SetBossSettings(bosses);
         }},
        {"rich presence", [](KyLevelPlaylist& p) { p.ClearRichPresenceEntries(); }},
        {"placement group", [](KyLevelPlaylist& p) { p.AddPlacementGroup("uptown", 1); }},
        {"start frames", [](KyLevelPlaylist& p) { p.m_newUserStartFrames.clear(); }},
    };
    for (const auto& change : differ)
    {
        KyLevelPlaylist playlist = LevelPlaylistSample();
        change.second(playlist);
        EXPECT_NE(playlist.ComputeId(), base) << change.first;
    }
}

TEST(KyLevelPlaylistTest, ValidationNeedsARichPresenceIdForEveryLevelFile)
{
    KyCapturingLogListener log;
    KyLevelPlaylist playlist = LevelPlaylistSample();
    // The sample passes as it stands, so the failure further down comes from the levels added
    // next.
    EXPECT_TRUE(playlist.Validate());
    KyLevelPlaylistLevel level;
    level.file = "hideout.lvl";
    playlist.AddLevel(level);
    // A level with neither file nor frame, kept in the list to test the empty lookups below.
    KyLevelPlaylistLevel unnamed;
    playlist.AddLevel(unnamed);
    EXPECT_FALSE(playlist.Validate());
    EXPECT_EQ(log.Count("Failed to find rich presence id for level filename hideout.lvl"), 1);
    EXPECT_EQ(playlist.GetLevels().size(), 3u) << "nothing is removed";
    EXPECT_EQ(playlist.FindLevelIndexByFrame("city"), 0);
    // Two levels now have an empty frame and one an empty file, yet an empty name finds nothing:
    // it means "not set" and is never a key.
    EXPECT_EQ(playlist.FindLevelIndexByFrame(""), -1);
    // The addresses are compared, so the lookup has to return the playlist's own element and not a
    // copy.
    EXPECT_EQ(playlist.FindLevelByFile("hideout.lvl"), &playlist.GetLevels()[1]);
    EXPECT_EQ(playlist.FindLevelByFile(""), nullptr);
    // The sample never sets richPresenceId on the level, so this value was filled in from the
    // matching entry.
    EXPECT_STREQ(playlist.FindLevel("city.lvl")->richPresenceId.CStr(), "ksiCity");
    EXPECT_NE(playlist.FindPatrolByName("vans"), nullptr);
    // Patrol names are matched with letter case, unlike chunk names in the library.
    EXPECT_EQ(playlist.FindPatrolByName("Vans"), nullptr);
}

TEST(KyLevelPlaylistTest, PlacementGroupsRefuseEmptyAndRepeatedIds)
{
    KyCapturingLogListener log;
    KyLevelPlaylist playlist;
    playlist.AddPlacementGroup("downtown", 2);
    // The first entry wins: the group keeps 2, and the 7 is dropped with a log message.
    playlist.AddPlacementGroup("downtown", 7);
    playlist.AddPlacementGroup("", 1);
    ASSERT_EQ(playlist.GetPlacementGroups().size(), 1u);
    // Groups are stored under the hash of their id, so a lookup has to hash the name first.
    EXPECT_EQ(playlist.GetPlacementGroups().at(KyHash::Compute("downtown")), 2);
    EXPECT_EQ(log.Count("Found duplicate placement group id 'downtown'"), 1);
    EXPECT_EQ(log.Count("Invalid id for placement group ''"), 1);
    playlist.AddObjectivePlaylist("a.xml");
    // A repeated objective playlist is not added again, so the list keeps one entry.
    playlist.AddObjectivePlaylist("a.xml");
    EXPECT_EQ(playlist.GetObjectivePlaylists().size(), 1u);
}

TEST(KyLevelLibraryTest, ChunkNamesDifferingInCaseAreOneChunkAndChunkSetsAreFoundExactly)
{
    KyCapturingLogListener log;
    KyLevelLibrary library;
    EXPECT_TRUE(library.IsOwnerCheckSet()) << "set until a start-up job has filled it";
    KyLevelChunkMetadata chunk;
    chunk.name = "Street_A";
    EXPECT_TRUE(library.AddChunkMetadata(chunk));
    // The same object is reused with a new spelling. The entry already added keeps "Street_A", so
    // the library holds its own copy.
    chunk.name = "street_a";
    EXPECT_FALSE(library.AddChunkMetadata(chunk));
    EXPECT_EQ(log.Count("Trying to add a duplicate entry in chunk metadata for chunk name street_a"), 1);
    EXPECT_EQ(library.GetChunkMetadataCount(), 1u);
    // A third spelling still finds the chunk, because names that differ only in case give the same
    // hash. The stored name keeps the spelling that was added first.
    EXPECT_STREQ(library.FindChunkMetadata(KyHash::Compute("STREET_A"))->name.CStr(), "Street_A");

    KyLevelChunkSet set;
    set.name = "downtown";
    library.AddChunkSet(set);
    // Chunk sets follow the other rule: "downtown" and "Downtown" are two sets, and the lookup
    // returns the second one, at index 1.
    set.name = "Downtown";
    library.AddChunkSet(set);
    ASSERT_NE(library.FindChunkSet("Downtown"), nullptr);
    EXPECT_EQ(library.FindChunkSet("Downtown"), &library.GetChunkSets()[1]);
    EXPECT_EQ(library.FindChunkSet("uptown"), nullptr);
    // A null name is allowed and gives no set.
    EXPECT_EQ(library.FindChunkSet(nullptr), nullptr);
    EXPECT_EQ(KyLevelLibrary::GetChunkTagCount(), 32u);
    // With 32 tags the valid indices are 0 to 31, so 32 is the first one outside: reading gives an
    // empty name and setting is refused.
    EXPECT_STREQ(library.GetChunkTagName(32), "");
    EXPECT_FALSE(library.SetChunkTagName(32, "x"));
    library.SetOwnerCheck(false);
    EXPECT_FALSE(library.IsOwnerCheckSet());
}
}  // namespace
