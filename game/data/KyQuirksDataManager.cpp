/*
 * Keeps the quirks ordered through KySortedRecords; insertion and lookup both pass QuirkKey, so
 * the order one builds is the order the other searches.
 */
#include "game/data/KyQuirksDataManager.h"

#include "engine/core/KyLog.h"
#include "game/data/KySortedRecords.h"

namespace
{
uint32_t QuirkKey(const KyQuirkMetaData& quirk) { return quirk.idHash; }
}  // namespace

bool KyQuirksDataManager::AddQuirkMetaData(const KyQuirkMetaData& quirk)
{
    if (KySortedRecords::InsertUnique(m_quirks, quirk, &QuirkKey))
        return true;
    // The first record stays and the later one is dropped.
    KyLog(kLogError, g_logChannelDefault, "KyQuirksDataManager::AddQuirkMetaData",
          "Trying to add multple quirk metadata with quirk '%s'.", quirk.id.CStr());
    return false;
}

const KyQuirkMetaData* KyQuirksDataManager::FindQuirkMetaData(uint32_t idHash) const
{
    return KySortedRecords::Find(m_quirks, idHash, &QuirkKey);
}
