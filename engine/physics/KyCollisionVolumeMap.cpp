#include "engine/physics/KyCollisionVolumeMap.h"

#include <box2d/box2d.h>

KyCollisionVolume* KyCollisionVolumeMap::FindByFixture(const b2Fixture* fixture) const
{
    KyCollisionVolume* volume = Find(GetFixtureIndex(fixture));
    return volume != nullptr && volume->GetFixture() == fixture ? volume : nullptr;
}

KyCollisionVolume* KyCollisionVolumeMap::FindByFixtureOrReleased(const b2Fixture* fixture) const
{
    KyCollisionVolume* volume = Find(GetFixtureIndex(fixture));
    if (volume == nullptr)
        return nullptr;
    const bool released = (const_cast<b2Fixture*>(fixture)->GetUserData().pointer >> 32) == 0;
    return volume->GetFixture() == fixture || released ? volume : nullptr;
}

// The fixture's user data: the index in the low 32 bits, the shape type + 1
// in the high 32 bits (0: none).
uint32_t KyCollisionVolumeMap::GetFixtureIndex(const b2Fixture* fixture)
{
    return fixture != nullptr ? uint32_t(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : 0u;
}

int32_t KyCollisionVolumeMap::GetFixtureShapeType(const b2Fixture* fixture)
{
    if (fixture == nullptr)
        return -1;
    const uint64_t record = const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
    return uint32_t(record) != 0 ? int32_t(uint32_t(record >> 32)) - 1 : -1;
}

void KyCollisionVolumeMap::SetFixtureRecord(b2Fixture* fixture, uint32_t index, int32_t shapeType)
{
    if (fixture == nullptr)
        return;
    const uint64_t type = index != 0 ? uint64_t(uint32_t(shapeType + 1)) : 0u;
    fixture->GetUserData().pointer = uintptr_t((type << 32) | index);
}

void KyCollisionVolumeMap::ReleaseFixtureRecord(b2Fixture* fixture)
{
    SetFixtureRecord(fixture, GetFixtureIndex(fixture), -1);
}
