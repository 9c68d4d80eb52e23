// Shots in the running city hit the other side's characters: the shipped
// templates carry the hit volumes that shots look for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyShotsHitFlowTest = KyCityAgentFlowTest;

TEST_F(KyShotsHitFlowTest, ThePlayersShotsHurtTheAgentInTheirWay)
{
    StartCity(20261216u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    LandAndClear();
    // A shipped agent in front of the player, beyond the punch's reach (1.5),
    // so a press shoots rather than punches.
    std::vector<KyEntityHandle> agents{AgentInFront(player, 2.0f)};
    ASSERT_TRUE(agents.front().IsValid());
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
    StartCity(20261215u);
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
