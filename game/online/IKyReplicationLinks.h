#pragma once

#include <cstdint>

// What the replication reads of the level: the section being played (-1
// without a level). Snapshots carry it and are applied only in the same one.
class IKyReplicationLevel
{
public:
    virtual ~IKyReplicationLevel() = default;
    virtual int32_t GetActiveLevelSectionIndex() const = 0;
};

// What the replication reads of the objectives: the network ids of the
// entities the current objective tracks (a late joiner learns them).
class IKyReplicationObjectives
{
public:
    virtual ~IKyReplicationObjectives() = default;
    // Writes at most capacity ids; answers how many.
    virtual int32_t GetTrackedEntityIds(int32_t* out, int32_t capacity) const = 0;
};

class KyEntity;
class KyEntityHandle;

// What the replication asks of the actors for the requests of other
// machines: the copy of a projectile's spawn-on-remove entity, and a death
// or a status effect handed on to the entities of this machine. Without it
// those requests do nothing.
class IKyReplicationActors
{
public:
    virtual ~IKyReplicationActors() = default;
    // The copy of a spawn-on-remove entity, not networked, at that depth of
    // the projectiles' spawn-on-remove layer; null when it cannot be made.
    virtual KyEntity* CreateSpawnOnRemoveEntity(const float* position, int32_t depth, const char* templateName) = 0;
    // The death of an entity: the dying entity, a live killer and the stats learn of it.
    virtual void InformDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, uint32_t damageName,
                             int32_t deathKind, const KyEntityHandle* assists, int32_t assistCount) = 0;
    // Starts or renews a status effect on its host.
    virtual void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source,
                                           uint32_t attackName, const char* effectName, float lifesteal,
                                           float replenishLife) = 0;
};
