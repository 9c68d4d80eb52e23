// The game's session manager and the players: the web-service track request
// of every local player, the profile exchange with the peers, the game
// messages it looks at before the dispatcher, and the network errors, sign-
// outs and notices meant for the player.
#include "engine/core/KyLog.h"
#include "game/online/IKyGameSessionHooks.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/IKyProfileQueries.h"
#include "net/IKyNet.h"
#include "platform/http/PlatformHttpRequest.h"

// --- Track requests --------------------------------------------------------

void KyGameSessionManager::OnUserJoinedSession(KyGameUser* user)
{
    const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    const uint64_t onlineId = player != nullptr && player->IsLocal() ? player->GetOnlineId() : 0;
    m_sinceTracked = 0.0f;
    if (onlineId == 0)
        return;
    for (const TrackRecord& record : m_tracked)
        if (record.m_onlineId == onlineId)
            return;
    const PlatformUser* platformUser = user->GetPlatformUser();
    if (platformUser == nullptr || m_trackFactory == nullptr)
        return;
    TrackRecord record;
    record.m_onlineId = onlineId;
    record.m_call = m_trackFactory(platformUser->GetSteamId(), m_tracked.empty());
    m_tracked.push_back(std::move(record));
}

void KyGameSessionManager::UpdateTrackRequests()
{
    for (TrackRecord& record : m_tracked)
        if (record.m_call.m_request != nullptr && record.m_call.m_request->IsIdle())
            record.m_call = KyGameWebService::Call();
}

void KyGameSessionManager::ReleaseTrackUserRequests()
{
    for (TrackRecord& record : m_tracked)
        if (record.m_call.m_request != nullptr)
            record.m_call.m_request->Cancel();
    m_tracked.clear();
}

// --- Profiles and game messages --------------------------------------------

bool KyGameSessionManager::RequestRemoteProfile(void* self, KyGameUser* user)
{
    auto* manager = static_cast<KyGameSessionManager*>(static_cast<KyGameSessionManagerBase*>(self));
    IKyNetPlayer* receiver = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    if (receiver == nullptr)
        return false;
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize];
    KyGameSessionMessageDefs::WriteHeader(message, kProfileRequestType, sizeof(message));
    return manager->SendMessageToPlayer(nullptr, receiver, message, 3);
}

void KyGameSessionManager::HandlePeerConnectedPlayer(KyGameUser* user)
{
    if (user == nullptr || user->GetNetworkPlayer() == nullptr)
        return;
    if (user->GetNetworkPlayer()->IsLocal())
    {
        const KyGameUserManager* users = GetUserManager();
        const IKyProfileQueries* profiles = IKyProfileQueries::Peek();
        KyGameUserProfile* profile = profiles != nullptr ? profiles->GetLoadedProfile(user) : nullptr;
        // The current count of remote players (those on hold too): the
        // snapshot of the last update predates the join that connected this
        // player, and the host is still on hold on a machine that joins.
        if (m_hooks == nullptr || profile == nullptr || !IsNetworkSessionActive() || users == nullptr ||
            users->CheckNoRemotePlayers(false))
            return;
        profiles->SetProfileChanged(*profile, false);
        m_hooks->SendProfile(user);
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionManager::HandlePeerConnectedPlayer",
          "Broadcasting profile to user index: %d", user->GetSessionPlayerIndex());
    if (m_hooks != nullptr)
        m_hooks->BroadcastChangedLocalProfiles(user, true);
}

