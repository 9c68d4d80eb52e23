/*
 * Checks how a movement stats component turns XML values, stat modifiers and messages into speeds,
 * a slow factor and a post-kill timer. Each test builds its component through NewStats, which
 * reads the XML, attaches it to a player entity and initializes it, then drives it with ApplyStat,
 * HandleMessage or PostTick and reads the getters. A second entity subscribes to the post-kill
 * updates, so the broadcasts can be checked as well as the component's own state.
 */
#include "game/actors/KyMovementStatsComponent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;
using Stats = KyMovementStatsComponent;

namespace
{
// Keeps a copy of every "postKillMoveModUpdated" record.
class PostKillListener : public KyComponentBase
{
public:
    PostKillListener() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "postkilllistener"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // The message carries a pointer, so the struct behind it is copied and stays readable
        // after the call. A null argument records nothing but is still reported as handled.
        if (const auto* data = message.GetArgument<KyConditionalStateModifierUpdateData*>())
            m_updates.push_back(*data);
        return kMsgResultHandled;
    }
    std::vector<KyConditionalStateModifierUpdateData> m_updates;
};

class MovementStatsTest : public PlayerFixture
{
protected:
    // A player entity (user 1) holding stats read from the XML children.
    Stats* NewStats(const std::string& children = "")
    {
        auto* entity = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        // This index comes back as userIndex in the post-kill records.
        control->SetPlayerIndex(1);
        entity->AddComponent(control);
        auto* stats = new Stats();
        ReadFrom(*stats, "<movementstats>" + children + "</movementstats>");
        entity->AddComponent(stats);
        m_listener = new KyEntity();
        m_recorder = new PostKillListener();
        m_listener->AddComponent(m_recorder);
        // Subscribing before PostInitialize lets the recorder also catch anything sent during
        // initialization.
        Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("postKillMoveModUpdated"));
        stats->PostInitialize();
        return stats;
    }
    // Both pointers follow the latest NewStats call; a second call in one test replaces them.
    PostKillListener* m_recorder = nullptr;
    KyEntity* m_listener = nullptr;
};
}  // namespace

TEST_F(MovementStatsTest, DefaultsAndEffectiveSpeedsAfterPostInitialize)
{
    Stats* stats = NewStats();
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 3.75f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRoll), 3.75f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kDig), 2.0f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kJump), 10.0f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kDoubleJump), 10.0f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kDiveVert), 5.0f);
    EXPECT_EQ(stats->GetMaxFallSpeed(), 0.0f);
    EXPECT_EQ(stats->GetMaxHorzSpeed(), 0.0f);
}

TEST_F(MovementStatsTest, BadXmlValuesKeepTheDefaults)
{
    // A word, an empty element and a negative multiplier each leave their default in place, while
    // the valid fall speed beside them is still taken.
    Stats* stats = NewStats("<runspeed>fast</runspeed><rollspeed></rollspeed><maxfallspeed>20</maxfallspeed>"
                            "<runspeedmodifiermult>-5</runspeedmodifiermult>");
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 3.75f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRoll), 3.75f);
    EXPECT_FLOAT_EQ(stats->GetMaxFallSpeed(), 20.0f);
    EXPECT_FLOAT_EQ(stats->GetMultiplier(Stats::kMultRun), 1.0f);
}

TEST_F(MovementStatsTest, SpeedModifiersFollowTheMultipliersAndNeverGoNegative)
{
    Stats* stats = NewStats("<runspeedmodifiermult>50</runspeedmodifiermult>");
    const KyStatModifier faster = Stat("deltaspeed", 50.0f);
    EXPECT_EQ(ApplyStat(*stats, faster, true), kMsgResultHandled);
    // The XML multiplier is a percentage of the modifier: 50% of +50% is +25%, so 3.75 * 1.25 =
    // 4.6875. Roll has no multiplier set and takes the full +50%.
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 4.6875f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRoll), 3.75f * 1.5f);
    ApplyStat(*stats, faster, false);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 3.75f);

    // Run gets half of -300%, which is still -150%, so even the halved modifier would drive the
    // speed below zero without the clamp.
    const KyStatModifier slower = Stat("deltaspeed", -300.0f);
    ApplyStat(*stats, slower, true);
    for (Stats::eSpeed mode : {Stats::kRun, Stats::kRoll, Stats::kDig, Stats::kAir, Stats::kDiveHorz})
        EXPECT_EQ(stats->GetSpeed(mode), 0.0f) << mode;
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kJump), 10.0f);
}

