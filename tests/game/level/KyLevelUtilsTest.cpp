/*
 * Checks the level helper functions against worked numbers: story playlist lookups, wrap
 * arithmetic, random positions, text parsers, file collection and the choice of a player spawn.
 * The playlist and story library reach KyLevelUtils through static setters, so the fixture that
 * installs them also takes them out again. Random functions are checked by counting draws on the
 * generator and by replaying a copy of it, which fixes how far one call advances the sequence.
 * Spawn choice runs through the entity message system: a subscribed entity answers the search
 * message with a list the test fills in, and the chosen position and entry value come back through
 * output arguments.
 */
#include "game/level/KyPlayerSpawnMessage.h"
#include "game/level/KyLevelUtils_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/data/KyStoryLibrary.h"
#include "game/level/KyLevelSectionData.h"
#include "game/camera/KyCameraUtils.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
using LevelUtilsGenerator = KyRandNumGenerator<KyRandomSeed>;

// The source lambda captures nothing, so it reads the playlist through this variable. A test can
// set it to null while the source itself stays installed.
const KyLevelPlaylist* g_levelUtilsTestPlaylist = nullptr;

// Installs a story library and a playlist with three bosses before each test. Both are members of
// the fixture, so the pointers handed out are valid only until the test ends.
class LevelUtilsPlaylistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_levelUtilsTestPlaylist = &m_playlist;
        KyLevelUtils::SetStoryLibrary(&m_story);
        KyLevelUtils::SetHostLevelPlaylistSource([]() { return g_levelUtilsTestPlaylist; });
        // Boss 0 keeps its default grade mode, which the tests below expect to be 0. Bosses 1 and
        // 2 get 1 and -1, so the answer shows which entry was read.
        std::vector<KyLevelPlaylistBossSettings> bosses(3);
        bosses[1].firstCycleKillStatGradeMode = 1;
        bosses[2].firstCycleKillStatGradeMode = -1;
        m_playlist.SetBossSettings(bosses);
    }
    // The setters hold state outside the fixture. Without these resets the next test could reach
    // m_story and m_playlist after they are destroyed.
    void TearDown() override
    {
        KyLevelUtils::SetStoryLibrary(nullptr);
        KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
        g_levelUtilsTestPlaylist = nullptr;
    }
    KyStoryLibrary m_story;
    KyLevelPlaylist m_playlist;
};

TEST_F(LevelUtilsPlaylistTest, StoryPlaylistEntriesAreReadInsideTheListOnly)
{
    ASSERT_TRUE(m_story.AddHqDoorPlaylistEntry("hq_a"));
    ASSERT_TRUE(m_story.AddHqDoorPlaylistEntry("hq_b"));
    EXPECT_STREQ(KyLevelUtils::GetStoryPlaylistEntry(0), "hq_a");
    EXPECT_STREQ(KyLevelUtils::GetStoryPlaylistEntry(1), "hq_b");
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(KyLevelUtils::GetStoryPlaylistEntry(2), nullptr);
    EXPECT_EQ(KyLevelUtils::GetStoryPlaylistEntry(-1), nullptr);
    // Index 0 worked a moment ago, so the null that follows comes from the absent library and not
    // from the index.
    KyLevelUtils::SetStoryLibrary(nullptr);
    EXPECT_EQ(KyLevelUtils::GetStoryPlaylistEntry(0), nullptr);
}

// The mission count serves directly as the boss index. With three bosses, count 2 is the last one:
// it ends the story and gives mode -1. Count 1 gives mode 1 and the story goes on. Counts 3 and -1
// lie outside the list and give false and 0, as does a level that is not an HQ level.
TEST_F(LevelUtilsPlaylistTest, TheHqLevelOfTheLastBossEndsTheStoryAndEachBossGivesItsGradeMode)
{
    struct Case
    {
        bool hqLevel;
        int32_t bossMissionCount;
        bool endStory;
        int8_t gradeMode;
    };
    const Case cases[] = {
        {true, 2, true, -1}, {true, 1, false, 1},  {true, 0, false, 0},   {true, 3, false, 0},
        {true, -1, false, 0}, {false, 2, false, 0}, {false, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KyLevelUtils::GetEndStoryOnLevelComplete(c.hqLevel, c.bossMissionCount), c.endStory)
            << c.hqLevel << " " << c.bossMissionCount;
        EXPECT_EQ(KyLevelUtils::GetKillStateGradeModeOnLevelComplete(c.hqLevel, c.bossMissionCount), c.gradeMode)
            << c.hqLevel << " " << c.bossMissionCount;
    }
    // A host user without a playlist: the neutral answers.
    g_levelUtilsTestPlaylist = nullptr;
    EXPECT_FALSE(KyLevelUtils::GetEndStoryOnLevelComplete(true, 2));
    EXPECT_EQ(KyLevelUtils::GetKillStateGradeModeOnLevelComplete(true, 1), 0);
}

