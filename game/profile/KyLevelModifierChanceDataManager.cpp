/*
 * Keeps one generation entry per level modifier in a plain vector, where adding first searches for
 * the id hash and lookups scan from the front.
 */
#include "game/profile/KyLevelModifierChanceDataManager.h"

#include "engine/core/KyLog.h"

bool KyLevelModifierChanceDataManager::AddLevelModifierGenerationData(const KyLevelModifierGenerationData& data)
{
    if (FindLevelModifierGenerationData(data.idHash) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelModifierChanceDataManager::AddLevelModifierGenerationData",
              "Trying to add multple level modifier metadata with modifier '%s'.", data.referenceName.CStr());
        return false;
    }
    // Stores a copy. Growing the vector can move its entries, so pointers from earlier lookups
    // must not be kept across an add.
    m_data.push_back(data);
    return true;
}

const KyLevelModifierGenerationData* KyLevelModifierChanceDataManager::FindLevelModifierGenerationData(
    uint32_t idHash) const
{
    for (const KyLevelModifierGenerationData& data : m_data)
        if (data.idHash == idHash)
            return &data;
    return nullptr;
}
