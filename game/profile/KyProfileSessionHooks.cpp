/*
 * Connects the session manager's hooks to the profile utilities. Messages and broadcasts are
 * passed on with the user manager or user they need, and a profile that could not be sent is
 * marked changed again so the update is not lost. Notifications and error requests end in the log.
 * The node map figures at the end answer false when they have no value to give, leaving the output
 * argument untouched.
 */
#include "game/profile/KyProfileSessionHooks.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace
{
// Looked up on each call, so a replaced manager is picked up at once. The result is null when none
// is set or when it is not a KyGameUserManager.
KyGameUserManager* HookUsers() { return dynamic_cast<KyGameUserManager*>(KyGameServices::Get().m_userManager); }
}  // namespace

void KyProfileSessionHooks::SendLocalProfilesToUser(KyGameUser* requester)
{
    KyGameUserProfileUtils::SendLocalProfilesToUser(HookUsers(), requester);
}

void KyProfileSessionHooks::HandleProfileMessage(KyGameUser* sender, const uint8_t* data, uint32_t size)
{
    KyGameUserProfileUtils::HandleProfileMessage(HookUsers(), sender, data, size);
}

void KyProfileSessionHooks::MarkProfileFromSession(KyGameUserProfile* profile)
{
    if (profile != nullptr)
        profile->m_tutorialCompleted = 1;
}

void KyProfileSessionHooks::SendProfile(KyGameUser* localUser)
{
    KyGameServices& services = KyGameServices::Get();
    // A null user is still handed to SendProfile; the profile is taken separately so that a failed
    // send without a user or profile has nothing to mark and does not dereference null.
    KyGameUserProfile* profile = localUser != nullptr ? localUser->m_profile : nullptr;
    // The session manager cleared the changed flag before asking; a send that
    // fails marks the profile changed again, so that it goes out later.
    if (!KyGameUserProfileUtils::SendProfile(services.m_sessionManager, services.m_preferences, localUser, nullptr) &&
        profile != nullptr)
        profile->SetDirty(true);
}

void KyProfileSessionHooks::BroadcastChangedLocalProfiles(KyGameUser* remoteUser, bool force)
{
    KyGameUserProfileUtils::BroadcastChangedLocalProfiles(remoteUser, force);
}

void KyProfileSessionHooks::ShowNotification(int32_t stringId)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyProfileSessionHooks::ShowNotification", "Notification %d", stringId);
}

void KyProfileSessionHooks::RequestError(int32_t requestKind, int32_t argument)
{
    KyLog(kLogWarning, g_logChannelDefault, "KyProfileSessionHooks::RequestError", "Error request %d (%d)", requestKind,
          argument);
}

// Always reports that no average exists; the caller must rely on the result, since the argument is
// not written.
bool KyGameNodeMapFigures::GetAveragePerformancePerLevel(float&) { return false; }

bool KyGameNodeMapFigures::GetGamePerformance(double& out)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    const KyGamePerformance* performance = game != nullptr ? game->GetGamePerformance() : nullptr;
    // Covers both a missing game flow and a flow without a performance record, so true always
    // comes with a freshly written value.
    if (performance == nullptr)
        return false;
    out = performance->GetPerformance();
    return true;
}
