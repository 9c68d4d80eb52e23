#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/core/KyTypeRecord.h"

class KyEntityMessage;
class KyInputStream;
class KyOutputStream;

namespace tinyxml2
{
class XMLElement;
}

// Who decides an entity's state in an online game.
enum KyEntityAuthorityState : int32_t
{
    kEntityAuthorityLocal = 0,      // the local peer
    kEntityAuthorityRequested = 1,  // requested by the local peer
    kEntityAuthorityRemote = 2,     // a remote peer
};

// A game object: a display node that owns its components, kept in ascending
// priority (equal priorities in the order they were added), and routes ticks,
// drawing, XML, network snapshots and messages to them. The entity answers
// "Destroy", "GetComponentByName" and "SetEntityHibernate" itself and offers
// every other message to its active components.
//
// The constructor stores a counting reference in the entity reference table,
// so a new entity is held by the table until somebody else takes one. Destroy
// detaches it from the world at once; the table's reference is dropped at the
// end of that frame, and the entity is deleted with its last reference.
// Game thread only.
class KyEntity : public KyDisplayNodeObject
{
public:
    // Entity flags.
    static constexpr uint8_t kFlagHibernate = 0x01;             // changed only through "SetEntityHibernate"
    static constexpr uint8_t kFlagAutoSyncPosition = 0x02;      // snapshots carry the position
    static constexpr uint8_t kFlagSkipPeriodicSnapshot = 0x04;  // left out of periodic replication updates
    static constexpr uint8_t kFlagUseWorldPosition = 0x08;      // replication records the world position
    static constexpr uint8_t kFlagRenderPass0Disabled = 0x10;
    static constexpr uint8_t kFlagRenderPass1Disabled = 0x20;
    static constexpr uint8_t kFlagsNew = kFlagAutoSyncPosition | kFlagUseWorldPosition;

    KyEntity();
    ~KyEntity() override;

    KyEntity(const KyEntity&) = delete;
    KyEntity& operator=(const KyEntity&) = delete;
    // Agents, shots, coins and one-shot graphics come and go all through a
    // level: an entity's memory is kept for the next.
    KY_RECYCLED_BLOCKS(KyEntity, 2048)

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The node's tick, then the tick of every component whose tick flag is
    // set, in list order. The components whose class does not tick are
    // learnt at their first tick, and the entity then ticks the others from
    // a short list of its own.
    //
    // In the first step of a world layer's split tick only the node ticks,
    // unless each component that ticks ticks on any thread
    // (KyComponentBase::TicksOnAnyThread); the components then tick in
    // TickRest, on the game thread. A component that ticks on any thread may
    // still leave one tick to the game thread
    // (KyComponentBase::LeaveTickToGameThread): it and the components after
    // it then tick in TickRest.
    void Tick(float dt) override;
    void TickRest(float dt) override;
    // As Tick, reading nothing of the components before the node has ticked
    // but the store's first lines: the same ticks and effects.
    void TickFetchingStoreOnly(float dt);
    // Components' PreRender, the node, components' PostRender.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // Nothing when the pass is disabled for this entity; otherwise as Render
    // with the components' pass hooks.
    void RenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    // Tells the components through "CullingStatusChanged".
    void NotifyCullingStatus(bool culled) override;

    // Builds the components through the component factory from the entity
    // element, reads the entity's attributes, initialises the components and
    // enters the entity in the search map. Defined with the entity XML reader.
    virtual bool ReadXml(const tinyxml2::XMLElement* element);
    // Writes the name and asks every component to write itself. Defined with
    // the entity XML reader.
    virtual bool ToXml(tinyxml2::XMLElement* element);
    // Takes the entity out of the world: search map, removal listeners, child
    // nodes, parent, components' RemoveEntity, then queues the slot's release
    // for the end of the frame and nulls the own handle.
    virtual void Destroy();
    // kMsgResultHandled, kMsgResultNotHandled, or kMsgResultNoMatch for
    // "GetComponentByName" without a match (its argument a KyStringFixed<64>*,
    // const or not; the answer a KyComponentBase* in the result). A destroyed
    // entity refuses every message with an error and kMsgResultNotHandled.
    virtual int32_t HandleMessage(KyEntityMessage& message);

    // Takes ownership; inserts after every component of lower or equal priority.
    void AddComponent(KyComponentBase* component);
    // Takes ownership and appends after every component, for readers that
    // learn a component's priority only after attaching it (XML): the list is
    // out of priority order until SortComponents.
    void AppendComponent(KyComponentBase* component);
    // Stable sort by priority: equal priorities keep their list order.
    void SortComponents();
    // Detaches and deletes the component when it is one of this entity's.
    void RemoveComponent(KyComponentBase* component);
    // The first component with the serial (0 finds the first without one).
    KyComponentBase* GetComponentBySerial(uint32_t serial) const;
    // The first component of class T or a class derived from it, and, when a
    // name is given, with exactly that name.
    template <class T>
    T* GetComponent(const char* name = nullptr) const
    {
        if (name == nullptr)
            return static_cast<T*>(FindComponentOfType(T::GetStaticType()));
        for (KyComponentBase* component : GetComponents())
        {
            if (component == nullptr || !KyIsKindOf<T>(component))
                continue;
            if (name != nullptr && !component->GetName().EqualsCString(name))
                continue;
            return static_cast<T*>(component);
        }
        return nullptr;
    }

