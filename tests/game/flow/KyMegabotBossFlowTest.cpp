// The Megabot's fortress level, played headless: its boss objective has the
// director spawn the Megabot as a boss with its bar; it hovers over the
// player and attacks; at half health it gets angry, fires its held beam and
// its two buddies circle it; the player's hits kill it and its objective is
// won.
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
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace MegabotFlowTests
{
class KyMegabotBossFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // Every entity of the level with a component of that class.
    template <class Component>
    static std::vector<KyEntity*> FindAll()
    {
        std::vector<KyEntity*> found;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (entity->GetComponent<Component>() != nullptr)
                    found.push_back(entity);
        return found;
    }
    static KyEntity* FindMegabot()
    {
        const std::vector<KyEntity*> found = FindAll<KyMegabotStateMachineComponent>();
        return found.empty() ? nullptr : found.front();
    }
    // Goes into the shipped game's first level, then into the Megabot's
    // fortress as the node map hands a chosen level to the mission.
    bool StartInMegabotLevel(KyEntity*& player)
    {
        KyRandNumManager::GetInstance()->SetSeed(5u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(5u);
        m_game->SetStartMissionAtFrontEnd(true);
        m_game->SetStartCheckpointAtFrontEnd(true);
        if (!m_start.RunTicksUntil([&] { return InRunLevel(); }))
            return false;
        auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        mission->Exit(1);
        KyPendingMission pending = GetPendingMission();
        pending.mission.levelFile = "level_megabot.xml";
        pending.mission.objectivePlaylist = "megabot.xml";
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
    static void KeepAlive(const KyEntityHandle& player)
    {
        KyEntity* live = player.Get();
        if (live == nullptr)
            return;
        KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
        invincible.SetArgument(10000.0f);
        live->HandleMessage(invincible);
    }
    void Hit(const KyEntityHandle& boss, const KyEntityHandle& player, float damage)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = boss;
        hit.attacker = player;
        hit.damage = damage;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
    }

    KyCapturingLogListener m_log;
};

TEST_F(KyMegabotBossFlowTest, TheMegabotAttacksGetsAngryWithItsBuddiesCirclingAndDies)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInMegabotLevel(player));
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindMegabot() != nullptr; }, 1800));
    KyEntity* boss = FindMegabot();
    const KyEntityHandle bossHandle = boss->GetHandle();
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(bar->GetClip(), nullptr);
    // Its drawing (anim/bosses_mech, loaded at start-up) has every label its states play.
    ASSERT_NE(KyGameEntityUtils::GetEntityMovieClipObject(bossHandle), nullptr);
    for (const char* label : {"idle", "turn", "dashprep", "dash", "angry", "die"})
        EXPECT_TRUE(KyGameEntityUtils::EntityHasFrameLabel(bossHandle, label)) << label;

    // It chases the player and attacks.
    static const std::set<std::string> kAttacks = {"charge", "bombingrun", "machinegun", "firemissiles"};
    std::set<std::string> states;
    const auto top = [&] {
        KyEntity* live = bossHandle.Get();
        const char* name = live != nullptr ? live->GetComponent<KyMegabotStateMachineComponent>()->GetTopStateName()
                                           : nullptr;
        return std::string(name != nullptr ? name : "");
    };
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            states.insert(top());
            return kAttacks.count(top()) > 0;
        },
        1800);
    EXPECT_EQ(states.count("chase"), 1u);
    ASSERT_GT(kAttacks.count(top()), 0u) << "no attack";

    // Below half health it gets angry; after the anger its buddies circle it.
    Hit(bossHandle, playerHandle, boss->GetComponent<KyHealthComponent>()->GetHealth() * 0.6f);
    bool angry = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            angry = angry || top() == "getangry";
            return angry && top() != "getangry";
        },
        1800));
    KyEntity* live = bossHandle.Get();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->GetComponent<KyMegabotStateMachineComponent>()->IsBeamActive());
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            int circling = 0;
            for (KyEntity* bot : FindAll<KyFlyBotStateMachineComponent>())
            {
                const char* state = bot->GetComponent<KyFlyBotStateMachineComponent>()->GetTopStateName();
                circling += state != nullptr && std::string(state) == "circlemegabot" ? 1 : 0;
            }
            return circling == 2;
        },
        120));
    EXPECT_EQ(m_log.Count("Megabot buddy 1 circles the Megabot"), 1);
    EXPECT_EQ(m_log.Count("Megabot buddy 2 circles the Megabot"), 1);

    // The player's hits bring it down and its objective is won.
    for (int i = 0; i < 100 && bossHandle.Get() != nullptr && KyHealthUtils::IsAlive(bossHandle); ++i)
    {
        Hit(bossHandle, playerHandle, 50.0f);
        m_start.RunTicksUntil([] { return false; }, 3);
    }
    ASSERT_FALSE(KyHealthUtils::IsAlive(bossHandle));
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    const uint32_t objective = KyHash::Compute("fortress_megabot_1");
    const std::vector<uint32_t>& completed = objectives->GetCompletedThisLevel();
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            return std::find(completed.begin(), completed.end(), objective) != completed.end();
        },
        300));
    EXPECT_EQ(m_log.Count("'megabotboss' spawn rule triggered"), 1);
}
}  // namespace MegabotFlowTests
