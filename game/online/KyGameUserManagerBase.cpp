/*
 * Fetches a player's profile through the active-user lookup; without a manager or an active user
 * at that index the result is null.
 */
#include "game/online/KyGameUserManagerBase.h"

#include "game/profile/KyGameUserProfile.h"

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
