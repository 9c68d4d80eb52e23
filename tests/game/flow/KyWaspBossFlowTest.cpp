// The WASP's headquarters level, played headless: the boss objective has the
// director spawn the WASP as a boss with its bar; it chooses its attacks by
// weight, and when it calls its mini wasps its minion component spawns them
// and they dive at the ground under the player; the level's drawings hold every
// label and child the boss's and the mini wasps' states use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyMiniWaspStateMachineComponent.h"
#include "game/actors/bosses/KyWaspAiComponent.h"
#include "game/actors/bosses/KyWaspStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyWaspBossFlowTest : public KyBossLevelFlowTest
{
protected:
    static KyEntity* FindBoss() { return FindEntityWith<KyWaspAiComponent>(); }
    bool StartInLevel(KyEntity*& player)
    {
        return KyShippedLevelFlowTest::StartInLevel("level_wasp.xml", "wasp.xml", 5u, player);
    }
};

// The WASP calls its mini wasps when its weighted choice comes to them, and
// once they are in their places they dive. The test narrows the boss's table
// to the call alone: the choice draws from the game's shared generator, whose
// draws every spawn rule the level's director rolls moves on.
TEST_F(KyWaspBossFlowTest, TheWaspCallsItsMiniWaspsWhichDive)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel(player));
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindBoss() != nullptr; }, 1800));
    KyEntity* boss = FindBoss();
    const KyEntityHandle bossHandle = boss->GetHandle();
    ASSERT_NE(boss->GetComponent<KyBossCommonComponent>(), nullptr);
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_TRUE(BossVoicePlays(boss, "sb_wasp_spike"));
    NarrowBossAttacksTo(boss, "miniwasp");
    std::set<std::string> bossStates, waspStates;
    bool dived = false;
    const auto seenCalling = [&] {
        KeepAlive(playerHandle);
        if (const KyEntity* live = bossHandle.Get())
            if (const char* top = live->GetComponent<KyWaspStateMachineComponent>()->GetTopStateName())
                bossStates.insert(top);
        return bossStates.count("spawnminiwasps") > 0;
    };
    EXPECT_TRUE(m_start.RunTicksUntil(seenCalling, 1800));
    const bool called = m_start.RunTicksUntil(
        [&] {
            seenCalling();
            const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
            for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
                if (const KyEntity* entity = table->Resolve(index))
                    if (const auto* mini = entity->GetComponent<KyMiniWaspStateMachineComponent>())
                        if (const char* top = mini->GetTopStateName())
                        {
                            waspStates.insert(top);
                            dived = dived || std::string(top) == "diveattack";
                        }
            return dived;
        },
        1800);
    std::string seen;
    for (const std::string& s : bossStates)
        seen += s + " ";
    seen += "| ";
    for (const std::string& s : waspStates)
        seen += s + " ";
    EXPECT_TRUE(bossStates.count("spawnminiwasps") > 0) << seen;
    EXPECT_TRUE(called) << seen;
}

// The level loads the WASP's drawings: every label the boss's and the mini
// wasps' states play, each pose in the child "guy", and the children the
// body looks for.
TEST_F(KyWaspBossFlowTest, TheWaspDrawingsHoldEveryLabelAndChildTheirStatesUse)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel(player));
    struct Clip
    {
        const char* name;
        std::vector<const char*> labels;
        std::vector<const char*> children;
    };
    const Clip clips[] = {
        {"wasp",
         {"idle", "turn", "dash", "stomp", "impact", "die"},
         {"guy", "propeller1", "propeller2", "blade", "wing1_muzzle0"}},
        {"miniwasp", {"idle", "prepare", "impact", "die"}, {"guy", "warning"}},
    };
    for (const Clip& c : clips)
    {
        KyMovieClipHandle handle;
        KyMovieClipHandle::NewMovieClip(handle, c.name);
        KyMovieClipObject* clip = handle.Get();
        ASSERT_NE(clip, nullptr) << c.name;
        for (const char* child : c.children)
            EXPECT_TRUE(clip->GetChildByName(child).IsValid()) << c.name << " " << child;
        for (const char* label : c.labels)
        {
            ASSERT_GT(clip->GetFrameNumberFromLabel(label), 0) << c.name << " " << label;
            clip->GotoAndStopLabel(label, false);
            EXPECT_TRUE(clip->GetChildByName("guy").IsValid()) << c.name << " " << label;
        }
        if (std::string(c.name) == "wasp")
        {
            // The blade's four labels; the slide under "retract" and
            // "extend", the heat under "glow".
            KyMovieClipRef blade = clip->GetChildByName("blade");
            for (const char* label : {"idle", "glow", "retract", "extend"})
                EXPECT_GT(blade.GetFrameNumberFromLabel(label), 0) << label;
            blade.GotoLabel("extend", false);
            EXPECT_GT(clip->FindDescendantByName("bladeobj").GetTotalFrames(), 1);
            blade.GotoLabel("glow", false);
            EXPECT_GT(clip->FindDescendantByName("bladeglowobject").GetTotalFrames(), 1);
        }
        handle.Release();
    }
}
}  // namespace
