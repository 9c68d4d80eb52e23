#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/IBaseState.h"
#include "engine/entity/KyNameLess.h"
#include "engine/entity/KyStateStackPairs.h"

class KyRenderContext;
class KyRenderer;

// The engine's state machine. The owner registers named states, asks for
// transitions by name (each after a delay on the stack's own clock, or at
// once), calls Update once per tick and Render once per drawn frame. The names
// of the active states form a stack whose top is the current state; every
// state on it is ticked each update. A state that was changed away from while
// its exit was not done keeps ticking and rendering until it reports it is.
//
// The stack owns its registered states and deletes them. It takes no lock:
// one stack is driven from one thread.
class KyStateStack
{
public:
    // Passed to OnEnter on the first update and to OnExit of a state that is
    // removed from below the top.
    static constexpr const char* kInvalidStateName = "invalid state";
    // Transition names are cut to kTransitionNameSize - 1 characters.
    static constexpr size_t kTransitionNameSize = 64;

    enum TransitionType : int32_t
    {
        kTransitionPush = 0,
        kTransitionChange = 1,
        kTransitionPop = 2,
        kTransitionPopToRoot = 3,
        kTransitionRemove = 4,
        kTransitionSuspendTop = 5,
        kTransitionResumeTop = 6,
    };

    // One queued request.
    struct Transition
    {
        TransitionType m_type;
        char m_name[kTransitionNameSize]; // empty for pops
        double m_dueTime;                 // on the stack clock
    };

    KyStateStack();
    ~KyStateStack();
    KyStateStack(const KyStateStack&) = delete;
    KY_RECYCLED_BLOCKS(KyStateStack, 64)
    KyStateStack& operator=(const KyStateStack&) = delete;

    // Registers a state under a name (the text is kept, not copied, so it must
    // outlive the state), replacing and destroying a state registered under that
    // name before. The first state registered becomes the root and current
    // state. False, with the state left to the caller, when the stack is not
    // open, the name is null or empty, or the object is registered under
    // another name.
    bool AddState(const char* name, IBaseState* state);
    // Destroys the state registered under the name and takes the name's first
    // occurrence off the stack without calling any other state. False only when
    // the stack is not open.
    bool RemoveState(const char* name);

    // Requests. Not immediate: queued behind every earlier request and carried
    // out by the first Update at or past the due time. Immediate: every
    // waiting request is dropped, the new one queued and Update(0, true) run
    // before the call returns, so a request with no delay is done at once.
    void ChangeState(const char* name, float delay = 0.0f, bool immediate = false);
    void PushState(const char* name, float delay = 0.0f, bool immediate = false);
    void QueueRemoveState(const char* name, float delay = 0.0f, bool immediate = false);
    void SuspendTop(const char* name, float delay = 0.0f, bool immediate = false);
    void ResumeTop(const char* name, float delay = 0.0f, bool immediate = false);
    void PopToRoot(float delay = 0.0f, bool immediate = false);
    // One pop per state; a count of 0 or less queues nothing.
    void PopStates(int32_t count, float delay = 0.0f, bool immediate = false);

    // Advances the clock, enters the first state, carries out the due
    // transitions in order, then (unless skipTicks) ticks the stacked states
    // from the top down and the states still exiting, oldest first.
    void Update(float dt, bool skipTicks = false);
    // Renders the stacked states bottom-up, then the states still exiting.
    void Render(KyRenderer* renderer, KyRenderContext* context);

    IBaseState* FindState(const char* name) const;
    IBaseState* FindStateByNameHash(KyHash hash) const;
    IBaseState* GetTopState() const { return m_stack.empty() ? nullptr : m_stack.back().m_state; }
    // The top state as the type the caller knows it has.
    template <typename T>
    T* GetTopState() const
    {
        IBaseState* state = GetTopState();
        assert(state == nullptr || dynamic_cast<T*>(state) != nullptr);
        return static_cast<T*>(state);
    }
    const char* GetTopStateName() const { return m_stack.empty() ? nullptr : m_stack.back().m_name.CStr(); }
    IBaseState* GetStateAt(int32_t index) const;
    int32_t GetStackSize() const { return static_cast<int32_t>(m_stack.size()); }
    // The only name comparison that ignores letter case.
    bool IsTopState(const char* name) const;
    bool IsStateInStack(const char* name) const;
    bool IsStateObjectInStack(const IBaseState* state) const;
    bool IsStatePending(const char* name) const;
    bool HasPendingTransitions() const { return m_queueHead < m_queue.size(); }

    // Told the name of every state that becomes the top (entered by a change
    // or a push, or uncovered by a pop), before the state itself is told, so
    // a state passed through within one update is seen too. One watcher per
    // stack; null takes it off.
    using TopWatcher = void (*)(void* context, const char* name);
    void SetTopWatcher(TopWatcher watcher, void* context)
    {
        m_topWatcher = watcher;
        m_topWatcherContext = context;
    }

