#include "game/online/KyGameUserManagerBase.h"

#include "game/profile/KyGameUserProfile.h"

KyGameUserBase* KyGameUserManagerBase::GetActiveGameUser(int32_t index) const
{
    if (index < 0 || index >= kMaxUsers)
        return nullptr;
    KyGameUserBase* user = m_users[index];
    return (user != nullptr && !user->m_leaving) ? user : nullptr;
}

KyGameUserBase* KyGameUserManagerBase::GetFirstSessionLocalUser() const
{
    KyGameUserBase* best = nullptr;
    for (KyGameUserBase* user : m_users)
    {
        if (user == nullptr || user->m_leaving || !user->IsNetPlayerLocal())
            continue;
        if (best == nullptr || user->m_sessionPlayerIndex < best->m_sessionPlayerIndex)
            best = user;
    }
    return best;
}

namespace KyGameUserProfileUtils
{
KyGameUserProfile* GetProfile(KyGameUserManagerBase* userManager, int32_t playerIndex)
{
    if (userManager == nullptr)
        return nullptr;
    KyGameUserBase* user = userManager->GetActiveGameUser(playerIndex);
    return user != nullptr ? user->m_profile : nullptr;
}
}  // namespace KyGameUserProfileUtils