    // The first component of the type or a type derived from it (null for
    // none). The answers are remembered until the list changes, so that a
    // component asked for every frame (found or not) costs no walk.
    KyComponentBase* FindComponentOfType(const KyTypeRecord* type) const;

    // The component list in order, as a range over the entity's own list:
    // valid until a component is added or removed.
    class ComponentRange
    {
    public:
        ComponentRange(KyComponentBase* const* first, size_t count) : m_first(first), m_count(count) {}
        KyComponentBase* const* begin() const { return m_first; }
        KyComponentBase* const* end() const { return m_first + m_count; }
        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        KyComponentBase* operator[](size_t index) const { return m_first[index]; }

    private:
        KyComponentBase* const* m_first;
        size_t m_count;
    };
    ComponentRange GetComponents() const;

    // Gives every component the entity's current handle (after it received a
    // network id).
    void RefreshComponentHandles();
    // SortComponents, every Initialize, then every enabled PostInitialize,
    // then Validate.
    void InitializeComponents();
    // Reports components that share a nonzero serial.
    void Validate();
    // Offers the message to the active components in order, those whose
    // class acts on its id (KyComponentBase::HandledMessages; "PostTick" only
    // to those whose class receives it), until one destroys the entity.
    // kMsgResultHandled when some component answered kMsgResultHandled, else
    // kMsgResultNoMatch. The components an id reaches come from a table of
    // the list's classes, found when the list has changed.
    int32_t DispatchToComponents(KyEntityMessage& message);
    // As DispatchToComponents, offering the message to every active component
    // in order whatever its class lists: the same answers and effects, by a
    // walk over the whole list.
    int32_t DispatchToEveryComponent(KyEntityMessage& message);
    // Sends the messages of the id to this one component of the entity alone,
    // instead of offering them to every component: for a question that only
    // it answers and that is asked many times a frame. A second route of the
    // id replaces the first; removing the component drops its routes. False
    // (nothing changes) for id 0, a component of another entity, or when the
    // entity routes four ids already.
    bool RouteMessageToComponent(uint32_t id, KyComponentBase* component);
    // The id goes to every component again.
    void UnrouteMessage(uint32_t id);

    // For the entity manager's walks over the subscribers of a message id,
    // which keep each subscriber's answer and call its components directly:
    // true with the components (one bit per list index) that HandleMessage
    // would offer a message of the id to, or false when the message must go
    // through HandleMessage (a destroyed entity, an id the entity answers
    // itself, a class of entity with a HandleMessage of its own, a routed id,
    // a list too long for a table). The answer holds while the dispatch
    // stamp stays the same.
    bool FindSubscriberReceivers(uint32_t id, uint64_t& receivers);
    // Unique to the component list and routes as they stand: it changes with
    // either (and never comes back), so a kept answer of
    // FindSubscriberReceivers is known to hold by the stamp it was found
    // under.
    uint64_t GetDispatchStamp() const { return m_dispatchStamp; }
    // Offers the message to the active components among the receivers, in
    // list order, as DispatchToComponents does (clearing the handled flag
    // first when asked, stopping once the entity is gone, going on by index
    // should a handler change the list); kMsgResultHandled or
    // kMsgResultNoMatch.
    int32_t DispatchToReceivers(KyEntityMessage& message, uint64_t receivers, bool clearHandled);
    // The memory DispatchToReceivers reads first of the entity's own (its
    // component list's store, the entity's to the end): a walk keeps it to
    // fetch it ahead, and never reads through it.
    const void* GetDispatchFetch() const { return m_componentStore; }

    // Moves the entity and tells the components through "InformTeleport"
    // (argument the new position, result the old one, both as
    // const Math::KyVector2*); forgetting the previous transform stops drawing
    // from blending the jump.
    void Teleport(const Math::KyVector2& position, bool forgetPreviousTransform);
    // Pass 0 or 1; other passes change nothing.
    void SetRenderPassDisabled(int32_t pass, bool disabled);

    // Network snapshot: a flags byte, the position when auto-sync is on (x as
    // float bits, y x 256 in a clamped int16), then the components' records.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode);
    // Applies a snapshot: the position to the snapshot position listeners, each
    // record to the component of its serial; a cut or non-finite position: false.
    bool ComponentsFromSnapshot(KyInputStream& stream);
    // Applies the component records of creation data (no flags, no position).
    bool ComponentsFromCreationData(KyInputStream& stream);

