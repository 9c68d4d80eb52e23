/*
 * Keeps level modifier metadata in one vector sorted by stat hash, so adding and looking up both
 * use a binary search. New entries go in at the position the search returns, which keeps the order
 * later searches depend on. An insert can move the stored entries, so a pointer from the lookup
 * holds only until the next add.
 */
#include "game/profile/KyLevelModifierDataManager.h"

#include <algorithm>

#include "engine/core/KyLog.h"

bool KyLevelModifierDataManager::AddLevelModifierMetadata(const KyLevelModifierMetadata& metadata)
{
    constexpr const char* kFunction = "KyLevelModifierDataManager::AddLevelModifierMetadata";
    auto it = std::lower_bound(m_metadata.begin(), m_metadata.end(), metadata.statHash,
                               [](const KyLevelModifierMetadata& entry, uint32_t hash) { return entry.statHash < hash; });
    if (it != m_metadata.end() && it->statHash == metadata.statHash)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Trying to add multple stat modifier metadata with stat '%s'.",
              metadata.statName.CStr());
        return false;
    }
    if (metadata.dynamicInstanceName && metadata.paramType != kLevelModifierParamString)
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "level modifier with stat '%s': instance name is dynamic but param type is not string",
              metadata.statName.CStr());
    m_metadata.insert(it, metadata);
    return true;
}

const KyLevelModifierMetadata* KyLevelModifierDataManager::FindLevelModifierMetadata(uint32_t statHash) const
{
    auto it = std::lower_bound(m_metadata.begin(), m_metadata.end(), statHash,
                               [](const KyLevelModifierMetadata& entry, uint32_t hash) { return entry.statHash < hash; });
    // The search stops at the first hash not below the one sought: with 10 and 30 held, 20 lands
    // on 30, and the equality test turns that into null.
    return it != m_metadata.end() && it->statHash == statHash ? &*it : nullptr;
}
