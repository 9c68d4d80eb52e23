/*
 * Checks a stack of named states whose requests wait in a queue until Update carries them out, or
 * are marked immediate and replace that queue. RecordingState writes each call it gets to a
 * journal; a typical test clears it with Take, makes a request, runs Update and compares the exact
 * order of calls. The first state added to a new stack becomes the root, while later ones are only
 * registered until a request brings them on. The stack owns its registered states, and further
 * tests cover lookup, the change count, the pair counter and slow exits.
 */
#include "engine/entity/KyStateStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/entity/KyBaseEmptyState.h"

namespace
{
using Journal = std::vector<std::string>;

std::string Arg(const char* text)
{
    // Building a std::string from a null pointer is undefined, so null gets a text of its own that
    // the journal can show.
    return text != nullptr ? std::string(text) : std::string("null");
}

// Writes every call it receives to a shared journal as "Name.Call(arg)"; hooks
// let a test make requests from inside the state's operations.
class RecordingState : public IBaseState
{
public:
    RecordingState(std::string label, Journal& journal) : m_label(std::move(label)), m_journal(journal) {}
    // Logs the deletion as well, so a test can see that the object is really gone and that
    // OnDestroy came before it.
    ~RecordingState() override { Log("~"); }

    void OnEnter(const char* previous) override
    {
        // Logged before the hook runs, so whatever the hook causes comes after this line in the
        // journal.
        Log("OnEnter(" + Arg(previous) + ")");
        if (m_onEnter)
            m_onEnter();
    }
    void Tick(float) override
    {
        Log("Tick");
        if (m_onTick)
            m_onTick();
    }
    void Render(KyRenderer*, KyRenderContext*) override { Log("Render"); }
    void OnExit(const char* next) override
    {
        Log("OnExit(" + Arg(next) + ")");
        if (m_onExit)
            m_onExit();
    }
    void OnSuspend(const char* name) override { Log("OnSuspend(" + Arg(name) + ")"); }
    void OnResume(const char* name) override { Log("OnResume(" + Arg(name) + ")"); }
    void OnDestroy() override { Log("OnDestroy"); }
    bool IsExitDone() override { return m_exitDone; }

    // The answer given by IsExitDone. While it is false, a state that has been exited stays with
    // the stack and goes on being ticked and rendered.
    bool m_exitDone = true;
    std::function<void()> m_onEnter;
    std::function<void()> m_onTick;
    std::function<void()> m_onExit;

private:
    void Log(const std::string& call) { m_journal.push_back(m_label + "." + call); }

    std::string m_label;
    // A reference, so the journal must outlive the state, whose destructor still writes to it.
    Journal& m_journal;
};

class KyStateStackTest : public ::testing::Test
{
protected:
    RecordingState* Add(const char* name)
    {
        // The stack owns the object once AddState accepts it. The returned pointer is for setting
        // hooks and dangles as soon as the state is replaced or removed. The name has to outlive
        // the state too.
        auto* state = new RecordingState(name, m_journal);
        EXPECT_TRUE(m_stack.AddState(name, state));
        return state;
    }

    // Registers the states, pushes all but the first over it, enters them and
    // clears the journal: a stack ready for the transition under test.
    void Build(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            Add(name);
        // The first name is already on the stack through registration alone, so the pushes begin
        // with the second.
        for (auto it = names.begin() + 1; it != names.end(); ++it)
            m_stack.PushState(*it);
        // One update is enough: it enters the root and then carries out every queued push, since
        // none has a delay.
        m_stack.Update(0.0f);
        Take();
    }

    // The first state leaves with its exit unfinished; the second is on top.
    RecordingState* LeaveWithExitPending()
    {
        RecordingState* leaving = Add("A");
        // Has to be set before the change is carried out, or A would be finished with its exit
        // within that same update.
        leaving->m_exitDone = false;
        Add("B");
        m_stack.ChangeState("B");
        m_stack.Update(0.0f);
        Take();
        return leaving;
    }

    // The journal since the last call, without the ticks unless asked.
    Journal Take(bool withTicks = false)
    {
        Journal out;
        for (const std::string& line : m_journal)
        {
            if (withTicks || line.find(".Tick") == std::string::npos)
                out.push_back(line);
        }
        // Clears the skipped ticks too, so ticks left out of one result cannot turn up in the
        // next.
        m_journal.clear();
        return out;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Index 0 is the bottom of the stack, so the names run from the root to the top.
        for (int32_t i = 0; i < m_stack.GetStackSize(); ++i)
            names.push_back(m_stack.GetStateAt(i)->GetName());
        return names;
    }

