#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionVolumeId.h"

class b2Fixture;
struct KyCollisionContactRecord;

enum KyCollisionVolumeKind : int32_t
{
    kCollisionVolumePhysical = 0,
    kCollisionVolumeHit = 1,
    kCollisionVolumeAttack = 2,
    kCollisionVolumeTrigger = 3,
    kCollisionVolumeKindCount = 4,  // also the answer for an unknown name
};

// Where the own body was before and after one physics step (game units).
struct KyCollisionStepMotion
{
    Math::KyVector2 m_previousPosition;
    Math::KyVector2 m_bodyPosition;
};

// One named part of an entity's body: it owns at most one fixture (made and
// destroyed through the collision interface, never by the volume itself),
// filters the contacts of that fixture and is told about them once per step.
// The four kinds (physical, hit, attack, trigger) derive from it.
class KyCollisionVolume
{
public:
    explicit KyCollisionVolume(int32_t kind = kCollisionVolumePhysical) : m_kind(kind) {}
    // Leaves the fixture alone: the interface or the world removes it.
    virtual ~KyCollisionVolume() = default;

    KyCollisionVolume(const KyCollisionVolume&) = delete;
    KyCollisionVolume& operator=(const KyCollisionVolume&) = delete;
    // Volumes come and go with their bodies: their memory is kept for the
    // next volume of its size (a class that keeps its own blocks takes precedence).
    KY_RECYCLED_FAMILY()

    // True to switch the Box2D contact off for this step. Called inside the
    // Box2D step, under the physics lock.
    virtual bool ShouldDisableContact(KyCollisionVolume* other, int32_t childIndex);
    // Once per step for each contact record of this volume, outside the lock.
    virtual void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                           const KyCollisionStepMotion& motion);
    // False only when OnContact does nothing whatever the record and the
    // other volume (a kind whose report goes to an owner's handler that is
    // not set): the step sync then leaves the other side of the volume's
    // records unresolved while their contacts stand. A level's ground holds
    // a record for every character on it and reports none.
    virtual bool ReportsContacts() const { return true; }

    // "physical", "hit", "attack", "trigger" give 0-3; anything else 4.
    static int32_t SerializeStringToKind(const char* text);
    // The name of 0-3; null for other values.
    static const char* KindToString(int32_t kind);

    // The world centre of the fixture's shape (game units): a circle's centre,
    // an edge's midpoint, a polygon's centroid; false for anything else.
    bool GetCenter(Math::KyVector2& out) const;
    // The shape point with the largest world y; false without a shape.
    bool GetBottomPoint(Math::KyVector2& out) const;
    bool IsBodyDynamic() const;
    // True when one side searches impact kinds that the other side, having
    // some, does not have.
    bool IsImpactFiltered(const KyCollisionVolume& other) const;

    b2Fixture* GetFixture() const { return m_fixture; }
    void SetFixture(b2Fixture* fixture)
    {
        // A volume that lets go of its fixture may leave records of it
        // touching whose contact is gone (its removal waits for the step).
        if (m_fixture != nullptr && m_fixture != fixture)
            NoteUnreportedEnds();
        m_fixture = fixture;
    }
    // Counts the events after which a touching record may have lost its
    // contact without a report of the end: a volume let go of its fixture, or
    // the world's contact listener changed.
    static uint32_t UnreportedEnds() { return s_unreportedEnds; }
    static void NoteUnreportedEnds() { ++s_unreportedEnds; }
    const KyCollisionVolumeId& GetId() const { return m_id; }
    void SetId(const KyCollisionVolumeId& id) { m_id = id; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetShapeType() const { return m_shapeType; }
    void SetShapeType(int32_t type) { m_shapeType = type; }

    // Read and written atomically (the compiler's atomic built-ins, which keep
    // <atomic> out of this widely included header): other threads may read the
    // flag at any time.
    bool IsEnabled() const { return __atomic_load_n(&m_enabled, __ATOMIC_RELAXED) != 0; }
    void SetEnabled(bool enabled) { __atomic_exchange_n(&m_enabled, uint8_t(enabled ? 1 : 0), __ATOMIC_SEQ_CST); }
    bool IsGloballyControlled() const { return m_globallyControlled; }
    void SetGloballyControlled(bool controlled) { m_globallyControlled = controlled; }
    bool IsPrimary() const { return m_primary; }
    void SetPrimary(bool primary) { m_primary = primary; }
    bool HasMeleeImmunity() const { return m_meleeImmunity; }
    void SetMeleeImmunity(bool immune) { m_meleeImmunity = immune; }
    // The impact kinds this volume looks for (0 = any).
    uint16_t GetImpactSearch() const { return m_impactSearch; }
    void SetImpactSearch(uint16_t impact) { m_impactSearch = impact; }
    // The impact kinds this volume has (0 = none named).
    uint16_t GetImpactAttribute() const { return m_impactAttribute; }
    void SetImpactAttribute(uint16_t impact) { m_impactAttribute = impact; }
    // kFlag* bits.
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    // Extra collision flags of the category names that share one bit.
    uint32_t GetCollisionFlags() const { return m_collisionFlags; }
    void SetCollisionFlags(uint32_t flags) { m_collisionFlags = flags; }

    static constexpr uint32_t kFlagDropDown = 0x01;
    static constexpr uint32_t kFlagDiggable = 0x02;
    static constexpr uint32_t kFlagPreventEnemySpawn = 0x04;
    static constexpr uint32_t kFlagSkipVelocityEdgeCheck = 0x08;
    static constexpr uint32_t kFlagTransporter = 0x10;
    static constexpr uint32_t kFlagCheckFootPlane = 0x20;
    static constexpr uint32_t kFlagStrictlyEnforceGround = 0x40;

private:
    static inline uint32_t s_unreportedEnds = 0;  // changed under the physics lock
    b2Fixture* m_fixture = nullptr;
    KyCollisionVolumeId m_id;
    int32_t m_kind;
    int32_t m_shapeType = -1;
    uint8_t m_enabled = 1;
    bool m_meleeImmunity = false;
    bool m_globallyControlled = true;
    bool m_primary = false;
    uint16_t m_impactSearch = 0;
    uint16_t m_impactAttribute = 0;
    uint32_t m_flags = 0;
    uint32_t m_collisionFlags = 0;
};
