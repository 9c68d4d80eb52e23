#include "engine/entity/KyStateStack.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "engine/core/KyLog.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyStringUtils.h"
#include "engine/entity/IBaseState.h"
#include "engine/render/KyTextLayoutRecorder.h"

namespace
{
// Names the stack compares with a name it was given; a null text matches nothing.
bool SameName(const KyStringFixed<64>& stored, const char* name)
{
    return name != nullptr && std::strcmp(stored.CStr(), name) == 0;
}
} // namespace

// Stacks come and go with the agents that own them: each takes its lists
// from the thread's spares and hands them back with their room (with room
// for an agent's first few states and transitions when a spare is new).
KyStateStack::KyStateStack()
    : m_stack(KySpareVectors<Entry, kSpareLists>::Take(kFirstRoom)),
      m_queue(KySpareVectors<Transition, kSpareLists>::Take(kFirstRoom)),
      m_exiting(KySpareVectors<Entry, kSpareLists>::Take(kFirstRoom)),
      m_index(KySpareVectors<Indexed, kSpareLists>::Take(kFirstRoom))
{
}

KyStateStack::~KyStateStack()
{
    Shutdown();
    KySpareVectors<Entry, kSpareLists>::Give(std::move(m_stack));
    KySpareVectors<Indexed, kSpareLists>::Give(std::move(m_index));
    KySpareVectors<Transition, kSpareLists>::Give(std::move(m_queue));
    KySpareVectors<Entry, kSpareLists>::Give(std::move(m_exiting));
}

bool KyStateStack::AddState(const char* name, IBaseState* state)
{
    if (!m_open || state == nullptr || name == nullptr || name[0] == '\0')
        return false;

    // One object under two names would be destroyed twice.
    for (const auto& [registeredName, registered] : m_states)
    {
        if (registered != state)
            continue;
        if (SameName(registeredName, name))
        {
            state->SetName(name);
            return true;
        }
        KyLog(kLogError, g_logChannelDefault, "KyStateStack::AddState",
              "State \"%s\" is already registered as \"%s\"", name, registeredName.CStr());
        return false;
    }

    IBaseState* replaced = nullptr;
    auto it = m_states.find(name);
    if (it != m_states.end())
    {
        replaced = it->second;
        Unlink(name, replaced);
        it->second = state;
        // The map found the name as it stands, so the index holds it too.
        const auto indexed = FindIndexed(name);
        KY_ASSERT(indexed != m_index.end());
        indexed->m_state = state;
    }
    else
    {
        // A name too long for a key may be cut to one already there: that
        // key keeps its state.
        const auto [added, inserted] = m_states.emplace(name, state);
        if (inserted)
        {
            // Indexed under the key's text, which is the name as the map compares it.
            const Indexed indexed{HashName(added->first.CStr()), state, added->first.CStr()};
            auto at = std::lower_bound(m_index.begin(), m_index.end(), indexed.m_hash,
                                       [](const Indexed& entry, uint32_t hash) { return entry.m_hash < hash; });
            m_index.insert(at, indexed);
        }
    }
    Changed();
    state->SetName(name);

    // Names left on the stack under this name now stand for the new object.
    for (Entry& entry : m_stack)
    {
        if (SameName(entry.m_name, name))
            entry.m_state = state;
    }
    if (m_states.size() == 1)
        m_stack.push_back(Entry{KyStringFixed<64>(name), state});

    if (replaced != nullptr)
    {
        replaced->OnDestroy();
        delete replaced;
    }
    return true;
}

bool KyStateStack::RemoveState(const char* name)
{
    if (!m_open)
        return false;
    if (name == nullptr)
        return true;
    auto it = m_states.find(name);
    if (it == m_states.end())
        return true;
    IBaseState* state = it->second;
    Unlink(name, state);
    const auto indexed = FindIndexed(name);
    KY_ASSERT(indexed != m_index.end());
    m_index.erase(indexed);
    m_states.erase(it);
    Changed();
    state->OnDestroy();
    delete state;
    return true;
}

