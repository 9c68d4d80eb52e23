/*
 * Runs root story actions from start to removal, and turns trigger entries and timeouts into story
 * action requests. StartAction puts a clone and its context in m_running; Tick advances the listed
 * clones, deletes the finished ones, then serves timed listeners, ride stacks, the exit vote and
 * held animations. Listeners do not start actions themselves: they send kRequestStoryAction
 * through the entity manager. The manager takes its destruction callback off a root action before
 * deleting it, so the callback only serves deletions made elsewhere.
 */
#include "game/story/KyStoryActionManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionDataTypes.h"
#include "game/story/KyStoryActionManager_local.h"
#include "game/components/KyTriggerComponent.h"

using namespace KyStoryActionManagerMsg;

namespace
{
// Compares handles by index alone; index 0 is used in this class to mean that no entity was given.
bool StoryManagerSameIndex(const KyEntityHandle& a, const KyEntityHandle& b) { return a.GetIndex() == b.GetIndex(); }
}  // namespace

KyStoryActionManager::KyStoryActionManager(KyGameUserManagerBase* users, KyLayerManager* layers)
    : m_users(users), m_layers(layers)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // This reference is the manager's own and is given back by Release in the destructor. When
    // there is no entity manager the constructor has already returned, so m_receiver stays null
    // and later users must test it.
    m_receiver = new KyEntityMessageReceiver<KyStoryActionManager>(this);
    m_receiver->AddRef();
    if (m_receiver->GetHandle().GetIndex() != 0)
        for (uint32_t id : kSubscriptions)
            entities->SubscribeToMsg(m_receiver->GetHandle(), id);
    // Entity removal comes through this direct callback rather than as a message, so it has to be
    // unregistered separately from the subscriptions.
    entities->AddRemovalListener(this, &KyStoryActionManager::OnEntityRemoved);
}

KyStoryActionManager::~KyStoryActionManager()
{
    for (RunningRoot& root : m_running)
    {
        // The callback must go before the delete: it leads to RemoveRootAction, which erases from
        // m_running and would invalidate this loop.
        root.action->RemoveDestructionCallback(&KyStoryActionManager::OnRootActionDestroyed, this);
        delete root.action;
        delete root.context;
    }
    m_running.clear();
    DestroyExitCountdown();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_receiver != nullptr)
    {
        // Copied because the handle is still needed below, by the trigger components and the
        // unsubscribe calls, while the receiver is being taken apart.
        const KyEntityHandle receiver = m_receiver->GetHandle();
        const auto forget = [&](const KyEntityHandle& trigger) {
            if (KyTriggerComponent* component = KyTriggerComponent::Find(trigger.Get()))
                component->RemoveListener(receiver);
        };
        for (const TriggerListener& listener : m_listeners)
            forget(listener.triggerEntity);
        for (const TimedTriggerListener& listener : m_timedListeners)
            forget(listener.triggerEntity);
        // Cuts the way back to this manager first, since the receiver is reference counted and may
        // outlive the Release below.
        m_receiver->SetOwner(nullptr);
        if (entities != nullptr)
        {
            for (uint32_t id : kSubscriptions)
                entities->UnSubscribeToMsg(receiver, id);
            if (m_receiver->IsAlive())
                m_receiver->Destroy();
        }
        m_receiver->Release();
        m_receiver = nullptr;
    }
    if (entities != nullptr)
        entities->RemoveRemovalListener(this, &KyStoryActionManager::OnEntityRemoved);
}

KyEntity* KyStoryActionManager::GetReceiver() const { return m_receiver; }

const KyStoryAction* KyStoryActionManager::GetRootAction(size_t index) const
{
    // An index past the end gives null, so a caller may walk the list while it shrinks.
    return index < m_running.size() ? m_running[index].action : nullptr;
}

bool KyStoryActionManager::StartAction(const std::vector<KyStoryAction*>& actions, const char* name,
                                       const KyEntityHandle& actionEntity)
{
    if (name == nullptr)
        return false;
    // Null templates are skipped, and with duplicate names the earliest in the vector wins.
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const KyStoryAction* action) {
        return action != nullptr && std::strcmp(action->GetName(), name) == 0;
    });
    if (found == actions.end())
        return false;
    KyStoryAction* clone = (*found)->Clone();
    // The result tells whether the name was found, not whether an action is running: a match whose
    // Clone gives null still returns true.
    if (clone == nullptr)
        return true;
    auto* context = new KyStoryActionContext();
    context->actionEntity = actionEntity;
    KyLog(kLogStatus, g_logChannelDefault, "KyStoryActionManager::StartAction", "Starting root action %s", name);
    // The callback and the list entry are in place before Start, so an action that is destroyed or
    // queried while starting is already known to the manager.
    clone->AddDestructionCallback(&KyStoryActionManager::OnRootActionDestroyed, this);
    m_running.push_back({clone, context});
    clone->SetContext(context);
    clone->Start();
    return true;
}

