/*
 * Stores quirk metadata in the order it arrives and finds it by a linear search on the id hash.
 * AddQuirkMetaData runs the same search first, so a hash is held once and the first record wins.
 * Identity rests on the hash alone: two different id texts with equal hashes count as duplicates.
 */
#include "game/profile/KyQuirksDataManager.h"

#include "engine/core/KyLog.h"

bool KyQuirksDataManager::AddQuirkMetaData(const KyQuirkMetaData& quirk)
{
    if (FindQuirk(quirk.idHash) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyQuirksDataManager::AddQuirkMetaData",
              "Trying to add multple quirk metadata with quirk '%s'.", quirk.id.CStr());
        return false;
    }
    m_quirks.push_back(quirk);
    return true;
}

const KyQuirkMetaData* KyQuirksDataManager::FindQuirk(uint32_t idHash) const
{
    for (const KyQuirkMetaData& quirk : m_quirks)
        if (quirk.idHash == idHash)
            return &quirk;
    return nullptr;
}