namespace
{
// The busiest pair over every stack: the count is read without the lock,
// the names are written with it (only when the count grows past the record).
std::atomic<uint32_t> g_busiestChanges{0};
std::mutex g_busiestLock;
KyStateStackBusiestPair g_busiest;
} // namespace

KyStateStackBusiestPair KyStateStackPairs::GetBusiestPair()
{
    std::lock_guard<std::mutex> guard(g_busiestLock);
    return g_busiest;
}

void KyStateStackPairs::ResetBusiestPair()
{
    std::lock_guard<std::mutex> guard(g_busiestLock);
    g_busiest = KyStateStackBusiestPair();
    g_busiestChanges.store(0, std::memory_order_relaxed);
}

void KyStateStack::NoteTopChange(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return;
    // The same key both ways: A to B and B to A are one pair.
    const uint32_t key = HashName(from) ^ HashName(to);
    if (key != m_pairKey || m_clock - m_pairSince >= kPairWindow)
    {
        m_pairKey = key;
        m_pairChanges = 0;
        m_pairSince = m_clock;
    }
    ++m_pairChanges;
    if (m_pairChanges <= g_busiestChanges.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> guard(g_busiestLock);
    if (m_pairChanges <= g_busiest.m_changes)
        return;
    g_busiest.m_changes = m_pairChanges;
    g_busiest.m_from = from;
    g_busiest.m_to = to;
    g_busiestChanges.store(m_pairChanges, std::memory_order_relaxed);
}

uint32_t KyStateStack::HashName(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

std::vector<KyStateStack::Indexed>::iterator KyStateStack::FindIndexed(const char* name)
{
    const uint32_t hash = HashName(name);
    auto it = std::lower_bound(m_index.begin(), m_index.end(), hash,
                               [](const Indexed& entry, uint32_t wanted) { return entry.m_hash < wanted; });
    for (; it != m_index.end() && it->m_hash == hash; ++it)
    {
        if (std::strcmp(it->m_name, name) == 0)
            return it;
    }
    return m_index.end();
}

void KyStateStack::Unlink(const char* name, IBaseState* state)
{
    Changed();
    bool removedFirst = false;
    for (size_t i = 0; i < m_stack.size();)
    {
        if (!SameName(m_stack[i].m_name, name))
        {
            ++i;
            continue;
        }
        if (!removedFirst)
        {
            removedFirst = true;
            m_stack.erase(m_stack.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        m_stack[i].m_state = nullptr;
        ++i;
    }
    // A state that is about to be deleted cannot finish its exit.
    std::erase_if(m_exiting, [state](const Entry& entry) { return entry.m_state == state; });
}

void KyStateStack::ChangeState(const char* name, float delay, bool immediate)
{
    Request(kTransitionChange, name, delay, immediate, 1);
}

void KyStateStack::PushState(const char* name, float delay, bool immediate)
{
    Request(kTransitionPush, name, delay, immediate, 1);
}

void KyStateStack::QueueRemoveState(const char* name, float delay, bool immediate)
{
    Request(kTransitionRemove, name, delay, immediate, 1);
}

void KyStateStack::SuspendTop(const char* name, float delay, bool immediate)
{
    Request(kTransitionSuspendTop, name, delay, immediate, 1);
}

void KyStateStack::ResumeTop(const char* name, float delay, bool immediate)
{
    Request(kTransitionResumeTop, name, delay, immediate, 1);
}

void KyStateStack::PopToRoot(float delay, bool immediate)
{
    Request(kTransitionPopToRoot, nullptr, delay, immediate, 1);
}

void KyStateStack::PopStates(int32_t count, float delay, bool immediate)
{
    Request(kTransitionPop, nullptr, delay, immediate, count);
}

void KyStateStack::Request(TransitionType type, const char* name, float delay, bool immediate, int32_t count)
{
    if (immediate)
        ClearQueue();
    if (count > 0)
    {
        // Reclaim the consumed front once it outweighs what is still waiting.
        if (m_queueHead > 16 && m_queueHead * 2 > m_queue.size())
        {
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead));
            m_queueHead = 0;
        }
        Transition transition;
        transition.m_type = type;
        KyStringUtils::CopyTruncate(transition.m_name, sizeof(transition.m_name), name != nullptr ? name : "");
        transition.m_dueTime = m_clock + static_cast<double>(delay);
        for (int32_t i = 0; i < count; ++i)
            m_queue.push_back(transition);
        QueueMoved();
    }
    if (immediate)
        Update(0.0f, true);
}

void KyStateStack::ClearQueue()
{
    m_queue.clear();
    m_queueHead = 0;
    m_nextDue = kNothingDue;
}

void KyStateStack::Update(float dt, bool skipTicks)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyStateStack, m_clock) == 0 && offsetof(KyStateStack, m_enterPending) < 27 &&
                      offsetof(KyStateStack, m_loneCurrent) < 27,
                  "what an update with nothing to carry out reads lies in the first 27 bytes");
