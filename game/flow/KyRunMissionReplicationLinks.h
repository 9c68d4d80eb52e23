#pragma once

#include <cstdint>

#include "game/online/IKyReplicationLinks.h"

class KyGameSessionReplicationManager;
class KyLevelManager;
namespace KyProjectileUtil
{
struct tShotInfo;
}

// What the session's replication reads of a running mission: the level
// section being played (snapshots carry it and are applied only in the same
// one) and the entities the current objective tracks (a late joiner learns
// them); and the actors it reaches for other machines' requests: the
// projectiles of their shots, the spawn-on-remove copies, deaths and status
// effects. The run-mission state hands it to the replication while it lives.
class KyRunMissionReplicationLinks final : public IKyReplicationLevel,
                                           public IKyReplicationObjectives,
                                           public IKyReplicationActors
{
public:
    explicit KyRunMissionReplicationLinks(const KyLevelManager* level) : m_level(level) {}

    int32_t GetActiveLevelSectionIndex() const override;
    int32_t GetTrackedEntityIds(int32_t* out, int32_t capacity) const override;
    KyEntity* CreateSpawnOnRemoveEntity(const float* position, int32_t depth, const char* templateName) override;
    void InformDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, uint32_t damageName, int32_t deathKind,
                     const KyEntityHandle* assists, int32_t assistCount) override;
    void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, uint32_t attackName,
                                   const char* effectName, float lifesteal, float replenishLife) override;
    // The projectile of another machine's shot, made as this machine's own
    // shots are but past the projectile cap.
    static KyEntity* CreateProjectile(void* self, const KyProjectileUtil::tShotInfo& shot);

    void Attach(KyGameSessionReplicationManager* replication);
    // Takes back only what the replication still has of this object.
    void Detach(KyGameSessionReplicationManager* replication);

private:
    const KyLevelManager* m_level;
};
