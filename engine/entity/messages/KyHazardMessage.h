#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class KyEntityHandle;

// Level hazards and their manager: registration, configuration (rotation,
// group, variation) and the clear zones in which no hazard may appear. The
// shared hazard sounds are in game/online/KyHazardSoundMessage.h.
namespace KyHazardMessage
{
// First value of "Hazard.ConfigureHazard" and "Hazard.RegisterHazard" (const pointer).
struct tConfigureInfo
{
    float rotation = 0.0f;  // radians
    int32_t groupIndex = 0;
    int32_t variation = 0;
};

// Sent to the hazard manager only with a positive width and height and an
// entity manager; the manager stores or replaces the zone under its id.
void PlaceClearZone(uint32_t zoneId, const Math::KyVector2& position, const Math::KyVector2& size, bool flag);
// The circle form: only with a positive radius.
void PlaceClearZone(uint32_t zoneId, const Math::KyVector2& position, float radius, bool flag);
// "Hazard.PlaceClearZone" with a null zone: the manager forgets the zone.
void RemoveClearZone(uint32_t zoneId);
void RegisterHazard(const KyEntityHandle& hazard, const tConfigureInfo& info);
// To the hazard itself; nothing when the target does not resolve.
void ConfigureHazard(const KyEntityHandle& target, float rotation, int32_t groupIndex, int32_t variation);
}  // namespace KyHazardMessage

// An area kept free of hazards (first value of "Hazard.PlaceClearZone").
struct tHazardClearZone
{
    enum eShape : int32_t
    {
        kShapeCircle = 0,
        kShapeRectangle = 1,
    };

    Math::KyVector2 position;
    float size[2] = {0.0f, 0.0f};  // width and height, or radius and 0
    bool flag = false;
    int32_t shape = kShapeCircle;

    bool IsValid() const
    {
        return shape == kShapeCircle ? size[0] > 0.0f : (size[0] > 0.0f && size[1] > 0.0f);
    }
};
