#pragma once

#include <cstdint>

#include "engine/core/KyAssert.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyReferenceId.h"

class KyEntity;
template <class H, class P>
class KyReferenceTable;

// How everything outside an entity names it: the index of its slot in the
// entity reference table and its network id (the same on every machine of an
// online game). A handle is a plain value: copying or dropping one changes no
// reference count, and it is resolved on every use, so it stays harmless after
// its entity is gone. Index 0 is the null handle (slot 0 is never handed out).
//
// A handle names a slot, not an entity: once a released slot is given to a new
// entity, an old handle with that index resolves to the new one. Slots are
// handed out round-robin to put that reuse as far off as possible.
class KyEntityHandle final : public KyReferenceId<KyEntity*>
{
public:
    static constexpr int32_t kNoNetworkId = -1;

    // The null handle.
    KyEntityHandle() : KyReferenceId<KyEntity*>(0), m_networkId(kNoNetworkId) {}
    KyEntityHandle(int32_t index, int32_t networkId)
        : KyReferenceId<KyEntity*>(static_cast<uint32_t>(index)), m_networkId(networkId)
    {
    }
    KyEntityHandle(const KyEntityHandle&) = default;
    KyEntityHandle& operator=(const KyEntityHandle&) = default;
    ~KyEntityHandle() = default;

    // The slot's index with the network id of the entity in it (-1 when empty).
    static KyEntityHandle FromIndex(int32_t index);
    // The network id with the slot index of the entity entered under it in the
    // network reference map (0 when none); -1 gives the null handle.
    static KyEntityHandle FromNetworkId(int32_t networkId);
    // A free slot of the reference table (index 0 when the table is full or not
    // sized) and no network id. Only the entity constructor calls it.
    static KyEntityHandle Allocate();

    // The entity in the handle's slot, also one destroyed this frame but not
    // released yet; null for the null handle and an empty slot. Inline: every
    // component resolves its handles every frame.
    // Off the game thread only the entity the thread ticks resolves (see
    // OwnTick): its components reach their own entity.
    KyEntity* Get() const override
    {
        KyEntity* entity = m_id < s_slotCount ? s_slots[m_id].Get() : nullptr;
        KY_ASSERT(KyGameThread::IsCurrent() || (entity != nullptr && entity == TickedOnThisThread()));
        return entity;
    }
    // While a job thread ticks an entity in a world layer's first step: the
    // entity whose handles resolve there.
    class OwnTick
    {
    public:
        explicit OwnTick(const KyEntity* entity);
        ~OwnTick();
        OwnTick(const OwnTick&) = delete;
        OwnTick& operator=(const OwnTick&) = delete;

    private:
        const KyEntity* m_previous;
    };
    static const KyEntity* TickedOnThisThread();
    // Resolves to an entity that has not been destroyed.
    bool IsValid() const;
    // Gives up the network id mapping and the table slot (dropping the table's
    // reference). Called by the entity manager on the copy it keeps of a
    // destroyed entity's handle; never on ordinary handles.
    void Release() override;

    int32_t GetIndex() const { return static_cast<int32_t>(m_id); }
    int32_t GetNetworkId() const { return m_networkId; }
    void SetNetworkId(int32_t networkId) { m_networkId = networkId; }
    bool IsNull() const { return m_id == 0; }
    bool HasNetworkId() const { return m_networkId != kNoNetworkId; }

    bool operator==(const KyEntityHandle& other) const
    {
        return m_id == other.m_id && m_networkId == other.m_networkId;
    }
    bool operator!=(const KyEntityHandle& other) const { return !(*this == other); }

private:
    // The slots of the entity reference table, kept by the table while it is
    // the instance (none before it has slots and from the start of its
    // destruction), so that resolving is two reads and a compare.
    friend class KyReferenceTable<KyEntityHandle, KySmartPointer<KyEntity>>;
    static inline const KySmartPointer<KyEntity>* s_slots = nullptr;
    static inline uint32_t s_slotCount = 0;

    int32_t m_networkId;
};
