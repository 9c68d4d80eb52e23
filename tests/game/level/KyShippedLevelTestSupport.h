#pragma once

// A level manager over the shipped data: the game's own level library,
// chunk and prefab files read from data/, and the job thread that builds a
// level's sections.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyLevelLibrarySerializer.h"
#include "game/level/KyLevel.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelManager.h"
#include "game/data/KyMissionData.h"
#include "game/flow/KyLevelEntityBuilder.h"
#include "game/level/KyLevelCreationBackend.h"
#include "game/story/KyStoryFileReader.h"
#include "tests/game/level/KyLevelCreationTestSupport.h"
#include "tests/game/level/KyLevelManagerTestSupport.h"

namespace KyShippedLevelTest
{
class Fixture : public KyLevelCreationTest::Fixture
{
protected:
    void SetUp() override
    {
        KyLevelCreationTest::Fixture::SetUp();
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelGlobalEntities", 4991, 5000);
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources.ScanForResources(data.c_str(), data.c_str(), 0);
        ASSERT_TRUE(KyLevelLibrarySerializer::LoadConfig(&m_resources, "design\\level\\levellibrary.xml", &m_library));
        KyLevelLibrarySerializer::LoadChunkMetadata(&m_resources, &m_library);
        KyLevelLibrarySerializer::LoadPrefabMetadata(&m_resources, &m_library);
        KyAsyncResourceCreator::SetInstance(&m_creator);
        // The levels' story files are read with the story's parser, as the game manager installs it.
        KyLevelCreationBackend::SetStoryFileLoader(&KyStoryFileReader::Load);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_creator.WaitUntilIdle();
        KyAsyncResourceCreator::SetInstance(nullptr);
        KyLevelCreationTest::Fixture::TearDown();
    }

    // The level manager's context over the shipped data, for these users.
    KyLevelManagerContext Context(KyGameUserManagerBase* users = nullptr)
    {
        KyLevelManagerContext context;
        context.entities = KyEntityMgr::GetInstance();
        context.users = users != nullptr ? users : &m_users;
        context.resources = &m_resources;
        context.levelLibrary = &m_library;
        context.sessionLink = &m_link;
        context.entityBuilder = &KyLevelEntityBuilder::Get();
        return context;
    }
    // Builds the mission's level until its first section is live (or the
    // level asks to be left).
    void Build(const KyLevelManagerContext& context, const KyMissionData& mission)
    {
        m_manager = std::make_unique<KyLevelManager>(context, KyLevelManagerSettings());
        ASSERT_TRUE(m_manager->BeginCreateLevel(mission, 0, 0, 0, 0));
        for (int32_t i = 0; i < 200 && m_manager->GetCurrentSection() < 0 && m_manager->GetExitMode() == -1; ++i)
            Pump();
    }
    // One tick of the level manager and of the creation jobs.
    void Pump()
    {
        m_manager->Tick(0.0f, false);
        KyLevelManagerTest::PumpJobs(m_creator);
    }

    KyResourceManager m_resources;
    KyLevelLibrary m_library;
    KyAsyncResourceCreator m_creator;
    KyGameUserManagerBase m_users;
    KyLevelManagerTest::FakeSessionLink m_link;
    std::unique_ptr<KyLevelManager> m_manager;
};
}  // namespace KyShippedLevelTest