#pragma GCC diagnostic pop
    m_clock += static_cast<double>(dt);

    if (m_enterPending)
    {
        m_enterPending = false;
        TellTopWatcher();
        if (IBaseState* top = GetTopState())
            top->OnEnter(kInvalidStateName);
    }

    // Strictly in request order: a transition that is not yet due holds back
    // the ones behind it. Transitions queued meanwhile join the end.
    while (m_clock >= m_nextDue && m_queueHead < m_queue.size())
    {
        const Transition transition = m_queue[m_queueHead];
        if (++m_queueHead == m_queue.size())
            ClearQueue();
        else
            QueueMoved();
        CarryOut(transition);
    }

    if (skipTicks)
        return;

    if (m_loneCurrent)
    {
        if (m_lone != nullptr)
            m_lone->Tick(dt);
        // A tick that changed the stack may have left a state exiting.
        if (!m_loneCurrent && !m_exiting.empty())
            TickExiting(dt);
        return;
    }
    TickStack(dt);
}

void KyStateStack::TickStack(float dt)
{
    if (m_stack.size() == 1 && m_exiting.empty())
    {
        m_lone = m_stack.front().m_state;
        m_loneCurrent = true;
    }

    // A tick may change the stack: each index reads the name there at the time
    // of its call, and indexes beyond the stack are passed over.
    for (size_t i = m_stack.size(); i-- > 0;)
    {
        if (i >= m_stack.size())
            continue;
        if (IBaseState* state = m_stack[i].m_state)
            state->Tick(dt);
    }
    if (!m_exiting.empty())
        TickExiting(dt);
}

void KyStateStack::TickExiting(float dt)
{
    for (size_t i = 0; i < m_exiting.size();)
    {
        IBaseState* state = m_exiting[i].m_state;
        state->Tick(dt);
        // The tick may have removed entries (a state unregistered meanwhile):
        // find this state's entry again before asking it anything.
        size_t at = i;
        if (at >= m_exiting.size() || m_exiting[at].m_state != state)
        {
            auto found = std::find_if(m_exiting.begin(), m_exiting.end(),
                                      [state](const Entry& entry) { return entry.m_state == state; });
            if (found == m_exiting.end())
            {
                i = std::min(i, m_exiting.size());
                continue; // destroyed during its own tick
            }
            at = static_cast<size_t>(found - m_exiting.begin());
        }
        if (state->IsExitDone())
        {
            Changed();
            m_exiting.erase(m_exiting.begin() + static_cast<std::ptrdiff_t>(at));
            i = at;
        }
        else
        {
            i = at + 1;
        }
    }
}