    // Declared before m_stack so that it is destroyed after it: the stack's destructor destroys
    // the states, and they still log here.
    Journal m_journal;
    KyStateStack m_stack;
};

TEST_F(KyStateStackTest, FirstStateIsRootAndIsEnteredOnFirstUpdate)
{
    Add("A");
    Add("B");
    EXPECT_EQ(m_stack.GetStackSize(), 1);
    EXPECT_STREQ(m_stack.GetTopStateName(), "A");
    // Registering calls nothing on a state; A is on top already but is not entered until the first
    // update.
    EXPECT_TRUE(Take().empty());

    m_stack.Update(0.1f);
    // The root has no state before it, so OnEnter gets the text "invalid state" and not null.
    EXPECT_EQ(Take(true), (Journal{"A.OnEnter(invalid state)", "A.Tick"}));
    m_stack.Update(0.1f);
    EXPECT_EQ(Take(true), (Journal{"A.Tick"}));
}

TEST_F(KyStateStackTest, ChangeBeforeFirstUpdateFollowsTheFirstEntry)
{
    Add("A");
    Add("B");
    m_stack.ChangeState("B", 0.0f, false);
    EXPECT_TRUE(m_stack.HasPendingTransitions());
    EXPECT_TRUE(m_stack.IsStatePending("B"));

    m_stack.Update(0.1f);
    // A is not skipped although the change was asked for before it was entered: it gets its entry
    // first, so its OnExit still follows an OnEnter. Only B, on top once the transitions are over,
    // is ticked.
    EXPECT_EQ(Take(true), (Journal{"A.OnEnter(invalid state)", "A.OnExit(B)", "B.OnEnter(A)", "B.Tick"}));
    EXPECT_FALSE(m_stack.HasPendingTransitions());
    EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
}

TEST_F(KyStateStackTest, ChangeAndPushToTheTopStateDoNothing)
{
    Add("A");
    m_stack.Update(0.0f);
    Take();
    // Naming the state that is already on top has no effect, so A is neither entered a second time
    // nor stacked on itself.
    m_stack.ChangeState("A");
    m_stack.PushState("A");
    m_stack.Update(0.0f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_stack.GetStackSize(), 1);
}

TEST_F(KyStateStackTest, PushSuspendsAndTicksFromTheTopDown)
{
    Add("Root");
    Add("Menu");
    m_stack.Update(0.0f);
    Take();

    m_stack.PushState("Menu");
    m_stack.Update(0.0f);
    // Suspending is only a notice: Root is told which state covers it and is still ticked, after
    // the state above it.
    EXPECT_EQ(Take(true), (Journal{"Root.OnSuspend(Menu)", "Menu.OnEnter(Root)", "Menu.Tick", "Root.Tick"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "Menu"}));
}

TEST_F(KyStateStackTest, ChangeExitsEveryStackedStateRootIncluded)
{
    Build({"Root", "Menu"});
    Add("Game");

    m_stack.ChangeState("Game");
    m_stack.Update(0.0f);
    // The exits run from the top down and both name the new state, while Game is told that it
    // follows Menu, the former top.
    EXPECT_EQ(Take(), (Journal{"Menu.OnExit(Game)", "Root.OnExit(Game)", "Game.OnEnter(Menu)"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Game"}));
}

TEST_F(KyStateStackTest, PopToRootResumesEachStateOnTheWay)
{
    Build({"Root", "Menu1", "Menu2"});

    m_stack.PopToRoot();
    m_stack.Update(0.0f);
    // Going to the root is a series of single pops. Menu1 is resumed and then exited at once, and
    // each call names the neighbouring state, not the final one.
    EXPECT_EQ(Take(), (Journal{"Menu2.OnExit(Menu1)", "Menu1.OnResume(Menu2)", "Menu1.OnExit(Root)",
                               "Root.OnResume(Menu1)"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));
}

TEST_F(KyStateStackTest, PopStatesPopsOnePerCount)
{
    Build({"Root", "Menu1", "Menu2"});

    // A count of 0 does not even queue a request. The 5 below exceeds the two states over the
    // root, and popping stops when only Root is left.
    m_stack.PopStates(0);
    EXPECT_FALSE(m_stack.HasPendingTransitions());
    m_stack.PopStates(5);
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(), (Journal{"Menu2.OnExit(Menu1)", "Menu1.OnResume(Menu2)", "Menu1.OnExit(Root)",
                               "Root.OnResume(Menu1)"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));
}

// Transitions that must leave a stack holding only its root alone.
TEST_F(KyStateStackTest, RootAloneSurvivesPopsAndRemoval)
{
    // The pop by count, the pop to the root and the removal by name must all spare a root that
    // stands alone, and an unknown name must find nothing to remove.
    const std::vector<std::function<void(KyStateStack&)>> requests = {
        [](KyStateStack& s) { s.PopStates(1); },
        [](KyStateStack& s) { s.PopToRoot(); },
        [](KyStateStack& s) { s.QueueRemoveState("Root"); },
        [](KyStateStack& s) { s.QueueRemoveState("Unknown"); },
    };
    Add("Root");
    m_stack.Update(0.0f);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        // Drops the root's entry on the first round, so each comparison sees only what its own
        // request caused.
        Take();
        requests[i](m_stack);
        m_stack.Update(0.0f);
        EXPECT_TRUE(Take().empty()) << "request " << i;
        EXPECT_EQ(Names(), (std::vector<std::string>{"Root"})) << "request " << i;
    }
}

TEST_F(KyStateStackTest, RemoveTransitionPopsTheTopOrTakesAStateFromBelow)
{
    Build({"Root", "Menu", "Popup"});

    // Below the top: only the removed state hears of it.
    m_stack.QueueRemoveState("Menu");
    m_stack.Update(0.0f);
    // No state takes over from Menu, so its OnExit gets "invalid state" where a next name would
    // stand.
    EXPECT_EQ(Take(), (Journal{"Menu.OnExit(invalid state)"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "Popup"}));
    // Leaving the stack does not unregister a state: the object lives on and can be found by name.
    EXPECT_NE(m_stack.FindState("Menu"), nullptr);

    // The top: as a pop.
    m_stack.QueueRemoveState("Popup");
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(), (Journal{"Popup.OnExit(Root)", "Root.OnResume(Popup)"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));

    // Registered but not on the stack: nothing.
    m_stack.QueueRemoveState("Menu");
    m_stack.Update(0.0f);
    EXPECT_TRUE(Take().empty());
}

TEST_F(KyStateStackTest, SuspendAndResumeTopPassTheirNameAndKeepTheStack)
{
    Add("Root");
    m_stack.Update(0.0f);
    Take();
    // Pause and Unpause are not registered states; the names are simply handed on to the top
    // state.
    m_stack.SuspendTop("Pause");
    m_stack.ResumeTop("Unpause");
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(), (Journal{"Root.OnSuspend(Pause)", "Root.OnResume(Unpause)"}));
    EXPECT_EQ(m_stack.GetStackSize(), 1);
}

TEST_F(KyStateStackTest, TransitionsWaitForTheFirstInLine)
{
    Add("A");
    Add("B");
    Add("C");
    m_stack.Update(0.0f);
    Take();

    m_stack.ChangeState("B", 2.0f);
    // C has no delay but has to stay behind B. The queue is worked through from the front and
    // stops at the first request that is not due, so nothing happens at time 1 and both changes
    // run at time 2.
    m_stack.ChangeState("C", 0.0f);
    m_stack.Update(1.0f);
    EXPECT_TRUE(Take().empty());
    EXPECT_STREQ(m_stack.GetTopStateName(), "A");

    m_stack.Update(1.0f);
    EXPECT_EQ(Take(), (Journal{"A.OnExit(B)", "B.OnEnter(A)", "B.OnExit(C)", "C.OnEnter(B)"}));
}

TEST_F(KyStateStackTest, ImmediateRequestDropsTheQueue)
{
    Add("A");
    Add("B");
    Add("C");
    m_stack.Update(0.0f);
    Take();

    m_stack.ChangeState("C", 0.0f);
    // The immediate request empties the queue but keeps its own delay, so B is still pending: at
    // 0.5 A remains on top, and at 1.0 B takes over.
    m_stack.ChangeState("B", 1.0f, true);
    EXPECT_FALSE(m_stack.IsStatePending("C"));
    EXPECT_TRUE(m_stack.IsStatePending("B"));
    EXPECT_TRUE(Take().empty());

    m_stack.Update(0.5f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "A");
    m_stack.Update(0.5f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "B");
    EXPECT_EQ(Take(), (Journal{"A.OnExit(B)", "B.OnEnter(A)"}));

    // With no delay it is done before the call returns, before any update.
    m_stack.ChangeState("A", 3.0f);
    // This request also throws out the change to A that was waiting for 3 seconds, which is why
    // nothing is pending afterwards.
    m_stack.ChangeState("C", 0.0f, true);
    EXPECT_STREQ(m_stack.GetTopStateName(), "C");
    EXPECT_FALSE(m_stack.HasPendingTransitions());
    EXPECT_EQ(Take(true), (Journal{"B.OnExit(C)", "C.OnEnter(B)"}));
}

TEST_F(KyStateStackTest, FirstImmediateRequestEntersTheRootFirst)
{
    Add("A");
    Add("B");
    m_stack.ChangeState("B", 0.0f, true);
    // The request cannot wait for an update to enter the root, so the call itself enters A before
    // leaving it. There is no tick, because ticks come only from Update.
    EXPECT_EQ(Take(true), (Journal{"A.OnEnter(invalid state)", "A.OnExit(B)", "B.OnEnter(A)"}));
}

TEST_F(KyStateStackTest, RequestsFromInsideStatesFollowTheTimingRules)
{
    RecordingState* a = Add("A");
    RecordingState* b = Add("B");
    Add("C");
    m_stack.Update(0.0f);

    // From OnEnter during the transitions: carried out in the same update.
    b->m_onEnter = [this] { m_stack.ChangeState("C"); };
    m_stack.ChangeState("B");
    m_stack.Update(0.0f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "C");
    // B is pushed again further down, and with this hook still set its entry would ask for C once
    // more.
    b->m_onEnter = nullptr;

    // From a tick: at the start of the next update, before its ticks.
    RecordingState* c = static_cast<RecordingState*>(m_stack.GetTopState());
    c->m_onTick = [this, c] {
        m_stack.ChangeState("A");
        // Makes the hook fire only once. It has to be the last statement, because the assignment
        // destroys the running lambda along with its captures.
        c->m_onTick = nullptr;
    };
    m_stack.Update(0.0f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "C");
    Take();
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(true), (Journal{"C.OnExit(A)", "A.OnEnter(C)", "A.Tick"}));

    // Immediate from a tick: done before the tick returns.
    a->m_onTick = [this, a] {
        m_stack.PushState("B", 0.0f, true);
        EXPECT_STREQ(m_stack.GetTopStateName(), "B");
        a->m_onTick = nullptr;
    };
    m_stack.Update(0.0f);
    // B lands above the index being ticked, and the loop only moves down, so B gets no tick in
    // this update.
    EXPECT_EQ(Take(true), (Journal{"A.Tick", "A.OnSuspend(B)", "B.OnEnter(A)"}));
}

// The watcher hears of each state that comes on top, also one passed
// through within a single update, before that state is told.
TEST_F(KyStateStackTest, TopWatcherHearsEveryStateThatComesOnTop)
{
    Add("A");
    RecordingState* b = Add("B");
    Add("C");
    // The watcher gets its context as a void pointer. Passing the same journal puts its lines in
    // order between the calls made on the states.
    m_stack.SetTopWatcher([](void* journal, const char* name)
                          { static_cast<Journal*>(journal)->push_back(std::string("top ") + name); },
                          &m_journal);
    m_stack.Update(0.0f);
    // A was registered before the watcher was set and is still reported, because the report comes
    // with the first entry.
    EXPECT_EQ(Take(), (Journal{"top A", "A.OnEnter(invalid state)"}));

    b->m_onEnter = [this] { m_stack.PushState("C"); };
    m_stack.ChangeState("B");
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(), (Journal{"A.OnExit(B)", "top B", "B.OnEnter(A)", "B.OnSuspend(C)", "top C", "C.OnEnter(B)"}));
    b->m_onEnter = nullptr;

    // One update pops from C to B and then changes from B to C, so B comes on top by a resume and
    // C by an entry; both must be reported.
    m_stack.PopStates(1);
    m_stack.ChangeState("C");
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(), (Journal{"C.OnExit(B)", "top B", "B.OnResume(C)", "B.OnExit(C)", "top C", "C.OnEnter(B)"}));

