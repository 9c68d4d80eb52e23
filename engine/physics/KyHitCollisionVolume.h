#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCollisionVolume.h"

// A volume that can be hit: tells its owner about every contact that the
// impact filter lets through.
class KyHitCollisionVolume : public KyCollisionVolume
{
public:
    // A shot makes one and drops it when it ends: the memory of the last
    // ones dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyHitCollisionVolume, 2048)
    // (this volume, the other volume, the other fixture's child index, the record).
    using HitHandler = KyCollisionHook<void(KyCollisionVolume*, KyCollisionVolume*, int32_t, KyCollisionContactRecord&)>;

    KyHitCollisionVolume() : KyCollisionVolume(kCollisionVolumeHit) {}

    void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override;
    bool ReportsContacts() const override { return m_hitHandler.IsSet(); }

    HitHandler& GetHitHandler() { return m_hitHandler; }

private:
    HitHandler m_hitHandler;
};
