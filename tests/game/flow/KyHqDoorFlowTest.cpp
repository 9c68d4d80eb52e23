// The HQ on the shipped playlist: the node map's HQ block carries the
// "prelevel" "hqdoor" modifier, so the mission for the boss the group has
// reached opens on the story's HQ door level of that boss ("hq_intro" for
// the first, "hq_hangar" for the second), whose story leads on into the HQ.
// The level of the HQ row is built as an HQ level (a won one completes the
// mission); a plain block's level is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/game/flow/KyLocalSessionNet.h"
// The mission state, its level manager and the mission record come with the fixture.
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyHqDoorFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    // The running level's answer to the HQ question the results ask.
    static bool LevelSaysHq()
    {
        KyEntityMessage query(KyHash::Compute("PlayerStatsIsHqLevel"));
        query.SetArgument<bool>(false);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(query);
        return query.GetArgument<bool>();
    }
};

TEST_F(KyHqDoorFlowTest, TheHqOfTheBossReachedOpensOnTheStorysDoorLevelOfThatBoss)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    const KyLevelPlaylist* playlist = m_game->GetCurrentLevelPlaylist();
    ASSERT_NE(playlist, nullptr);
    const struct
    {
        int32_t bossMissions;
        const char* doorChunkSet;
    } cases[] = {{0, "city"}, {1, "checkpoint"}};
    for (const auto& c : cases)
    {
        // The HQ block as the node map configures it for the boss reached.
        KyGameUserNodeMapInfo::tBossMissionInfo progress;
        progress.bossMissions = c.bossMissions;
        KyNodeMapMenuUtils::Generator generator;
        KyNodeConfigureInfo configure;
        KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(0, 8, generator, progress, playlist, configure);
        const bool door = std::any_of(configure.generatedModifiers.begin(), configure.generatedModifiers.end(),
                                      [](const KyLevelModifier& modifier) {
                                          return modifier.statId == KyHash::Compute("prelevel") &&
                                                 modifier.paramText.EqualsCString("hqdoor");
                                      });
        EXPECT_TRUE(door) << "the HQ of boss " << c.bossMissions << " has its door";
        KyNodeMapLevelChoice choice;
        choice.levelFile = configure.hqLevelFile;
        choice.levelModifiers = configure.generatedModifiers;
        choice.hqDoorLevelIndex = KyNodeMapMenuUtils::GetBossIndex(progress, playlist->GetBossSettings());
        EXPECT_EQ(choice.hqDoorLevelIndex, c.bossMissions);

        Mission()->Exit(1);
        FillPendingMissionFromNodeMap(choice, false, *KyRandNumManager::GetInstance());
        Mission()->Enter(1);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); })) << c.bossMissions;
        const KyLevelManager* level = Mission()->GetLevelManager();
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->GetSectionCount(), 2) << "the door, then the HQ level";
        EXPECT_EQ(level->GetCurrentSection(), 0);
        EXPECT_TRUE(LevelSaysHq()) << c.bossMissions;
        const KyLevelSectionData* section = level->GetSection(0);
        ASSERT_FALSE(section->planes.empty());
        ASSERT_FALSE(section->planes[0].chunkSets.empty());
        EXPECT_STREQ(section->planes[0].chunkSets[0].CStr(), c.doorChunkSet) << c.bossMissions;
        EXPECT_EQ(section->planes[0].mapWidth, 2u);
        EXPECT_NE(level->GetSection(1)->planes[0].mapWidth, 2u) << "the HQ level itself follows";
        // The door's story takes the players on into the HQ once they landed.
        EXPECT_TRUE(m_start.RunTicksUntil(
            [&] {
                const KyLevelManager* now = Mission()->GetLevelManager();
                return now != nullptr && now->GetCurrentSection() == 1 && InRunLevel();
            },
            3600))
            << c.bossMissions;
        EXPECT_TRUE(LevelSaysHq()) << "the HQ itself, " << c.bossMissions;
    }
    // A block below the HQ row: the city, no door.
    KyNodeMapLevelChoice block;
    block.levelFile = "city_01.xml";
    Mission()->Exit(1);
    FillPendingMissionFromNodeMap(block, false, *KyRandNumManager::GetInstance());
    Mission()->Enter(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    EXPECT_EQ(Mission()->GetLevelManager()->GetSectionCount(), 1);
    EXPECT_FALSE(LevelSaysHq());
}
}  // namespace