    // Grows with every change of the stack, of the states still exiting and
    // of the registered states: an owner may keep an answer drawn from them
    // for as long as the count stays the same.
    uint64_t GetChangeCount() const { return m_changes; }

    // The busiest pair of states over every stack (KyStateStackPairs.h).
    using BusiestPair = KyStateStackBusiestPair;
    static constexpr double kPairWindow = KyStateStackPairs::kPairWindow;
    static BusiestPair GetBusiestPair() { return KyStateStackPairs::GetBusiestPair(); }
    static void ResetBusiestPair() { KyStateStackPairs::ResetBusiestPair(); }

    // Destroys every state (the stacked ones first, top down) and closes the stack.
    void Shutdown();
    // Empties the stack, destroys every registered state in name order, drops
    // the queue and closes the stack; the clock starts again from 0.
    void Reset();
    // Opens a closed stack again; the next update enters its first state.
    void Restart();

private:
    // A name on the stack or in the exiting list, with the state registered
    // under it (null when none is): looked up when the name is placed and kept
    // current by registration, so that ticking needs no search.
    struct Entry
    {
        KyStringFixed<64> m_name;
        IBaseState* m_state;
    };

    // Stacks are made and destroyed with the agents that own them: the map's
    // nodes are kept for the next stack's.
    static constexpr size_t kSpareLists = 64;
    static constexpr size_t kFirstRoom = 8;
    using StateMap = std::map<KyStringFixed<64>, IBaseState*, KyNameLess,
                              KyRecycledAllocator<std::pair<const KyStringFixed<64>, IBaseState*>>>;

    // A registered state by the hash of its name: FindState searches these,
    // kept in hash order, instead of walking the map's nodes. m_name is the
    // map key's text.
    struct Indexed
    {
        uint32_t m_hash;
        IBaseState* m_state;
        const char* m_name;
    };
    static uint32_t HashName(const char* name);
    // The index entry of a registered name; end() when there is none.
    std::vector<Indexed>::iterator FindIndexed(const char* name);
    void Changed()
    {
        ++m_changes;
        m_loneCurrent = false;
    }
    static constexpr double kNothingDue = std::numeric_limits<double>::infinity();
    // Takes the due time of the request now first in line.
    void QueueMoved()
    {
        m_nextDue = m_queueHead < m_queue.size() ? m_queue[m_queueHead].m_dueTime : kNothingDue;
    }
    void TickStack(float dt);

    void Request(TransitionType type, const char* name, float delay, bool immediate, int32_t count);
    void ClearQueue();
    void CarryOut(const Transition& transition);
    // The registered state a change or push to the name enters; null when the
    // name is already on top or (logged) not registered.
    IBaseState* FindEnterTarget(const char* name, const char* function) const;
    void DoChange(const char* name);
    void DoPush(const char* name);
    void PopTop();
    void DoRemove(const char* name);
    void TickExiting(float dt);
    void TellTopWatcher() const
    {
        if (m_topWatcher != nullptr && !m_stack.empty())
            m_topWatcher(m_topWatcherContext, m_stack.back().m_name.CStr());
    }

    // Registration bookkeeping: the name's first stack occurrence goes, the
    // other entries with the name lose their state, the state leaves the
    // exiting list.
    void Unlink(const char* name, IBaseState* state);
    void DestroyAll(const std::vector<IBaseState*>& alreadyDestroyed);

    // What an update with nothing to carry out reads, together in the first
    // 27 bytes (a stack lies in its owner at a multiple of 8: these cross a
    // cache line boundary at three of the eight places it may start, where
    // 41 bytes crossed one at five): the clock, the due time of the first waiting
    // request, and the state of a stack holding one entry and nothing
    // exiting, with whether it still holds (no change since it was taken);
    // such an update reads none of the lists. Checked in KyStateStack.cpp.
    double m_clock = 0.0;
    double m_nextDue = kNothingDue;
    IBaseState* m_lone = nullptr;
    bool m_loneCurrent = false;
    bool m_enterPending = true;
    bool m_open = true;
    uint64_t m_changes = 0;

    std::vector<Entry> m_stack; // index 0 the root, back() the current state
    std::vector<Transition> m_queue; // first-in first-out from m_queueHead
    size_t m_queueHead = 0;
    std::vector<Entry> m_exiting; // oldest first
    StateMap m_states;
    std::vector<Indexed> m_index; // m_states by name hash
    TopWatcher m_topWatcher = nullptr;
    void* m_topWatcherContext = nullptr;
    // The pair of states the top last went between, how often in a row
    // since m_pairSince (on the clock), for the busiest pair.
    uint32_t m_pairKey = 0;
    uint32_t m_pairChanges = 0;
    double m_pairSince = 0.0;
    void NoteTopChange(const char* from, const char* to);
};