    // A null function takes the watcher away, so the change below leaves no "top" line.
    m_stack.SetTopWatcher(nullptr, nullptr);
    m_stack.ChangeState("A", 0.0f, true);
    EXPECT_EQ(Take(), (Journal{"C.OnExit(A)", "A.OnEnter(C)"}));
}

// The busiest pair counts a stack going to and fro between two states
// (changes, pushes and pops alike) within a minute of its clock: another
// state between them, or a minute gone, starts the count again; the record
// is the largest count any stack reached.
TEST_F(KyStateStackTest, TheBusiestPairCountsChangesToAndFroWithinAMinute)
{
    Add("idle");
    Add("run");
    Add("jump");
    m_stack.Update(0.0f);
    // The record is static and shared by every stack in the process, so counts left by earlier
    // tests have to be cleared first.
    KyStateStack::ResetBusiestPair();
    // Starting on idle, even rounds go to run and odd ones back to idle. That makes six changes
    // between one pair, and the last, from run to idle, gives the expected names.
    for (int i = 0; i < 6; ++i)
        m_stack.ChangeState(i % 2 == 0 ? "run" : "idle", 0.0f, true);
    KyStateStack::BusiestPair busiest = KyStateStack::GetBusiestPair();
    EXPECT_EQ(busiest.m_changes, 6u);
    EXPECT_STREQ(busiest.m_from.CStr(), "run");
    EXPECT_STREQ(busiest.m_to.CStr(), "idle");

    // A push and its pop are a pair too; jump between them starts anew.
    m_stack.PushState("jump", 0.0f, true);
    m_stack.PopStates(1, 0.0f, true);
    m_stack.PushState("jump", 0.0f, true);
    m_stack.PopStates(1, 0.0f, true);
    // The first push to jump started a new pair at 1, and two pushes with two pops bring it to 4,
    // which leaves the record of 6 standing.
    EXPECT_EQ(KyStateStack::GetBusiestPair().m_changes, 6u) << "four changes, not more than the record";
    // Four more rounds add 8 to the running count of 4, and 12 beats the record. The last change
    // is a pop, so it goes from jump to idle.
    for (int i = 0; i < 4; ++i)
    {
        m_stack.PushState("jump", 0.0f, true);
        m_stack.PopStates(1, 0.0f, true);
    }
    busiest = KyStateStack::GetBusiestPair();
    EXPECT_EQ(busiest.m_changes, 12u);
    EXPECT_STREQ(busiest.m_from.CStr(), "jump");

    // Past a minute the count starts again.
    KyStateStack::ResetBusiestPair();
    m_stack.ChangeState("run", 0.0f, true);
    // Moves the clock by the whole window between two changes of the same pair, so the second
    // starts at 1 where it would otherwise count 2.
    m_stack.Update(float(KyStateStack::kPairWindow));
    m_stack.ChangeState("idle", 0.0f, true);
    EXPECT_EQ(KyStateStack::GetBusiestPair().m_changes, 1u);
}

