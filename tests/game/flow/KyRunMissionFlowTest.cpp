// The running game from the front end into a level: the run-mission state
// creates the level manager, loads the shipped city level through its
// sub-states, runs it and goes back to the front end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "game/actors/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyRunMission_local.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelManager.h"
#include "game/mission/KyMissionData.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
class KyRunMissionFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = m_start.StartShippedGame();
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                if ((line.level >= 1 && line.level < 3) || line.function.find("Level") != std::string::npos ||
                    line.function.find("RunMission") != std::string::npos)
                    std::printf("log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
        m_start.StopGame();
        ResetPendingMission();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) && Mission()->IsSubStateOnTop(subState);
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyCapturingLogListener m_log;
};

TEST_F(KyRunMissionFlowTest, TheFrontEndGoesIntoTheCityLevelWhichLoadsRunsAndEndsCleanly)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }))
        << "top state " << (m_game->GetTopGameStateName() ? m_game->GetTopGameStateName() : "none");
    KyRunMissionGameState* mission = Mission();
    KyLevelManager* level = mission->GetLevelManager();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLevelStatus(), 1);
    EXPECT_EQ(level->GetCurrentSection(), 0);
    ASSERT_NE(level->GetCurrentLevel(), nullptr);
    EXPECT_GT(level->GetCurrentLevel()->GetPlaneCount(), 0);
    EXPECT_EQ(KyGameServices::Get().m_characterManager, mission->GetCharacterManager());
    // The level's templates have their one-byte ids: the fixed names first.
    KyGameSessionIdRegistry* ids = m_game->GetDesignData()->GetIdRegistry();
    EXPECT_EQ(ids->GetU8IdFromString(2, "duvev"), 1);
    EXPECT_EQ(ids->GetU8IdFromString(2, "space_earth"), 60);
    EXPECT_TRUE(m_log.Count("Successfully created level.") == 1);
    EXPECT_TRUE(m_log.Count("Successfully loaded level.") == 1);
    EXPECT_FALSE(KyGameLayerHold::IsSuspended(m_game->GetLayerManager())) << "the load gave the world layers back";
    EXPECT_EQ(m_game->GetPhysicsHoldCount(), 0) << "the load released the physics";

    // The level runs: its time goes on for a second of frames.
    const float before = level->GetLevelTime();
    int32_t ticks = 0;
    ASSERT_FALSE(m_start.RunTicksUntil([&] { return ++ticks > 60 || !MissionOn(KyRunMissionStateNames::kRunLevel); }) &&
                 !MissionOn(KyRunMissionStateNames::kRunLevel));
    EXPECT_GT(level->GetLevelTime(), before);
    EXPECT_EQ(level->GetExitMode(), -1);

    // An effect of the level does not outlive it.
    KyParticleManager* particles = m_game->GetParticles()->GetManager();
    ASSERT_NE(particles->SpawnEffect("dust_puff", 0.0f, 0.0f, 0), nullptr);
    EXPECT_GT(particles->GetLiveEffectCount(), 0);

    // Leaving for the front end tears the mission down.
    m_game->ReturnToFrontEnd(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }));
    EXPECT_EQ(mission->GetLevelManager(), nullptr);
    EXPECT_EQ(KyGameServices::Get().m_characterManager, nullptr);
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNone);
    EXPECT_EQ(ids->GetCount(2), 0u);
    EXPECT_EQ(particles->GetLiveEffectCount(), 0);
}
}  // namespace