// The range includes its minimum and excludes its maximum, so 10 in [0, 10] becomes 0. For 25 in
// [5, 15] the distance from the left edge is 20, two full turns, which lands on 5. Values several
// turns below are handled too: -21 + 30 = 9.
TEST(LevelWrapTest, WrapBringsValuesIntoTheRange)
{
    struct Case
    {
        float value, min, max, expected;
    };
    const Case cases[] = {
        {12.0f, 0.0f, 10.0f, 2.0f}, {-1.0f, 0.0f, 10.0f, 9.0f}, {10.0f, 0.0f, 10.0f, 0.0f},
        {25.0f, 5.0f, 15.0f, 5.0f}, {3.0f, 0.0f, 10.0f, 3.0f},  {-21.0f, 0.0f, 10.0f, 9.0f},
        // An empty or reversed range leaves the value alone instead of dividing by 0.
        {7.0f, 4.0f, 4.0f, 7.0f},   {7.0f, 10.0f, 0.0f, 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KyMathUtils::Wrap(c.value, c.min, c.max), c.expected) << c.value << " [" << c.min << "," << c.max << "]";

    // The ends span 100 while the third value, the width, is 50. 230 lies 130 past the left edge,
    // one turn of 100 is taken off, and 130 is left.
    const KyLevelRange range{100.0f, 200.0f, 50.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(KyMathUtils::WrapRange(230.0f, &range), 130.0f);
    // WrapToWidth uses the width field and no left edge.
    EXPECT_FLOAT_EQ(KyMathUtils::WrapToWidth(130.0f, &range), 30.0f);
    // This case tells the width from the span: -10 + 50 = 40, whereas a span of 100 would give 90.
    // The value 130 cannot show it, since both leave 30.
    EXPECT_FLOAT_EQ(KyMathUtils::WrapToWidth(-10.0f, &range), 40.0f);
    // Without a range the value comes back unchanged.
    EXPECT_FLOAT_EQ(KyMathUtils::WrapToWidth(130.0f, nullptr), 130.0f);
}

// From 1 to 9 in a level of width 10 the direct way is 8 and the way over the edge is 2, so the
// distance is 2. The delta carries the direction from the first argument to the second: 1 to 9
// goes down through 0 and gives -2, and 9 to 1 gives +2.
TEST(LevelWrapTest, DistanceAndDeltaTakeTheShorterWay)
{
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDistance(1.0f, 9.0f, 0.0f, 10.0f), 2.0f);
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDistance(2.0f, 5.0f, 0.0f, 10.0f), 3.0f);
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDelta(1.0f, 9.0f, 0.0f, 10.0f), -2.0f);
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDelta(9.0f, 1.0f, 0.0f, 10.0f), 2.0f);
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDelta(2.0f, 5.0f, 0.0f, 10.0f), 3.0f);
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDelta(5.0f, 2.0f, 0.0f, 10.0f), -3.0f);
    // Inputs outside the range count by their wrapped place: 21 is 1 and 39 is 9, hence -2 again.
    EXPECT_FLOAT_EQ(KyMathUtils::WrappedDelta(21.0f, 39.0f, 0.0f, 10.0f), -2.0f);
}

// An interval crossing an end is cut into two pieces, returned in ascending order: 8 to 12 becomes
// 0 to 2 and 8 to 10. Pieces that overlap are joined, so -2 to 9, which would be 0 to 9 and 8 to
// 10, comes out as the whole range. The same happens when the interval is longer than the range,
// as 1 to 12 is.
TEST(LevelWrapTest, SplitWrappedIntervalCutsAtTheEnds)
{
    struct Case
    {
        KyLevelUtils::tInterval in;
        std::vector<KyLevelUtils::tInterval> out;
    };
    const Case cases[] = {
        {{-2.0f, 3.0f}, {{0.0f, 3.0f}, {8.0f, 10.0f}}},
        {{-2.0f, 9.0f}, {{0.0f, 10.0f}}},
        {{8.0f, 12.0f}, {{0.0f, 2.0f}, {8.0f, 10.0f}}},
        {{2.0f, 5.0f}, {{2.0f, 5.0f}}},
        {{-1.0f, 11.0f}, {{0.0f, 10.0f}}},
        {{1.0f, 12.0f}, {{0.0f, 10.0f}}},
    };
    for (const Case& c : cases)
    {
        // The vector starts with a leftover entry. The size check below fails unless the call
        // clears it first.
        std::vector<KyLevelUtils::tInterval> out{{99.0f, 99.0f}};
        EXPECT_TRUE(KyLevelUtils::SplitWrappedInterval(c.in, 0.0f, 10.0f, out));
        ASSERT_EQ(out.size(), c.out.size()) << c.in.from << " " << c.in.to;
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_FLOAT_EQ(out[i].from, c.out[i].from);
            EXPECT_FLOAT_EQ(out[i].to, c.out[i].to);
        }
    }
    std::vector<KyLevelUtils::tInterval> out;
    // A NaN end is refused, and nothing is put in the list.
    EXPECT_FALSE(KyLevelUtils::SplitWrappedInterval({std::nanf(""), 1.0f}, 0.0f, 10.0f, out));
    EXPECT_TRUE(out.empty());
}

