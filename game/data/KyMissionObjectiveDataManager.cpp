/*
 * Stores the objective templates in a vector and finds them by id hash with a linear scan, which
 * AddTemplate also runs to keep the hashes unique.
 */
#include "game/data/KyMissionObjectiveDataManager.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

bool KyMissionObjectiveDataManager::AddTemplate(const KyMissionObjectiveTemplate& objective)
{
    constexpr const char* kFunction = "KyMissionObjectiveDataManager::AddTemplate";
    // Lookups compare hashes alone, so a template whose hash disagreed with its id could not be
    // found by that id.
    if (objective.idHash != KyHash::Compute(objective.id.CStr()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Adding template with id that does not match id string %s",
              objective.id.CStr());
        return false;
    }
    if (const KyMissionObjectiveTemplate* held = FindTemplate(objective.idHash))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Adding template with duplicate id 0x%x (%s and %s)",
              objective.idHash, objective.id.CStr(), held->id.CStr());
        return false;
    }
    m_templates.push_back(objective);
    return true;
}

// The result points into m_templates, so a later AddTemplate or Clear can leave it dangling.
const KyMissionObjectiveTemplate* KyMissionObjectiveDataManager::FindTemplate(uint32_t idHash) const
{
    for (const KyMissionObjectiveTemplate& objective : m_templates)
        if (objective.idHash == idHash)
            return &objective;
    return nullptr;
}
