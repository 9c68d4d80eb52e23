/*
 * Keeps score events in a map from type hash to data, where emplace never overwrites.
 */
#include "game/data/KyScoreDataManager.h"

#include "engine/core/KyLog.h"

void KyScoreDataManager::AddScoreEvent(uint32_t typeHash, int32_t value, bool unlockBarrier, bool applyMultiplier)
{
    if (!m_events.emplace(typeHash, KyScoreEventData{value, unlockBarrier, applyMultiplier}).second)
        KyLog(kLogError, g_logChannelDefault, "KyScoreDataManager::AddScoreEvent",
              "Duplicate score event with hash 0x%x was specified.", typeHash);
}

const KyScoreEventData* KyScoreDataManager::FindScoreEvent(uint32_t typeHash) const
{
    // The result points into the map's own node: adding other events does not move it, but Clear
    // ends its life.
    auto it = m_events.find(typeHash);
    return it != m_events.end() ? &it->second : nullptr;
}
