/*
 * Controls the order and timing of a story: composites run child actions one after another or side
 * by side, and the waits hold the story until a time, a position or an answer from the game is
 * reached. A composite owns its children, hands each its context just before starting it, and then
 * drives it through Tick and IsComplete. Waits that depend on the game ask again on each Tick, by
 * entity lookup or by a message to subscribers, until m_done is set.
 */
#include "game/story/KyFlowStoryActions.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"

namespace
{
constexpr uint32_t kFlowMsgQueryRootRunning = KyHash::Compute("QueryAnyRootActionsRunning");
constexpr uint32_t kFlowMsgInitialFallEnded = KyHash::Compute("HasInitialFallEnded");
// Marks a wait without a time limit. KyDelayUntilNearStoryAction::Tick compares with it for
// equality, so a limit must hold exactly this value to mean none.
constexpr float kFlowNoTimeLimit = 3.4028235e38f;

template <class T>
T* FlowCloneBase(const T& from)
{
    T* copy = new (std::nothrow) T();
    if (copy != nullptr)
        copy->CopyBaseFrom(from);
    return copy;
}
}  // namespace

// --- composites -----------------------------------------------------------

KyCompositeStoryAction::~KyCompositeStoryAction()
{
    // The children are owned here, so a child has to come from new and belong to one composite
    // only.
    for (KyStoryAction* child : m_children)
        delete child;
    m_children.clear();
}

// Takes ownership when it returns true. Null is refused, and for that reason the code that walks
// m_children to start and tick them does not test its entries.
bool KyCompositeStoryAction::AddChild(KyStoryAction* child)
{
    if (child == nullptr)
        return false;
    m_children.push_back(child);
    return true;
}

void KyCompositeStoryAction::CloneChildrenInto(KyCompositeStoryAction& copy) const
{
    // The copy gets clones of its own, not shared pointers. A child whose Clone returns null is
    // left out by AddChild.
    for (const KyStoryAction* child : m_children)
        copy.AddChild(child != nullptr ? child->Clone() : nullptr);
}

// --- sequence -------------------------------------------------------------

void KySequenceStoryAction::Start()
{
    m_index = 0;
    if (!m_children.empty())
    {
        m_children[0]->SetContext(GetContext());
        m_children[0]->Start();
    }
}

bool KySequenceStoryAction::IsComplete() const { return m_index >= int32_t(m_children.size()); }

// Moves on by at most one child per Tick. The next child starts in the Tick that finished the
// previous one but gets its first Tick on the following call, so three children that are complete
// right after Start still take three Ticks. After Start, an empty sequence is complete without
// one.
void KySequenceStoryAction::Tick(float dt)
{
    if (m_index < 0 || m_index >= int32_t(m_children.size()))
        return;
    KyStoryAction* current = m_children[size_t(m_index)];
    current->Tick(dt);
    if (!current->IsComplete())
        return;
    ++m_index;
    if (m_index < int32_t(m_children.size()))
    {
        KyStoryAction* next = m_children[size_t(m_index)];
        next->SetContext(GetContext());
        next->Start();
    }
}

KyStoryAction* KySequenceStoryAction::Clone() const
{
    KySequenceStoryAction* copy = FlowCloneBase(*this);
    if (copy == nullptr)
        return nullptr;
    copy->m_actionEntity = m_actionEntity;
    copy->m_noActionEntity = m_noActionEntity;
    CloneChildrenInto(*copy);
    return copy;
}

// --- synchronous ----------------------------------------------------------

void KySynchronousStoryAction::Start()
{
    for (KyStoryAction* child : m_children)
    {
        child->SetContext(GetContext());
        child->Start();
        // With m_immediate set the children are expected to finish inside Start. One that does not
        // is only logged; the action still waits for it through IsComplete and Tick.
        if (m_immediate && !child->IsComplete())
            KyLog(kLogError, g_logChannelDefault, "KySynchronousStoryAction::Start",
                  "A child action of a synchronous action did not complete immediately");
    }
}

bool KySynchronousStoryAction::IsComplete() const
{
    // True for an empty list, so a synchronous action without children does not hold the story.
    return std::all_of(m_children.begin(), m_children.end(), [](const KyStoryAction* c) { return c->IsComplete(); });
}

void KySynchronousStoryAction::Tick(float dt)
{
    for (KyStoryAction* child : m_children)
        if (!child->IsComplete())
            child->Tick(dt);
}

KyStoryAction* KySynchronousStoryAction::Clone() const
{
    KySynchronousStoryAction* copy = FlowCloneBase(*this);
    if (copy == nullptr)
        return nullptr;
    copy->m_immediate = m_immediate;
    CloneChildrenInto(*copy);
    return copy;
}

// --- debug ----------------------------------------------------------------

void KyDebugStoryAction::Start()
{
    // The text comes from a data file: it is an argument, never the format.
    KyLog(kLogStatus, g_logChannelDefault, "KyDebugStoryAction::Start", "%s", m_text.CStr());
    m_done = true;
}

KyStoryAction* KyDebugStoryAction::Clone() const
{
    KyDebugStoryAction* copy = FlowCloneBase(*this);
    if (copy != nullptr)
        copy->m_text = m_text;
    return copy;
}

// --- delay ----------------------------------------------------------------

void KyDelayStoryAction::Start()
{
    m_remaining = m_duration;
    KyLog(kLogStatus, g_logChannelDefault, "KyDelayStoryAction::Start", "Start delay %f sec", double(m_duration));
}