TEST_F(MovementStatsTest, JumpHeightChangesOnlyTheDoubleJumpAndReturnsExactly)
{
    Stats* stats = NewStats();
    const KyStatModifier higher = Stat("deltajumpheight", 25.0f);
    ApplyStat(*stats, higher, true);
    EXPECT_NEAR(stats->GetSpeed(Stats::kDoubleJump), 10.0f * std::sqrt(1.25f * 1.015625f), 1e-4f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kJump), 10.0f);
    ApplyStat(*stats, higher, false);
    // Compared exactly, not with a tolerance: removing the modifier must leave no rounding residue
    // behind.
    EXPECT_EQ(stats->GetSpeed(Stats::kDoubleJump), 10.0f);
}

TEST_F(MovementStatsTest, SlowingIsSoftenedByTheResist)
{
    struct Case
    {
        float resist;
        float slow;
        float expected;
    };
    // The resist takes its percentage off the slowing: 1 - (1 - 0.5) * 0.5 = 0.75. Above 100 it
    // counts as full resistance, so 200 gives 1.0 and never a speed-up. A slow of 0 is not
    // blended, which would give 0.5, but yields -1.
    const Case cases[] = {{50.0f, 0.5f, 0.75f}, {200.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f}, {50.0f, 0.0f, -1.0f}};
    for (const Case& k : cases)
    {
        // A fresh component for each case keeps the resists from adding up.
        Stats* stats = NewStats();
        const KyStatModifier resist = Stat("deltaslowresist", k.resist);
        ApplyStat(*stats, resist, true);
        KyEntityMessage slow(KyHash::Compute("ApplySlowMove"));
        slow.SetArgument(k.slow);
        EXPECT_EQ(stats->HandleMessage(slow), kMsgResultHandled);
        EXPECT_FLOAT_EQ(stats->GetSlowFactor(), k.expected) << k.resist << " " << k.slow;
    }
}

TEST_F(MovementStatsTest, UnknownStatsAndPostKillWithoutBonusAreLeftToOthers)
{
    Stats* stats = NewStats();
    EXPECT_EQ(ApplyStat(*stats, Stat("deltahealth", 5.0f), true), kMsgResultNoMatch);
    KyEntityMessage killed(KyHash::Compute("InformKilledEnemy"));
    EXPECT_EQ(stats->HandleMessage(killed), kMsgResultNoMatch);
    EXPECT_EQ(stats->GetPostKillTimer(), 0.0f);
    // A bonus without the tunable "postkillmovespeedtime" in the design data.
    ApplyStat(*stats, Stat("postkilldeltaspeed", 20.0f), true);
    // Holding the bonus changes the answer to the same kill from NoMatch to NotHandled.
    EXPECT_EQ(stats->HandleMessage(killed), kMsgResultNotHandled);
    EXPECT_EQ(PostTick(*stats, 0.1f, true), kMsgResultNotHandled);
}

TEST_F(MovementStatsTest, PostKillBonusRunsDownAndReportsItsShare)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    ASSERT_TRUE(design.AddStatModifierTunable("postkillmovespeedtime", 2.0f));

    Stats* stats = NewStats();
    ApplyStat(*stats, Stat("postkilldeltaspeed", 100.0f), true);
    KyEntityMessage killed(KyHash::Compute("InformKilledEnemy"));
    EXPECT_EQ(stats->HandleMessage(killed), kMsgResultHandled);
    // +100% doubles 3.75 to 7.5.
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 7.5f);
    PostTick(*stats, 1.0f, true);  // paused: no change
    EXPECT_FLOAT_EQ(stats->GetPostKillTimer(), 2.0f);
    PostTick(*stats, 1.0f);
    // Stops the test before the indexing below could run past the end. One record precedes the
    // kill, hence index 1 for it.
    ASSERT_GE(m_recorder->m_updates.size(), 3u);
    EXPECT_EQ(m_recorder->m_updates[1].fraction, 1.0f);  // the kill
    // One of the two seconds is left: 1.0 / 2.0 = 0.5.
    EXPECT_FLOAT_EQ(m_recorder->m_updates.back().fraction, 0.5f);
    EXPECT_EQ(m_recorder->m_updates.back().userIndex, 1);
    EXPECT_TRUE(m_recorder->m_updates.back().active);
    EXPECT_FLOAT_EQ(stats->GetPostKillTimer(), 1.0f);
    // Longer than the second remaining, so the timer runs out within this tick and the bonus goes
    // with it.
    PostTick(*stats, 1.5f);
    EXPECT_FLOAT_EQ(stats->GetSpeed(Stats::kRun), 3.75f);
    // The instance points at a local, so it must not outlive this scope.
    KyGameDesignData::SetInstance(nullptr);
}
