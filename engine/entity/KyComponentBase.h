#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/core/KyCoreObject.h"

class KyEntityMessage;
class KyInputStream;
class KyOutputStream;
class KyRenderContext;
class KyRenderer;
class KyTypeRecord;

namespace tinyxml2
{
class XMLElement;
}

// The message ids a component class acts on (KyComponentBase::HandledMessages).
struct KyHandledMessageIds
{
    // The class that listed them: the list holds for that class alone.
    const KyTypeRecord* type = nullptr;
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
};

// Defines Class::HandledMessages (declared in the class with
// KY_HANDLED_MESSAGES_DECLARATION) as the ids given, the ids its
// HandleMessage and its bases' act on: in the class's source file, beside
// HandleMessage, so that a new case there is seen to need its id here.
#define KY_DEFINE_HANDLED_MESSAGES(Class, ...)                                               \
    KyHandledMessageIds Class::HandledMessages() const                                        \
    {                                                                                         \
        static constexpr uint32_t kHandledIds[] = {__VA_ARGS__};                              \
        return KyHandledMessageIds{Class::GetStaticType(), kHandledIds,                       \
                                   uint32_t(sizeof(kHandledIds) / sizeof(kHandledIds[0]))}; \
    }
#define KY_HANDLED_MESSAGES_DECLARATION KyHandledMessageIds HandledMessages() const override;

// The type record accessors and the factory functions of a component class
// the factory creates by its XML type name (the class's kTypeName).
#define KY_COMPONENT_TYPE_DECLARATIONS                                   \
    static const KyTypeRecord* GetStaticType();                          \
    const KyTypeRecord* GetType() const override;                        \
    const char* GetTypeName() const override { return kTypeName; }       \
    static KyComponentBase* Create();                                    \
    static KyComponentBase* Clone(const KyComponentBase* source);

// Base of every component: the behaviour of an entity lives in its components,
// which the entity keeps in ascending priority and to which it routes ticks,
// drawing, XML, network snapshots and messages. A component is owned and
// deleted by its entity and never shared; it reaches its entity only through
// the owner handle.
class KyComponentBase : public KyCoreObject
{
public:
    // Each class passes its own priority (the sort key of the entity's list,
    // lower first).
    explicit KyComponentBase(int32_t priority);
    ~KyComponentBase() override;