// The tick loop reads the stack afresh at each index.
TEST_F(KyStateStackTest, TicksFollowChangesMadeByTicks)
{
    Build({"Root", "Menu"});
    auto* menu = static_cast<RecordingState*>(m_stack.GetTopState());
    // Menu takes itself off the stack from its tick at index 1. The loop then goes to index 0 of
    // the shortened stack, so Root still gets its tick and Menu is not touched again.
    menu->m_onTick = [this] { m_stack.PopStates(1, 0.0f, true); };
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(true), (Journal{"Menu.Tick", "Menu.OnExit(Root)", "Root.OnResume(Menu)", "Root.Tick"}));
}

TEST_F(KyStateStackTest, StateWithUnfinishedExitKeepsTickingAndRendering)
{
    RecordingState* a = LeaveWithExitPending();
    m_stack.Update(0.0f);
    m_stack.Render(nullptr, nullptr);
    // States that are still exiting come after those on the stack, for ticks and for rendering
    // alike.
    EXPECT_EQ(Take(true), (Journal{"B.Tick", "A.Tick", "B.Render", "A.Render"}));

    // Leaves the list in the update in which it first answers true, after its tick.
    a->m_onTick = [a] { a->m_exitDone = true; };
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(true), (Journal{"B.Tick", "A.Tick"}));
    m_stack.Update(0.0f);
    m_stack.Render(nullptr, nullptr);
    EXPECT_EQ(Take(true), (Journal{"B.Tick", "B.Render"}));
}

