#include "game/flow/KyRunMissionReplicationLinks.h"

#include <vector>

#include "game/online/KyGameServices.h"
#include "game/level/KyLevelManager.h"
#include "game/flow/KyRunMission_local.h"  // the replication manager
#include "game/objective/KyGameObjectiveManager.h"

int32_t KyRunMissionReplicationLinks::GetActiveLevelSectionIndex() const
{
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
        if (count == capacity)
            break;
        out[count++] = int32_t(id);
    }
    return count;
}

void KyRunMissionReplicationLinks::Attach(KyGameSessionReplicationManager* replication)
{
    if (replication == nullptr)
        return;
    replication->SetLevelManager(this);
    replication->SetObjectiveManager(this);
}

void KyRunMissionReplicationLinks::Detach(KyGameSessionReplicationManager* replication)
{
    if (replication == nullptr)
        return;
    if (replication->GetLevelManager() == this)
        replication->SetLevelManager(nullptr);
    if (replication->GetObjectiveManager() == this)
        replication->SetObjectiveManager(nullptr);
}
