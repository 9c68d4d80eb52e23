// The FBI agents in the running city: a "streetpatrol" grunt of the AI
// director walks to its spot and its shot hurts the player, and a van comes
// in on the street, parks and lets an agent out.
#include <gtest/gtest.h>

#include <string>

#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyFbiAgentFlowTest = KyCityAgentFlowTest;

TEST_F(KyFbiAgentFlowTest, AStreetPatrolGruntReachesItsSpotAndItsShotHurtsThePlayer)
{
    StartCity(20261230u);
    const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(0);
    ASSERT_TRUE(player.IsValid());
    const float healthAtStart = HealthOf(player);
    ASSERT_GT(healthAtStart, 0.0f);
    // The director's agents come in by the street patrol rule; follow the
    // first whose AI has reached a spot (it then waits there).
    KyEntityHandle grunt;
    bool reached = false;
    bool shot = false;
    auto watch = [&] {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
        {
            KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr;
            const auto* ai = entity != nullptr ? entity->GetComponent<KyFbiAiComponent>() : nullptr;
            auto* machine = entity != nullptr ? entity->GetComponent<KyFbiStateMachineComponent>() : nullptr;
            if (ai == nullptr || machine == nullptr || enemy.categoryHash != KyHash::Compute("grunt"))
                continue;
            if (ai->GetWaitTime() > 0.0f && ai->GetTarget().IsValid())
            {
                reached = true;
                grunt = enemy.handle;
            }
            if (machine->GetStateStack().IsTopState("shoot"))
                shot = true;
        }
        return reached && shot && HealthOf(player) < healthAtStart;
    };
    EXPECT_TRUE(m_start.RunTicksUntil(watch, 60 * 60));
    EXPECT_TRUE(reached) << "no grunt reached a spot";
    EXPECT_TRUE(shot) << "no grunt shot";
    EXPECT_LT(HealthOf(player), healthAtStart) << "no shot of an agent hurt the player";
}

TEST_F(KyFbiAgentFlowTest, AVanParksBesideTheStreetAndDeliversAnAgent)
{
    KyCapturingLogListener log;
    StartCity(20261231u);
    KyFbiVanStateMachineComponent* parked = nullptr;
    auto delivered = [&] {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
        {
            KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr;
            auto* van = entity != nullptr ? entity->GetComponent<KyFbiVanStateMachineComponent>() : nullptr;
            if (van != nullptr && van->GetTopStateName() != nullptr &&
                std::string(van->GetTopStateName()) == "idle" && van->GetRiderCount() > 0)
                parked = van;
        }
        return parked != nullptr;
    };
    ASSERT_TRUE(m_start.RunTicksUntil(delivered, 60 * 60)) << "no van parked and let an agent out";
    EXPECT_TRUE(KyFbiVanStateMachineComponent::IsNearActiveVan(
        Math::KyVector2(parked->GetPlaySpacePoint()->x, parked->GetPlaySpacePoint()->y)));
    const KyEntityHandle rider = parked->GetRiders().front();
    ASSERT_NE(rider.Get(), nullptr);
    EXPECT_NE(rider.Get()->GetComponent<KyFbiAiComponent>(), nullptr) << "a van brings agents";
    EXPECT_GE(log.Count("delivered agent"), 1);
}
}  // namespace
