#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCollisionVolume.h"

struct KyCollisionSweepHit;

// A volume that hits: each step it sweeps its fixture along the body's motion
// against every volume it touches and hands the meeting to its owner.
class KyAttackCollisionVolume : public KyCollisionVolume
{
public:
    // A shot makes one and drops it when it ends: the memory of the last
    // ones dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyAttackCollisionVolume, 2048)

    // (the sweep hit, the other volume's id, unit direction of the hit, its
    // position, the other fixture's category bits).
    using AttackHandler = KyCollisionHook<void(const KyCollisionSweepHit&, const KyCollisionVolumeId&,
                                               const Math::KyVector2&, const Math::KyVector2&, uint16_t)>;

    KyAttackCollisionVolume() : KyCollisionVolume(kCollisionVolumeAttack) {}

    void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override;

    AttackHandler& GetAttackHandler() { return m_attackHandler; }

private:
    AttackHandler m_attackHandler;
};
