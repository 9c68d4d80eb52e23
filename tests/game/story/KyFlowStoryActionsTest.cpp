// The flow actions: composites, delays and waits, run as clones with a context.
#include "game/story/KyFlowStoryActions.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// The tick counts expected below come from this 60 Hz step: seconds times 60, so a 0.5 s delay is
// about 30 ticks. A different step shifts those counts.
constexpr float kFlowFrame = 1.0f / 60.0f;

// Tests fill m_context first, then call Run, which hides the fixture's version and passes the
// context's address. A started action and its children point at that one object, so it must
// outlive them; it does, as a member of the fixture, while the actions are locals of the test
// body.
class FlowTest : public KyStoryTest::StoryFixture
{
protected:
    // A started clone of the parsed element, with the fixture's context.
    std::unique_ptr<KyStoryAction> Run(const std::string& xml) { return StoryFixture::Run(xml, &m_context); }
    // Ticks until complete; the number of ticks, or -1 after limit ticks.
    int TicksToComplete(KyStoryAction& action, int limit = 10000)
    {
        // The tick comes before the check, so an action that is already complete still gives 1.
        // The count starts at the call and leaves out ticks the test made earlier.
        for (int tick = 1; tick <= limit; ++tick)
        {
            action.Tick(kFlowFrame);
            if (action.IsComplete())
                return tick;
        }
        // An action that never ends gives -1, which falls outside the ranges the tests expect, so
        // it fails the test instead of hanging it.
        return -1;
    }

    KyStoryActionContext m_context;
};

TEST_F(FlowTest, ASequenceCostsOneTickPerChildAndStartsEachAfterTheLast)
{
    auto empty = Run("<sequence/>");
    EXPECT_TRUE(empty->IsComplete());
    // Starting the sequence starts its first child, so "one" is logged before a tick. Tick 1
    // starts "two", tick 2 starts "three", and tick 3 finds the last child done and completes.
    auto sequence = Run("<sequence><debug text='one'/><debug text='two'/><debug text='three'/></sequence>");
    EXPECT_EQ(m_log.Count("one"), 1);
    EXPECT_EQ(m_log.Count("two"), 0);
    sequence->Tick(kFlowFrame);
    EXPECT_EQ(m_log.Count("two"), 1);
    EXPECT_EQ(m_log.Count("three"), 0);
    EXPECT_FALSE(sequence->IsComplete());
    // One tick was already spent above, so 2 from the helper means the third tick in all.
    EXPECT_EQ(TicksToComplete(*sequence), 2) << "complete on the third tick";
    auto* children = static_cast<KySequenceStoryAction*>(sequence.get());
    for (const KyStoryAction* child : children->GetChildren())
        EXPECT_EQ(child->GetContext(), &m_context);
}

TEST_F(FlowTest, ASynchronousGroupWaitsForAllAndWarnsOnlyWhenImmediate)
{
    auto empty = Run("<synchronous/>");
    EXPECT_TRUE(empty->IsComplete());
    // The loose group runs before the strict one because log counts add up over the test: the
    // warning must still be at 0 here and reach 1 only with the strict group.
    auto loose = Run("<synchronous immediate='false'><delay value='0.1'/><debug text='d'/></synchronous>");
    EXPECT_EQ(m_log.Count("did not complete immediately"), 0);
    auto strict = Run("<synchronous><delay value='0.1'/><debug text='d'/></synchronous>");
    EXPECT_EQ(m_log.Count("did not complete immediately"), 1);
    EXPECT_FALSE(strict->IsComplete());
    // 0.1 s at 60 ticks a second is 6 ticks; float rounding may move the end by one. The warning
    // changes nothing about the waiting, so both groups take the same time.
    EXPECT_NEAR(TicksToComplete(*strict), 6, 1);
    EXPECT_NEAR(TicksToComplete(*loose), 6, 1);
}

TEST_F(FlowTest, ADelayEndsOnTheTickItsTimeRunsOut)
{
    auto delay = Run("<delay value='0.5'/>");
    EXPECT_EQ(m_log.Count("Start delay 0.500000 sec"), 1);
    const int ticks = TicksToComplete(*delay);
    // 0.5 s is 30 ticks, and one more is allowed in case rounding leaves a sliver of time after
    // the thirtieth.
    EXPECT_GE(ticks, 30);
    EXPECT_LE(ticks, 31);
    auto none = Run("<delay value='0'/>");
    EXPECT_TRUE(none->IsComplete());
    KyDelayStoryAction untouched;
    EXPECT_TRUE(untouched.IsComplete()) << "a template never started counts as done";
}

TEST_F(FlowTest, TheDebugTextIsLoggedAsTextNeverAsAFormat)
{
    // As a format string this text would read arguments that were never passed, and %n would even
    // write through one. Finding it whole in the log shows that no conversion took place.
    auto debug = Run("<debug text='100%s done %n'/>");
    EXPECT_TRUE(debug->IsComplete());
    EXPECT_EQ(m_log.Count("100%s done %n"), 1);
}