void KyStoryActionManager::OnRootActionDestroyed(void* manager, KyStoryAction* action)
{
    static_cast<KyStoryActionManager*>(manager)->RemoveRootAction(action);
}

// Reached both from the destruction callback and from the manager's own deletions. The action must
// still be readable here, because its name is logged before the entry goes.
void KyStoryActionManager::RemoveRootAction(KyStoryAction* action)
{
    const auto found =
        std::find_if(m_running.begin(), m_running.end(), [&](const RunningRoot& root) { return root.action == action; });
    if (found == m_running.end())
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyStoryActionManager::RemoveRootAction", "Removing root action %s",
          action->GetName());
    delete found->context;
    m_running.erase(found);
}

void KyStoryActionManager::RemoveAllRootActions()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyStoryActionManager::RemoveAllRootActions", "Removing all root actions");
    // Taking the last entry each time shifts no others, and testing for empty on each pass also
    // covers actions that are added or removed while another is being deleted.
    while (!m_running.empty())
    {
        KyStoryAction* action = m_running.back().action;
        action->RemoveDestructionCallback(&KyStoryActionManager::OnRootActionDestroyed, this);
        RemoveRootAction(action);
        delete action;
    }
}

void KyStoryActionManager::Tick(float dt)
{
    // Root actions started during this pass are appended and first ticked on the next call.
    const size_t count = m_running.size();
    std::vector<KyStoryAction*> completed;
    // The second bound covers a tick that shortens the list. The entry is read by index each time
    // because a root started by an action may reallocate the vector.
    for (size_t i = 0; i < count && i < m_running.size(); ++i)
    {
        KyStoryAction* action = m_running[i].action;
        action->Tick(dt);
        if (action->IsComplete())
            completed.push_back(action);
    }
    // Finished actions are deleted after the pass, since erasing during it would shift the entries
    // that are still to be ticked.
    for (KyStoryAction* action : completed)
    {
        action->RemoveDestructionCallback(&KyStoryActionManager::OnRootActionDestroyed, this);
        RemoveRootAction(action);
        delete action;
    }
    TickTimedListeners(dt);
    TickEnableRide();
    UpdateExitVotes(dt);
    UpdateHoldAtEnd();
    // Published last, so it reflects both the removals and any roots started during this call.
    // Readers get this value until the next Tick.
    m_storyActionsActive.exchange(!m_running.empty());
}

// --- trigger listeners --------------------------------------------------------

void KyStoryActionManager::OnEntityRemoved(void* manager, KyEntity* entity)
{
    static_cast<KyStoryActionManager*>(manager)->HandleEntityRemoved(entity);
}

void KyStoryActionManager::HandleEntityRemoved(const KyEntity* entity)
{
    if (entity == nullptr)
        return;
    // Every listener of the removed trigger goes, however many were installed on it.
    const KyEntityHandle& removed = entity->GetHandle();
    std::erase_if(m_listeners, [&](const TriggerListener& l) { return StoryManagerSameIndex(l.triggerEntity, removed); });
    std::erase_if(m_timedListeners,
                  [&](const TimedTriggerListener& l) { return StoryManagerSameIndex(l.triggerEntity, removed); });
}

void KyStoryActionManager::InstallTriggerListener(const void* record)
{
    const auto* data = static_cast<const KyStoryActionDataTypes::InstallStoryActionTriggerListenerData*>(record);
    if (m_receiver == nullptr || data == nullptr)
        return;
    KyEntity* trigger = data->triggerEntity.Get();
    if (trigger == nullptr)
        return;
    // The trigger component is created on demand, so a plain entity can serve as a trigger.
    KyTriggerComponent* component = KyTriggerComponent::FindOrCreate(trigger);
    if (component == nullptr)
        return;
    component->AddListener(m_receiver->GetHandle());
    // An action entity already standing in the trigger counts as a new arrival.
    if (data->actionEntity.GetIndex() != 0)
        component->RemoveInsideEntity(data->actionEntity);
    // The sign of maxTime picks the list: -1 gives a listener without a time limit, 5 gives one
    // that fires on entry or after five seconds, whichever comes first. With 0 the entry is timed
    // but has no time left, so it neither fires nor expires.
    if (data->maxTime >= 0.0f)
        m_timedListeners.push_back({data->triggerEntity, data->actionEntity, data->action, data->maxTime,
                                    data->onlyPlayers != 0, data->enableActionEntity != 0});
    else
        m_listeners.push_back({data->triggerEntity, data->actionEntity, data->action, data->onlyPlayers != 0,
                               data->enableActionEntity != 0});
}

