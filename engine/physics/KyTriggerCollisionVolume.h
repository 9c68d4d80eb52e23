#pragma once

#include <cstdint>

#include "engine/physics/KyCollisionVolume.h"

// A volume that reports who is inside: "Trigger" goes to its owner with flag 0
// while a contact touches (or has just begun) and with flag 1 when it ends or
// the volume is disabled.
class KyTriggerCollisionVolume : public KyCollisionVolume
{
public:
    KyTriggerCollisionVolume() : KyCollisionVolume(kCollisionVolumeTrigger) {}

    void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override;
};
