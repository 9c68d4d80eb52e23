/*
 * Answers the metrics manager's questions about the running game from the user's profile and the
 * managers reached through the game manager. Profile reads and writes share one lookup that yields
 * null for a missing or invalid profile, so a caller gets false, an unchanged profile or blank
 * facts. Of the methods here, SetMissionInProgress alone changes game state. A null game manager
 * gives the neutral answers 0 and -1.
 */
#include "game/online/KyMetricsGameLink.h"

#include "engine/input/KyGameUserBase.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionManager.h"
#include "game/profile/KyGameUserProfileManager_local.h"

namespace
{
// The user's profile while it is loaded; null otherwise.
KyGameUserProfile* MetricsLinkProfile(const KyGameUserBase* user)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}
}  // namespace

bool KyMetricsGameLink::GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const
{
    const KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return false;
    // Nothing is written to out before this point, so a caller that gets false still holds its own
    // values.
    out.uuid = profile->m_uuid;
    out.currency = profile->m_currency;
    out.timePlayed = profile->GetTotalPlayTime();
    out.pendingPerformanceScore = profile->m_pendingScore;
    out.difficulty = int32_t(profile->GetDifficultyCategory());
    out.missionInProgress = profile->m_currentMissionStats.missionMetricsValid != 0;
    out.currentMissionUuid = profile->m_currentMissionStats.missionUuid;
    return true;
}

void KyMetricsGameLink::SetMissionInProgress(KyGameUserBase* user, bool inProgress)
{
    KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return;
    KyMissionStats& mission = profile->m_currentMissionStats;
    // Passing false clears just the flag; the mission's id stays in the profile.
    mission.missionMetricsValid = inProgress ? 1 : 0;
    // A mission that begins here gets the id its records are linked by.
    if (inProgress && !mission.missionUuid.IsValid())
        mission.missionUuid.Create();
    profile->SetDirty(true);
}

void KyMetricsGameLink::GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const
{
    // Blank first, so a caller reusing the struct never sees the previous player's gun when no
    // profile or gun is found.
    out = KyMetricsEquipmentFacts();
    const KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return;
    const KyEquippedItems& equipped = profile->GetEquippedItems();
    if (const KyInventoryItem* gun = profile->GetInventory().FindGun(equipped.GetGunId()))
        if (const KyGunItemData* data = gun->AsGun())
        {
            out.hasGun = true;
            out.gunName = data->name.CStr();
        }
}

// BeginLevel leaves a modifier with an empty name out of the level's text.
std::string KyMetricsGameLink::FindLevelModifierName(uint32_t, const char*) const { return std::string(); }

void KyMetricsGameLink::GetWeaponNames(std::vector<std::string>& out) const { out.clear(); }

bool KyMetricsGameLink::GetDefaultAverageMetrics(int32_t, KyAveragePlayerMetrics&) const { return false; }

int32_t KyMetricsGameLink::GetLevelType() const { return m_game != nullptr ? m_game->GetCurrentLevelType() : 0; }

int32_t KyMetricsGameLink::GetHostUserIndex() const
{
    // On the host, its first local player; a client cannot tell yet.
    KyGameUserManagerBase* users = m_game != nullptr ? m_game->GetGameUserManager() : nullptr;
    if (users == nullptr || !users->IsHost())
        return -1;
    // Slots are tried in ascending order, so with local players in slots 1 and 3 the answer is 1.
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (const KyGameUserBase* user = users->GetActiveGameUser(i))
            if (user->IsNetPlayerLocal())
                return i;
    return -1;
}

int32_t KyMetricsGameLink::GetOverridePackageId() const
{
    // The cast also yields null for a session manager of another type, which then counts as having
    // no override package.
    const auto* session = m_game != nullptr ? dynamic_cast<const KyGameSessionManager*>(m_game->GetSessionManager())
                                            : nullptr;
    return session != nullptr ? int32_t(session->GetOverridePackageId()) : 0;
}
