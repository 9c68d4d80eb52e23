// A player standing next to an agent in the running city punches it: the
// shipped "punch" plays through its frames and its hit lands on the agent.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyWalkUpPunchFlowTest = KyCityAgentFlowTest;

TEST_F(KyWalkUpPunchFlowTest, AShootPressNextToAnAgentPunchesIt)
{
    StartCity(20261217u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    LandAndClear();
    // Well inside the punch's reach (1.5).
    const KyEntityHandle agent = AgentInFront(player, 0.8f);
    ASSERT_TRUE(agent.IsValid());
    m_start.RunTicksUntil([] { return false; }, 10);
    const float before = HealthOf(agent);
    ASSERT_GT(before, 0.0f);

    // One tap of shoot: the player goes into the melee state instead of
    // shooting, and the agent loses health while the punch plays.
    bool punching = false;
    bool hurtWhilePunching = false;
    auto watch = [&] {
        const char* top = machine->GetTopStateName();
        const bool now = top != nullptr && std::strcmp(top, "meleeattack") == 0;
        punching = punching || now;
        hurtWhilePunching = hurtWhilePunching || (now && HealthOf(agent) < before);
        return punching && !now;  // the punch has ended
    };
    m_machine.keyboard.m_state.SetKey(0x44, true);
    m_start.RunTicksUntil(watch, 3);
    m_machine.keyboard.m_state.SetKey(0x44, false);
    EXPECT_TRUE(m_start.RunTicksUntil(watch, 120)) << "the punch did not end";
    EXPECT_TRUE(punching) << "a press next to the agent did not start a punch";
    EXPECT_TRUE(hurtWhilePunching) << "the punch did not hurt the agent";
    // One punch is one hit of the punch's damage (5 to 8, more on a critical).
    EXPECT_GE(before - HealthOf(agent), 5.0f);
    EXPECT_STREQ(machine->GetTopStateName(), "idle");
}
}  // namespace
