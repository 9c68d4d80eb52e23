/*
 * Connects the session's replication manager to a running mission by forwarding its questions and
 * requests to the level, the objective manager and the shared entity helpers. Attach enters the
 * same object in three interface slots and adds a static projectile callback; from then on the
 * replication calls in here. Apart from the level pointer the object keeps no state, so each
 * answer is worked out at the time of the call. The replication keeps plain pointers to it, so
 * Detach has to run before the object goes away.
 */
#include "game/flow/KyRunMissionReplicationLinks.h"

#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyLevelManager.h"
#include "game/flow/KyRunMission_local.h"  // the replication manager
#include "game/objective/KyGameObjectiveManager.h"

int32_t KyRunMissionReplicationLinks::GetActiveLevelSectionIndex() const
{
    // -1 means that no level is there, which 0 could not say because it can be a section's index.
    return m_level != nullptr ? m_level->GetCurrentSection() : -1;
}

int32_t KyRunMissionReplicationLinks::GetTrackedEntityIds(int32_t* out, int32_t capacity) const
{
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    if (objectives == nullptr || out == nullptr || capacity <= 0)
        return 0;
    std::vector<uint32_t> ids;
    objectives->GetTrackedEntities(ids);
    int32_t count = 0;
    for (uint32_t id : ids)
    {
        // Ids past the capacity are dropped silently: with six tracked entities and room for four,
        // the first four are written and 4 is returned.
        if (count == capacity)
            break;
        out[count++] = int32_t(id);
    }
    return count;
}

KyEntity* KyRunMissionReplicationLinks::CreateSpawnOnRemoveEntity(const float* position, int32_t depth,
                                                                  const char* templateName)
{
    return KyGameEntityUtils::CreateGenericEntityNonNetworked(position, depth, templateName,
                                                              KyProjectileUtil::kSpawnOnRemoveLayer, true);
}

void KyRunMissionReplicationLinks::InformDeath(const KyEntityHandle& dying, const KyEntityHandle& killer,
                                               uint32_t damageName, int32_t deathKind, const KyEntityHandle* assists,
                                               int32_t assistCount)
{
    KyGameEntityUtils::InformDeath(dying, killer, damageName, deathKind, assists, assistCount);
}

void KyRunMissionReplicationLinks::SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source,
                                                             uint32_t attackName, const char* effectName,
                                                             float lifesteal, float replenishLife)
{
    KyGameEntityUtils::SpawnOrUpdateStatusEffect(host, source, KyHash::FromValue(attackName),
                                                 KyStringFixed<64>(effectName), lifesteal, replenishLife);
}

// Static because the replication stores a plain function with a context pointer; the context is
// not needed, since the shot holds everything the helper asks for.
KyEntity* KyRunMissionReplicationLinks::CreateProjectile(void* self, const KyProjectileUtil::tShotInfo& shot)
{
    (void)self;
    return KyProjectileUtil::CreateProjectile(shot, false).Get();
}

void KyRunMissionReplicationLinks::Attach(KyGameSessionReplicationManager* replication)
{
    if (replication == nullptr)
        return;
    replication->SetLevelManager(this);
    replication->SetObjectiveManager(this);
    replication->SetActors(this);
    replication->SetProjectileCreator(&KyRunMissionReplicationLinks::CreateProjectile, this);
}

void KyRunMissionReplicationLinks::Detach(KyGameSessionReplicationManager* replication)
{
    if (replication == nullptr)
        return;
    // Each slot is compared on its own, so links that another mission state has attached in the
    // meantime stay in place.
    if (replication->GetLevelManager() == this)
        replication->SetLevelManager(nullptr);
    if (replication->GetObjectiveManager() == this)
        replication->SetObjectiveManager(nullptr);
    if (replication->GetActors() == this)
    {
        replication->SetActors(nullptr);
        // The creator is not compared separately: Attach sets it together with the actors, so it
        // goes when they go.
        replication->SetProjectileCreator(nullptr, nullptr);
    }
}
