#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;

// Turns the raw "Trigger" events of a trigger volume into clean enter and
// leave notifications ("trigger"): it keeps the entities inside, drops a
// repeated enter and a leave of an entity that is not inside, and relays each
// real change to every listener as a new "Trigger" whose source is its own
// entity. Handles are compared by their index alone. Game thread only.
class KyTriggerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "trigger";

    explicit KyTriggerComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // A new "trigger" with the base fields of the source; both lists start empty.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The first trigger component of the entity (by name when one is given,
    // compared exactly); null without one.
    static KyTriggerComponent* Find(const KyEntity* entity, const char* name = nullptr);
    // The entity's first trigger component, or a new one added to it when it
    // has none; null without an entity (or when memory runs out).
    static KyTriggerComponent* FindOrCreate(KyEntity* entity);

    // "Trigger": 1 when handled, 2 when it names no other entity; everything
    // else goes to the base.
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Forgets who is inside (the listeners stay).
    void RemoveEntity() override;

    // Appends the listener unless one with the same index is there.
    void AddListener(const KyEntityHandle& handle);
    // Removes every listener with the handle's index.
    void RemoveListener(const KyEntityHandle& handle);
    // Forgets that the entity is inside, so that its next enter counts again.
    void RemoveInsideEntity(const KyEntityHandle& handle);

    const std::vector<KyEntityHandle>& GetInsideEntities() const { return m_insideEntities; }
    const std::vector<KyEntityHandle>& GetListenerEntities() const { return m_listenerEntities; }

private:
    bool IsInside(const KyEntityHandle& handle) const;

    std::vector<KyEntityHandle> m_insideEntities;
    std::vector<KyEntityHandle> m_listenerEntities;
};
