/*
 * Keeps the powerup records sorted by id, so that adding and finding share one binary search.
 * ReservePowerups empties the store before a load, and AddPowerupData then inserts each record at
 * its place, refusing an id already held. FindPowerup returns a pointer into the store, which a
 * later add or reserve can invalidate.
 */
#include "game/profile/KyPowerupDataManager.h"

#include <algorithm>

#include "engine/core/KyLog.h"

namespace
{
bool IdBelow(const KyPowerupData& powerup, uint32_t id)
{
    return powerup.id < id;
}
}  // namespace

void KyPowerupDataManager::ReservePowerups(uint32_t count)
{
    m_powerups.clear();
    m_powerups.reserve(count);
}

bool KyPowerupDataManager::AddPowerupData(const KyPowerupData& powerup)
{
    // With ids 3 and 7 held, adding 5 stops at 7 and inserts before it; adding 7 stops at its
    // equal and is refused, keeping the first record.
    auto it = std::lower_bound(m_powerups.begin(), m_powerups.end(), powerup.id, &IdBelow);
    if (it != m_powerups.end() && it->id == powerup.id)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPowerupDataManager::AddPowerupData",
              "Trying to add multple powerups with id '%s'.", powerup.display.CStr());
        return false;
    }
    m_powerups.insert(it, powerup);
    return true;
}

const KyPowerupData* KyPowerupDataManager::FindPowerup(uint32_t id) const
{
    auto it = std::lower_bound(m_powerups.begin(), m_powerups.end(), id, &IdBelow);
    return it != m_powerups.end() && it->id == id ? &*it : nullptr;
}
