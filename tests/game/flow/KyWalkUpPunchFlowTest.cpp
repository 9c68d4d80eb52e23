// A player standing next to an agent in the running city punches it: the
// shipped "punch" plays through its frames and its hit lands on the agent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyWalkUpPunchFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyAiDirectorComponent* Director() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }
};

TEST_F(KyWalkUpPunchFlowTest, AShootPressNextToAnAgentPunchesIt)
{
    KyRandNumManager::GetInstance()->SetSeed(20261217u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261217u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    KyAiDirectorComponent* director = Director();
    ASSERT_NE(director, nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    m_start.RunTicksUntil([] { return false; }, 240);  // landed and standing
    for (const KyEntityHandle& handle : director->GetFauxAliens())
        if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
            alien->Destroy();
    for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
        if (KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr)
            entity->Destroy();
    // An agent well inside the punch's reach (1.5), on the side the player faces.
    const float dx = player->GetScale().x < 0.0f ? -0.8f : 0.8f;
    const float at[2] = {player->GetPosition().x + dx, player->GetPosition().y};
    KyEntity* agent = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "agent_grunt", 1, false, true, {});
    ASSERT_NE(agent, nullptr);
    const KyEntityHandle agentHandle = agent->GetHandle();
    auto health = [&] {
        const KyEntity* entity = agentHandle.IsValid() ? agentHandle.Get() : nullptr;
        const auto* h = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
        return h != nullptr ? h->GetHealth() : 0.0f;
    };
    m_start.RunTicksUntil([] { return false; }, 10);
    const float before = health();
    ASSERT_GT(before, 0.0f);

    // One tap of shoot: the player goes into the melee state instead of
    // shooting, and the agent loses health while the punch plays.
    bool punching = false;
    bool hurtWhilePunching = false;
    auto watch = [&] {
        const char* top = machine->GetTopStateName();
        const bool now = top != nullptr && std::strcmp(top, "meleeattack") == 0;
        punching = punching || now;
        hurtWhilePunching = hurtWhilePunching || (now && health() < before);
        return punching && !now;  // the punch has ended
    };
    m_machine.keyboard.m_state.SetKey(0x44, true);
    m_start.RunTicksUntil(watch, 3);
    m_machine.keyboard.m_state.SetKey(0x44, false);
    EXPECT_TRUE(m_start.RunTicksUntil(watch, 120)) << "the punch did not end";
    EXPECT_TRUE(punching) << "a press next to the agent did not start a punch";
    EXPECT_TRUE(hurtWhilePunching) << "the punch did not hurt the agent";
    // One punch is one hit of the punch's damage (5 to 8, more on a critical).
    EXPECT_GE(before - health(), 5.0f);
    EXPECT_STREQ(machine->GetTopStateName(), "idle");
}
}  // namespace