TEST(LevelRandomTest, RandomPointsAndLevelXDrawOnceEach)
{
    LevelUtilsGenerator generator;
    float x = -1.0f;
    // No intervals means no point, and the call reports false.
    EXPECT_FALSE(KyLevelUtils::RandomPointInIntervals(generator, {}, x));
    // An interval of zero length has just one possible point, so it is returned without using the
    // generator. The draw count of 0 below covers this call and the failed one before it.
    EXPECT_TRUE(KyLevelUtils::RandomPointInIntervals(generator, {{3.0f, 3.0f}}, x));
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_EQ(generator.GetDrawCount(), 0u);
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE(KyLevelUtils::RandomPointInIntervals(generator, {{0.0f, 1.0f}, {8.0f, 10.0f}}, x));
        EXPECT_TRUE((x >= 0.0f && x <= 1.0f) || (x >= 8.0f && x <= 10.0f)) << x;
    }
    // One draw settles both which interval is used and where in it the point lies, so 200 calls
    // advance the generator by exactly 200.
    EXPECT_EQ(generator.GetDrawCount(), 200u);

    // Narrower than twice the minimum: half a level away.
    LevelUtilsGenerator narrow;
    // The width is 10 and twice the minimum is 12, so no target can be 6 away in both directions.
    // The result is 2 + 5 = 7, and one draw is used up all the same, which keeps the sequence in
    // step whichever case applies.
    const float half = KyLevelUtils::GenerateRandomLevelX(2.0f, 6.0f, 8.0f, 0.0f, 10.0f, narrow);
    EXPECT_FLOAT_EQ(half, 7.0f);
    EXPECT_EQ(narrow.GetDrawCount(), 1u);
    // min(width, 2 x max) exactly 2 x min: base +- min, by the draw modulo 100.
    LevelUtilsGenerator exact;
    // The copy is taken before the call, so its draw is the same number the call will see.
    LevelUtilsGenerator copy = exact;
    const float expected = copy.Draw() % 100u < 50u ? 8.0f : 2.0f;
    // The minimum is half the width here, so both directions meet in one point: 5 + 3 = 8 wraps to
    // 2, and 5 - 3 is 2 already.
    EXPECT_FLOAT_EQ(KyLevelUtils::GenerateRandomLevelX(5.0f, 3.0f, 5.0f, 0.0f, 6.0f, exact), KyMathUtils::Wrap(expected, 0.0f, 6.0f));
    EXPECT_EQ(exact.GetDrawCount(), 1u);
    LevelUtilsGenerator wide;
    for (int i = 0; i < 200; ++i)
    {
        const float target = KyLevelUtils::GenerateRandomLevelX(50.0f, 10.0f, 20.0f, 0.0f, 100.0f, wide);
        // The target may lie on either side of 50, so the distance is measured round the level.
        // The small tolerance in the checks allows for float rounding.
        const float distance = KyMathUtils::WrappedDistance(target, 50.0f, 0.0f, 100.0f);
        EXPECT_GE(distance, 10.0f - 0.001f);
        EXPECT_LE(distance, 20.0f + 0.001f);
    }
    EXPECT_EQ(wide.GetDrawCount(), 200u);
}

