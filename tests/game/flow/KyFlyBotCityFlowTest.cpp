// Flying enemies in the running city: a fly bot from the director's
// "flybot" category picks the seated player, hovers at its rolled range
// beside and above it, and shoots at it; a jetpack agent from its "jetpack"
// category hovers above and beside the player and shoots it.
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
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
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

// The first registered enemy with the AI component T.
template <typename T>
T* FindEnemyAi()
{
    std::vector<KyEntityHandle> enemies;
    KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
    all.SetArgument<std::vector<KyEntityHandle>*>(&enemies);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
    for (const KyEntityHandle& handle : enemies)
        if (KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr)
            if (auto* ai = enemy->GetComponent<T>())
                return ai;
    return nullptr;
}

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
}  // namespace
