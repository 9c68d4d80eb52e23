#pragma once

class KyCollisionVolume;
struct KyCollisionVolumeId;

namespace KyCollisionVolumeLookup
{
// The volume an id names, read straight from the collision components of its
// live owner: an entity offers "QueryCollisionVolume" to its active
// components, and a collision component answers it from its collision
// interface, so this is that answer without the message. Null when none of
// them holds the volume; other answerers, if any, are then to be asked by
// message.
KyCollisionVolume* FromCollisionComponents(const KyCollisionVolumeId& id);
}  // namespace KyCollisionVolumeLookup
