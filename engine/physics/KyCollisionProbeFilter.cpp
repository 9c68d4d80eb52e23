/*
 * Traces a Box2D fixture back to its collision volume and rejects it when either step of that
 * lookup fails. The edge test takes the volume as well, because an edge box is a polygon to Box2D
 * and only the volume's shape type tells it apart.
 */
#include "engine/physics/KyCollisionProbeFilter.h"

#include <box2d/box2d.h>

#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"

namespace KyCollisionProbeFilter
{
bool Passes(const b2Fixture* fixture, bool enabledOnly, bool ignoreDropDown, bool travelling,
            const KyCollisionVolume*& outVolume)
{
    outVolume = nullptr;
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    if (owner == nullptr)
        return false;
    const KyCollisionVolume* volume = owner->FindVolumeRecord(fixture);
    if (volume == nullptr || (enabledOnly && !volume->IsEnabled()))
        return false;
    // A drop-down transporter is skipped under ignoreDropDown alone, but kept as soon as
    // travelling is true, even when both are set.
    if ((ignoreDropDown || travelling) && volume->HasFlag(KyCollisionVolume::kFlagDropDown) &&
        !(travelling && volume->HasFlag(KyCollisionVolume::kFlagTransporter)))
        return false;
    outVolume = volume;
    return true;
}

bool IsEdgeLike(const b2Fixture* fixture, const KyCollisionVolume* volume)
{
    if (fixture == nullptr || fixture->GetShape() == nullptr)
        return false;
    if (fixture->GetShape()->GetType() == b2Shape::e_edge)
        return true;
    return volume != nullptr && volume->GetShapeType() == kPhysicsShapeEdgeBox;
}
}  // namespace KyCollisionProbeFilter