TEST_F(FlowTest, DelayUntilNearScalesTheOffsetByThePlayerIndex)
{
    KyEntity* gate = new KyEntity();
    gate->SetPosition(10.0f, 0.0f);
    KyEntity* level = Recorder({}, false);
    // The level answers the level-entity lookup with the gate.
    auto* finder = new KyEntityTest::RecordingComponent("finder", 0);
    finder->m_onMessage = [gate](KyEntityMessage& m) -> int32_t {
        if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
            return kMsgResultNotHandled;
        // The name is compared so that just "gate" resolves; another name gets a null entity,
        // which is still a handled answer.
        m.SetResult<KyEntity*>(std::strcmp(m.GetArgument<const char*>(), "gate") == 0 ? gate : nullptr);
        return kMsgResultHandled;
    };
    level->AddComponent(finder);
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
    // The target's x is the gate's 10 plus 3 times the player's slot: 10 for slot 0, 13 for slot 1
    // and 16 for slot 2. The wait ends when the player's x is greater.
    const std::string xml = "<delayuntilnear><target><levelentity value='gate'/><offset x='3' "
                            "multiplybyuserindex='true'/></target><criteria type='xgreater'/></delayuntilnear>";
    struct Row
    {
        int32_t slot;
        float x;
        bool done;
    };
    // The row at 15.5 proves the scaling: it would pass a plain offset (target 13) but must fail
    // for slot 2 (target 16). The row at 10.5 shows that slot 0 gets no offset at all.
    for (const Row& row : {Row{0, 10.5f, true}, Row{2, 15.5f, false}, Row{2, 16.5f, true}, Row{1, 12.9f, false}})
    {
        SCOPED_TRACE(testing::Message() << "player " << row.slot << " at " << row.x);
        KyEntity* player = Player(row.slot, row.x);
        m_context.actionEntity = player->GetHandle();
        auto near = Run(xml);
        near->Tick(kFlowFrame);
        EXPECT_EQ(near->IsComplete(), row.done);
        // Slot 2 is used by two rows, so each player gives up its registration before the next one
        // is made. This has to come before Destroy, while the handle still names the player.
        KyGameEntityUtils::UnregisterPlayerCharacter(player->GetHandle());
        player->Destroy();
    }
}

TEST_F(FlowTest, DelayUntilNearGivesUpWithoutTargetOrActionEntityOrAfterItsTime)
{
    // Nobody answers the level-entity lookup yet, so no target position can be found. The wait
    // then completes, since otherwise a sequence holding it would never go on.
    auto noTarget = Run("<delayuntilnear><target><levelentity value='nowhere'/></target><criteria type='xgreater'/>"
                        "</delayuntilnear>");
    noTarget->Tick(kFlowFrame);
    EXPECT_TRUE(noTarget->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to get target world pos"), 1);

    KyEntity* gate = new KyEntity();
    auto* finder = new KyEntityTest::RecordingComponent("finder", 0);
    finder->m_onMessage = [gate](KyEntityMessage& m) -> int32_t {
        m.SetResult<KyEntity*>(gate);
        return kMsgResultHandled;
    };
    KyEntity* level = new KyEntity();
    level->AddComponent(finder);
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
    // The target resolves now, so the failure can come only from the context, whose action entity
    // has not been set.
    auto noActor = Run("<delayuntilnear><target><levelentity value='gate'/></target><criteria type='xgreater'/>"
                       "</delayuntilnear>");
    noActor->Tick(kFlowFrame);
    EXPECT_TRUE(noActor->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find action entity"), 1);

    // This far to the left the player never meets the criterion, so only the maximum time can end
    // the wait.
    m_context.actionEntity = Player(0, -50.0f)->GetHandle();
    auto timed = Run("<delayuntilnear><target><levelentity value='gate'/></target><criteria type='xgreater'/>"
                     "<maxtime value='2'/></delayuntilnear>");
    const int ticks = TicksToComplete(*timed);
    // The ticks are turned back into seconds: 120 of them make 2 s, with two frames of slack for
    // rounding.
    EXPECT_NEAR(ticks * kFlowFrame, 2.0f, 2 * kFlowFrame);
    EXPECT_EQ(m_log.Count("Timed out at 2.0"), 1);
}

TEST_F(FlowTest, WaitsEndWhenTheirConditionHolds)
{
    auto spawn = Run("<waitspawn><entity value='crate'/></waitspawn>");
    spawn->Tick(kFlowFrame);
    EXPECT_FALSE(spawn->IsComplete());
    auto* crate = new KyEntity();
    crate->SetName("crate");
    // The wait looks again on every tick: the one before found no crate, and the next finds it by
    // its name.
    Mgr()->AddEntityToSearchMap(crate->GetHandle());
    spawn->Tick(kFlowFrame);
    EXPECT_TRUE(spawn->IsComplete());
    auto emptyName = Run("<waitspawn><entity value=''/></waitspawn>");
    emptyName->Tick(kFlowFrame);
    EXPECT_TRUE(emptyName->IsComplete());

    // No subscriber: the fall never ends and no root action of any name runs.
    auto lands = Run("<waittillplayerlands/>");
    lands->Tick(kFlowFrame);
    EXPECT_FALSE(lands->IsComplete());
    // The two waits read silence in opposite ways: with no answer the player counts as still
    // falling, while no root action counts as running.
    auto noAction = Run("<delayuntilnoaction value='Intro'/>");
    noAction->Tick(kFlowFrame);
    EXPECT_TRUE(noAction->IsComplete());

    // The answering lambda holds this flag by reference, so the test can change the answer after
    // the component is subscribed.
    bool fallEnded = false;
    KyEntity* hud = new KyEntity();
    auto* answer = new KyEntityTest::RecordingComponent("hud", 0);
    answer->m_onMessage = [&fallEnded](KyEntityMessage& m) -> int32_t {
        // The answer travels back in the message's argument, not in its result.
        m.SetArgument(fallEnded);
        return kMsgResultHandled;
    };
    hud->AddComponent(answer);
    Mgr()->SubscribeToMsg(hud->GetHandle(), KyHash::Compute("HasInitialFallEnded"));
    // This is the action started before the HUD entity existed. It picks up the new subscriber
    // because it asks again on each tick instead of keeping its first answer.
    lands->Tick(kFlowFrame);
    EXPECT_FALSE(lands->IsComplete());
    fallEnded = true;
    lands->Tick(kFlowFrame);
    EXPECT_TRUE(lands->IsComplete());
}
}  // namespace