void KyStateStack::Render(KyRenderer* renderer, KyRenderContext* context)
{
    for (size_t i = 0; i < m_stack.size(); ++i)
    {
        if (IBaseState* state = m_stack[i].m_state)
        {
            const KyTextLayoutScope scope(state);
            state->Render(renderer, context);
        }
    }
    for (size_t i = 0; i < m_exiting.size(); ++i)
    {
        const KyTextLayoutScope scope(m_exiting[i].m_state);
        m_exiting[i].m_state->Render(renderer, context);
    }
}

void KyStateStack::CarryOut(const Transition& transition)
{
    switch (transition.m_type)
    {
    case kTransitionChange:
        DoChange(transition.m_name);
        break;
    case kTransitionPush:
        DoPush(transition.m_name);
        break;
    case kTransitionPop:
        if (m_stack.size() >= 2)
            PopTop();
        break;
    case kTransitionPopToRoot:
        while (m_stack.size() >= 2)
            PopTop();
        break;
    case kTransitionRemove:
        DoRemove(transition.m_name);
        break;
    case kTransitionSuspendTop:
        if (IBaseState* top = GetTopState())
            top->OnSuspend(transition.m_name);
        break;
    case kTransitionResumeTop:
        if (IBaseState* top = GetTopState())
            top->OnResume(transition.m_name);
        break;
    }
}

IBaseState* KyStateStack::FindEnterTarget(const char* name, const char* function) const
{
    if (!m_stack.empty() && SameName(m_stack.back().m_name, name))
        return nullptr;
    IBaseState* next = FindState(name);
    // Entering an unregistered name would leave a name on the stack that no
    // state answers: the request is dropped instead.
    if (next == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "No state \"%s\" is registered", name);
    return next;
}

void KyStateStack::DoChange(const char* name)
{
    IBaseState* next = FindEnterTarget(name, "KyStateStack::ChangeState");
    if (next == nullptr)
        return;

    const bool hadPrevious = !m_stack.empty();
    KyStringFixed<64> previous;
    if (hadPrevious)
        previous = m_stack.back().m_name;

    // A change leaves nothing below the new state, root included.
    while (!m_stack.empty())
    {
        if (IBaseState* top = m_stack.back().m_state)
        {
            top->OnExit(name);
            if (!top->IsExitDone())
                m_exiting.push_back(Entry{KyStringFixed<64>(top->GetName()), top});
        }
        if (!m_stack.empty())
            m_stack.pop_back();
        Changed();
    }

    m_stack.push_back(Entry{KyStringFixed<64>(name), next});
    Changed();
    TellTopWatcher();
    if (hadPrevious)
        NoteTopChange(previous.CStr(), name);
    next->OnEnter(hadPrevious ? previous.CStr() : nullptr);
}

void KyStateStack::DoPush(const char* name)
{
    IBaseState* next = FindEnterTarget(name, "KyStateStack::PushState");
    if (next == nullptr)
        return;

    // Copied: OnSuspend may change the stack.
    const bool hadCovered = !m_stack.empty();
    KyStringFixed<64> covered;
    if (hadCovered)
    {
        covered = m_stack.back().m_name;
        if (IBaseState* top = m_stack.back().m_state)
            top->OnSuspend(name);
    }
    m_stack.push_back(Entry{KyStringFixed<64>(name), next});
    Changed();
    TellTopWatcher();
    if (hadCovered)
        NoteTopChange(covered.CStr(), name);
    next->OnEnter(hadCovered ? covered.CStr() : nullptr);
}

void KyStateStack::PopTop()
{
    // Copies: the calls below may change the stack.
    const KyStringFixed<64> popped = m_stack.back().m_name;
    const KyStringFixed<64> below = m_stack[m_stack.size() - 2].m_name;
    if (IBaseState* top = m_stack.back().m_state)
        top->OnExit(below.CStr());
    if (!m_stack.empty())
        m_stack.pop_back();
    Changed();
    TellTopWatcher();
    NoteTopChange(popped.CStr(), below.CStr());
    if (IBaseState* top = GetTopState())
        top->OnResume(popped.CStr());
}

