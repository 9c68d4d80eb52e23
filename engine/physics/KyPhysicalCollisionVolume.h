#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCollisionVolume.h"

// A volume that pushes: disabled or impact-separated pairs lose their Box2D
// contact for the step, and the owner may filter contacts itself (one-way
// surfaces) and collect the ones that stay (ground, wall, ceiling).
class KyPhysicalCollisionVolume : public KyCollisionVolume
{
public:
    // A shot makes one and drops it when it ends: the memory of the last
    // ones dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyPhysicalCollisionVolume, 2048)
    // (this fixture's world centre, this volume, the other volume, the other
    // fixture's child index).
    using ContactFilter = KyCollisionHook<bool(const Math::KyVector2&, KyCollisionVolume*, KyCollisionVolume*, int32_t)>;
    using ContactHandler = KyCollisionHook<void(const Math::KyVector2&, KyCollisionVolume*, KyCollisionVolume*, int32_t)>;

    KyPhysicalCollisionVolume() : KyCollisionVolume(kCollisionVolumePhysical) {}

    bool ShouldDisableContact(KyCollisionVolume* other, int32_t childIndex) override;
    void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override;
    bool ReportsContacts() const override { return m_contactHandler.IsSet(); }

    ContactFilter& GetContactFilter() { return m_contactFilter; }
    ContactHandler& GetContactHandler() { return m_contactHandler; }

private:
    ContactFilter m_contactFilter;
    ContactHandler m_contactHandler;
};
