#pragma once

class b2Body;
class KyCollisionVolume;
class KyEntity;
struct KyCollisionComponentCache;
struct KyCollisionVolumeId;

namespace KyCollisionVolumeLookup
{
// The volume an id names, read straight from the collision components of its
// live owner: an entity offers "QueryCollisionVolume" to its active
// components, and a collision component answers it from its collision
// interface, so this is that answer without the message. Null when none of
// them holds the volume; other answerers, if any, are then to be asked by
// message.
KyCollisionVolume* FromCollisionComponents(const KyCollisionVolumeId& id, KyCollisionComponentCache* cache = nullptr);
// The body "QueryPhysicsBody" gives for the entity, read straight from its
// collision components: every active one answers it, so the last one's body
// is the message's answer (null for an entity that is no longer alive).
// answered is false when the entity has no active collision component; other
// answerers, if any, are then to be asked by message.
b2Body* BodyFromCollisionComponents(const KyEntity& entity, bool& answered);
}  // namespace KyCollisionVolumeLookup
