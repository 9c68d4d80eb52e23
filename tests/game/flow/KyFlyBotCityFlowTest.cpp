// Flying enemies in the running city: a fly bot from the director's
// "flybot" category picks the seated player, hovers at its rolled range
// beside and above it, and shoots at it; a jetpack agent from its "jetpack"
// category hovers above and beside the player and shoots it; a key bot from
// its "keybot" category hovers at its range and a player's hit knocks it away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiJetpackAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/robots/KyFlyBotAiComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/actors/robots/KyKeyBotAiComponent.h"
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
class KyFlyBotCityFlowTest : public KyCityAgentFlowTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                if (line.level >= 1 && line.level < 3)
                    std::printf("log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
        KyCityAgentFlowTest::TearDown();
    }
    KyCapturingLogListener m_log;
};

TEST_F(KyFlyBotCityFlowTest, TheDirectorSendsAFlyBotThatHoversAtItsRangeAndShoots)
{
    StartCity(20261217u);
    // The seated player comes down in the launch pod first; until it stands
    // in the street nobody targets it.
    KyEntity* player = nullptr;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
    ASSERT_TRUE(RunUntilDroppedIn(player, 1200));
    // The street's other enemies are sent away and the rules stopped (a busy
    // street makes the run slow), and the director is asked for a fly bot
    // from its category, as its "flybotpatrol" rule does when its roll comes up.
    KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
    noSpawns.SetArgument(false);
    Director()->HandleMessage(noSpawns);
    SendEnemiesAway();
    const Math::KyVector2 at(player->GetPosition().x + 6.0f, player->GetPosition().y - 3.0f);
    ASSERT_TRUE(AskDirector("flybot", at, true).IsValid()) << "the director spawned no fly bot from its category";
    // Fly bots come and go (the director recycles those it has lost); the
    // first one that stays long enough is seen at its range and shooting.
    bool atRange = false;
    uint32_t shots = 0;
    int32_t seen = 0;
    KyEntityHandle bot;
    KyFlyBotAiComponent* ai = nullptr;
    float closest = 1e9f;
    m_start.RunTicksUntil(
        [&] {
            if (!bot.IsValid())
            {
                ai = FindEnemyAi<KyFlyBotAiComponent>();
                bot = ai != nullptr ? ai->GetEntityHandle() : KyEntityHandle();
                seen += ai != nullptr ? 1 : 0;
                atRange = false;
                return false;
            }
            const KyEntity* target = ai->GetTarget().IsValid() ? ai->GetTarget().Get() : nullptr;
            if (target == nullptr)
                return false;
            const float offset = bot.Get()->GetPosition().x - target->GetPosition().x;
            const float miss = std::fabs(offset - ai->GetChosenRange());
            closest = std::min(closest, miss);
            atRange = atRange || miss < 1.5f;
            shots = ai->GetShotCount();
            return atRange && shots > 0;
        },
        120 * 60);
    std::printf("fly bots seen %d; the last: closest %.2f from its range, %u shots\n", seen, closest, shots);
    ASSERT_GT(seen, 0) << "no fly bot in two minutes";
    EXPECT_TRUE(atRange) << "closest " << closest << " from its range";
    EXPECT_GT(shots, 0u);
}

