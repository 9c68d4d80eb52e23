// The map screen between levels builds the first local user's node map on
// entry and sets out from the map's start row.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/profile/KyEconomyTestWorld.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// The map screen stores its draws and patrols through the between-level
// profile steps, which the game manager hands it; these tests do the same.
class KyNodeMapScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { KyMissionProfileSteps::InstallNodeMapSource(); }
};

// The map screen builds the first local user's node map on entry, and the
// host sets out from the start row's level block.
TEST_F(KyNodeMapScreenTest, TheNodeMapScreenBuildsTheUsersMapAndSetsOutFromItsStartRow)
{
    KyEconomyTestWorld world(1);
    KyGameDesignData& design = world.Loot().Design();
    auto* playlist = new KyLevelPlaylist();
    playlist->m_startRow = 1;
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = std::string(name) == "third" ? 100 : 0;  // only the third is placed
        playlist->AddLevel(level);
    }
    ASSERT_TRUE(design.GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    KyGameUserProfile& profile = world.Profile(0);
    std::vector<std::string> chosen;
    {
        KyNodeMapMenu menu(&users, nullptr);
        menu.GetHostAdvanceEvent().Add(
            [](void* c, const KyNodeMapLevelChoice& choice) {
                static_cast<std::vector<std::string>*>(c)->push_back(choice.levelFile.CStr());
            },
            &chosen);
        // Without a node map the screen has no map and goes round the playlist.
        menu.OnEnter(nullptr);
        EXPECT_EQ(menu.GetBuiltMap(), nullptr);
        menu.Tick(0.0f);
        profile.GetNodeMapInfo().m_randSeed = 1234;
        menu.OnEnter(nullptr);
        const KyNodeMapMenuNeighborhood* map = menu.GetBuiltMap();
        ASSERT_NE(map, nullptr);
        int32_t startLevels = 0;
        for (const KyNodeMapMenuNeighborhood::Node& node : map->GetNodes())
            startLevels += node.gridY == 0 && node.levelNode ? 1 : 0;
        EXPECT_EQ(startLevels, 1) << "the playlist's one start level";
        menu.Tick(0.0f);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"second.xml", "third.xml"}));
}

// Without a map the screen goes round the playlist, passing over a level the
// map never places (span 0): the bonus level is not the next level in turn.
TEST_F(KyNodeMapScreenTest, WithoutAMapTheRoundPassesOverALevelTheMapNeverPlaces)
{
    KyEconomyTestWorld world(1);
    auto* playlist = new KyLevelPlaylist();
    for (const auto& [name, span] : {std::pair{"city", 1}, std::pair{"bonus", 0}, std::pair{"park", 1}})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = span;
        playlist->AddLevel(level);
    }
    ASSERT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    world.Users().GetActiveGameUser(0)->m_local = true;
    std::vector<std::string> chosen;
    KyNodeMapMenu menu(&world.Users(), nullptr);
    menu.GetHostAdvanceEvent().Add(
        [](void* c, const KyNodeMapLevelChoice& choice) {
            static_cast<std::vector<std::string>*>(c)->push_back(choice.levelFile.CStr());
        },
        &chosen);
    for (int round = 0; round < 3; ++round)
    {
        menu.OnEnter(nullptr);
        menu.Tick(0.0f);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"park.xml", "city.xml", "park.xml"}));
}

// The first build of a node map keeps its draw count with the user's node
// map; a later build that takes another number of draws (another machine's
// data, or a generator that changed) is reported, and the map still shows.
TEST_F(KyNodeMapScreenTest, TheFirstBuildKeepsItsDrawCountAndALaterDifferentCountIsReported)
{
    KyEconomyTestWorld world(1);
    KyGameDesignData& design = world.Loot().Design();
    auto* playlist = new KyLevelPlaylist();
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = 10;
        playlist->AddLevel(level);
    }
    ASSERT_TRUE(design.GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
    info.m_randSeed = 99;
    KyCapturingLogListener log;
    KyNodeMapMenu menu(&users, nullptr);
    menu.SetAdvanceOnFirstTick(false);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const uint32_t draws = info.m_valRand;
    EXPECT_GT(draws, 0u) << "the weighted picks drew";
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency"), 0) << "the same data draws the same number";

    info.m_valRand = draws + 1;
    menu.OnEnter(nullptr);
    EXPECT_NE(menu.GetBuiltMap(), nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency: expected random calls=" + std::to_string(draws + 1) +
                        " actual=" + std::to_string(draws)),
              1);
    EXPECT_EQ(info.m_valRand, draws + 1) << "a mismatch keeps the expected count";

    info.m_valAlg = 2;
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Cannot build node map with algorithm id 2 (max supported id is 1)"), 1);
    EXPECT_NE(menu.GetBuiltMap(), nullptr) << "the map is built all the same";
}
}  // namespace
