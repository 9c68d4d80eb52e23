/*
 * Drives tween actions by hand, tick by tick, and checks what they do to a display node. An action
 * is created, given its node by Start and advanced by Tick until IsDone; fades and moves write to
 * the node, callbacks append to the fixture's m_calls. The first tick after a Start shows progress
 * 0 and its time is not counted, so the expected tick counts are one higher than the durations
 * suggest. Sequences own their children and run them in turn. The manager tests at the end
 * register actions by name and let the manager do the starting and ticking.
 */
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/KyTweenAction.h"
#include "engine/anim/KyTweenActionsManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// A node to act on, and a record of the callbacks that ran.
class TweenTest : public ::testing::Test
{
public:
    TweenTest() : m_node(new KyDisplayNodeObject()) {}

    float Alpha() const { return m_node->GetColorTransform().m_multiply[3]; }
    float X() const { return m_node->GetPosition().x; }
    float Y() const { return m_node->GetPosition().y; }

    // A plain function for AddCallback: the context has to be the fixture, as it is cast back to
    // TweenTest without a check.
    static void Record(void* context, KyDisplayNodeObject* target)
    {
        auto* self = static_cast<TweenTest*>(context);
        // Records whether the action passed on the node it was started with, not just that it ran.
        self->m_calls.push_back(target == self->m_node.Get() ? "node" : "other");
    }
    void OnMethod(KyDisplayNodeObject* target) { m_calls.push_back(target != nullptr ? "method" : "method-null"); }

    KySmartPointer<KyDisplayNodeObject> m_node;
    std::vector<std::string> m_calls;
};

// Progress per tick: the first tick after Start shows 0 without counting its
// dt; a zero duration still takes two ticks.
struct IntervalCase
{
    const char* name;
    float duration;
    float dt;
    std::vector<float> alphas;  // after each tick
    // Equals the number of alphas in each case, so IsDone has to be false before every listed tick
    // and true after the last.
    int doneAfter;              // ticks until IsDone
};

TEST_F(TweenTest, FadeInAppliesProgressPerTickTable)
{
    // In the overshoot case the ticks give 0, 0.4 / 0.5 = 0.8 and 0.8 / 0.5 = 1.6, clamped to 1.
    // In the last case the first 10 seconds are dropped, so the second tick is the one that
    // finishes.
    const IntervalCase cases[] = {
        {"one second in quarters", 1.0f, 0.25f, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 5},
        {"zero duration", 0.0f, 0.25f, {0.0f, 1.0f}, 2},
        {"overshoot is clamped", 0.5f, 0.4f, {0.0f, 0.8f, 1.0f}, 3},
        {"first dt is not counted", 1.0f, 10.0f, {0.0f, 1.0f}, 2},
    };
    for (const IntervalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KySmartPointer<KyActionFadeIn> fade(KyActionFadeIn::Create(c.duration));
        // Neither end of the fade, so the 0 of the first tick has to come from the action and not
        // from the node's earlier state.
        m_node->SetAlpha(0.5f);
        fade->Start(m_node.Get());
        EXPECT_TRUE(fade->IsRunning());
        EXPECT_EQ(fade->GetTarget(), m_node.Get());
        for (size_t i = 0; i < c.alphas.size(); ++i)
        {
            EXPECT_EQ(fade->IsDone(), int(i) >= c.doneAfter) << "before tick " << i;
            fade->Tick(c.dt);
            EXPECT_FLOAT_EQ(Alpha(), c.alphas[i]) << "tick " << i;
        }
        EXPECT_TRUE(fade->IsDone());
    }
}

TEST_F(TweenTest, ZeroDurationBecomesTheSmallestStep)
{
    // Progress divides by the duration, so a zero is raised to FLT_EPSILON; the first counted tick
    // then goes far past 1 and is clamped.
    KyActionInterval interval(0.0f);
    EXPECT_EQ(interval.GetDuration(), FLT_EPSILON);
    interval.SetDuration(2.0f);
    EXPECT_EQ(interval.GetDuration(), 2.0f);
}

TEST_F(TweenTest, StartingAgainRestartsFromTheBeginning)
{
    KySmartPointer<KyActionFadeIn> fade(KyActionFadeIn::Create(1.0f));
    fade->Start(m_node.Get());
    // Done after the third tick (0, 0.5, 1); the two further ticks show that a finished action can
    // be ticked on and stays done.
    for (int i = 0; i < 5; ++i)
        fade->Tick(0.5f);
    ASSERT_TRUE(fade->IsDone());
    fade->Start(m_node.Get());
    EXPECT_FALSE(fade->IsDone());
    EXPECT_EQ(fade->GetElapsed(), 0.0f);
    // The restart makes the first tick uncounted again, so alpha falls back from 1 to 0.
    fade->Tick(0.5f);
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);

    // Stop lets go of the target as well, which makes the later tick harmless.
    fade->Stop();
    EXPECT_FALSE(fade->IsRunning());
    EXPECT_EQ(fade->GetTarget(), nullptr);
    fade->Tick(0.5f);  // no target: nothing to change
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
}

