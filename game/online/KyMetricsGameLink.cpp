#include "game/online/KyMetricsGameLink.h"

#include "engine/input/KyGameUserBase.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionManager.h"

bool KyMetricsGameLink::GetProfileFacts(const KyGameUserBase*, KyMetricsProfileFacts&) const { return false; }

void KyMetricsGameLink::SetMissionInProgress(KyGameUserBase*, bool) {}

void KyMetricsGameLink::GetEquipmentFacts(const KyGameUserBase*, KyMetricsEquipmentFacts& out) const
{
    out = KyMetricsEquipmentFacts();
}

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
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (const KyGameUserBase* user = users->GetActiveGameUser(i))
            if (user->IsNetPlayerLocal())
                return i;
    return -1;
}

int32_t KyMetricsGameLink::GetOverridePackageId() const
{
    const auto* session = m_game != nullptr ? dynamic_cast<const KyGameSessionManager*>(m_game->GetSessionManager())
                                            : nullptr;
    return session != nullptr ? int32_t(session->GetOverridePackageId()) : 0;
}