TEST_F(KyStateStackTest, ExitingStateBackOnTheStackIsTickedTwice)
{
    LeaveWithExitPending();
    m_stack.ChangeState("A");
    m_stack.Update(0.0f);
    Take();
    m_stack.Update(0.0f);
    // A is on the stack again and also still exiting, and each place gives it a tick. B finished
    // its exit at once and leaves no line.
    EXPECT_EQ(Take(true), (Journal{"A.Tick", "A.Tick"}));
}

TEST_F(KyStateStackTest, RemovingAnExitingStateEndsItsExit)
{
    LeaveWithExitPending();
    // Acts at once, even on a state that has left the stack and is only exiting. The stack has to
    // forget the pointer as well, or the update and render below would use a deleted object.
    EXPECT_TRUE(m_stack.RemoveState("A"));
    EXPECT_EQ(Take(), (Journal{"A.OnDestroy", "A.~"}));
    m_stack.Update(0.0f);
    m_stack.Render(nullptr, nullptr);
    EXPECT_EQ(Take(true), (Journal{"B.Tick", "B.Render"}));
}

// A stack holding one state is ticked without looking at its lists as long
// as nothing changed: every change between or during updates must be seen by
// the next tick, and a state left exiting by a tick is ticked in that update.
TEST_F(KyStateStackTest, LoneStateTicksFollowEveryChange)
{
    struct Case
    {
        const char* what;
        std::function<void(RecordingState& a)> act;
        // Holds the calls made by act itself together with those of the update after it;
        // secondUpdate holds the next update alone.
        Journal firstUpdate;
        Journal secondUpdate;
    };
    const Case cases[] = {
        {"nothing changes", [](RecordingState&) {}, {"A.Tick"}, {"A.Tick"}},
        {"a tick changes at once to a state while its own exit runs on",
         [this](RecordingState& a) {
             a.m_exitDone = false;
             a.m_onTick = [this] {
                 // A is ticked a second time in this update, now as an exiting state, and this
                 // check keeps it from asking again. B took the index that had just been ticked,
                 // so its first tick comes in the next update.
                 if (m_stack.IsTopState("A"))
                     m_stack.ChangeState("B", 0.0f, true);
             };
         },
         {"A.Tick", "A.OnExit(B)", "B.OnEnter(A)", "A.Tick"},
         {"B.Tick", "A.Tick"}},
        {"a tick queues a change for the next update",
         [this](RecordingState& a) {
             a.m_onTick = [this] {
                 if (m_stack.IsTopState("A"))
                     m_stack.ChangeState("B");
             };
         },
         {"A.Tick"},
         {"A.OnExit(B)", "B.OnEnter(A)", "B.Tick"}},
        {"a push between updates",
         [this](RecordingState&) { m_stack.PushState("B"); },
         {"A.OnSuspend(B)", "B.OnEnter(A)", "B.Tick", "A.Tick"},
         {"B.Tick", "A.Tick"}},
        {"a change waiting for its time",
         [this](RecordingState&) { m_stack.ChangeState("B", 1.5f); },
         {"A.Tick"},
         {"A.OnExit(B)", "B.OnEnter(A)", "B.Tick"}},
        {"a waiting change dropped by an immediate request",
         [this](RecordingState&) {
             m_stack.ChangeState("B", 0.5f);
             // The immediate suspend drops the waiting change. Its delay of 0.5 would have ended
             // within the first update, yet A stays on top through both.
             m_stack.SuspendTop("pause", 0.0f, true);
         },
         {"A.OnSuspend(pause)", "A.Tick"},
         {"A.Tick"}},
        // The name leaves the stack with the object it named.
        {"the state replaced by another object under its name",
         [this](RecordingState&) {
             auto* fresh = new RecordingState("Fresh", m_journal);
             // Replacing A takes its name off the stack and Fresh is only registered. The stack is
             // left empty, so neither update ticks anything.
             EXPECT_TRUE(m_stack.AddState("A", fresh));
         },
         {"A.OnDestroy", "A.~"},
         {}},
        {"the state removed from the stack",
         [this](RecordingState&) {
             m_stack.QueueRemoveState("A"); // the only state stays
             m_stack.PushState("B");
             // Queued after the push, so when its turn comes A lies below B and can be taken out,
             // unlike in the first removal.
             m_stack.QueueRemoveState("A");
         },
         {"A.OnSuspend(B)", "B.OnEnter(A)", "A.OnExit(invalid state)", "B.Tick"},
         {"B.Tick"}},
        {"the state unregistered",
         [this](RecordingState&) { EXPECT_TRUE(m_stack.RemoveState("A")); },
         {"A.OnDestroy", "A.~"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Throws out the states of the previous case, so the A added below finds an empty stack
        // and becomes its root again.
        m_stack.Reset();
        m_stack.Restart();
        RecordingState* a = Add("A");
        Add("B");
        m_stack.Update(0.0f);
        // An update in which nothing happens, so the stack is already ticking its lone state
        // undisturbed when act makes its change.
        m_stack.Update(1.0f);
        Take();

        c.act(*a);
        m_stack.Update(1.0f);
        EXPECT_EQ(Take(true), c.firstUpdate);
        // Each update moves the clock by 1, so a change delayed by 1.5 is not yet due in the first
        // and is carried out in this one.
        m_stack.Update(1.0f);
        EXPECT_EQ(Take(true), c.secondUpdate);
    }
}

TEST_F(KyStateStackTest, NamesAreExactExceptForIsTopState)
{
    Add("Root");
    m_stack.Update(0.0f);
    Take();
    EXPECT_TRUE(m_stack.IsTopState("ROOT"));
    EXPECT_FALSE(m_stack.IsStateInStack("ROOT"));
    EXPECT_EQ(m_stack.FindState("root"), nullptr);

    // "root" is another, unregistered state: the stack stays as it is.
    m_stack.ChangeState("root");
    m_stack.PushState("root");
    m_stack.Update(0.0f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));
}

// Registration changes against a plain model of what is registered: after
// each step every name, registered or not, finds exactly its state. The
// names include pairs that share a 32-bit FNV-1a hash, names one letter or
// one letter's case apart and a name longer than a key's own room.
TEST_F(KyStateStackTest, FindStateAnswersEveryNameAsRegisteredThroughRegistrationChanges)
{
    const std::string longName(80, 'q');
    // This name is not registered at any step. It is looked up each time to catch a lookup that
    // compares only the part of a long name that fits into a key.
    const std::string cutName = longName.substr(0, 63);
    const std::vector<std::string> names = {"costarring", "liquid",   "declinate", "macallums", "altarage", "zinke",
                                            "Menu",       "menu",     "Menus",     "Men",       "A",        "B",
                                            longName,     cutName};
    std::map<std::string, IBaseState*> model;
    auto check = [&](const char* step) {
        // Asks for all names after each step and not just the one that changed, so damage to a
        // neighbouring entry is tied to the step that caused it.
        for (const std::string& name : names)
        {
            auto it = model.find(name);
            EXPECT_EQ(m_stack.FindState(name.c_str()), it != model.end() ? it->second : nullptr)
                << step << ": " << name;
        }
        EXPECT_EQ(m_stack.FindState(nullptr), nullptr) << step;
    };
    struct Step
    {
        const char* m_what;
        bool m_add;  // add (or replace) the name, else remove it
        const char* m_name;
    };
    // The texts must outlive the states registered under them.
    const Step steps[] = {
        {"add", true, "costarring"}, {"add its hash twin", true, "liquid"}, {"add", true, "Menu"},
        {"add", true, "declinate"},  {"add", true, "zinke"},                {"add a twin of a missing one", true, "macallums"},
        {"replace", true, "liquid"}, {"remove a twin", false, "costarring"}, {"remove a missing one", false, "altarage"},
        {"add back", true, "costarring"}, {"add", true, "menu"},            {"remove", false, "Menu"},
        {"replace", true, "menu"},   {"add", true, "A"},                    {"remove the other twin", false, "liquid"},
    };
    check("empty");
    for (const Step& step : steps)
    {
        if (step.m_add)
        {
            RecordingState* state = Add(step.m_name);
            // When a name is replaced the old object has been destroyed, so the model must take
            // over the new pointer here.
            model[step.m_name] = state;
        }
        else
        {
            // Removing a name that is not registered also answers true, so this holds for the step
            // that removes altarage.
            EXPECT_TRUE(m_stack.RemoveState(step.m_name));
            model.erase(step.m_name);
        }
        check(step.m_what);
    }
    // A name longer than a key's own room is kept whole: its first 63
    // letters are another name.
    RecordingState* longState = Add(longName.c_str());
    model[longName] = longState;
    check("long name");
    m_stack.Reset();
    model.clear();
    check("reset");
}

// What the stack answers moves its change count; asking leaves it as it is.
TEST_F(KyStateStackTest, EveryChangeOfTheStackOrItsStatesMovesTheChangeCount)
{
    struct Case
    {
        const char* m_name;
        std::function<void()> m_do;
        // Says whether the action has to move the count. Only a difference is checked, not how far
        // the count moves.
        bool m_changes;
    };
    const Case cases[] = {
        {"queries", [this] {
             m_stack.FindState("Menu");
             m_stack.IsTopState("menu");
             m_stack.IsStateInStack("Root");
             m_stack.IsStatePending("Menu");
             m_stack.GetTopState();
         }, false},
        {"an update with nothing due", [this] { m_stack.Update(0.1f); }, false},
        {"a request not yet carried out", [this] { m_stack.PushState("Aside", 5.0f); }, false},
        {"a push", [this] { m_stack.PushState("Aside", 0.0f, true); }, true},
        {"a pop", [this] { m_stack.PopStates(1, 0.0f, true); }, true},
        {"a change", [this] { m_stack.ChangeState("Aside", 0.0f, true); }, true},
        {"a removal from below the top", [this] { m_stack.QueueRemoveState("Root", 0.0f, true); }, true},
        {"a registration", [this] { Add("New"); }, true},
        {"a replacement", [this] { Add("Aside"); }, true},
        {"an unregistration", [this] { m_stack.RemoveState("Aside"); }, true},
        {"an exit that finishes", [this] {
             // Slow has left the stack but is still registered, so it can be found by name. The
             // count moves when the update finds its exit finished and lets it go.
             static_cast<RecordingState*>(m_stack.FindState("Slow"))->m_exitDone = true;
             m_stack.Update(0.0f);
         }, true},
        {"a reset", [this] { m_stack.Reset(); }, true},
    };
    for (const Case& c : cases)
    {
        m_stack.Reset();
        m_stack.Restart();
        // Root and Menu stacked, Slow still exiting, Aside registered aside.
        Add("Root");
        Add("Slow")->m_exitDone = false;
        Add("Menu");
        Add("Aside");
        m_stack.Update(0.0f);
        // Pushing Slow and then changing to Root makes Slow exit with its flag still false, so it
        // stays exiting. Menu is then pushed so that the stack has a state below its top.
        m_stack.PushState("Slow", 0.0f, true);
        m_stack.ChangeState("Root", 0.0f, true);
        m_stack.PushState("Menu", 0.0f, true);
        // The cases rely on this arrangement, so a wrong set-up stops the test here and does not
        // show up as a misleading count.
        ASSERT_EQ(Names(), (std::vector<std::string>{"Root", "Menu"})) << c.m_name;
        // Read after the set-up, whose registrations and transitions move the count themselves.
        const uint64_t before = m_stack.GetChangeCount();
        c.m_do();
        EXPECT_EQ(m_stack.GetChangeCount() != before, c.m_changes) << c.m_name;
        Take();
    }
}

TEST_F(KyStateStackTest, IsTopStateIgnoresTheCaseOfEveryLetter)
{
    Add("Root");
    m_stack.Update(0.0f);
    // Besides the spellings of Root, the table holds near misses: one letter short, one too many,
    // another first letter, and the characters that directly follow Z and z in ASCII, which must
    // not be treated as letters.
    const struct
    {
        const char* m_name;
        bool m_top;
    } cases[] = {{"Root", true}, {"root", true}, {"rOOT", true}, {"ROOt", true}, {"Roo", false},
                 {"Roots", false}, {"Toot", false}, {"", false}, {"[oot", false}, {"{oot", false}};
    for (const auto& c : cases)
        EXPECT_EQ(m_stack.IsTopState(c.m_name), c.m_top) << c.m_name;
}

TEST_F(KyStateStackTest, QueriesOnStackAndQueue)
{
    Build({"Root", "Menu"});
    IBaseState* root = m_stack.FindState("Root");
    IBaseState* menu = m_stack.FindState("Menu");

    EXPECT_EQ(m_stack.GetTopState(), menu);
    EXPECT_EQ(m_stack.GetTopState<RecordingState>(), menu);
    EXPECT_EQ(m_stack.GetStateAt(0), root);
    // With two states the valid indexes are 0 and 1; 2 and -1 must give null and not read past the
    // ends.
    EXPECT_EQ(m_stack.GetStateAt(2), nullptr);
    EXPECT_EQ(m_stack.GetStateAt(-1), nullptr);
    EXPECT_EQ(m_stack.FindStateByNameHash(KyHash("Menu")), menu);
    EXPECT_EQ(m_stack.FindStateByNameHash(KyHash("Other")), nullptr);
    EXPECT_EQ(menu->GetNameHash(), KyHash("Menu"));
    EXPECT_TRUE(m_stack.IsStateObjectInStack(menu));
    EXPECT_FALSE(m_stack.IsStateObjectInStack(nullptr));

    RecordingState* loose = Add("Loose");
    // Loose is registered and owned by the stack but was not pushed, and only states on the stack
    // count here.
    EXPECT_FALSE(m_stack.IsStateObjectInStack(loose));
    EXPECT_FALSE(m_stack.IsStatePending(nullptr));

    // Queued names are cut to 63 characters.
    const std::string longName(80, 'x');
    // No state has this name, yet the request is queued all the same. The delay of 5 keeps it
    // there to be asked about.
    m_stack.PushState(longName.c_str(), 5.0f);
    EXPECT_TRUE(m_stack.IsStatePending(longName.substr(0, 63).c_str()));
    // The name asked for is not cut to match, so all 80 letters differ from the 63 that were kept.
    EXPECT_FALSE(m_stack.IsStatePending(longName.c_str()));

    KyStateStack empty;
    EXPECT_EQ(empty.GetTopState(), nullptr);
    EXPECT_EQ(empty.GetTopStateName(), nullptr);
    EXPECT_FALSE(empty.IsTopState("Root"));
    empty.Update(0.1f); // nothing to enter or tick
}

TEST_F(KyStateStackTest, AddStateReplacesAndDestroysTheOldObject)
{
    Build({"Root", "Menu"});

    RecordingState* replacement = Add("Menu");
    // The old object is destroyed without an OnExit, and Root gets no OnResume although it is on
    // top afterwards. The new Menu is registered but does not take over the old one's place.
    EXPECT_EQ(Take(), (Journal{"Menu.OnDestroy", "Menu.~"}));
    EXPECT_EQ(m_stack.FindState("Menu"), replacement);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));

    // Replacing the only state puts its name back.
    Journal journal; // outlives the stack that logs into it
    KyStateStack single;
    single.AddState("Only", new RecordingState("Old", journal));
    auto* fresh = new RecordingState("New", journal);
    EXPECT_TRUE(single.AddState("Only", fresh));
    EXPECT_EQ(single.GetTopState(), fresh);
    EXPECT_EQ(single.GetStackSize(), 1);
}

