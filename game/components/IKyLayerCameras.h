#pragma once

#include <cstdint>

class KyCameraOrthographic;

// The cameras the game's screen layers draw with, by camera slot (the
// gameplay cameras implement it).
class IKyLayerCameras
{
public:
    virtual ~IKyLayerCameras() = default;
    // The camera of that slot; null for a slot without one.
    virtual KyCameraOrthographic* GetCamera(uint32_t slot) const = 0;
};
