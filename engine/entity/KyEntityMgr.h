#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityNetworkIdRange.h"

class KyAnyValue;
class KyTypeRecord;

namespace Math
{
class KyVector2;
}

// The entity manager: delivers messages (at once to one entity, to the
// subscribers of a message id, to one component class, or posted for the end
// of the frame), keeps the entities' names for search, releases the table slots
// of destroyed entities at the end of the frame, owns the network id ranges
// and the removal and snapshot position listeners.
//
// Game thread only, except PostMsg and AllocMsgScratch, which any thread may
// call. The end of every frame (paused ones too) runs ReleasePendingEntities,
// PurgeSubscriptions, ProcessPostedMsgs and then "PostTick" to the subscribers,
// so a message posted to an entity destroyed in the same frame is dropped and a
// message posted during the delivery waits for the next frame.
class KyEntityMgr : public KySingleton<KyEntityMgr>
{
public:
    // Payload memory of the messages posted in one frame.
    static constexpr uint32_t kMsgScratchSize = 65536;
    // Scratch blocks start at multiples of this.
    static constexpr uint32_t kMsgScratchAlignment = 8;
    static constexpr int32_t kMaxPendingUnsubscribedIds = 256;
    // Frames between two purges of every subscription list.
    static constexpr int32_t kFullPurgeInterval = 120;

    using RemovalCallback = void (*)(void* object, KyEntity* entity);
    using SnapshotPositionCallback = void (*)(void* object, KyEntity* entity, const Math::KyVector2* position);

    KyEntityMgr();
    // Deletes the entity reference table (dropping every remaining entity
    // reference) and the network reference map.
    virtual ~KyEntityMgr();

    KyEntityMgr(const KyEntityMgr&) = delete;
    KyEntityMgr& operator=(const KyEntityMgr&) = delete;

    // --- Delivery -------------------------------------------------------

    // Delivers at once; kMsgResultUnresolved (with an error) when the handle
    // resolves to no entity. Sets the in-world-tick flag of the message during
    // the world tick.
    int32_t SendMsg(const KyEntityHandle& target, KyEntityMessage& message);
    // The same to an entity its caller has resolved already.
    int32_t SendMsg(KyEntity& target, KyEntityMessage& message);
    // Delivers at once to every valid subscriber of the id, in subscription
    // order, all sharing the one message. A subscriber added by a handler is
    // reached in the same walk unless the handler ran for the last entry.
    // Each subscription keeps the components its entity offers the id to
    // (KyEntity::FindSubscriberReceivers), found again when the entity or its
    // components change, and calls them directly.
    void SendMsgToSubscribers(KyEntityMessage& message);
    // The same walk with the same effects, through each subscriber's
    // HandleMessage and keeping nothing: the walk the kept answers replace,
    // for comparing the two.
    void SendMsgToSubscribersThroughEntities(KyEntityMessage& message);
    // Delivers to the first component of class T (or derived) of the entity,
    // bypassing the entity's own handling and the components' active flags.
    template <class T>
    int32_t SendMsgToComponent(const KyEntityHandle& target, KyEntityMessage& message)
    {
        return SendMsgToComponentOfType(T::GetStaticType(), target, message);
    }
    int32_t SendMsgToComponentOfType(const KyTypeRecord* type, const KyEntityHandle& target,
                                     KyEntityMessage& message);

    // Queues a copy for the end of the frame; the null handle means the
    // subscribers of the id. The target is not checked now. A message whose
    // argument or result points into the scratch area is refused with an
    // error unless it carries the scratch generation of this frame (see
    // AllocMsgScratch): a block of an earlier frame has been recycled and may
    // hold another sender's data by now. Any thread.
    void PostMsg(const KyEntityHandle& target, const KyEntityMessage& message);
    // Delivers the messages posted since the last call, in posting order,
    // dropping those whose target is gone; then recycles the scratch memory
    // they used. Once per frame, game thread.
    void ProcessPostedMsgs();
    // Payload memory that lives until the end-of-frame delivery of the messages
    // posted with it; null for 0 bytes, more than kMsgScratchSize, or when this
    // frame's area is used up. The block belongs to this frame's generation,
    // which is recorded in the message that will carry it (a message that
    // still holds a block of an earlier frame keeps the older one): post that
    // message before the frame ends, or the post is refused. Any thread.
    void* AllocMsgScratch(uint32_t size, KyEntityMessage& message);

    // --- Subscriptions --------------------------------------------------

    // Subscribing twice changes nothing.
    void SubscribeToMsg(const KyEntityHandle& handle, uint32_t id);
    // Makes the id's list of subscribers with the room its first subscriber
    // would give it (a slot for every entity of the table), so that the first
    // entity of a kind to subscribe to the id in play allocates nothing.
    void ReserveSubscribers(uint32_t id);
    // The entry is nulled (a walk in progress is not disturbed) and removed by
    // the next purge.
    void UnSubscribeToMsg(const KyEntityHandle& handle, uint32_t id);
    bool IsSubscribed(const KyEntityHandle& handle, uint32_t id);
    // Once per frame: removes the invalid entries of the lists that had
    // unsubscriptions, or of every list every kFullPurgeInterval frames or after
    // too many unsubscriptions. True when something was removed.
    bool PurgeSubscriptions();

