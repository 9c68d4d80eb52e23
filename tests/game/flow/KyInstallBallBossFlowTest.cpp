// The install ball's headquarters level, played headless: the boss objective
// has the director spawn the install ball as a boss with its bar, the boss
// leaps onto the ledge after a player who stands there and slams down at
// him, and the player's hits kill it and win its objective.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyInstallBallBossFlowTest : public KyBossLevelFlowTest
{
protected:
    static KyEntity* FindBoss() { return FindEntityWith<KyInstallBallAiComponent>(); }
    bool StartInLevel(KyEntity*& player)
    {
        return KyShippedLevelFlowTest::StartInLevel("level_installball.xml", "installball.xml", 5u, player);
    }
    // Runs until the boss's state machine has entered one of the states, the
    // boss's states seen kept; false when it never did.
    bool RunUntilState(const KyEntityHandle& boss, const KyEntityHandle& player, std::set<std::string> wanted,
                       int maxTicks)
    {
        return m_start.RunTicksUntil(
            [&] {
                KeepAlive(player);
                const KyEntity* live = boss.Get();
                const char* top = live != nullptr ? live->GetComponent<KyInstallBallStateMachineComponent>()->GetTopStateName()
                                                  : nullptr;
                if (top != nullptr)
                    m_states.insert(top);
                return top != nullptr && wanted.count(top) > 0;
            },
            maxTicks);
    }

    std::string Seen() const
    {
        std::string out;
        for (const std::string& state : m_states)
            out += state + " ";
        return out;
    }

    std::set<std::string> m_states;
};

// The boss gets up onto the ledge after a player standing there, by a leap or
// by a ground slam's arc, and goes on fighting up there: a turn waits for its
// pose once through instead of holding the boss for ever. Its attack table is
// narrowed to the slam, so its choices do not hang on the shared draws of the
// level's spawn rules.
TEST_F(KyInstallBallBossFlowTest, TheBossGetsOntoTheLedgeSlamsAndDies)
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
    EXPECT_TRUE(BossVoicePlays(boss, "sb_installball_boast"));
    NarrowBossAttacksTo(boss, "slam");

    // A player up on the ledge once the boss has landed and runs at him: it
    // gets up there after him.
    ASSERT_TRUE(RunUntilState(bossHandle, playerHandle, {"run"}, 900)) << Seen();
    m_states.clear();
    player->Teleport(Math::KyVector2(13.0f, 3.0f), true);
    // Standing up there with him (on the ground it stands about 2 units below
    // him), no longer in the air.
    ASSERT_TRUE(m_start.RunTicksUntil(
                    [&] {
                        KeepAlive(playerHandle);
                        const KyEntity* live = bossHandle.Get();
                        const KyEntity* target = playerHandle.Get();
                        const char* top =
                            live != nullptr
                                ? live->GetComponent<KyInstallBallStateMachineComponent>()->GetTopStateName()
                                : nullptr;
                        if (top == nullptr || target == nullptr)
                            return false;
                        m_states.insert(top);
                        const std::string state = top;
                        return live->GetPosition().y < target->GetPosition().y + 1.0f &&
                               (state == "idle" || state == "turn" || state == "run");
                    },
                    1800))
        << Seen();
    EXPECT_TRUE(m_states.count("leap") > 0 || m_states.count("groundSumoSlamHangtime") > 0) << Seen();
    // Up there with him, it slams down on him.
    m_states.clear();
    EXPECT_TRUE(RunUntilState(bossHandle, playerHandle, {"slamup", "slamdown", "slam"}, 3600)) << Seen();

    // The player's hits bring it down; it dies and its objective is won.
    for (int i = 0; i < 100 && bossHandle.Get() != nullptr && KyHealthUtils::IsAlive(bossHandle); ++i)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = bossHandle;
        hit.attacker = playerHandle;
        hit.damage = 50.0f;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
        m_start.RunTicksUntil([] { return false; }, 3);
    }
    ASSERT_FALSE(KyHealthUtils::IsAlive(bossHandle));
    EXPECT_TRUE(RunUntilState(bossHandle, playerHandle, {"death"}, 120) || bossHandle.Get() == nullptr);
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    const uint32_t objective = KyHash::Compute("boss_installball");
    const std::vector<uint32_t>& completed = objectives->GetCompletedThisLevel();
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] { return std::find(completed.begin(), completed.end(), objective) != completed.end(); }, 300));
}

// The level loads the install ball's drawing: every label its states play,
// each pose in the child "guy" the states watch, and the children they look
// for.
TEST_F(KyInstallBallBossFlowTest, TheInstallBallDrawingHoldsEveryLabelAndChildItsStatesUse)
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
        {"installball",
         {"idle", "run", "turn", "taunt", "eyedrops", "uppercut", "tantrum", "saiyan", "die", "leap", "slamup",
          "slamdown", "slam", "sumoup", "sumodown", "sumo", "megaup", "megadown", "mega"},
         {"guy", "eyeball", "mohawk", "muzzle", "trail"}},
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
        if (std::string(c.name) == "installball")
        {
            // One eye frame a degree; the mohawk's flame under its "idle" label.
            EXPECT_EQ(clip->GetChildByName("eyeball").GetTotalFrames(), 360);
            KyMovieClipRef mohawk = clip->GetChildByName("mohawk");
            EXPECT_GT(mohawk.GetFrameNumberFromLabel("none"), 0);
            EXPECT_GT(mohawk.GetFrameNumberFromLabel("idle"), 0);
            EXPECT_TRUE(mohawk.GetChild("mohawkObject").IsValid());
            EXPECT_GT(mohawk.GetChild("mohawkObject").GetTotalFrames(), 1);
            // The poses whose attack shapes and landing point the states follow.
            const std::pair<const char*, const char*> shapes[] = {
                {"uppercut", "atkshape"}, {"uppercut", "atkshape0"}, {"uppercut", "atkshape2"},
                {"tantrum", "atkshape"},  {"slamdown", "atkshape"},  {"sumodown", "atkshape"},
                {"sumo", "elbow"}};
            for (const auto& [label, shape] : shapes)
            {
                clip->GotoAndStopLabel(label, false);
                EXPECT_TRUE(clip->GetChildByName("guy").GetChild(shape).IsValid()) << label << " " << shape;
            }
            // Footsteps on frames 5 and 12 of the run; the slam's shots on frame 2.
            clip->GotoAndStopLabel("run", false);
            EXPECT_GE(clip->GetChildByName("guy").GetTotalFrames(), 12);
            clip->GotoAndStopLabel("tantrum", false);
            EXPECT_GE(clip->GetChildByName("guy").GetTotalFrames(), 8);
        }
        handle.Release();
    }
}
}  // namespace