void KyStoryActionManager::UninstallTriggerListener(const void* record)
{
    const auto* data = static_cast<const KyStoryActionDataTypes::UninstallStoryActionTriggerListenerData*>(record);
    if (data == nullptr)
        return;
    bool matched = false;
    const auto clear = [&](auto& listener) {
        if (StoryManagerSameIndex(listener.triggerEntity, data->triggerEntity) &&
            StoryManagerSameIndex(listener.actionEntity, data->actionEntity) && listener.action == data->action)
        {
            // The entry is blanked, not erased: firing and expiry skip an empty action, and
            // HandleEntityRemoved drops the entry with its trigger. All duplicates with the same
            // trigger, action entity and action are blanked together.
            listener.action = "";
            matched = true;
        }
    };
    std::for_each(m_listeners.begin(), m_listeners.end(), clear);
    std::for_each(m_timedListeners.begin(), m_timedListeners.end(), clear);
    if (!matched)
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionManager::HandleUninstallStoryActionTriggerListenerMessage",
              "Failed to uninstall trigger listener with trigger action '%s'", data->action.CStr());
}

void KyStoryActionManager::FireTriggerListeners(const KyEntityHandle& source, const KyEntityHandle& other)
{
    const bool otherIsPlayer = KyGameEntityUtils::GetPlayerIndex(other) >= 0;
    // A listener matches when it sits on the source trigger, has not been blanked, accepts this
    // kind of arrival, and either names no action entity (index 0) or names the one that arrived.
    const auto matches = [&](const auto& listener) {
        return StoryManagerSameIndex(listener.triggerEntity, source) && !listener.action.IsEmpty() &&
               (!listener.onlyPlayers || otherIsPlayer) &&
               (listener.actionEntity.GetIndex() == 0 || StoryManagerSameIndex(listener.actionEntity, other));
    };
    // The requests may install or remove listeners: the matches are copied first.
    struct Fired
    {
        KyStringFixed<64> action;
        KyEntityHandle entity;
    };
    std::vector<Fired> fired;
    // Plain and timed listeners are capped separately, so one entry event can send up to 32
    // requests of each kind; matches beyond that are passed over for this event.
    int32_t plain = 0;
    for (const TriggerListener& listener : m_listeners)
        if (plain < kMaxFiredListeners && matches(listener))
        {
            // With enableActionEntity the request is about whoever entered; otherwise it carries
            // the entity given at installation, which may be none.
            fired.push_back({listener.action, listener.enableActionEntity ? other : listener.actionEntity});
            ++plain;
        }
    int32_t timed = 0;
    for (TimedTriggerListener& listener : m_timedListeners)
        if (timed < kMaxFiredListeners && listener.timeLeft > 0.0f && matches(listener))
        {
            fired.push_back({listener.action, listener.enableActionEntity ? other : listener.actionEntity});
            listener.timeLeft = 0.0f;  // fires at most once
            ++timed;
        }
    for (const Fired& entry : fired)
        RequestStoryAction(entry.action.CStr(), entry.entity);
}

void KyStoryActionManager::RequestStoryAction(const char* name, const KyEntityHandle& actionEntity) const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The message's result slot serves as a second input here: the name travels as the argument
    // and the entity as the result.
    KyEntityMessage message(kRequestStoryAction);
    message.SetArgument<const char*>(name);
    message.SetResult<KyEntityHandle>(actionEntity);
    entities->SendMsgToSubscribers(message);
}

void KyStoryActionManager::TickTimedListeners(float dt)
{
    // Expired listeners are copied and sent after the loop, because a request may install or
    // remove listeners and so change m_timedListeners.
    std::vector<TimedTriggerListener> expired;
    for (TimedTriggerListener& listener : m_timedListeners)
    {
        if (listener.timeLeft <= 0.0f)
            continue;
        listener.timeLeft -= dt;
        // With 0.05 seconds left and a dt of 0.1 the time drops to -0.05, is set to 0 and the
        // listener expires once; later ticks skip it. Nobody has entered at this point, so the
        // request carries the installed entity even when enableActionEntity is set.
        if (listener.timeLeft <= 0.0f)
        {
            listener.timeLeft = 0.0f;
            if (!listener.action.IsEmpty())
                expired.push_back(listener);
        }
    }
    for (const TimedTriggerListener& listener : expired)
        RequestStoryAction(listener.action.CStr(), listener.actionEntity);
}
