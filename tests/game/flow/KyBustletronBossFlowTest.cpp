// The Bustletron's depot level, played headless: its boss objective has the
// director spawn the Bustletron as a boss with its bar; it drives after the
// player, transforms on its wheel's segment tower and fires in gun mode; its
// dash draws the player in; the player's hits kill it and its objective is
// won.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBustletronAiComponent.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/level/KyTurbineComponents.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"

namespace BustletronFlowTests
{
class KyBustletronBossFlowTest : public KyBossLevelFlowTest
{
protected:
    // Into its depot with the player kept alive, until the boss is there.
    bool StartWithBoss(KyEntityHandle& player, KyEntityHandle& boss)
    {
        KyEntity* dropped = nullptr;
        if (!StartInLevel("level_bustletron.xml", "bustletron.xml", 7u, dropped))
            return false;
        player = dropped->GetHandle();
        KeepAlive(player);
        if (!m_start.RunTicksUntil([&] { return FindEntityWith<KyBustletronStateMachineComponent>() != nullptr; }, 1800))
            return false;
        boss = FindEntityWith<KyBustletronStateMachineComponent>()->GetHandle();
        return true;
    }
};

TEST_F(KyBustletronBossFlowTest, TheBustletronTransformsFiresInGunModeAndDies)
{
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    KyEntity* boss = bossHandle.Get();
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    // Its wheel's drive loop plays from its voice while it lives; what its states ask for plays too.
    const KySoundEmitterComponent* voice = boss->GetComponent<KySoundEmitterComponent>();
    ASSERT_NE(voice, nullptr);
    ASSERT_GE(voice->GetTrackedCount(), 1u);
    EXPECT_TRUE(KyAudioUtils::IsSoundPlaying(voice->GetTrackedHandle(0)));
    EXPECT_TRUE(BossVoicePlays(boss, "sb_bustletron_transform"));
    // Its drawing (anim/bosses_mech, loaded at start-up) has every label its states play.
    for (const char* label : {"idle", "run", "reverse", "turn", "jump", "rev", "revdash", "spintop", "transform",
                              "gunidle", "gunturn", "recoil", "revert", "die"})
        EXPECT_TRUE(KyGameEntityUtils::EntityHasFrameLabel(bossHandle, label)) << label;

    // It drives after the player and, when its gun attack comes, transforms
    // on its wheel's tower and fires: its tables hold only a gun attack, so
    // the attack it chooses next is that one whatever the shared draws.
    NarrowBossAttacksTo(boss, "gunattackalpha");
    std::set<std::string> states;
    size_t mostSegments = 0;
    bool fired = false;
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            KyEntity* live = bossHandle.Get();
            if (live == nullptr)
                return true;
            const auto* machine = live->GetComponent<KyBustletronStateMachineComponent>();
            const char* top = machine->GetTopStateName();
            states.insert(top != nullptr ? top : "");
            if (const KyEntity* wheel = machine->GetWheel().Get())
                mostSegments = std::max(mostSegments, wheel->GetComponent<KyBustletronWheelComponent>()->GetSegmentClipCount());
            fired = fired || states.count("gunmodeshootsweep") > 0 || states.count("gunmodeshootladder") > 0;
            return fired && states.count("gunmodeleave") > 0;
        },
        5400);
    EXPECT_EQ(states.count("run"), 1u);
    EXPECT_EQ(states.count("gunmodeenter"), 1u) << "it never transformed";
    EXPECT_TRUE(fired) << "it never fired in gun mode";
    EXPECT_GT(mostSegments, 1u) << "its tower never rose";

    // The player's hits bring it down and its objective is won.
    EXPECT_TRUE(KillAndWinObjective(bossHandle, playerHandle, "boss_bustletron"));
    EXPECT_EQ(m_log.Count("'bustletronboss' spawn rule triggered"), 1);
}

// Its dash switches its tyre's suction on: a player who stands still is drawn
// towards it while it dashes, and the pull dies away once the dash is over.
TEST_F(KyBustletronBossFlowTest, ItsDashPullsAStandingPlayerInUntilTheDashEnds)
{
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    const KyTurbineZoneComponent* zone = bossHandle.Get()->GetComponent<KyTurbineZoneComponent>();
    ASSERT_NE(zone, nullptr) << "no suction on the boss";
    EXPECT_FALSE(zone->IsActive());
    const KyTurbineTargetComponent* target = playerHandle.Get()->GetComponent<KyTurbineTargetComponent>();
    ASSERT_NE(target, nullptr);
    const auto top = [&] {
        const KyEntity* live = bossHandle.Get();
        const char* name = live != nullptr ? live->GetComponent<KyBustletronStateMachineComponent>()->GetTopStateName()
                                           : nullptr;
        return std::string(name != nullptr ? name : "");
    };
    const auto pull = [&] {
        const KyEntity* live = playerHandle.Get();
        return live != nullptr ? live->GetComponent<KyComponentCollision>()->GetTurbineMove() : tCharMotionTurbineMove(0, 0, 0, 0, 0);
    };

    NarrowBossAttacksTo(bossHandle.Get(), "dash");
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            return top() == "dashattack";
        },
        3600));
    // While it dashes: pulled towards the boss, and drawn nearer.
    int pulledTicks = 0, towardsTicks = 0;
    float drawn = 0.0f;
    float lastX = playerHandle.Get()->GetPosition().x;
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            if (top() != "dashattack")
                return true;
            EXPECT_TRUE(zone->IsActive());
            const float bossX = bossHandle.Get()->GetPosition().x;
            const float x = playerHandle.Get()->GetPosition().x;
            const tCharMotionTurbineMove move = pull();
            if (move.strength > 0.0f && target->GetState() == KyTurbineTargetComponent::kStatePulled)
            {
                ++pulledTicks;
                if (move.directionX * (bossX - x) > 0.0f)
                {
                    ++towardsTicks;
                    drawn += (x - lastX) * (bossX > x ? 1.0f : -1.0f);
                }
            }
            lastX = x;
            return false;
        },
        600);
    EXPECT_GT(pulledTicks, 10) << "the dash never pulled the player";
    EXPECT_GT(towardsTicks, pulledTicks / 2) << "pulled away from the boss";
    EXPECT_GT(drawn, 0.2f) << "not drawn nearer";

    // Once the dash is over the suction is off and the pull dies away.
    EXPECT_FALSE(zone->IsActive());
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            return pull().strength <= 0.0f && target->GetState() == KyTurbineTargetComponent::kStateFree;
        },
        90));
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            EXPECT_LE(pull().strength, 0.0f);
            return top() == "dashrev" || top() == "dashattack";
        },
        60);
}
}  // namespace BustletronFlowTests