// The director spawns a jetpack agent from its "jetpack" category when asked
// (as its "jetpackpatrol" rule does when its roll comes up; asking makes the
// test independent of the city's rolls): it flies its jetpack states, hovers
// within its box over the player and shoots.
TEST_F(KyFlyBotCityFlowTest, AJetpackAgentFromTheDirectorHoversAboveThePlayerAndShoots)
{
    KyRandNumManager::GetInstance()->SetSeed(20261240u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261240u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    KyEntity* player = nullptr;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
    ASSERT_TRUE(RunUntilDroppedIn(player, 1200));
    if (FindEnemyAi<KyFbiJetpackAiComponent>() == nullptr)
    {
        const Math::KyVector2 at(player->GetPosition().x + 4.0f, player->GetPosition().y - 4.0f);
        ASSERT_TRUE(AskDirector("jetpack", at, true).IsValid())
            << "the director spawned no jetpack agent from its category";
    }
    // The first jetpack agent that stays long enough is seen flying its
    // jetpack states, within its hover box over the player, and shooting.
    bool hovering = false;
    bool flying = false;
    uint32_t shots = 0;
    int32_t seen = 0;
    KyEntityHandle agent;
    KyFbiJetpackAiComponent* ai = nullptr;
    m_start.RunTicksUntil(
        [&] {
            if (!agent.IsValid())
            {
                ai = FindEnemyAi<KyFbiJetpackAiComponent>();
                agent = ai != nullptr ? ai->GetEntityHandle() : KyEntityHandle();
                seen += ai != nullptr ? 1 : 0;
                hovering = false;
                return false;
            }
            const KyFbiStateMachineComponent* machine = agent.Get()->GetComponent<KyFbiStateMachineComponent>();
            const char* top = machine != nullptr ? machine->GetTopStateName() : nullptr;
            flying = flying || (top != nullptr && std::string(top).rfind("jetpack", 0) == 0);
            const KyEntity* target = ai->GetTarget().IsValid() ? ai->GetTarget().Get() : nullptr;
            if (target == nullptr)
                return false;
            const float dx = agent.Get()->GetPosition().x - target->GetPosition().x;
            const float dy = agent.Get()->GetPosition().y - target->GetPosition().y;
            hovering = hovering || (std::fabs(dx) <= 6.0f && dy <= 0.0f && dy >= -6.5f);
            shots = ai->GetShotCount();
            return flying && hovering && shots > 0;
        },
        40 * 60);
    std::printf("jetpack agents seen %d; the last: hovering %d, %u shots\n", seen, int(hovering), shots);
    ASSERT_GT(seen, 0) << "no jetpack agent came";
    EXPECT_TRUE(flying);
    EXPECT_TRUE(hovering);
    EXPECT_GT(shots, 0u);
}
// The director spawns a key bot from its "keybot" category when asked (its
// rule has no roll of its own): it picks the player, hovers at its
// rolled range beside it, and a hit from the player stuns it and knocks it
// away from the hit before it flies back.
TEST_F(KyFlyBotCityFlowTest, AKeyBotFromTheDirectorHoversAtItsRangeAndAHitKnocksItAway)
{
    StartCity(20261218u);
    KyEntity* player = nullptr;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
    ASSERT_TRUE(RunUntilDroppedIn(player, 1200));
    KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
    noSpawns.SetArgument(false);
    Director()->HandleMessage(noSpawns);
    SendEnemiesAway();
    const Math::KyVector2 at(player->GetPosition().x + 6.0f, player->GetPosition().y - 3.0f);
    ASSERT_TRUE(AskDirector("keybot", at, true).IsValid()) << "the director spawned no key bot from its category";
    KyKeyBotAiComponent* ai = nullptr;
    KyEntityHandle bot;
    float closest = 1e9f;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            if (!bot.IsValid())
            {
                ai = FindEnemyAi<KyKeyBotAiComponent>();
                bot = ai != nullptr ? ai->GetEntityHandle() : KyEntityHandle();
                return false;
            }
            const KyEntity* target = ai->GetTarget().IsValid() ? ai->GetTarget().Get() : nullptr;
            if (target == nullptr)
                return false;
            const float miss = std::fabs(bot.Get()->GetPosition().x - target->GetPosition().x - ai->GetChosenRange());
            closest = std::min(closest, miss);
            return miss < 1.5f;
        },
        60 * 60))
        << "closest " << closest << " from its range";
    EXPECT_NE(bot.Get()->GetComponent<KySoundEmitterComponent>(), nullptr) << "its fuse and jet sounds play";
    KyKeyBotStateMachineComponent* body = ai->GetKeyBotMachine();
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->GetTopStateName(), "fly");

    // The player's hit pushes towards +x: the bot is knocked that way.
    const float before = bot.Get()->GetPosition().x;
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = bot;
    hit.attacker = player->GetHandle();
    hit.attackName = KyHash("blaster");
    hit.damage = 2.0f;
    hit.direction = Math::KyVector2(1.0f, 0.0f);
    hit.hitPoint = Math::KyVector2(bot.Get()->GetPosition().x, bot.Get()->GetPosition().y);
    KyDamageMessage::ApplyDamage(hit);
    bool stunned = false;
    m_start.RunTicksUntil([&] { return (stunned = bot.IsValid() && body->IsRicochetStunned()); }, 10);
    ASSERT_TRUE(stunned) << "the applied hit asked for a ricochet stun";
    m_start.RunTicksUntil([] { return false; }, 10);
    ASSERT_TRUE(bot.IsValid());
    EXPECT_GT(bot.Get()->GetPosition().x, before + 0.5f) << "knocked along the hit";
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return bot.IsValid() && !body->IsRicochetStunned(); }, 120))
        << "the stun runs out";
    EXPECT_STREQ(body->GetTopStateName(), "fly");
}
}  // namespace
