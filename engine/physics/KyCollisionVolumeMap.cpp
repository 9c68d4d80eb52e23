/*
 * Links a Box2D fixture to its volume through the fixture's user data, which holds a volume index
 * and a shape type packed by KyFixtureRecord. Lookups read that record, find the volume by index
 * and compare fixtures before answering.
 */
#include "engine/physics/KyCollisionVolumeMap.h"

#include <box2d/box2d.h>

#include "engine/physics/KyFixtureRecord.h"

KyCollisionVolume* KyCollisionVolumeMap::FindByFixture(const b2Fixture* fixture) const
{
    return fixture != nullptr ? FindByRecord(fixture, const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
}

KyCollisionVolume* KyCollisionVolumeMap::FindByFixtureOrReleased(const b2Fixture* fixture) const
{
    // A null fixture gives index 0, which lies below any first index and finds nothing, so the
    // fixture is not dereferenced below.
    KyCollisionVolume* volume = Find(GetFixtureIndex(fixture));
    if (volume == nullptr)
        return nullptr;
    const bool released = KyFixtureRecord::IsReleased(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    return volume->GetFixture() == fixture || released ? volume : nullptr;
}

uint32_t KyCollisionVolumeMap::GetFixtureIndex(const b2Fixture* fixture)
{
    return fixture != nullptr ? KyFixtureRecord::IndexOf(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : 0u;
}

int32_t KyCollisionVolumeMap::GetFixtureShapeType(const b2Fixture* fixture)
{
    if (fixture == nullptr)
        return -1;
    return KyFixtureRecord::ShapeTypeOf(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

void KyCollisionVolumeMap::SetFixtureRecord(b2Fixture* fixture, uint32_t index, int32_t shapeType)
{
    if (fixture == nullptr)
        return;
    fixture->GetUserData().pointer = uintptr_t(KyFixtureRecord::Make(index, shapeType));
}

void KyCollisionVolumeMap::ReleaseFixtureRecord(b2Fixture* fixture)
{
    // The old index is read before the record is overwritten; only the shape type is lost.
    SetFixtureRecord(fixture, GetFixtureIndex(fixture), -1);
}