void KyGameSessionManager::HandleGameMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from,
                                             IKyNetPlayer* to)
{
    if (data == nullptr || size < KyGameSessionMessageDefs::kHeaderSize)
        return;
    if (from != nullptr && from->IsLocal() && !KyGameSessionMessageDefs::HasLocalDelivery(data))
        return;
    KyGameUserManager* users = GetUserManager();
    KyGameUser* sender = users != nullptr ? users->FindGameUserByNetworkPlayerIncludingOnHold(from) : nullptr;
    const uint8_t type = KyGameSessionMessageDefs::ReadType(data);
    // The profile request is a bare header: a peer's message that claims more
    // is not one.
    if (type == kProfileRequestType && KyGameSessionMessageDefs::ReadSize(data) != KyGameSessionMessageDefs::kHeaderSize)
    {
        KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionManager::HandleGameMessage",
              "Dropped message %d of %u bytes", int32_t(type), KyGameSessionMessageDefs::ReadSize(data));
        return;
    }
    switch (type)
    {
    case kProfileRequestType:
        if (m_hooks != nullptr && sender != nullptr)
            m_hooks->SendLocalProfilesToUser(sender);
        break;
    case kProfileType:
        if (m_hooks != nullptr && sender != nullptr)
            m_hooks->HandleProfileMessage(sender, data, size);
        break;
    case kProfileFlagType:
    {
        const IKyProfileQueries* profiles = IKyProfileQueries::Peek();
        for (int32_t i = 0; profiles != nullptr && users != nullptr && i < users->GetUserCount(); ++i)
        {
            KyGameUserProfile* profile = profiles->GetLoadedProfile(users->FindActiveGameUser(i));
            if (profile == nullptr)
                continue;
            if (m_hooks != nullptr)
                m_hooks->MarkProfileFromSession(profile);
            profiles->SetProfileChanged(*profile, true);
        }
        break;
    }
    default:
        // 48 (a peer's profile query) has nothing to do here beyond the dispatch.
        break;
    }
    KyGameSessionManagerBase::HandleGameMessage(data, size, from, to);
}

// --- Errors, sign-outs, notices ----------------------------------------------

void KyGameSessionManager::DisplayNetworkError()
{
    const int32_t error = GetPendingNetworkError();
    if (error == 10)
    {
        // No usable connection: the one network error the player is shown from here.
        if (m_hooks != nullptr)
            m_hooks->RequestError(4, 2);
        return;
    }
    KyLog(kLogWarning, g_logChannelDefault, "KyGameSessionManager::DisplayNetworkError",
          "Unhandled network error for display: %d\n", error);
}

void KyGameSessionManager::HandleNetworkErrorCode(uint32_t, uint32_t newState, uint32_t)
{
    // Ending, leaving or deleting: the base has reset the replication; the
    // join code and the pause value go with the session.
    if (newState < 8 || newState > 10)
        return;
    SetJoinCodeProperty(GetManagerProps(), 0);
    StoreSessionPaused(false);
}

void KyGameSessionManager::HandleSystemSignOut()
{
    KyLog(kLogWarning, g_logChannelDefault, "KyGameSessionManager::HandleSystemSignOut",
          "Last local player left the session because of a sign out from the platform\n Returning to front end");
    m_signOut.Invoke();
}

void KyGameSessionManager::NotifyPlayerLeaving(IKyNetPlayer* player)
{
    KyGameSessionManagerBase::NotifyPlayerLeaving(player);
    m_sincePlayerLeft = 0.0f;
}

void KyGameSessionManager::OnNewHost(void* self, KyGameUserBase* user)
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
    // A local player that became host starts from an unpaused session.
    if (player != nullptr && player->IsLocal())
        static_cast<KyGameSessionManager*>(self)->StoreSessionPaused(false);
}

void KyGameSessionManager::OnSessionStarted()
{
    if (m_metrics != nullptr)
        m_metrics->BeginSession();
    if (m_performance != nullptr)
        m_performance->BeginSession();
}

void KyGameSessionManager::GetUserRole(int32_t& outRole, int32_t& outFlag, KyGameUser*)
{
    outRole = 0;
    outFlag = 1;
}

void KyGameSessionManager::GetInviteRole(int32_t& outRole, int32_t& outFlag)
{
    outRole = 0;
    outFlag = 1;
}

void KyGameSessionManager::OnGameSessionReady()
{
    if (m_hooks != nullptr)
        m_hooks->ShowNotification(kNoticeSessionReady);
}