void KyDelayStoryAction::Tick(float dt)
{
    // Not clamped, so the rest can end below zero: 0.1 left and a step of 0.25 gives -0.15, where
    // it stays.
    if (m_remaining > 0.0f)
        m_remaining -= dt;
}

KyStoryAction* KyDelayStoryAction::Clone() const
{
    KyDelayStoryAction* copy = FlowCloneBase(*this);
    if (copy != nullptr)
        copy->m_duration = m_duration;
    return copy;
}

// --- delay until near -----------------------------------------------------

void KyDelayUntilNearStoryAction::Start()
{
    m_elapsed = 0.0f;
    KyLog(kLogStatus, g_logChannelDefault, "KyDelayUntilNearStoryAction::Start", "Start delay until near");
}

bool KyDelayUntilNearStoryAction::GetTargetWorldPos(float& x) const
{
    constexpr const char* kFunction = "KyDelayUntilNearStoryAction::GetTargetWorldPos";
    if (m_levelEntity.IsEmpty())
        return false;
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "KyEntityMgr is invalid");
        return false;
    }
    KyEntity* target = KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntity.CStr());
    if (target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find target level entity %s", m_levelEntity.CStr());
        return false;
    }
    x = target->GetWorldPosition().x;
    return true;
}

void KyDelayUntilNearStoryAction::Tick(float dt)
{
    constexpr const char* kFunction = "KyDelayUntilNearStoryAction::Tick";
    if (m_done)
        return;
    // Time is counted only when there is a limit, and the limit is tested before the position.
    // With a limit of 2 and steps of 0.5 the fourth Tick gives up, even if the actor has arrived
    // by then.
    if (m_maxTime != kFlowNoTimeLimit)
    {
        m_elapsed += dt;
        if (m_elapsed >= m_maxTime)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Timed out at %f", double(m_elapsed));
            m_done = true;
            return;
        }
    }
    float targetX = 0.0f;
    if (!GetTargetWorldPos(targetX))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get target world pos");
        m_done = true;
        return;
    }
    const KyEntityHandle actionHandle = GetContext() != nullptr ? GetContext()->actionEntity : KyEntityHandle();
    KyEntity* actor = actionHandle.Get();
    if (actor == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find action entity");
        m_done = true;
        return;
    }
    if (KyCharacterUtils::GetMount(actionHandle).IsValid())
    {
        m_done = true;  // a riding player counts as arrived
        return;
    }
    // With the flag set the threshold shifts by player index: offset -2 and a target at x 50 give
    // 50 for index 0, 48 for 1 and 46 for 2. A negative index counts as 0.
    float threshold = m_offsetX;
    if (m_multiplyByUserIndex)
        threshold = m_offsetX * float(std::max(KyGameEntityUtils::GetPlayerIndex(actionHandle), 0));
    threshold += targetX;
    if (m_criteria != kCriteriaXGreater)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid criteria type");
        m_done = true;
        return;
    }
    if (actor->GetWorldPosition().x > threshold)
        m_done = true;
}

KyStoryAction* KyDelayUntilNearStoryAction::Clone() const
{
    KyDelayUntilNearStoryAction* copy = FlowCloneBase(*this);
    if (copy == nullptr)
        return nullptr;
    copy->m_levelEntity = m_levelEntity;
    copy->m_offsetX = m_offsetX;
    copy->m_offsetY = m_offsetY;
    copy->m_multiplyByUserIndex = m_multiplyByUserIndex;
    copy->m_criteria = m_criteria;
    copy->m_maxTime = m_maxTime;
    return copy;
}

// --- waits ----------------------------------------------------------------

void KyDelayUntilNoActionStoryAction::Tick(float)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_done || entities == nullptr)
        return;
    // Subscribers report through the pointer. The flag starts false, so when nobody answers
    // nothing counts as running and the wait ends.
    bool running = false;
    KyEntityMessage message(kFlowMsgQueryRootRunning);
    message.SetArgument<const char*>(m_rootAction.CStr());
    message.SetResult<bool*>(&running);
    entities->SendMsgToSubscribers(message);
    if (!running)
        m_done = true;
}

KyStoryAction* KyDelayUntilNoActionStoryAction::Clone() const
{
    KyDelayUntilNoActionStoryAction* copy = FlowCloneBase(*this);
    if (copy != nullptr)
        copy->m_rootAction = m_rootAction;
    return copy;
}

void KyWaitTillPlayerLandsStoryAction::Tick(float)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_done || entities == nullptr)
        return;
    // Here the argument slot carries the answer: it goes out as false, a subscriber can overwrite
    // it, and it is read back from the same message. With no answer the wait goes on, the opposite
    // of the root action query.
    KyEntityMessage message(kFlowMsgInitialFallEnded);
    message.SetArgument<bool>(false);
    entities->SendMsgToSubscribers(message);
    if (message.GetArgument<bool>())
        m_done = true;
}

KyStoryAction* KyWaitTillPlayerLandsStoryAction::Clone() const { return FlowCloneBase(*this); }

void KyWaitSpawnStoryAction::Tick(float)
{
    // Looked up again on each Tick, as the entity may appear later. An empty name has nothing to
    // wait for and completes on the first Tick.
    if (!m_done && (m_entity.IsEmpty() || KyStoryActionUtils::FindEntityByName(m_entity.CStr()) != nullptr))
        m_done = true;
}

KyStoryAction* KyWaitSpawnStoryAction::Clone() const
{
    KyWaitSpawnStoryAction* copy = FlowCloneBase(*this);
    if (copy != nullptr)
        copy->m_entity = m_entity;
    return copy;
}
