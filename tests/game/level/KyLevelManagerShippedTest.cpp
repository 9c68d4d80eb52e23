// The shipped city level built by the level manager through the game's own
// readers, map generator, prefab serializer and chunk creator on the job thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyLevelLibrarySerializer.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelManager.h"
#include "game/mission/KyMissionData.h"
#include "game/story/KyStoryAction.h"
#include "game/story/KyStoryActionManager.h"
#include "tests/game/level/KyLevelCreationTestSupport.h"
#include "tests/game/level/KyLevelManagerTestSupport.h"

namespace
{
class LevelManagerShippedTest : public KyLevelCreationTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelGlobalEntities", 4991, 5000);
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources.ScanForResources(data.c_str(), data.c_str(), 0);
        ASSERT_TRUE(KyLevelLibrarySerializer::LoadConfig(&m_resources, "design\\level\\levellibrary.xml", &m_library));
        KyLevelLibrarySerializer::LoadChunkMetadata(&m_resources, &m_library);
        KyLevelLibrarySerializer::LoadPrefabMetadata(&m_resources, &m_library);
        KyAsyncResourceCreator::SetInstance(&m_creator);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_creator.WaitUntilIdle();
        KyAsyncResourceCreator::SetInstance(nullptr);
        Fixture::TearDown();
    }

    KyResourceManager m_resources;
    KyLevelLibrary m_library;
    KyAsyncResourceCreator m_creator;
    KyGameUserManagerBase m_users;
    KyLevelManagerTest::FakeSessionLink m_link;
    std::unique_ptr<KyLevelManager> m_manager;
};

TEST_F(LevelManagerShippedTest, TheCityLevelIsBuiltAndItsSectionGoesLive)
{
    KyLevelManagerContext context;
    context.entities = KyEntityMgr::GetInstance();
    context.users = &m_users;
    context.resources = &m_resources;
    context.levelLibrary = &m_library;
    context.sessionLink = &m_link;
    m_manager = std::make_unique<KyLevelManager>(context, KyLevelManagerSettings());
    KyMissionData mission;
    mission.levelFile = "city_01.xml";
    mission.seed = 1234;
    ASSERT_TRUE(m_manager->BeginCreateLevel(mission, 0, 0, 0, 0));
    for (int32_t i = 0; i < 200 && m_manager->GetCurrentSection() < 0 && m_manager->GetExitMode() == -1; ++i)
    {
        m_manager->Tick(0.0f, false);
        KyLevelManagerTest::PumpJobs(m_creator);
    }
    ASSERT_EQ(1, m_manager->GetLevelStatus());
    EXPECT_EQ(-1, m_manager->GetExitMode());
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    KyLevel* level = m_manager->GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(2, level->GetPlaneCount());
    EXPECT_GT(level->GetLevelRange().m_width, 0.0f);
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    // The AI director's agents walk in at the enemy spawn points of the chunks.
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(Math::KyVector2(0.0f, 6.5f), 1000.0f);
    KyFindEnemySpawnsMessage::Send(query, 0.0f);
    EXPECT_GE(query.results.size(), 2u);
    for (const auto& spawn : query.results)
        EXPECT_EQ(spawn.kind, 5) << "agents appear where they stand";
}

TEST_F(LevelManagerShippedTest, TheCityStoryLoadsAndItsSectionStartRunsUntilThePlayersLand)
{
    KyStoryActionManager story(&m_users, nullptr);
    KyLevelManagerContext context;
    context.entities = KyEntityMgr::GetInstance();
    context.users = &m_users;
    context.resources = &m_resources;
    context.levelLibrary = &m_library;
    context.sessionLink = &m_link;
    context.story = &story;
    m_manager = std::make_unique<KyLevelManager>(context, KyLevelManagerSettings());
    KyMissionData mission;
    mission.levelFile = "city_01.xml";
    mission.seed = 1234;
    ASSERT_TRUE(m_manager->BeginCreateLevel(mission, 0, 0, 0, 0));
    for (int32_t i = 0; i < 200 && m_manager->GetCurrentSection() < 0 && m_manager->GetExitMode() == -1; ++i)
    {
        m_manager->Tick(0.0f, false);
        KyLevelManagerTest::PumpJobs(m_creator);
    }
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    const auto& roots = m_manager->GetSection(0)->storyActions;
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_STREQ(roots[0]->GetName(), "OnSectionStart");
    EXPECT_EQ(m_log.Count("Starting root action OnSectionStart"), 1);
    EXPECT_EQ(m_log.Count("City section started"), 1);
    // No HUD answers that the opening fall is over, so the story waits.
    story.Tick(1.0f / 60.0f);
    story.Tick(1.0f / 60.0f);
    EXPECT_EQ(story.GetRootActionCount(), 1u);
    EXPECT_EQ(m_log.Count("City players landed"), 0);
    m_manager.reset();
}
}  // namespace