    // --- Search by name -------------------------------------------------

    // False for an empty name, and (keeping the first) for a name taken.
    bool AddEntityToSearchMap(const KyEntityHandle& handle);
    // Removes the name's entry only when it holds the given handle's entity:
    // an entity whose name was refused (taken, or taken with other case) or
    // one destroyed before must not take another entity's entry with it.
    bool RemoveEntityFromSearchMap(const char* name, const KyEntityHandle& handle);
    // The null handle (with an error unless quiet) when the name is unknown.
    KyEntityHandle GetEntityByName(const char* name, bool quiet = false) const;

    // --- Release of destroyed entities ----------------------------------

    void QueueEntityRelease(const KyEntityHandle& handle);
    // Releases the slots (and network ids) of the entities destroyed since the
    // last call; entities whose last reference that was are deleted.
    void ReleasePendingEntities();

    bool IsInWorldTick() const { return m_inWorldTick; }
    void SetInWorldTick(bool inWorldTick) { m_inWorldTick = inWorldTick; }

    // --- Listeners ------------------------------------------------------

    void AddRemovalListener(void* object, RemovalCallback callback) { m_removalListeners.Add(callback, object); }
    void RemoveRemovalListener(void* object, RemovalCallback callback)
    {
        m_removalListeners.Remove(callback, object);
    }
    void AddSnapshotPositionListener(void* object, SnapshotPositionCallback callback)
    {
        m_positionListeners.Add(callback, object);
    }
    void RemoveSnapshotPositionListener(void* object, SnapshotPositionCallback callback)
    {
        m_positionListeners.Remove(callback, object);
    }
    // Member-function forms: AddRemovalListener<&Class::OnEntityRemoved>(this).
    template <auto Method, class T>
    void AddRemovalListener(T* object)
    {
        AddRemovalListener(object, &RemovalThunk<Method, T>);
    }
    template <auto Method, class T>
    void RemoveRemovalListener(T* object)
    {
        RemoveRemovalListener(object, &RemovalThunk<Method, T>);
    }
    template <auto Method, class T>
    void AddSnapshotPositionListener(T* object)
    {
        AddSnapshotPositionListener(object, &PositionThunk<Method, T>);
    }
    template <auto Method, class T>
    void RemoveSnapshotPositionListener(T* object)
    {
        RemoveSnapshotPositionListener(object, &PositionThunk<Method, T>);
    }
    // Called by the entity.
    void NotifyEntityRemoved(KyEntity* entity) const { m_removalListeners.Invoke(entity); }
    void NotifySnapshotPosition(KyEntity* entity, const Math::KyVector2* position) const
    {
        m_positionListeners.Invoke(entity, position);
    }

    // --- Entity table and network ids -----------------------------------

    // Sizes the entity reference table (the game uses 65536 slots) and creates
    // the network reference map.
    void InitializeEntityTable(uint32_t slotCount);
    // A range declared twice keeps its first bounds.
    void AddNetworkIdRange(const char* name, int32_t first, int32_t last);
    KyEntityNetworkIdRange* GetNetworkIdRange(const char* name);
    // The next free id of the range for an entity without one.
    bool DetermineEntityNetworkIdForEntity(const char* rangeName, KyEntity* entity);
    // A chosen id of the range for an entity without one.
    bool SetEntityNetworkIdInRange(const char* rangeName, KyEntity* entity, int32_t id);

private:
    // The queues, maps and counters, defined in KyEntityMgr.cpp so that this
    // header, included by many files, needs no standard containers.
    struct Impl;

    template <auto Method, class T>
    static void RemovalThunk(void* object, KyEntity* entity)
    {
        (static_cast<T*>(object)->*Method)(entity);
    }
    template <auto Method, class T>
    static void PositionThunk(void* object, KyEntity* entity, const Math::KyVector2* position)
    {
        (static_cast<T*>(object)->*Method)(entity, position);
    }

    // The walk of SendMsgToSubscribers, by the kept answers or through the
    // entities.
    void WalkSubscribers(KyEntityMessage& message, bool keptAnswers);
    // True when the value points into the scratch area. Any thread.
    bool IsScratch(const KyAnyValue& value) const;
    // The generation following the given one: never 0 (which messages use for
    // "no scratch"), and of the other parity, which names the other area.
    static uint32_t NextScratchGeneration(uint32_t generation);

    KyCallbackList<KyEntity*> m_removalListeners;
    KyCallbackList<KyEntity*, const Math::KyVector2*> m_positionListeners;
    Impl* m_impl;
    bool m_inWorldTick;
};
