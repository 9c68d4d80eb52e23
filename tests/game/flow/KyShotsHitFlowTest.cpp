// Shots in the running city hit the other side's characters: the shipped
// templates carry the hit volumes that shots look for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyShotsHitFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyAiDirectorComponent* Director() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }
};

TEST_F(KyShotsHitFlowTest, ThePlayersShotsHurtTheAgentInTheirWay)
{
    KyRandNumManager::GetInstance()->SetSeed(20261216u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261216u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    KyAiDirectorComponent* director = Director();
    ASSERT_NE(director, nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    m_start.RunTicksUntil([] { return false; }, 240);  // landed and standing
    // Only the test's agent stands near: the director's enemies and faux aliens leave.
    for (const KyEntityHandle& handle : director->GetFauxAliens())
        if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
            alien->Destroy();
    for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
        if (KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr)
            entity->Destroy();
    // A shipped agent just in front of the player (a negative x scale faces
    // left), so close that none of the director's agents stands between.
    std::vector<KyEntityHandle> agents;
    for (float dx : {player->GetScale().x < 0.0f ? -1.1f : 1.1f})
    {
        const float at[2] = {player->GetPosition().x + dx, player->GetPosition().y};
        KyEntity* agent = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "agent_grunt", 1, false, true, {});
        ASSERT_NE(agent, nullptr);
        agents.push_back(agent->GetHandle());
    }
    auto hurt = [&] {
        for (const KyEntityHandle& handle : agents)
        {
            const KyEntity* agent = handle.IsValid() ? handle.Get() : nullptr;
            const auto* health = agent != nullptr ? agent->GetComponent<KyHealthComponent>() : nullptr;
            if (agent == nullptr || (health != nullptr && health->GetHealth() < health->GetMaxHealth()))
                return true;
        }
        return false;
    };
    m_start.RunTicksUntil([] { return false; }, 10);
    ASSERT_FALSE(hurt());
    for (int tap = 0; tap < 6 && !hurt(); ++tap)
    {
        m_machine.keyboard.m_state.SetKey(0x44, true);
        m_start.RunTicksUntil([] { return false; }, 3);
        m_machine.keyboard.m_state.SetKey(0x44, false);
        m_start.RunTicksUntil(hurt, 30);
    }
    EXPECT_TRUE(hurt()) << "no shot of the player reached an agent";
}

TEST_F(KyShotsHitFlowTest, TheFauxAliensShotsHurtThePlayer)
{
    // The game seeds its generators with the clock; a fixed seed makes the aliens' choices repeatable.
    KyRandNumManager::GetInstance()->SetSeed(20261215u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261215u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    ASSERT_NE(Director(), nullptr);
    float lowest = 1.0f;
    const bool hit = m_start.RunTicksUntil(
        [&] {
            const KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
            const auto* health = player != nullptr ? player->GetComponent<KyHealthComponent>() : nullptr;
            if (health != nullptr && health->GetMaxHealth() > 0.0f)
                lowest = std::min(lowest, health->GetHealth() / health->GetMaxHealth());
            return lowest < 1.0f;
        },
        3600);
    EXPECT_TRUE(hit) << "no faux alien shot hurt the player in 60 s";
}
}  // namespace
