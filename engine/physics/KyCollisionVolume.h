#pragma once

#include <atomic>
#include <cstdint>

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

    // True to switch the Box2D contact off for this step. Called inside the
    // Box2D step, under the physics lock.
    virtual bool ShouldDisableContact(KyCollisionVolume* other, int32_t childIndex);
    // Once per step for each contact record of this volume, outside the lock.
    virtual void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                           const KyCollisionStepMotion& motion);

    // "physical", "hit", "attack", "trigger" give 0-3; anything else 4.
    static int32_t SerializeStringToKind(const char* text);
    // The name of 0-3; null for other values.
    static const char* KindToString(int32_t kind);

    b2Fixture* GetFixture() const { return m_fixture; }
    void SetFixture(b2Fixture* fixture) { m_fixture = fixture; }
    const KyCollisionVolumeId& GetId() const { return m_id; }
    void SetId(const KyCollisionVolumeId& id) { m_id = id; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetShapeType() const { return m_shapeType; }
    void SetShapeType(int32_t type) { m_shapeType = type; }

    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed) != 0; }
    // Written by atomic exchange: other threads may read the flag at any time.
    void SetEnabled(bool enabled) { m_enabled.exchange(enabled ? 1 : 0); }
    bool IsGloballyControlled() const { return m_globallyControlled; }
    void SetGloballyControlled(bool controlled) { m_globallyControlled = controlled; }
    bool IsPrimary() const { return m_primary; }
    void SetPrimary(bool primary) { m_primary = primary; }
    // The impact kinds this volume reacts to (0 = any).
    uint16_t GetImpact() const { return m_impact; }
    void SetImpact(uint16_t impact) { m_impact = impact; }

private:
    b2Fixture* m_fixture = nullptr;
    KyCollisionVolumeId m_id;
    int32_t m_kind;
    int32_t m_shapeType = -1;
    std::atomic<uint8_t> m_enabled{1};
    bool m_globallyControlled = true;
    bool m_primary = true;
    uint16_t m_impact = 0;
};
