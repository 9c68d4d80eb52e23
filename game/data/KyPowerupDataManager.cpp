/*
 * Keeps power-ups in a vector sorted by id through the KySortedRecords helpers; adding and finding
 * must share PowerupKey, or the search would not fit the order.
 */
#include "game/data/KyPowerupDataManager.h"

#include "engine/core/KyLog.h"
#include "game/data/KySortedRecords.h"

namespace
{
uint32_t PowerupKey(const KyPowerupData& powerup) { return powerup.id; }
}  // namespace

void KyPowerupDataManager::ResetPowerups(uint32_t count) { KySortedRecords::Reset(m_powerups, count); }

bool KyPowerupDataManager::AddPowerupData(const KyPowerupData& powerup)
{
    if (KySortedRecords::InsertUnique(m_powerups, powerup, &PowerupKey))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyPowerupDataManager::AddPowerupData",
          "Trying to add multple powerups with id '%s'.", powerup.display.CStr());
    return false;
}

// The pointer leads into the vector, so adding or resetting power-ups can invalidate it.
const KyPowerupData* KyPowerupDataManager::FindPowerupData(uint32_t id) const
{
    return KySortedRecords::Find(m_powerups, id, &PowerupKey);
}
