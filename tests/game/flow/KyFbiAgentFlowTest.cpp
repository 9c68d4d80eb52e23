// The FBI agents in the running city: a "streetpatrol" grunt of the AI
// director walks to its spot and its shot hurts the player, a van comes in
// on the street, parks and lets an agent out, and the player shoots a grunt
// until it is knocked down and dies the death its death information picks
// (the body then asks for its removal), and the player rides a grunt and
// flips it onto its face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyFbiAgentFlowTest = KyCityAgentFlowTest;

TEST_F(KyFbiAgentFlowTest, AStreetPatrolGruntReachesItsSpotAndItsShotHurtsThePlayer)
{
    StartCity(20261232u);
    const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(0);
    ASSERT_TRUE(player.IsValid());
    const float healthAtStart = HealthOf(player);
    ASSERT_GT(healthAtStart, 0.0f);
    // The director's agents come in by the street patrol rule; follow the
    // first whose AI has reached a spot (it then waits there).
    KyEntityHandle grunt;
    bool reached = false;
    bool shot = false;
    bool zoned = true;
    auto watch = [&] {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
        {
            KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr;
            const auto* ai = entity != nullptr ? entity->GetComponent<KyFbiAiComponent>() : nullptr;
            auto* machine = entity != nullptr ? entity->GetComponent<KyFbiStateMachineComponent>() : nullptr;
            if (ai == nullptr || machine == nullptr || enemy.categoryHash != KyHash::Compute("grunt"))
                continue;
            // The grunt category's zoning range: its spots lie 3 to 15 from the target.
            zoned = zoned && ai->GetZoningMinimum() == 3.0f && ai->GetZoningMaximum() == 15.0f;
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
    EXPECT_TRUE(zoned) << "a grunt of the director keeps no zoning range";
    EXPECT_TRUE(shot) << "no grunt shot";
    EXPECT_LT(HealthOf(player), healthAtStart) << "no shot of an agent hurt the player";
}

TEST_F(KyFbiAgentFlowTest, AVanParksBesideTheStreetAndDeliversAnAgent)
{
    KyCapturingLogListener log;
    StartCity(20261231u);
    // The van and its agents come within the street's slots, which the
    // player here, who only stands there and downs no agent, never frees:
    // the level's modifier gives the street ten more.
    ASSERT_NE(Director(), nullptr);
    KyLevelModifier roomier;
    roomier.statId = KyHash::Compute("modifysoftmaxenemycount");
    roomier.amountValue.i = 10;
    Director()->HandleApplyLevelModifierMessage(&roomier, true);
    // The first street's van comes after a quarter of a minute or so; the
    // player is kept in health until it has come.
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    auto* playerHealth = player != nullptr ? player->GetComponent<KyHealthComponent>() : nullptr;
    ASSERT_NE(playerHealth, nullptr);
    KyFbiVanStateMachineComponent* parked = nullptr;
    auto delivered = [&] {
        playerHealth->SetHealth(playerHealth->GetMaxHealth());
        if (Director() == nullptr)
            return true;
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
    ASSERT_NE(parked, nullptr) << "the level ended before a van came";
    EXPECT_TRUE(KyFbiVanStateMachineComponent::IsNearActiveVan(
        Math::KyVector2(parked->GetPlaySpacePoint()->x, parked->GetPlaySpacePoint()->y)));
    const KyEntityHandle rider = parked->GetRiders().front();
    ASSERT_NE(rider.Get(), nullptr);
    EXPECT_NE(rider.Get()->GetComponent<KyFbiAiComponent>(), nullptr) << "a van brings agents";
    EXPECT_GE(log.Count("delivered agent"), 1);
}

TEST_F(KyFbiAgentFlowTest, ThePlayersShotsKnockAGruntDownAndItDiesItsChosenDeathAndGoes)
{
    StartCity(20261217u);
    KyCharacterStateMachineComponent* player = LandedFirstPlayer();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle agent = AgentInFront(player->GetEntity(), 3.0f);
    ASSERT_TRUE(agent.IsValid());
    // Its entrance: it stands, comes down and idles.
    auto* machine = agent.Get()->GetComponent<KyFbiStateMachineComponent>();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return machine->GetStateStack().IsTopState("idle"); }, 120));
    std::vector<std::string> seen;
    std::string death;
    auto* dying = static_cast<KyFbiStateMachineComponent::StateDeath*>(machine->FindState("death"));
    // Done once the body asks for its removal (0.4 s after its death rests).
    auto note = [&] {
        const char* top = machine->GetTopStateName();
        if (top != nullptr && (seen.empty() || seen.back() != top))
            seen.push_back(top);
        if (!seen.empty() && seen.back() == "death" && death.empty())
            death = machine->GetDeathState().animation.CStr();
        return dying->m_despawnTimer > KyFbiStateMachineComponent::StateDeath::kDespawnDelay;
    };
    TapShootUntil(note, 40);
    EXPECT_TRUE(m_start.RunTicksUntil(note, 60 * 10)) << "the body never asked to be removed";
    std::printf("the shot grunt went through %s and died %s\n", testing::PrintToString(seen).c_str(), death.c_str());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "tumble"), seen.end()) << testing::PrintToString(seen);
    ASSERT_NE(std::find(seen.begin(), seen.end(), "death"), seen.end()) << testing::PrintToString(seen);
    EXPECT_EQ(death, "death_fall") << "the grunt's default death: knocked down, it lies where it stops";
}