    const KyEntityHandle& GetHandle() const { return m_handle; }
    int32_t GetNetworkId() const { return m_handle.GetNetworkId(); }
    void SetNetworkId(int32_t networkId) { m_handle.SetNetworkId(networkId); }
    // False once the entity has been destroyed (or never got a table slot).
    bool IsAlive() const { return !m_handle.IsNull(); }

    const KyStringFixed<64>& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    uint32_t GetSerial() const { return m_serial; }
    void SetSerial(uint32_t serial) { m_serial = serial; }
    const KyStringFixed<64>& GetSearchGroup() const { return m_searchGroup; }
    void SetSearchGroup(const char* searchGroup) { m_searchGroup = searchGroup; }

    uint8_t GetEntityFlags() const { return m_flags; }
    bool HasEntityFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetEntityFlag(uint8_t flag, bool set)
    {
        m_flags = static_cast<uint8_t>(set ? (m_flags | flag) : (m_flags & ~flag));
    }
    bool IsHibernating() const { return HasEntityFlag(kFlagHibernate); }
    bool IsAutoSyncPosition() const { return HasEntityFlag(kFlagAutoSyncPosition); }
    void SetAutoSyncPosition(bool on) { SetEntityFlag(kFlagAutoSyncPosition, on); }

    KyEntityAuthorityState GetAuthorityState() const { return m_authorityState; }
    void SetAuthorityState(KyEntityAuthorityState state) { m_authorityState = state; }

    // Keeps at least `count` emptied component stores (at most
    // KyKeptComponentStores::kMostStores) on the calling thread, each with its
    // first room: a level makes them as it loads, so that a new peak of live
    // entities in play (a volley's impacts while a wave lies dead) takes its
    // stores and their lists from them.
    static void ReserveComponentStores(size_t count);

private:
    int32_t Dispatch(KyEntityMessage& message, bool byTable);
    // The work of DispatchToReceivers, inline in the entity's own dispatch.
    [[gnu::always_inline]] inline int32_t OfferToReceivers(KyEntityMessage& message, uint64_t receivers,
                                                           bool clearHandled);
    // Whether HandleMessage is the entity's own, not a derived class's.
    bool AnswersAsEntity() const;
    // The list of components changed: its derived tables and the stamp go.
    void ComponentsChanged();
    // The component list or the routes changed: a new dispatch stamp.
    void Restamp();
    // The ticks of the walk over the list from the index `first`.
    void TickComponents(float dt, size_t first);
    // The tick of the components through the store's tickers; `fetchFirst`:
    // with m_tickFetch and m_ticksNothing read before the node ticks.
    void TickFromTickers(float dt, bool fetchFirst);
    // The components' part of TickFromTickers, after the node's.
    void TickComponentsFromTickers(float dt);
    // The component at the list index left its tick to the game thread: the
    // rest ticks from it on.
    void LeaveRestFrom(size_t index);
    // Finds the store's tickers again and notes what the next tick fetches.
    void FindTickers();
    // After the component at the index ticked: notes that it leaves its tick
    // to the base (when it is still there).
    void NoteTickSkip(size_t index, const KyComponentBase* component);
    // The walk of DispatchToEveryComponent from the list index `first`.
    int32_t WalkComponents(KyEntityMessage& message, size_t first, bool handled, bool clearHandled, bool postTick);
    // The component records of a snapshot or creation data.
    void ReadComponentRecords(KyInputStream& stream);

    // A component's LeaveTickToGameThread notes it here.
    friend class KyComponentBase;

    // What the walks over a message's subscribers read of each entity (the
    // handle, the dispatch stamp) lies together.
    KyEntityHandle m_handle;
    uint64_t m_dispatchStamp;
    // The owned components (engine/entity/KyEntityComponentStore.h), kept out
    // of this header so that its many includers need no standard containers.
    struct ComponentStore;
    ComponentStore* m_componentStore;
    // What the tick reads first of the components, kept beside the store's
    // address so that the tick fetches both while the node ticks: the first
    // component that ticks (null when unknown), and whether none ticks, in
    // which case the tick reads nothing of the store at all. Both follow the
    // store's tickers and are dropped when the list changes.
    const KyComponentBase* m_tickFetch = nullptr;
    bool m_ticksNothing = false;
    // Every component that ticks may tick on a job thread (found with the
    // tickers, dropped with them).
    bool m_ticksOnAnyThread = false;
    // This tick's first step left the components' ticks to the rest, from
    // the list index m_restFrom on.
    bool m_componentsInRest = false;
    // A component's tick was just left to the game thread
    // (KyComponentBase::LeaveTickToGameThread).
    bool m_tickLeftToGameThread = false;
    uint16_t m_restFrom = 0;
    KyStringFixed<64> m_name;
    KyStringFixed<64> m_searchGroup;
    uint8_t m_flags;
    uint32_t m_serial;
    KyEntityAuthorityState m_authorityState;
};
