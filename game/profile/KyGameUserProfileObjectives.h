#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyGameUserManagerBase;
class KyGameUserProfile;

// What the mission objectives record in the players' profiles. The killed
// bosses and the succeeded objective ids are kept in memory beside each
// profile for the run (the profile file has no place for them yet).
namespace KyGameUserProfileUtils
{
// Every local user with a loaded profile gains the boss (by hash) unless it is listed.
void RecordKilledBoss(KyGameUserManagerBase* users, uint32_t bossAchievementId);
const std::vector<uint32_t>& GetKilledBosses(const KyGameUserProfile* profile);
// Raises each current user's best bonus wave to waves when lower; the profile is then changed.
void UpdateBestBonusWave(KyGameUserManagerBase* users, uint32_t waves);
// The value of one currency unit: always 1.
inline uint64_t GetCurrencyUnitValue() { return 1; }
void AddCompletedObjectiveId(KyGameUserProfile* profile, const char* objectiveId);
const std::vector<KyStringFixed<64>>& GetCompletedObjectiveIds(const KyGameUserProfile* profile);
// Forgets what was kept for the profile (it is unloaded or destroyed).
void ForgetObjectiveRecords(const KyGameUserProfile* profile);
}  // namespace KyGameUserProfileUtils
