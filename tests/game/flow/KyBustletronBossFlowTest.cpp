// The Bustletron's depot level, played headless: its boss objective has the
// director spawn the Bustletron as a boss with its bar; it drives after the
// player, transforms on its wheel's segment tower and fires in gun mode; the
// player's hits kill it and its objective is won.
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
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"

namespace BustletronFlowTests
{
using KyBustletronBossFlowTest = KyBossLevelFlowTest;

TEST_F(KyBustletronBossFlowTest, TheBustletronTransformsFiresInGunModeAndDies)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel("level_bustletron.xml", "bustletron.xml", 7u, player));
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindEntityWith<KyBustletronStateMachineComponent>() != nullptr; }, 1800));
    KyEntity* boss = FindEntityWith<KyBustletronStateMachineComponent>();
    const KyEntityHandle bossHandle = boss->GetHandle();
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
}  // namespace BustletronFlowTests
