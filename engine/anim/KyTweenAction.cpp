/*
 * Runs tweens on a display node through three steps. Start stores the target and resets the
 * progress, Tick turns the passed time into a progress, and the virtual Apply writes that progress
 * to the node or calls out. A sequence applies nothing itself: it forwards each tick to its
 * current child and starts the next child when that one is done.
 */
#include "engine/anim/KyTweenAction.h"

#include <algorithm>
#include <cfloat>
#include <functional>

#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyDisplayNodeObject.h"

KY_DEFINE_TYPE_RECORD(KyAction, KyCoreObject::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyFiniteTimeAction, KyAction::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionInstant, KyFiniteTimeAction::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionCallback, KyActionInstant::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionInterval, KyFiniteTimeAction::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionFadeIn, KyActionInterval::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionMoveBy, KyActionInterval::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionMoveTo, KyActionMoveBy::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionComposition, KyActionInterval::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyActionSequence, KyActionComposition::GetStaticType())

// --- KyAction ---

void KyAction::Stop()
{
    // Only the base state is cleared; an interval keeps its elapsed time until the next Start
    // resets it.
    m_flags = uint8_t(m_flags & ~kFlagRunning);
    m_target = nullptr;
}

void KyAction::Start(KyDisplayNodeObject* node)
{
    m_flags = uint8_t(m_flags | kFlagRunning);
    m_target = node;
}

// --- KyActionInstant ---

void KyActionInstant::Start(KyDisplayNodeObject* node)
{
    KyAction::Start(node);
    m_done = 0.0f;
}

void KyActionInstant::Tick(float dt)
{
    (void)dt;
    // Each further Tick would apply again, so whoever drives the action stops once IsDone is true,
    // as KyActionsManager::Tick does.
    Apply(1.0f);
    m_done = 1.0f;
}

// --- KyActionCallback ---

namespace
{
bool CallbackBefore(void* contextA, KyActionCallback::Function functionA, void* contextB,
                    KyActionCallback::Function functionB)
{
    // std::less orders pointers to unrelated objects consistently, which the built-in < does not
    // promise.
    if (contextA != contextB)
        return std::less<void*>()(contextA, contextB);
    return std::less<KyActionCallback::Function>()(functionA, functionB);
}
}  // namespace

bool KyActionCallback::AddCallback(void* context, Function function)
{
    if (function == nullptr)
        return false;
    // This finds the first entry not ordered before the pair. A duplicate can only sit there, and
    // inserting there keeps the list sorted.
    auto at = std::lower_bound(m_callbacks.begin(), m_callbacks.end(), Entry{context, function},
                               [](const Entry& a, const Entry& b) {
                                   return CallbackBefore(a.m_context, a.m_function, b.m_context, b.m_function);
                               });
    if (at != m_callbacks.end() && at->m_context == context && at->m_function == function)
        return false;
    m_callbacks.insert(at, Entry{context, function});
    return true;
}

void KyActionCallback::Apply(float t)
{
    (void)t;
    // A function called here must not add callbacks to this same action, as the insert can move
    // the vector under the loop.
    for (const Entry& entry : m_callbacks)
        entry.m_function(entry.m_context, m_target);
}

// --- KyActionInterval ---

void KyActionInterval::SetDuration(float duration)
{
    // With a duration of 0, IsDone would be true at elapsed 0, before a single tick had applied
    // anything.
    m_duration = duration == 0.0f ? FLT_EPSILON : duration;
    m_intervalFlags = uint8_t(m_intervalFlags | kIntervalFirstTick);
    m_elapsed = 0.0f;
}

void KyActionInterval::Start(KyDisplayNodeObject* node)
{
    KyAction::Start(node);
    m_intervalFlags = uint8_t(m_intervalFlags | kIntervalFirstTick);
    m_elapsed = 0.0f;
}

void KyActionInterval::Tick(float dt)
{
    m_lastDt = dt;
    float t = 0.0f;
    if ((m_intervalFlags & kIntervalFirstTick) != 0)
    {
        // The tick that follows Start shows the first state; its dt belongs to
        // the frame before the action began.
        m_elapsed = 0.0f;
        m_intervalFlags = uint8_t(m_intervalFlags & ~kIntervalFirstTick);
    }
    else
    {
        m_elapsed += dt;
        t = m_elapsed;
    }
    // With a duration of 0.5 and ticks of 0.2, the progress runs 0, 0.4, 0.8 and then 1, clamped
    // from 1.2.
    t = t / std::max(m_duration, FLT_EPSILON);
    Apply(std::clamp(t, 0.0f, 1.0f));
}

// --- KyActionFadeIn ---

void KyActionFadeIn::Apply(float t)
{
    if (m_target != nullptr)
        m_target->SetAlpha(t);
}

// --- KyActionMoveBy / KyActionMoveTo ---

void KyActionMoveBy::Start(KyDisplayNodeObject* node)
{
    KyActionInterval::Start(node);
    // Read once, so that Apply can work from a fixed origin.
    if (node != nullptr)
        m_start = node->GetPosition();
}

void KyActionMoveBy::Apply(float t)
{
    // Computed from the start position rather than added up per tick, so rounding does not
    // accumulate: start x 10, delta 40 and t 0.25 give 20.
    if (m_target != nullptr)
        m_target->SetPosition(m_start.x + t * m_delta.x, m_start.y + t * m_delta.y);
}

void KyActionMoveTo::Start(KyDisplayNodeObject* node)
{
    // The base Start must come first because it reads m_start, from which the delta is derived:
    // start 10 and end 50 give 40. Until then m_delta holds the end point passed to the
    // constructor.
    KyActionMoveBy::Start(node);
    m_delta = Math::KyVector2(m_end.x - m_start.x, m_end.y - m_start.y);
}

// --- KyActionComposition ---

KyActionComposition::~KyActionComposition()
{
    for (KyFiniteTimeAction* action : m_actions)
        delete action;
    m_actions.clear();
}

void KyActionComposition::AddAction(KyFiniteTimeAction* action) { m_actions.push_back(action); }

// --- KyActionSequence ---

void KyActionSequence::Start(KyDisplayNodeObject* node)
{
    m_index = 0;
    // Only the first child starts here. Later ones start when reached, so a move measures from
    // where the previous child left the node.
    if (KyFiniteTimeAction* first = GetAction(0))
        first->Start(node);
    KyActionInterval::Start(node);
}

void KyActionSequence::Tick(float dt)
{
    if (!IsRunning())
        return;
    KyFiniteTimeAction* current = GetAction(m_index);
    if (current == nullptr)
        return;
    current->Tick(dt);
    if (!current->IsDone())
        return;
    // At most one child advances per tick, and time left over from the finished child is not
    // passed on. On the last child the index stays put, which IsDone relies on.
    if (m_index + 1 < m_actions.size())
    {
        ++m_index;
        // The next child shows its first state on the next tick.
        m_actions[m_index]->Start(m_target);
    }
}

bool KyActionSequence::IsDone() const
{
    // The interval's elapsed test is no use here, since this class's Tick never advances
    // m_elapsed.
    if (!IsRunning())
        return false;
    if (m_actions.empty())
        return true;
    const KyFiniteTimeAction* current = GetAction(m_index);
    return current != nullptr && current->IsDone() && m_index + 1 == m_actions.size();
}