// The grade mode names must match exactly, including case down to the last letter. Unknown text,
// empty text and null all give -1.
TEST(LevelUtilsTextTest, ParsersAndLookups)
{
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode("lettergrade"), 0);
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode("passnopass"), 1);
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode("PassNoPass"), -1);
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode("passnopasS"), -1);
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode(""), -1);
    EXPECT_EQ(KyLevelUtils::ParseKillStatGradeMode(nullptr), -1);

    std::vector<KyLevelSelectionValue> values(2);
    values[0].name = "a";
    values[0].value = 4;
    values[1].name = "b";
    values[1].value = 7;
    EXPECT_EQ(KyLevelUtils::GetSelectionValue("b", values), 7);
    // A name that is not found gives 0, so a caller cannot tell it from a selection whose value is
    // 0.
    EXPECT_EQ(KyLevelUtils::GetSelectionValue("B", values), 0);

    KyLevelPlaneSettings settings;
    EXPECT_FALSE(KyLevelUtils::HasPlaneScrollSettings(settings));
    settings.velocityY = 0.5f;
    EXPECT_TRUE(KyLevelUtils::HasPlaneScrollSettings(settings));
    // Put back to 0 so that the NaN alone decides the next answer. A NaN counts as a setting.
    settings.velocityY = 0.0f;
    settings.cameraScaleX = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(KyLevelUtils::HasPlaneScrollSettings(settings));
}

// The cells of the maps hold hashes of chunk names; a chunk leads to its prefabs, and a prefab to
// its file and animations. The chunk "hill" occurs three times and both prefabs use "bark", yet
// each name is listed once. The tree prefab comes first in the chunk, but a_stones.xml precedes
// z_plants.xml because the output is sorted.
TEST(LevelUtilsFilesTest, CollectReferencedFilesListsEachFileOnceSorted)
{
    KyLevelLibrary library;
    KyLevelChunkMetadata chunk;
    chunk.name = "hill";
    chunk.prefabIds = {KyStringFixed<64>("tree"), KyStringFixed<64>("rock")};
    library.AddChunkMetadata(chunk);
    KyLevelPrefabMetadata tree;
    tree.id = "tree";
    tree.prefabFile = "z_plants.xml";
    tree.anims = {KyStringFixed<64>("leaves"), KyStringFixed<64>("bark")};
    library.AddPrefabMetadata(tree);
    KyLevelPrefabMetadata rock;
    rock.id = "rock";
    rock.prefabFile = "a_stones.xml";
    rock.anims = {KyStringFixed<64>("bark")};
    library.AddPrefabMetadata(rock);

    KyCapturingLogListener log;
    std::vector<KyLevelMap> maps(2);
    const uint32_t hill = KyHash::Compute("hill");
    maps[0].SetCells({hill, hill, KyLevelMap::kEmptyCell});
    // No chunk in the library has the hash 0x1234. The call logs it and still returns true with
    // the files of the remaining cells.
    maps[1].SetCells({hill, 0x1234u});
    maps[1].SetSourcePlaneName("ground");
    std::vector<KyStringFixed<64>> files, anims;
    ASSERT_TRUE(KyLevelUtils::CollectReferencedFiles(&library, maps, files, anims));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_STREQ(files[0].CStr(), "a_stones.xml");
    EXPECT_STREQ(files[1].CStr(), "z_plants.xml");
    ASSERT_EQ(anims.size(), 2u);
    EXPECT_STREQ(anims[0].CStr(), "bark");
    EXPECT_STREQ(anims[1].CStr(), "leaves");
    EXPECT_EQ(log.Count("Found an invalid chunk in non-duplicate plane"), 1);
    EXPECT_EQ(log.Count("Failed to find chunk data for chunk hash 0x1234."), 1);
    // The vector still holds two names from the call above, so the empty check shows that a failed
    // call clears it.
    EXPECT_FALSE(KyLevelUtils::CollectReferencedFiles(nullptr, maps, files, anims));
    EXPECT_TRUE(files.empty());
}

// Sets up one entity that answers FindPlayerSpawns with whatever m_spawns holds at that moment.
// Tests can therefore replace the list between calls without touching the entity.
class LevelSpawnTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_spawner = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("spawns", 0);
        component->m_onMessage = [this](KyEntityMessage& m) {
            // The message carries pointers: the argument is the list to extend and the result is
            // the running weight total. Weights are added to the total, so several spawners can
            // answer the same message.
            auto* list = m.GetArgument<std::vector<KyPlayerSpawnMessage::tSpawnInfo>*>();
            for (const KyPlayerSpawnMessage::tSpawnInfo& spawn : m_spawns)
            {
                list->push_back(spawn);
                *m.GetResult<uint32_t*>() += spawn.weight;
            }
            return int32_t(kMsgResultHandled);
        };
        m_spawner->AddComponent(component);
        // The message goes to subscribers, so without this line the search would find no spawns.
        Mgr()->SubscribeToMsg(m_spawner->GetHandle(), KyHash::Compute("FindPlayerSpawns"));
    }

    KySmartPointer<KyEntity> m_spawner;
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> m_spawns;
};