    KyComponentBase(const KyComponentBase&) = delete;
    KyComponentBase& operator=(const KyComponentBase&) = delete;
    // Components come and go with the agents, shots and pickups of a level:
    // a component's memory is kept for the next of its size (a class that
    // keeps its own blocks, KY_RECYCLED_BLOCKS, takes precedence).
    KY_RECYCLED_FAMILY()

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The registered type name of the class: its XML tag.
    virtual const char* GetTypeName() const = 0;
    // Reads "name", "serial" (always assigned, 0 when absent or unreadable) and
    // "priority" (only a readable value replaces the class's); true. Classes
    // call this first, then read their own attributes and children.
    virtual bool ReadXml(const tinyxml2::XMLElement* element);
    // Sets "serial" on the element when the serial is nonzero; false. A class
    // that can write itself adds a child named by its type name, calls this on
    // that child and answers for itself.
    virtual bool WriteXml(tinyxml2::XMLElement* element);
    // A class that does nothing on tick leaves this to the base, which notes
    // it: the entity then passes the component by on its later ticks.
    virtual void Tick(float dt);
    // Whether the class's Tick may run on a job thread while other entities
    // tick: it changes only its own entity and what hangs on it, and reads
    // of other entities only what the threaded classes allow there (no
    // handle resolved, no message sent or posted, no random number drawn, no
    // sound, no log line). False by default: the entity then ticks its
    // components in the game thread's step of the world layers' tick.
    virtual bool TicksOnAnyThread() const { return false; }
    // Answers "ComponentAcquireEntityHandle" (kMsgResultHandled); any other id
    // gives kMsgResultNotHandled. Classes pass ids they do not handle to their base.
    virtual int32_t HandleMessage(KyEntityMessage& message);
    // Whether the class acts on "PostTick", the end-of-frame message that the
    // entity manager sends to its subscribers: true unless the class's
    // HandleMessage passes "PostTick" on to this base untouched. The entity
    // offers "PostTick" only to the components that answer true; it asks once
    // after its component list changes, so the answer is fixed for the class.
    virtual bool ReceivesPostTick() const;
    // The ids of the messages the class's HandleMessage acts on in any way
    // (its bases' included; "ComponentAcquireEntityHandle", which the base
    // answers, is always offered): the entity offers a component of the class
    // only those. The list is the class's alone: a component of a class
    // derived from it that lists none of its own, like every class that lists
    // none, is offered every message. By default no list.
    virtual KyHandledMessageIds HandledMessages() const;
    // The entity is being destroyed: the owner becomes the null handle.
    virtual void RemoveEntity();
    virtual void PreRender(KyRenderer* renderer, KyRenderContext* context);
    virtual void PostRender(KyRenderer* renderer, KyRenderContext* context);
    virtual void PreRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass);
    virtual void PostRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass);
    // Every component of an entity is initialised before the first one is
    // post-initialised.
    virtual void Initialize();
    virtual void PostInitialize();
    // On a clone attached to no entity, made only for its memory: makes what
    // the component makes for itself when its entity starts (a state
    // machine's states, say) without touching any entity, so that deleting
    // the clone keeps those blocks for the entities made in play. Nothing by
    // default.
    virtual void MakeStartUpBlocks();
    // True for classes that write creation data for replicated entities.
    virtual bool HasCreationData() const;
    // Mode 0 full state, 1 only when changed noticeably, 2 creation data. A
    // component with something to say writes its serial byte (not in mode 2)
    // and its data and answers true; otherwise it writes nothing and answers false.
    virtual bool ToSnapshot(KyOutputStream& stream, int32_t mode);
    // Reads exactly what ToSnapshot wrote after the serial byte.
    virtual bool FromSnapshot(KyInputStream& stream);
    // Takes the handle's index and network id as the owner.
    virtual void SetEntity(const KyEntityHandle& handle);
    // Copies name, the active, post-initialize and tick flags, serial and
    // priority; not the owner.
    virtual void CopyFrom(const KyComponentBase& other);

    // Delivers at once to the owning entity with the from-own-entity flag set;
    // kMsgResultNotHandled when the owner does not resolve.
    int32_t SendMsgToEntity(KyEntityMessage& message);

    const KyEntityHandle& GetEntityHandle() const { return m_owner; }
    // The owning entity, or null.
    KyEntity* GetEntity() const { return m_owner.Get(); }

    const KyStringFixed<64>& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool IsPostInitializeEnabled() const { return m_postInitialize; }
    void SetPostInitializeEnabled(bool enabled) { m_postInitialize = enabled; }
    bool IsTickEnabled() const { return m_tick; }
    void SetTickEnabled(bool enabled) { m_tick = enabled; }
    // Whether the base's empty Tick has run for this component (its class
    // does not tick).
    bool LeavesTickToBase() const { return m_leavesTickToBase; }

    uint32_t GetSerial() const { return m_serial; }
    void SetSerial(uint32_t serial) { m_serial = serial; }

    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }

protected:
    // The entity sets the owner directly when it takes a component.
    friend class KyEntity;

    // From the start of a Tick of a class that TicksOnAnyThread, when this
    // tick has work for the game thread (another entity's handle, a message,
    // a random number, a sound): true in a world layer's first step, where
    // the tick then returns at once, having changed nothing; the entity ticks
    // this component again, and the components after it, in the layer's
    // second step, on the game thread in the children's order. False
    // elsewhere (the tick then does all its work).
    bool LeaveTickToGameThread();

    // The flags that the entity's ticks and deliveries read of every
    // component, before they call it through the table of virtual functions,
    // lie in the base object's last bytes, beside the table's address: the
    // first 16 bytes of a component, which no cache line boundary crosses (a
    // component starts at a multiple of 16), so that the check and the call
    // read one line, not two. Checked in KyComponentBase.cpp.
    bool m_active;
    bool m_postInitialize;
    bool m_tick;
    bool m_leavesTickToBase = false;
    KyEntityHandle m_owner;
    uint32_t m_serial;
    int32_t m_priority;
    KyStringFixed<64> m_name;
};
