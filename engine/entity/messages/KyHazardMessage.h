#pragma once

#include <cstdint>

// Records of the hazard messages that the collision component reads. The
// senders come with the hazard catalogue.
namespace KyHazardMessage
{
// First value of "Hazard.ConfigureHazard" and "Hazard.RegisterHazard" (const pointer).
struct tConfigureInfo
{
    float rotation = 0.0f;  // radians
    int32_t groupIndex = 0;
    int32_t variation = 0;
};
}  // namespace KyHazardMessage