TEST_F(KyStateStackTest, AddStateRefusesWhatItCouldNotOwnSafely)
{
    RecordingState* root = Add("Root");
    // One object under two names would be destroyed once for each, so the second name is refused
    // and not registered.
    EXPECT_FALSE(m_stack.AddState("Alias", root));
    EXPECT_EQ(m_stack.FindState("Alias"), nullptr);
    EXPECT_TRUE(m_stack.AddState("Root", root)); // already there: nothing to do
    EXPECT_EQ(m_stack.FindState("Root"), root);
    EXPECT_FALSE(m_stack.AddState("Null", nullptr));
    // A local object, which the stack must not take over: deleting it would be undefined. The
    // refusals below leave it with the test.
    RecordingState unnamed("Unnamed", m_journal);
    EXPECT_FALSE(m_stack.AddState(nullptr, &unnamed));
    EXPECT_FALSE(m_stack.AddState("", &unnamed));
    EXPECT_TRUE(Take().empty());
}

TEST_F(KyStateStackTest, RemoveStateDestroysWithoutResumingTheStateBelow)
{
    Build({"Root", "Menu"});

    EXPECT_TRUE(m_stack.RemoveState("Menu"));
    // Unlike a pop, unregistering skips OnExit, and the state that comes on top is not told.
    EXPECT_EQ(Take(), (Journal{"Menu.OnDestroy", "Menu.~"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));
    // A name that is already gone, or a null one, still answers true: there is nothing left to
    // remove.
    EXPECT_TRUE(m_stack.RemoveState("Menu"));
    EXPECT_TRUE(m_stack.RemoveState(nullptr));
}

TEST_F(KyStateStackTest, ShutdownDestroysEachStateOnceAndClosesTheStack)
{
    Add("Root");
    Add("Child");
    Add("Aside");
    m_stack.PushState("Child");
    // Still waiting when the stack is shut down, which must drop it; nothing may be pending
    // afterwards.
    m_stack.ChangeState("Aside", 10.0f);
    m_stack.Update(0.0f);
    Take();

    m_stack.Shutdown();
    // OnDestroy goes down the stack, Child before Root, and then to Aside, which is only
    // registered. Deletion is a second pass in the reverse order of registration, so each state
    // gets its OnDestroy while all the objects still exist.
    EXPECT_EQ(Take(), (Journal{"Child.OnDestroy", "Root.OnDestroy", "Aside.OnDestroy", "Aside.~", "Child.~",
                               "Root.~"}));
    EXPECT_EQ(m_stack.GetStackSize(), 0);
    EXPECT_FALSE(m_stack.HasPendingTransitions());

    RecordingState late("Late", m_journal);
    // A closed stack takes no new states, so late remains a local owned by the test.
    EXPECT_FALSE(m_stack.AddState("Late", &late));
    // False because the stack is closed; while it is open, an unknown name answers true.
    EXPECT_FALSE(m_stack.RemoveState("Late"));
    m_stack.Shutdown(); // closed: nothing more to destroy
    EXPECT_TRUE(Take().empty());

    m_stack.Restart();
    Add("Again");
    m_stack.Update(0.0f);
    EXPECT_EQ(Take(true), (Journal{"Again.OnEnter(invalid state)", "Again.Tick"}));
}

TEST_F(KyStateStackTest, ResetStartsTheClockAgain)
{
    Add("A");
    Add("B");
    m_stack.Update(5.0f);
    m_stack.Reset();
    m_stack.Restart();
    Add("A");
    Add("B");
    m_stack.ChangeState("B", 1.0f);
    // The 5 seconds from before the reset do not count: the delay of 1 is half over here and ends
    // with the next 0.5.
    m_stack.Update(0.5f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "A");
    m_stack.Update(0.5f);
    EXPECT_STREQ(m_stack.GetTopStateName(), "B");
}

TEST(KyStateStackLifetime, DestructorDestroysEveryStateOnce)
{
    // Declared outside the block so that it outlives the stack and can show what the destructor
    // did.
    Journal journal;
    {
        KyStateStack stack;
        stack.AddState("Root", new RecordingState("Root", journal));
        stack.AddState("Other", new RecordingState("Other", journal));
        stack.Update(0.0f);
        journal.clear();
    }
    // The same order as in a shutdown: OnDestroy for the stacked state and then the registered
    // one, after that the deletions in reverse order of registration.
    EXPECT_EQ(journal, (Journal{"Root.OnDestroy", "Other.OnDestroy", "Other.~", "Root.~"}));
}

TEST(KyStateStackLifetime, EmptyStateDoesNothingAndFinishesItsExit)
{
    KyStateStack stack;
    auto* state = new KyBaseEmptyState;
    // A state has no name and no valid hash of its own; it gets its name by being registered, as
    // the check after AddState shows.
    EXPECT_EQ(state->GetName(), nullptr);
    EXPECT_FALSE(state->GetNameHash().IsValid());
    stack.AddState("Empty", state);
    EXPECT_STREQ(state->GetName(), "Empty");
    stack.Update(0.1f);
    stack.Render(nullptr, nullptr);
    EXPECT_TRUE(state->IsExitDone());
}
} // namespace
