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
#include "game/data/KyMissionData.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/online/KyHealthUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyJuicemanBossFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    // The Juiceman standing in the level; null when none.
    static KyEntity* FindJuiceman()
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (entity->GetComponent<KyJuicemanAiComponent>() != nullptr)
                    return entity;
        return nullptr;
    }
    // Goes into the shipped game's first level, then into the Juiceman's
    // headquarters as the node map hands a chosen level to the mission.
    bool StartInJuicemanLevel(KyEntity*& player)
    {
        KyRandNumManager::GetInstance()->SetSeed(11u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(11u);
        m_game->SetStartMissionAtFrontEnd(true);
        m_game->SetStartCheckpointAtFrontEnd(true);
        if (!m_start.RunTicksUntil([&] { return InRunLevel(); }))
            return false;
        KyRunMissionGameState* mission = Mission();
        mission->Exit(1);
        KyPendingMission pending = GetPendingMission();
        pending.mission.levelFile = "level_juiceman.xml";
        pending.mission.objectivePlaylist = "juiceman.xml";
        pending.mission.levelType = kMissionLevelStandard;
        pending.startSection = 0;
        SetPendingMission(pending);
        mission->Enter(1);
        if (!m_start.RunTicksUntil([&] { return InRunLevel(); }))
            return false;
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        player = players.count == 1 ? players.handles[0].Get() : nullptr;
        return player != nullptr && RunUntilDroppedIn(player);
    }
    static void KeepAlive(KyEntity* player)
    {
        KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
        invincible.SetArgument(10000.0f);
        player->HandleMessage(invincible);
    }

    KyCapturingLogListener m_log;
};

TEST_F(KyJuicemanBossFlowTest, TheBossAppearsWithHisBarAttacksAndDies)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInJuicemanLevel(player));
    KeepAlive(player);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindJuiceman() != nullptr; }, 1800));
    KyEntity* boss = FindJuiceman();
    const KyEntityHandle bossHandle = boss->GetHandle();
    ASSERT_NE(boss->GetComponent<KyBossCommonComponent>(), nullptr);
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(bar->GetClip(), nullptr);

    // He chases the player and attacks; the states he passes through are kept.
    std::set<std::string> states;
    const KyJuicemanAiComponent* ai = boss->GetComponent<KyJuicemanAiComponent>();
    bool attacked = false;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* live = bossHandle.Get();
            if (live == nullptr)
                return true;
            KeepAlive(player);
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
    for (int i = 0; i < 100 && bossHandle.Get() != nullptr && KyHealthUtils::IsAlive(bossHandle); ++i)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = bossHandle;
        hit.attacker = player->GetHandle();
        hit.damage = 25.0f;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
        m_start.RunTicksUntil([] { return false; }, 3);
    }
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
    bool secondBoss = false;
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(player);
            secondBoss = secondBoss || FindJuiceman() != nullptr;
            return secondBoss;
        },
        900);
    EXPECT_FALSE(secondBoss);
    EXPECT_EQ(m_log.Count("'juicemanboss' spawn rule triggered"), 1);
}
}  // namespace