TEST_F(LevelSpawnTest, HeaviestSpawnWinsWithoutADrawAndEqualWeightsDrawOnce)
{
    LevelUtilsGenerator generator;
    float position[2] = {0.0f, 0.0f};
    int32_t entry = -1;
    // m_spawns is still empty, so there is nothing to choose.
    EXPECT_FALSE(KyLevelUtils::ChoosePlayerSpawn(0, 0.0f, generator, position, entry));

    // The values are x, y, weight and entry animation. The weights add up to 12, and the second
    // spawn wins with weight 5.
    m_spawns = {{1.0f, 2.0f, 3, 0}, {5.0f, 6.0f, 5, 7}, {9.0f, 1.0f, 4, 2}};
    // One leftover entry at the start: a size of 3 afterwards means the search emptied the list
    // first.
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> found(1);
    EXPECT_EQ(KyPlayerSpawnMessage::FindPlayerSpawns(found), 12u);
    EXPECT_EQ(found.size(), 3u);
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(0, 0.0f, generator, position, entry));
    EXPECT_FLOAT_EQ(position[0], 5.0f);
    EXPECT_FLOAT_EQ(position[1], 6.0f);
    EXPECT_EQ(entry, 7);
    EXPECT_EQ(generator.GetDrawCount(), 0u);

    m_spawns = {{1.0f, 2.0f, 2, 0}, {5.0f, 6.0f, 2, 7}, {9.0f, 1.0f, 2, 3}};
    LevelUtilsGenerator copy = generator;
    // Equal weights are settled by the draw modulo the number of tied spawns. The copy predicts
    // that index before the real call uses the same draw.
    const uint32_t index = copy.Draw() % 3u;
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(0, 0.0f, generator, position, entry));
    EXPECT_FLOAT_EQ(position[0], m_spawns[index].x);
    EXPECT_EQ(generator.GetDrawCount(), 1u);
}
TEST_F(LevelSpawnTest, ModesKeepTheSpawnsInViewOrNearAPlayer)
{
    // The spawn at x 0 is by far the heaviest, so entry 1 is the answer whenever a mode removes
    // nothing. Any other entry shows that the filter worked.
    m_spawns = {{0.0f, 0.0f, 9, 1}, {30.0f, 0.0f, 2, 2}, {4.0f, 3.0f, 1, 3}};
    LevelUtilsGenerator generator;
    float position[2] = {0.0f, 0.0f};
    int32_t entry = -1;

    // Mode 1: the camera sees [20, 40] (plus 1): only the spawn at 30 is left.
    KyCameraOrthographic camera;
    camera.SetSize(20.0f, 10.0f);
    camera.SetPosition(30.0f, 0.0f);
    KyActiveCameraStub active;
    active.Set(&camera);
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(1, 0.0f, generator, position, entry));
    EXPECT_EQ(entry, 2);
    active.Set(nullptr);

    // Modes 2 and 3 need the game users; the reference is the player at x 28.
    EXPECT_FALSE(KyLevelUtils::ChoosePlayerSpawn(2, 0.0f, generator, position, entry));
    KyGameUserManagerBase users;
    KyGameUserBase local;
    users.m_users[0] = &local;
    KyGameServices::Get().m_userManager = &users;
    KySmartPointer<KyEntity> player(new KyEntity());
    player->SetPosition(28.0f, 0.0f);
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    // Slot 0 links this entity to users.m_users[0], through which the modes can tell a local
    // player from a remote one.
    KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), 0);
    // The spawn at 30 is 2 away from the player; those at 0 and at (4, 3) are more than 20 away
    // and drop out.
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(2, 0.0f, generator, position, entry));
    EXPECT_EQ(entry, 2);  // within 5 of the player
    // A remote user's character is no reference in mode 2: nothing is removed.
    local.m_local = false;
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(2, 0.0f, generator, position, entry));
    EXPECT_EQ(entry, 1);
    // Mode 3 accepts the remote user's character as a reference, so the filter applies again.
    ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(3, 0.0f, generator, position, entry));
    EXPECT_EQ(entry, 2);
    // Spawns as close as the separation to a player are dropped.
    EXPECT_FALSE(KyLevelUtils::ChoosePlayerSpawn(3, 2.0f, generator, position, entry));
    EXPECT_EQ(generator.GetDrawCount(), 0u);

    // The player registry and the services outlive this test, while users and local are on its
    // stack, so both links are cut here.
    KyGameEntityUtils::ClearPlayerCharacters();
    KyGameServices::Get().m_userManager = nullptr;
    // local is declared after users and is destroyed first, so the slot must not keep pointing at
    // it.
    users.m_users[0] = nullptr;
}
}  // namespace