TEST_F(TweenTest, MoveToAndMoveByMoveFromWhereTheNodeStood)
{
    m_node->SetPositionXYZ(Math::KyVector3(10.0f, 20.0f, 7.0f));
    KySmartPointer<KyActionMoveTo> moveTo(KyActionMoveTo::Create(2.0f, Math::KyVector2(30.0f, 20.0f)));
    EXPECT_EQ(moveTo->GetDelta().x, 30.0f);  // before Start the delta is the end point
    moveTo->Start(m_node.Get());
    // Start turns the end point into a distance from where the node stands: (30, 20) - (10, 20) =
    // (20, 0).
    EXPECT_EQ(moveTo->GetDelta().x, 20.0f);
    EXPECT_EQ(moveTo->GetDelta().y, 0.0f);
    moveTo->Tick(1.0f);
    EXPECT_FLOAT_EQ(X(), 10.0f);
    moveTo->Tick(1.0f);  // t = 0.5
    EXPECT_FLOAT_EQ(X(), 20.0f);
    EXPECT_FLOAT_EQ(Y(), 20.0f);
    moveTo->Tick(1.0f);
    EXPECT_FLOAT_EQ(X(), 30.0f);
    EXPECT_EQ(m_node->GetPosition().z, 7.0f);  // z is not applied
    EXPECT_TRUE(moveTo->IsDone());
    // The move marks the node's world transform for recomputation.
    EXPECT_FLOAT_EQ(m_node->GetWorldPosition().x, 30.0f);

    KyActionMoveBy moveBy(1.0f, Math::KyVector2(-5.0f, 4.0f));
    moveBy.Start(m_node.Get());
    // The uncounted first tick; the full second after it completes the move to 30 - 5 = 25 and 20
    // + 4 = 24.
    moveBy.Tick(0.1f);
    moveBy.Tick(1.0f);
    EXPECT_FLOAT_EQ(X(), 25.0f);
    EXPECT_FLOAT_EQ(Y(), 24.0f);
    // A second start moves on from the new position.
    moveBy.Start(m_node.Get());
    moveBy.Tick(0.1f);
    moveBy.Tick(1.0f);
    // 25 - 5 = 20 and 24 + 4 = 28: Start takes the node's present position as the new base.
    EXPECT_FLOAT_EQ(X(), 20.0f);
    EXPECT_FLOAT_EQ(Y(), 28.0f);
}

TEST_F(TweenTest, CallbacksRunOnceEachInContextThenFunctionOrder)
{
    KySmartPointer<KyActionCallback> callback(KyActionCallback::Create());
    // Typed as TweenTest because `this` has the type of the generated test class, while Record
    // casts the context back to TweenTest.
    TweenTest* self = this;
    EXPECT_TRUE(callback->AddCallback(self, &TweenTest::Record));
    EXPECT_FALSE(callback->AddCallback(self, &TweenTest::Record));  // the same pair once
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((callback->AddMethod<TweenTest, &TweenTest::OnMethod>(self)));
    EXPECT_FALSE(callback->AddCallback(self, nullptr));
    // The repeated pair and the null function were refused and do not count.
    EXPECT_EQ(callback->GetCallbackCount(), 2u);

    // Start alone runs nothing; the callbacks wait for the first tick, which also finishes the
    // action.
    callback->Start(m_node.Get());
    EXPECT_FALSE(callback->IsDone());
    callback->Tick(0.1f);
    EXPECT_TRUE(callback->IsDone());
    ASSERT_EQ(m_calls.size(), 2u);
    // Both entries share one context, so the functions' addresses decide their order. That order
    // is not fixed, hence the search instead of an index.
    EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), "node"), m_calls.end());
    EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), "method"), m_calls.end());

    // Contexts come in address order, whatever the order of registration.
    std::vector<int> order;
    struct Probe
    {
        std::vector<int>* out;
        int id;
    };
    // Array elements lie at rising addresses, so address order is the order of the ids.
    Probe probes[3] = {{&order, 0}, {&order, 1}, {&order, 2}};
    KySmartPointer<KyActionCallback> ordered(KyActionCallback::Create());
    auto note = [](void* context, KyDisplayNodeObject*) {
        auto* probe = static_cast<Probe*>(context);
        probe->out->push_back(probe->id);
    };
    // One function with three contexts makes three distinct pairs, registered as 2, 0, 1 and
    // expected to run as 0, 1, 2.
    ordered->AddCallback(&probes[2], note);
    ordered->AddCallback(&probes[0], note);
    ordered->AddCallback(&probes[1], note);
    // Callbacks run without a target too; `note` ignores the node it is given.
    ordered->Start(nullptr);
    ordered->Tick(0.0f);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // Started again, it runs again.
    m_calls.clear();
    callback->Start(m_node.Get());
    callback->Tick(0.0f);
    EXPECT_EQ(m_calls.size(), 2u);
}