TEST_F(KyFbiAgentFlowTest, ThePlayerRidesAGruntThatPanicsAndFlipsItOntoItsFace)
{
    StartCity(20261217u);
    KyCharacterStateMachineComponent* player = LandedFirstPlayer();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle agent = AgentInFront(player->GetEntity(), 1.0f);
    ASSERT_TRUE(agent.IsValid());
    auto* machine = agent.Get()->GetComponent<KyFbiStateMachineComponent>();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return machine->GetStateStack().IsTopState("idle"); }, 120));
    // Fresh from its entrance it cannot be ridden for a moment.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return KyDuvevRideMessage::CanRide(agent); }, 240));
    // The alien drops onto its head from above and rides it.
    KyEntity* alienEntity = player->GetEntity();
    const KyEntity* grunt = agent.Get();
    alienEntity->Teleport(Math::KyVector2(grunt->GetPosition().x, grunt->GetPosition().y - 2.5f), true);
    player->ChangeState("fall");
    const KyEntityHandle alien = player->GetEntityHandle();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return KyDuvevRideMessage::GetDuvevRider(agent).IsValid(); }, 120))
        << "the alien never mounted the grunt; it is in " << player->GetTopStateName();
    EXPECT_EQ(KyDuvevRideMessage::GetDuvevRider(agent).GetIndex(), alien.GetIndex());
    m_start.RunTicksUntil([] { return false; }, 2);
    EXPECT_EQ(std::string(machine->GetTopStateName()), "alienride");
    m_start.RunTicksUntil([] { return false; }, 30);
    EXPECT_EQ(std::string(machine->GetTopStateName()), "alienride") << "it runs about with the rider";
    // The dodge key heaves it over the alien's head.
    std::vector<std::string> seen;
    auto note = [&] {
        const char* top = machine->GetTopStateName();
        if (top != nullptr && (seen.empty() || seen.back() != top))
            seen.push_back(top);
        return seen.back() == "idle";
    };
    constexpr uint8_t kKeyDodge = 0x46;
    m_machine.keyboard.m_state.SetKey(kKeyDodge, true);
    m_start.RunTicksUntil(note, 2);
    m_machine.keyboard.m_state.SetKey(kKeyDodge, false);
    m_start.RunTicksUntil(note, 60 * 8);
    std::printf("the ridden grunt went through %s\n", testing::PrintToString(seen).c_str());
    const std::vector<std::string> expected = {"alienride", "getflipped", "faceplant", "idle"};
    EXPECT_EQ(seen, expected);
}
}  // namespace
