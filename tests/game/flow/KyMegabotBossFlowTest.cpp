// The Megabot's fortress level, played headless: its boss objective has the
// director spawn the Megabot as a boss with its bar; it hovers over the
// player and attacks; at half health it gets angry, fires its held beam and
// its two buddies circle it; the player's hits kill it and its objective is
// won.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/actors/KyHealthComponent.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/online/KyObjectiveMessageData.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"

namespace MegabotFlowTests
{
using KyMegabotBossFlowTest = KyBossLevelFlowTest;

TEST_F(KyMegabotBossFlowTest, TheMegabotAttacksGetsAngryWithItsBuddiesCirclingAndDies)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel("level_megabot.xml", "megabot.xml", 5u, player));
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindEntityWith<KyMegabotStateMachineComponent>() != nullptr; }, 1800));
    KyEntity* boss = FindEntityWith<KyMegabotStateMachineComponent>();
    const KyEntityHandle bossHandle = boss->GetHandle();
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_TRUE(BossVoicePlays(boss, "sb_megabot_machinegun"));
    // The objective panel names the fight: not a squad to wipe out.
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    ASSERT_NE(objectives->GetCurrentObjective(), nullptr);
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    objectives->GetCurrentObjective()->FillDisplayData(display);
    // (Without a dictionary loaded the label stands as its key.)
    const std::string label = display.label.CStr();
    EXPECT_TRUE(label == "Destroy the Megabot" || label == "ksiObjectiveKillMegabot") << label;
    // Players may stand on its head.
    EXPECT_NE(boss->GetComponent<KyComponentCollision>()->GetVolumeById(KyHash::Compute("head_stand")), nullptr);
    EXPECT_NE(bar->GetClip(), nullptr);
    // Its drawing (anim/bosses_mech, loaded at start-up) has every label its states play.
    ASSERT_NE(KyGameEntityUtils::GetEntityMovieClipObject(bossHandle), nullptr);
    for (const char* label : {"idle", "turn", "dashprep", "dash", "angry", "die"})
        EXPECT_TRUE(KyGameEntityUtils::EntityHasFrameLabel(bossHandle, label)) << label;

    // It chases the player and attacks.
    static const std::set<std::string> kAttacks = {"charge", "bombingrun", "machinegun", "firemissiles"};
    std::set<std::string> states;
    const auto top = [&] {
        KyEntity* live = bossHandle.Get();
        const char* name = live != nullptr ? live->GetComponent<KyMegabotStateMachineComponent>()->GetTopStateName()
                                           : nullptr;
        return std::string(name != nullptr ? name : "");
    };
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            states.insert(top());
            return kAttacks.count(top()) > 0;
        },
        1800);
    EXPECT_EQ(states.count("chase"), 1u);
    ASSERT_GT(kAttacks.count(top()), 0u) << "no attack";

    // Below half health it gets angry; after the anger its buddies circle it.
    Hit(bossHandle, playerHandle, boss->GetComponent<KyHealthComponent>()->GetHealth() * 0.6f);
    bool angry = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            angry = angry || top() == "getangry";
            return angry && top() != "getangry";
        },
        1800));
    KyEntity* live = bossHandle.Get();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->GetComponent<KyMegabotStateMachineComponent>()->IsBeamActive());
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            int circling = 0;
            for (KyEntity* bot : FindAll<KyFlyBotStateMachineComponent>())
            {
                const char* state = bot->GetComponent<KyFlyBotStateMachineComponent>()->GetTopStateName();
                circling += state != nullptr && std::string(state) == "circlemegabot" ? 1 : 0;
            }
            return circling == 2;
        },
        120));
    EXPECT_EQ(m_log.Count("Megabot buddy 1 circles the Megabot"), 1);
    EXPECT_EQ(m_log.Count("Megabot buddy 2 circles the Megabot"), 1);
    // A buddy shot down sputters, and whirs back to life: both sounds ship.
    for (KyEntity* bot : FindAll<KyFlyBotStateMachineComponent>())
        for (const char* sound : {"sb_megabot_buddy_malfunction", "sb_megabot_buddy_reactivate"})
            EXPECT_TRUE(BossVoicePlays(bot, sound)) << sound;

    // The player's hits bring it down and its objective is won.
    EXPECT_TRUE(KillAndWinObjective(bossHandle, playerHandle, "fortress_megabot_1"));
    EXPECT_EQ(m_log.Count("'megabotboss' spawn rule triggered"), 1);
}
}  // namespace MegabotFlowTests
