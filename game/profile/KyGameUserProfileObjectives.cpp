/*
 * Records killed bosses, completed objective ids and the best bonus wave for players' profiles.
 * The first two live in a static map keyed by the profile's address, while the best wave is a
 * field of the profile. ForgetObjectiveRecords therefore has to run when a profile goes away, or
 * another one created at the same address would take over its records.
 */
#include "game/profile/KyGameUserProfileObjectives.h"

#include <algorithm>
#include <map>

#include "engine/input/KyGameUserBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
struct ProfileObjectiveRecords
{
    std::vector<uint32_t> killedBosses;
    std::vector<KyStringFixed<64>> objectiveIds;
};

std::map<const KyGameUserProfile*, ProfileObjectiveRecords>& ObjectiveRecords()
{
    static std::map<const KyGameUserProfile*, ProfileObjectiveRecords> records;
    return records;
}

template <class Visit>
void ForEachLoadedProfile(KyGameUserManagerBase* users, bool localOnly, Visit visit)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user == nullptr || (localOnly && !user->m_local))
            continue;
        if (KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user))
            visit(*profile);
    }
}
}  // namespace

namespace KyGameUserProfileUtils
{
void RecordKilledBoss(KyGameUserManagerBase* users, uint32_t bossAchievementId)
{
    ForEachLoadedProfile(users, true, [&](KyGameUserProfile& profile) {
        std::vector<uint32_t>& bosses = ObjectiveRecords()[&profile].killedBosses;
        // Keeps each boss once, in the order of the first kills.
        if (std::find(bosses.begin(), bosses.end(), bossAchievementId) == bosses.end())
            bosses.push_back(bossAchievementId);
    });
}

const std::vector<uint32_t>& GetKilledBosses(const KyGameUserProfile* profile)
{
    // Asking for an unknown profile adds an empty entry. The reference holds until that profile's
    // records are forgotten.
    return ObjectiveRecords()[profile].killedBosses;
}

void UpdateBestBonusWave(KyGameUserManagerBase* users, uint32_t waves)
{
    // Capped before narrowing: 300 waves are stored as 255, where a plain cast would give 44.
    const uint8_t capped = uint8_t(std::min<uint32_t>(waves, 255u));
    ForEachLoadedProfile(users, false, [&](KyGameUserProfile& profile) {
        if (profile.m_maxCompletedBonusWaves < capped)
        {
            profile.m_maxCompletedBonusWaves = capped;
            SetProfileChanged(profile, true);
        }
    });
}

void AddCompletedObjectiveId(KyGameUserProfile* profile, const char* objectiveId)
{
    // Repeated ids are kept, unlike killed bosses.
    if (profile != nullptr && objectiveId != nullptr)
        ObjectiveRecords()[profile].objectiveIds.emplace_back(objectiveId);
}

const std::vector<KyStringFixed<64>>& GetCompletedObjectiveIds(const KyGameUserProfile* profile)
{
    return ObjectiveRecords()[profile].objectiveIds;
}

void ForgetObjectiveRecords(const KyGameUserProfile* profile) { ObjectiveRecords().erase(profile); }
}  // namespace KyGameUserProfileUtils
