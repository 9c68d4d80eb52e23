/*
 * Keeps one sorted receiver list per event type and offers each event to that list from the front.
 * The order is settled on insertion, so dispatching is a plain walk that stops at the first
 * callback returning true. Event types start at 1, so type 1 uses list 0 and type 9 list 8; the
 * range checks protect that index.
 */
#include "engine/input/KyInputDispatcher.h"

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"

void KyInputDispatcher::RegisterReceiver(uint8_t eventType, int32_t entityId, Callback callback,
                                         int32_t priority)
{
    KY_ASSERT_GAME_THREAD();
    if (eventType < kFirstType || eventType > kLastType)
    {
        KyLog(kLogError, g_logChannelDefault, "KyInputDispatcher::RegisterReceiver",
              "Attempting to register unhandled event %d", int32_t(eventType));
        return;
    }
    std::vector<Receiver>& list = m_receivers[eventType - 1];
    const int32_t id = entityId;
    auto it = list.begin();
    // Finds the insertion point. With entities 3 and 7 at priority 10, entity 5 at priority 10
    // stops at 7 and goes between them.
    for (; it != list.end(); ++it)
    {
        if (it->m_priority < priority)
            break;
        if (it->m_priority == priority)
        {
            const int32_t otherId = it->m_entityId;
            // One entity may register once per type and priority; the same entity at another
            // priority is accepted.
            if (otherId == id)
            {
                KyLog(kLogError, g_logChannelDefault, "KyInputDispatcher::RegisterReceiver",
                      "object has already registered an event processor");
                return;
            }
            // Ids ascend within a priority, so no duplicate can follow a larger id.
            if (otherId > id)
                break;
        }
    }
    list.insert(it, Receiver{entityId, priority, callback});
}

void KyInputDispatcher::UnregisterReceiver(Callback callback)
{
    for (std::vector<Receiver>& list : m_receivers)
        std::erase_if(list, [callback](const Receiver& receiver) { return receiver.m_callback == callback; });
}

bool KyInputDispatcher::DispatchEvent(const KyInputEvent& event)
{
    KY_ASSERT_GAME_THREAD();
    if (event.m_type < kFirstType || event.m_type > kLastType)
    {
        KyLog(kLogError, g_logChannelDefault, "KyInputDispatcher::DispatchEvent", "unhandled event %d received",
              int32_t(event.m_type));
        return false;
    }
    // Index walk: a receiver may register or unregister others while called.
    const std::vector<Receiver>& list = m_receivers[event.m_type - 1];
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Copied out before the call, since a registration made inside the callback can reallocate
        // the list.
        const Callback callback = list[i].m_callback;
        if (callback == nullptr)
            continue;
        KyEntity* entity = s_resolver != nullptr ? s_resolver(list[i].m_entityId) : nullptr;
        if (callback(entity, event))
            return true;
    }
    return false;
}

size_t KyInputDispatcher::GetReceiverCount(uint8_t eventType) const
{
    return eventType >= kFirstType && eventType <= kLastType ? m_receivers[eventType - 1].size() : 0;
}
