#pragma once

#include "engine/render/KyCameraOrthographic.h"

// The camera of the gameplay view (slot 0) and of the probe (slot 3): an
// orthographic camera with no state of its own, so that code can tell the
// gameplay cameras from the others by type.
class KyGameplayCamera : public KyCameraOrthographic
{
public:
    KyGameplayCamera() = default;
    ~KyGameplayCamera() override;
    const KyTypeRecord* GetType() const override;
};
