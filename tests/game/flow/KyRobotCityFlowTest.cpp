// The robots in the running city, each asked of the director by its
// category (as its patrol rule does when its roll comes up; asking keeps the
// test independent of the city's rolls): a frog bot leaps over the player
// while shooting, a digestor pounces on the player's head and rides it, one
// leaps onto an agent that walks into its circle and rides it, one near the
// player does not flicker between standing and running, and a spider bot
// comes in at an edge of the view and runs away from the player.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/actors/robots/KyDigestorAiComponent.h"
#include "game/actors/robots/KyDigestorStateMachineComponent.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/robots/KyFrogBotAiComponent.h"
#include "game/actors/robots/KySpiderbotComponents.h"
#include "game/flow/KyGameManager.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyRobotCityFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                if (line.level >= 1 && line.level < 3)
                    std::printf("log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
        KyShippedLevelFlowTest::TearDown();
    }
    // The city running with the seated player standing in the street.
    KyEntity* StartCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(20261390u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(20261390u);
        m_game->SetStartMissionAtFrontEnd(true);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        KyEntity* player = nullptr;
        EXPECT_TRUE(m_start.RunTicksUntil(
            [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
        if (player != nullptr)
        {
            EXPECT_TRUE(RunUntilDroppedIn(player, 1200));
        }
        return player;
    }
    // Asks the director for one enemy of the category at the point.
    static KyEntityHandle Ask(const char* category, const Math::KyVector2& at)
    {
        return AskDirector(category, at, true);
    }
    int LogCount(const char* text) const
    {
        int count = 0;
        for (const auto& line : m_log.m_lines)
            count += line.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    KyCapturingLogListener m_log;
};

float X(const KyEntityHandle& handle) { return handle.IsValid() && handle.Get() ? handle.Get()->GetPosition().x : 0.0f; }

TEST_F(KyRobotCityFlowTest, AFrogBotLeapsOverThePlayerWhileShooting)
{
    KyEntity* player = StartCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle frog = Ask("frogbot", Math::KyVector2(player->GetPosition().x + 5.0f, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(frog.IsValid()) << "the director spawned no frog bot from its category";
    auto* ai = frog.Get()->GetComponent<KyFrogBotAiComponent>();
    ASSERT_NE(ai, nullptr);
    // Its run and jump sounds go through a sound emitter of its own (the
    // headless run has no audio to hear them).
    EXPECT_NE(frog.Get()->GetComponent<KySoundEmitterComponent>(), nullptr);
    // A leap that starts on one side of the player and lands on the other,
    // with shots fired in flight.
    bool over = false;
    uint32_t shotsInLeaps = 0;
    float leapStart = 0.0f;
    float leapPlayer = 0.0f;
    bool leaping = false;
    m_start.RunTicksUntil(
        [&] {
            if (!frog.IsValid() || frog.Get() == nullptr)
                return true;
            const bool jumpAttack = ai->GetInternalState() == KyFrogBotAiComponent::kStateJumpAttack;
            if (jumpAttack && !leaping)
            {
                leapStart = X(frog);
                leapPlayer = player->GetPosition().x;
                shotsInLeaps = ai->GetShotCount();
            }
            if (!jumpAttack && leaping)
            {
                const float landed = X(frog);
                over = over || ((leapStart - leapPlayer) * (landed - leapPlayer) < 0.0f && ai->GetShotCount() > shotsInLeaps);
            }
            leaping = jumpAttack;
            return over;
        },
        25 * 60);
    EXPECT_TRUE(over) << "no leap over the player with shots in flight";
}

TEST_F(KyRobotCityFlowTest, ADigestorPouncesOnThePlayersHeadAndRidesIt)
{
    KyEntity* player = StartCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle digestor =
        Ask("digestor", Math::KyVector2(player->GetPosition().x + 1.0f, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(digestor.IsValid()) << "the director spawned no digestor from its category";
    bool riding = false;
    m_start.RunTicksUntil(
        [&] {
            if (!digestor.IsValid() || digestor.Get() == nullptr)
                return true;
            riding = KyCharacterUtils::GetMount(digestor).IsValid();
            return riding;
        },
        15 * 60);
    EXPECT_TRUE(riding) << "the digestor never rode a head";
    EXPECT_GE(LogCount("mounted"), 1) << "the mount is logged";
}

TEST_F(KyRobotCityFlowTest, ADigestorLeapsOntoAnAgentInItsCircleAndRidesIt)
{
    KyEntity* player = StartCity();
    ASSERT_NE(player, nullptr);
    // The digestor and the agent stand together well away from the player,
    // so the agent is the only one in the digestor's circle.
    const float x = player->GetPosition().x;
    const float y = player->GetPosition().y - 1.0f;
    const KyEntityHandle digestor = Ask("digestor", Math::KyVector2(x + 12.0f, y));
    const KyEntityHandle agent = Ask("grunt", Math::KyVector2(x + 13.0f, y));
    ASSERT_TRUE(agent.IsValid() && digestor.IsValid()) << "the director spawned no grunt or no digestor";
    const auto* ai = digestor.Get()->GetComponent<KyDigestorAiComponent>();
    ASSERT_NE(ai, nullptr);
    KyEntityHandle mount;
    bool agentInCircle = false;
    m_start.RunTicksUntil(
        [&] {
            if (!digestor.IsValid() || digestor.Get() == nullptr)
                return true;
            for (const KyEntityHandle& candidate : ai->GetCandidates())
                agentInCircle = agentInCircle || candidate == agent;
            mount = KyCharacterUtils::GetMount(digestor);
            return mount.IsValid() && !KyGameEntityUtils::IsPlayerEntity(mount);
        },
        25 * 60);
    EXPECT_TRUE(agentInCircle) << "the digestor's circle never held the agent";
    ASSERT_TRUE(mount.IsValid()) << "the digestor never rode an agent's head";
    EXPECT_FALSE(KyGameEntityUtils::IsPlayerEntity(mount));
    EXPECT_EQ(mount.Get()->GetComponent<KyDigestorAiComponent>(), nullptr) << "not another digestor";
    EXPECT_GE(LogCount("mounted"), 1) << "the mount is logged";
}

TEST_F(KyRobotCityFlowTest, ASpiderBotRunsAwayFromThePlayer)
{
    KyEntity* player = StartCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle spider = Ask("spiderbot", Math::KyVector2(player->GetPosition().x + 2.0f, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(spider.IsValid()) << "the director spawned no spider bot from its category";
    const auto* ai = spider.Get()->GetComponent<KySpiderbotAiComponent>();
    ASSERT_NE(ai, nullptr);
    EXPECT_NE(spider.Get()->GetComponent<KySoundEmitterComponent>(), nullptr) << "it plays its run and jump sounds";
    ASSERT_TRUE(ai->HasStateMachine());
    // The director puts it down outside the view and tells it which edge it
    // comes in at: it runs in towards the middle first.
    ASSERT_GT(ai->GetEntranceTimeLeft(), 0.0f) << "no entrance";
    const bool fromRight = X(spider) > player->GetPosition().x;
    m_start.RunTicksUntil([] { return false; }, 2);
    EXPECT_EQ(ai->GetSide(), fromRight ? 1 : 2) << "it runs in from its edge";
    const float atEdge = std::fabs(X(spider) - player->GetPosition().x);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return ai->GetEntranceTimeLeft() <= 0.0f; }, 8 * 60 + 30));
    ASSERT_TRUE(spider.IsValid() && spider.Get() != nullptr);
    EXPECT_LT(std::fabs(X(spider) - player->GetPosition().x), atEdge - 2.0f) << "it came into view";
    // Then it keeps away from him (bursting off when he is close, so it may
    // soon be out of reach and gone).
    const float start = std::fabs(X(spider) - player->GetPosition().x);
    float later = start;
    m_start.RunTicksUntil(
        [&] {
            if (!spider.IsValid() || spider.Get() == nullptr)
                return true;
            later = std::fabs(X(spider) - player->GetPosition().x);
            return later > start + 2.0f;
        },
        3 * 60);
    ASSERT_TRUE(spider.IsValid() && spider.Get() != nullptr);
    EXPECT_EQ(ai->GetSide(), X(spider) > player->GetPosition().x ? 2 : 1) << "it runs on the side away from him";
    EXPECT_GT(later, start + 2.0f) << "from " << start << " to " << later;
}

// A digestor near a standing player waits, turns to him and pounces: only its
// own brain steers it (its template's, with no second from its category), so
// it does not flicker between standing and running; the spider bot, which
// carries its own brain too, gets no second either.
TEST_F(KyRobotCityFlowTest, ADigestorNearThePlayerHoldsBetweenStandingAndRunning)
{
    KyEntity* player = StartCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle digestor =
        Ask("digestor", Math::KyVector2(player->GetPosition().x + 4.0f, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(digestor.IsValid()) << "the director spawned no digestor from its category";
    EXPECT_EQ(digestor.Get()->GetComponent<KyFbiAiComponent>(), nullptr) << "a second brain";
    const KyEntityHandle spider =
        Ask("spiderbot", Math::KyVector2(player->GetPosition().x - 4.0f, player->GetPosition().y - 1.0f));
    if (spider.IsValid())
    {
        EXPECT_EQ(spider.Get()->GetComponent<KyFbiAiComponent>(), nullptr) << "a second brain on the spider bot";
    }
    const auto* body = digestor.Get()->GetComponent<KyDigestorStateMachineComponent>();
    std::string last;
    std::vector<int> changes;  // the ticks of its changes between "idle" and "run"
    int tick = 0;
    m_start.RunTicksUntil(
        [&] {
            ++tick;
            if (digestor.Get() == nullptr)
                return true;
            const char* top = body->GetTopStateName();
            const std::string now = top != nullptr ? top : "";
            if ((now == "idle" && last == "run") || (now == "run" && last == "idle"))
                changes.push_back(tick);
            last = now;
            return false;
        },
        8 * 60);
    int mostInASecond = 0;
    for (size_t i = 0; i < changes.size(); ++i)
        mostInASecond = std::max(mostInASecond, int(std::count_if(changes.begin() + std::ptrdiff_t(i), changes.end(),
                                                                  [&](int t) { return t < changes[i] + 60; })));
    EXPECT_LE(mostInASecond, 3) << changes.size() << " changes in 8 s";
}
}  // namespace
