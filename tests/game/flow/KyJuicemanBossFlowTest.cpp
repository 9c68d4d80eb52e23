// The Juiceman's headquarters level, played headless: the boss objective has
// the director spawn the Juiceman as a boss, the boss bar shows, the boss
// chases the player and attacks, and the player's hits kill him: he plays his
// death and leaves the level, his objective is won and no second Juiceman
// comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyJuicemanAiComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/online/KyHealthUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyJuicemanBossFlowTest : public KyBossLevelFlowTest
{
protected:
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    // The Juiceman standing in the level; null when none.
    static KyEntity* FindJuiceman() { return FindEntityWith<KyJuicemanAiComponent>(); }
    // Into the Juiceman's headquarters.
    bool StartInJuicemanLevel(KyEntity*& player)
    {
        return StartInLevel("level_juiceman.xml", "juiceman.xml", 11u, player);
    }
    // The player's shots bring the boss down.
    void Kill(const KyEntityHandle& boss, KyEntity* player)
    {
        for (int i = 0; i < 100 && boss.Get() != nullptr && KyHealthUtils::IsAlive(boss); ++i)
        {
            Hit(boss, player->GetHandle(), 25.0f);
            m_start.RunTicksUntil([] { return false; }, 3);
        }
    }
};

TEST_F(KyJuicemanBossFlowTest, TheBossAppearsWithHisBarAttacksAndDies)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInJuicemanLevel(player));
    KeepAlive(player->GetHandle());
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindJuiceman() != nullptr; }, 1800));
    KyEntity* boss = FindJuiceman();
    const KyEntityHandle bossHandle = boss->GetHandle();
    ASSERT_NE(boss->GetComponent<KyBossCommonComponent>(), nullptr);
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(bar->GetClip(), nullptr);
    EXPECT_TRUE(BossVoicePlays(boss, "sb_juiceman_lasermouth"));

    // He chases the player and attacks; the states he passes through are kept.
    std::set<std::string> states;
    const KyJuicemanAiComponent* ai = boss->GetComponent<KyJuicemanAiComponent>();
    bool attacked = false;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* live = bossHandle.Get();
            if (live == nullptr)
                return true;
            KeepAlive(player->GetHandle());
            const char* top = live->GetComponent<KyJuicemanStateMachineComponent>()->GetTopStateName();
            if (top != nullptr)
                states.insert(top);
            attacked = attacked || ai->GetMode() >= KyJuicemanAiComponent::kModeDigger;
            return attacked && states.size() >= 4;
        },
        3600);
    EXPECT_TRUE(attacked);
    EXPECT_EQ(states.count("run"), 1u) << states.size();

    // The player's shots bring him down.
    Kill(bossHandle, player);
    ASSERT_FALSE(KyHealthUtils::IsAlive(bossHandle));
    bool dying = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KyEntity* live = bossHandle.Get();
            if (live == nullptr)
                return true;
            const char* top = live->GetComponent<KyJuicemanStateMachineComponent>()->GetTopStateName();
            dying = dying || (top != nullptr && std::string(top) == "death");
            return false;
        },
        1200));
    EXPECT_TRUE(dying);
    EXPECT_EQ(m_log.Count("'juicemanboss' spawn rule triggered"), 1);

    // His death wins the boss objective, and the director sends no second
    // Juiceman while the level goes on.
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    const uint32_t killJuiceman = KyHash::Compute("kill_juiceman");
    const std::vector<uint32_t>& completed = objectives->GetCompletedThisLevel();
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] { return std::find(completed.begin(), completed.end(), killJuiceman) != completed.end(); }, 120))
        << "objectives completed: " << objectives->GetObjectivesCompleted();
    // The player, standing in the beam that comes after the boss, may be
    // taken up with the level before the wait is over.
    const KyEntityHandle playerHandle = player->GetHandle();
    bool secondBoss = false;
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            secondBoss = secondBoss || FindJuiceman() != nullptr;
            return secondBoss;
        },
        900);
    EXPECT_FALSE(secondBoss);
    EXPECT_EQ(m_log.Count("'juicemanboss' spawn rule triggered"), 1);
}

// With the boss dead the level ends as any other: the extraction beam comes
// down onto the yard's ground where the player stands, the player is taken
// up in it and the run goes on from the level's end.
TEST_F(KyJuicemanBossFlowTest, AfterTheBossDiesTheBeamStandsOnTheGroundAndTheLevelEnds)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInJuicemanLevel(player));
    KeepAlive(player->GetHandle());
    const KyEntityHandle playerHandle = player->GetHandle();
    const float groundY = player->GetPosition().y;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindJuiceman() != nullptr; }, 1800));
    Kill(FindJuiceman()->GetHandle(), player);

    // The beam comes on the ground; the player steps into it, is taken up and
    // the level ends (the player entity goes with it).
    bool beamSeen = false;
    float beamY = 0.0f;
    const bool ended = m_start.RunTicksUntil(
        [&] {
            if (!InRunLevel())
                return true;
            KeepAlive(playerHandle);
            const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
            KyEntity* beam = tracker != nullptr ? tracker->GetExtractionPoint() : nullptr;
            if (beam != nullptr && !beamSeen && KyExtractComponent::GetCurrent() != nullptr &&
                KyExtractComponent::GetCurrent()->GetEntityHandle().Get() == beam)
            {
                beamSeen = true;
                beamY = beam->GetWorldPosition().y;
                // Away from the beam the player is not taken.
                EXPECT_FALSE(KyExtractComponent::IsInsideExtractZone(
                    Math::KyVector2(beam->GetWorldPosition().x + 4.0f, beamY - 0.5f)));
                if (KyEntity* live = playerHandle.Get())
                    live->Teleport(Math::KyVector2(beam->GetWorldPosition().x, live->GetPosition().y - 0.5f), true);
            }
            return false;
        },
        1800);
    ASSERT_TRUE(beamSeen) << "no extraction point after the boss";
    // The yard's ground strip lies at y 7; the player stands on it.
    EXPECT_NEAR(beamY, groundY, 1.0f) << "the beam's foot";
    ASSERT_TRUE(ended) << "the level never ended";
    EXPECT_TRUE(Mission()->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel) ||
                Mission()->IsSubStateOnTop(KyRunMissionStateNames::kPostLevelMetrics) ||
                Mission()->IsSubStateOnTop(KyRunMissionStateNames::kCompleteMission));
}
}  // namespace