TEST_F(TweenTest, SequenceRunsChildrenOneAfterAnother)
{
    m_node->SetPosition(10.0f, 20.0f);
    KySmartPointer<KyActionSequence> sequence(KyActionSequence::Create());
    EXPECT_EQ(sequence->GetDuration(), FLT_EPSILON);
    // AddAction takes over the raw pointer, so neither this child nor the callback below is
    // deleted here.
    sequence->AddAction(KyActionMoveTo::Create(1.0f, Math::KyVector2(20.0f, 20.0f)));
    KyActionCallback* callback = KyActionCallback::Create();
    callback->AddCallback(this, &TweenTest::Record);
    sequence->AddAction(callback);
    EXPECT_FALSE(sequence->IsDone());  // not running yet

    sequence->Start(m_node.Get());
    EXPECT_EQ(sequence->GetCurrentIndex(), 0u);
    sequence->Tick(0.5f);  // move: t = 0
    sequence->Tick(0.5f);  // t = 0.5
    EXPECT_FLOAT_EQ(X(), 15.0f);
    sequence->Tick(0.5f);  // t = 1: the move is done, the callback starts
    EXPECT_FLOAT_EQ(X(), 20.0f);
    // A finished child hands over within the same tick, but its successor is just started: the
    // callback has not run yet.
    EXPECT_EQ(sequence->GetCurrentIndex(), 1u);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(sequence->IsDone());
    sequence->Tick(0.5f);  // the callback runs on the next tick
    EXPECT_EQ(m_calls, (std::vector<std::string>{"node"}));
    EXPECT_TRUE(sequence->IsDone());
    // The index stays on the last child after the end and does not move past it.
    EXPECT_EQ(sequence->GetCurrentIndex(), 1u);
    EXPECT_EQ(sequence->GetElapsed(), 0.0f);  // its own time never advances

    // Restarted, it begins with the first child again.
    sequence->Start(m_node.Get());
    EXPECT_EQ(sequence->GetCurrentIndex(), 0u);
    EXPECT_FALSE(sequence->IsDone());
    sequence->Stop();
    sequence->Tick(0.5f);  // stopped: children are not ticked
    EXPECT_FALSE(sequence->IsDone());
    // Still the one call from the first run: the restarted sequence was stopped before it reached
    // the callback.
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(TweenTest, EmptySequenceIsDoneOnceRunning)
{
    KySmartPointer<KyActionSequence> sequence(KyActionSequence::Create());
    // Having no children is not enough to be done; like a filled sequence, it has to be started
    // first.
    EXPECT_FALSE(sequence->IsDone());
    sequence->Start(m_node.Get());
    sequence->Tick(0.1f);
    EXPECT_TRUE(sequence->IsDone());
}

TEST_F(TweenTest, ActionsCarryTheirTypeRecords)
{
    // Held through the base pointer, so the answers come from the object's own type record: MoveTo
    // counts as a MoveBy and an interval, but not as an instant action.
    KySmartPointer<KyAction> move(KyActionMoveTo::Create(1.0f, Math::KyVector2()));
    EXPECT_TRUE(KyIsKindOf<KyActionMoveBy>(move.Get()));
    EXPECT_TRUE(KyIsKindOf<KyActionInterval>(move.Get()));
    EXPECT_FALSE(KyIsKindOf<KyActionInstant>(move.Get()));
    EXPECT_STREQ(move->GetType()->GetName(), "KyActionMoveTo");
}

// Children are owned by their composition: deleting the sequence deletes them.
class CountedFade : public KyActionFadeIn
{
public:
    // The counter belongs to the test and has to outlive the action, because the destructor writes
    // to it.
    explicit CountedFade(int* deaths) : KyActionFadeIn(1.0f), m_deaths(deaths) {}
    ~CountedFade() override { ++*m_deaths; }
    int* m_deaths;
};

TEST_F(TweenTest, CompositionDeletesItsChildren)
{
    int deaths = 0;
    {
        // The inner scope releases the sequence before the count is read, and its children have to
        // go with it.
        KySmartPointer<KyActionSequence> sequence(KyActionSequence::Create());
        sequence->AddAction(new CountedFade(&deaths));
        sequence->AddAction(new CountedFade(&deaths));
        EXPECT_EQ(sequence->GetActionCount(), 2u);
    }
    EXPECT_EQ(deaths, 2);
}

class ActionsManagerTest : public TweenTest
{
protected:
    // Declared before the manager, so it is listening when the manager is built and is destroyed
    // after it.
    KyCapturingLogListener m_log;
    KyActionsManager m_manager;
};

TEST_F(ActionsManagerTest, RegisterFindAndRefuseASecondName)
{
    // Passed as a raw pointer that the manager owns from then on; `first` is kept for the
    // comparison below.
    KyActionFadeIn* first = KyActionFadeIn::Create(1.0f);
    EXPECT_TRUE(m_manager.RegisterAction("fadein", first));
    // Held by a smart pointer because a refused action stays with the caller, who has to release
    // it.
    KySmartPointer<KyActionFadeIn> second(KyActionFadeIn::Create(2.0f));
    EXPECT_FALSE(m_manager.RegisterAction("fadein", second.Get()));
    EXPECT_EQ(m_log.Count("Already have action added by name: fadein"), 1);
    EXPECT_EQ(m_manager.FindAction("fadein"), first);
    EXPECT_EQ(m_manager.FindAction("FadeIn"), nullptr);  // names are case-sensitive
    EXPECT_EQ(m_manager.FindAction("exitmenu"), nullptr);
}

TEST_F(ActionsManagerTest, PlayTickAndClearTheRunningAction)
{
    m_manager.RegisterAction("fadein", KyActionFadeIn::Create(0.5f));
    EXPECT_TRUE(m_manager.IsRunningActionDone());  // nothing runs
    // An unknown name starts nothing and leaves no running action behind.
    EXPECT_FALSE(m_manager.PlayAction("nothing", m_node.Get()));
    EXPECT_EQ(m_manager.GetRunningAction(), nullptr);

    ASSERT_TRUE(m_manager.PlayAction("fadein", m_node.Get()));
    EXPECT_FALSE(m_manager.IsRunningActionDone());
    // Ticks of 0.25 on a duration of 0.5 give 0, 0.5 and 1; the third one finishes the fade.
    m_manager.Tick(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    m_manager.Tick(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 0.5f);
    EXPECT_NE(m_manager.GetRunningAction(), nullptr);
    m_manager.Tick(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_EQ(m_manager.GetRunningAction(), nullptr);  // done: no longer running
    EXPECT_TRUE(m_manager.IsRunningActionDone());
    m_manager.Tick(0.25f);  // nothing runs

    // Still registered: it plays again, and a clear drops it mid-way.
    ASSERT_TRUE(m_manager.PlayAction("fadein", m_node.Get()));
    m_manager.Tick(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    m_manager.ClearRunningAction();
    m_manager.Tick(0.25f);
    // Had the fade still been running, this second tick would have raised alpha to 0.5.
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    EXPECT_TRUE(m_manager.IsRunningActionDone());
}

TEST_F(ActionsManagerTest, AMenuSequenceFadesMovesAndCallsBack)
{
    KyActionSequence* exit = KyActionSequence::Create();
    // A fade of zero duration still uses two ticks, one showing 0 and one showing 1, before the
    // move starts.
    exit->AddAction(KyActionFadeIn::Create(0.0f));
    exit->AddAction(KyActionMoveTo::Create(1.0f, Math::KyVector2(100.0f, 0.0f)));
    KyActionCallback* done = KyActionCallback::Create();
    done->AddCallback(this, &TweenTest::Record);
    exit->AddAction(done);
    ASSERT_TRUE(m_manager.RegisterAction("exitmenu", exit));
    ASSERT_TRUE(m_manager.PlayAction("exitmenu", m_node.Get()));
    int ticks = 0;
    // The limit of 20 ends the loop if the action should fail to finish, so the test fails on the
    // count instead of hanging.
    while (m_manager.GetRunningAction() != nullptr && ticks < 20)
    {
        m_manager.Tick(0.5f);
        ++ticks;
    }
    // Fade: 2 ticks; move: 3 ticks; callback: 1 tick.
    EXPECT_EQ(ticks, 6);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_FLOAT_EQ(X(), 100.0f);
    // The callback ran once and was given the node that PlayAction passed to the whole sequence.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"node"}));
}
}  // namespace