void KyStateStack::DoRemove(const char* name)
{
    IBaseState* state = FindState(name);
    if (state == nullptr || m_stack.empty())
        return;
    if (SameName(m_stack.back().m_name, name))
    {
        // The only state on the stack stays.
        if (m_stack.size() >= 2)
            PopTop();
        return;
    }
    auto isNamed = [name](const Entry& entry) { return SameName(entry.m_name, name); };
    if (std::find_if(m_stack.begin(), m_stack.end(), isNamed) == m_stack.end())
        return;
    state->OnExit(kInvalidStateName);
    auto it = std::find_if(m_stack.begin(), m_stack.end(), isNamed);
    if (it != m_stack.end())
        m_stack.erase(it);
    Changed();
}

IBaseState* KyStateStack::FindState(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    auto it = const_cast<KyStateStack*>(this)->FindIndexed(name);
    return it != m_index.end() ? it->m_state : nullptr;
}

IBaseState* KyStateStack::FindStateByNameHash(KyHash hash) const
{
    for (const auto& [name, state] : m_states)
    {
        if (state->GetNameHash() == hash)
            return state;
    }
    return nullptr;
}

IBaseState* KyStateStack::GetStateAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_stack.size())
        return nullptr;
    return m_stack[static_cast<size_t>(index)].m_state;
}

bool KyStateStack::IsTopState(const char* name) const
{
    if (m_stack.empty() || name == nullptr)
        return false;
    // Most names asked differ from the top's in their first letter.
    const char* top = m_stack.back().m_name.CStr();
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
    if (fold(top[0]) != fold(name[0]))
        return false;
    return KyStringUtils::CompareNoCase(top, name) == 0;
}

bool KyStateStack::IsStateInStack(const char* name) const
{
    return std::any_of(m_stack.begin(), m_stack.end(), [name](const Entry& entry) { return SameName(entry.m_name, name); });
}

bool KyStateStack::IsStateObjectInStack(const IBaseState* state) const
{
    if (state == nullptr)
        return false;
    return std::any_of(m_stack.begin(), m_stack.end(), [state](const Entry& entry) { return entry.m_state == state; });
}

bool KyStateStack::IsStatePending(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return false;
    for (size_t i = m_queueHead; i < m_queue.size(); ++i)
    {
        if (std::strcmp(m_queue[i].m_name, name) == 0)
            return true;
    }
    return false;
}

void KyStateStack::Shutdown()
{
    if (!m_open)
        return;
    // The stacked states first, top down; each state is destroyed once even
    // when its name is on the stack several times.
    KySpareVectors<IBaseState*>::Scoped spare;
    std::vector<IBaseState*>& destroyed = spare.List();
    for (size_t i = m_stack.size(); i-- > 0;)
    {
        if (i >= m_stack.size())
            continue;
        IBaseState* state = m_stack[i].m_state;
        if (state == nullptr || std::find(destroyed.begin(), destroyed.end(), state) != destroyed.end())
            continue;
        destroyed.push_back(state);
        state->OnDestroy();
    }
    DestroyAll(destroyed);
}

void KyStateStack::Reset()
{
    DestroyAll({});
}

void KyStateStack::DestroyAll(const std::vector<IBaseState*>& alreadyDestroyed)
{
    // Closed first: a state's OnDestroy that registers another state is refused
    // rather than leaving it in a map that is being emptied.
    m_open = false;
    m_enterPending = false;
    Changed();
    m_stack.clear();
    m_exiting.clear(); // their states are deleted below
    StateMap states;
    states.swap(m_states);
    m_index.clear();
    for (auto& [name, state] : states)
    {
        if (std::find(alreadyDestroyed.begin(), alreadyDestroyed.end(), state) == alreadyDestroyed.end())
            state->OnDestroy();
        delete state;
    }
    // Requests made by the states as they went are dropped too.
    m_stack.clear();
    m_exiting.clear();
    Changed();
    ClearQueue();
    m_clock = 0.0;
}

void KyStateStack::Restart()
{
    m_enterPending = true;
    m_open = true;
}
