// Local users joining a running session, the invite dialog, and the hooks
// between the session and the voice system.
#include "net/steam/PlatformKyNetSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "engine/core/PlatformKyNetVoice.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
// Size of the whole joining message; the buffer is sent at this full length, so it has to agree
// with what UtilFillInPlayerJoiningMsg writes.
constexpr uint32_t kPlatformKyNetPlayersJoiningSize = 92;
}  // namespace

// Offline or on the host the player is added here, and online the peers are then told. An online
// client cannot add anybody itself and sends the host a join request, so for a client 0 means that
// the request was sent, not that the player is in the session.
int32_t PlatformKyNetSession::AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t onlineId)
{
    // These values stand when no callbacks are set. The role is used further down, in the request
    // a client sends.
    int32_t role = -1, flag = 1;
    if (m_callbacks)
        m_callbacks->GetUserRoleValues(userIndex, role, flag);
    // The game hands the user's account number; the rest of the id is the
    // local user's (a user of this machine).
    const uint64_t userId = onlineId != 0 ? ((m_localId & 0xFFFFFFFF00000000ull) | onlineId) : m_localId;
    // Shared exit for failures: the game hears which user was not added, and the result is 1 for
    // the caller to return.
    auto fail = [&]() {
        if (m_callbacks)
            m_callbacks->NotifyAddLocalPlayerFailed(userId, userIndex);
        return 1;
    };
    // A local session already holds a player for the user that hosted it:
    // adding that user again would count one user as two players.
    if (!IsOnline() && GetLocalPlayerByUserIndex(userIndex) != nullptr)
        return 0;
    if (!IsOnline() || IsHost())
    {
        KyNetPlayerInfo info;
        if (FillLocalPlayerInfo(info, userIndex, userId) != 0)
        {
            KYNET_LOG(kLogError, "Failed to reserve a place for the local user");
            // Filling in the info can fail after a session index was already reserved. A non-zero
            // index marks that case and is given back, or the place would stay taken with no
            // player in it.
            if (info.sessionUserIndex != 0 && m_reservationMgr)
                m_reservationMgr->ClearSessionId(info.sessionUserIndex);
            return fail();
        }
        if (IsOnline())
        {
            if (PlatformOnline::GetPersonaName() == nullptr)
                info.SetName("SteamUser");
            // The machine is the player's member; the host player names it.
            info.memberId = m_localId;
            // With a host player present, its online id becomes the new player's party leader id.
            if (KyNetPlayerBase* host = static_cast<KyNetPlayerBase*>(GetHostPlayer()))
                info.partyLeaderId = host->GetOnlineId();
        }
        KyNetPlayerBase* player = nullptr;
        if (AddPlayerToSession(player, info, true, true) != 0)
        {
            // The info was filled in successfully, so its reservation has to be released when the
            // player cannot be added.
            if (m_reservationMgr)
                m_reservationMgr->ClearSessionId(info.sessionUserIndex);
            return fail();
        }
        // An offline session has no peers to tell, so the work ends with the local add.
        if (!IsOnline())
            return 0;
        uint8_t joining[kPlatformKyNetPlayersJoiningSize];
        if (UtilFillInPlayerJoiningMsg(joining, player) != 0 || m_transport == nullptr)
            return fail();
        if (m_transport->SendMsgToAllPeers(kKyNetCategorySystem, true, 0, 0, 0, joining, sizeof(joining), nullptr) !=
            0)
        {
            KYNET_LOG(kLogError, "Failed to SendMsgToAllPeers");
            return fail();
        }
        return 0;
    }
    KyNetPlayerBase* host = static_cast<KyNetPlayerBase*>(GetHostPlayer());
    // The request is addressed to the host's peer, so a host player without a connection is as
    // useless here as no host at all.
    if (host == nullptr || host->GetPeer() == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to find the host to ask for the local user's place");
        return fail();
    }
    KyNetJoinRequestRecord request;
    // Cleared before filling, so that fields not set below carry no leftovers from the stack to
    // the host.
    request.Clear();
    request.count = 1;
    KyNetJoinPlayerEntry& entry = request.entries[0];
    entry.onlineId = userId;
    entry.memberId = m_localId;
    entry.localUserIndex = userIndex;
    entry.roleType = role;
    const char* persona = PlatformOnline::GetPersonaName();
    // A missing persona name and an empty one both become the placeholder, so the host gets a
    // visible name for the player.
    KyNetCopyName(entry.name, persona && persona[0] ? persona : "NO NAME");
    if (SendJoinRequestMessage(host->GetPeer(), request, true) != 0)
        return fail();
    return 0;
}

// The invite dialog.

int32_t PlatformKyNetSession::ShowInviteDialog()
{
    ISteamFriends* friends = SteamFriends();
    if (friends == nullptr || !PlatformOnlineLobbies::IsLobbyId(m_roomId))
        return 1;
    char connect[96];
    // The longest 64-bit id has 20 digits, which makes 51 characters and the terminator, well
    // within the 96 bytes.
    std::snprintf(connect, sizeof(connect), "+connect_lobby %" PRIu64 " -in_game_invite", m_roomId);
    friends->ActivateGameOverlayInviteDialogConnectString(connect);
    m_inviteDialogState = 1;
    // The platform has no overlay to show the dialog in: it is over at once.
    OnInviteOverlayClosed(false);
    return 0;
}

int32_t PlatformKyNetSession::GetInviteDialogState(uint32_t& out)
{
    out = m_inviteDialogState;
    return 0;
}

// Takes the overlay's new state, not a closing event: true means it has just come up and leaves
// the dialog state alone, false marks the dialog as finished with 2.
void PlatformKyNetSession::OnInviteOverlayClosed(bool overlayActive)
{
    if (overlayActive)
        return;
    m_inviteDialogState = 2;
}

// Voice.

void PlatformKyNetSession::EndLocalVoice()
{
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
        voice->RequestEndVoice();
}

// Rebuilds the voice system's set of active players from the session's list. Everybody is marked
// inactive first, so a member who has left stays inactive; doing it after the loop would silence
// the current players as well.
void PlatformKyNetSession::StartVoiceForAllPlayers()
{
    PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    if (voice == nullptr)
        return;
    voice->RequestBeginVoice(m_localId);
    voice->MarkAllPlayersInactive();
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
        if (IKyNetPlayer* player = GetPlayerByIndex(i))
            voice->MarkPlayerAsActive(player->GetMemberId());
}

// Static entry point without a session of its own, so it looks up the current one for each call.
// The result of the send is not passed back, so a failure shows only in the log.
void PlatformKyNetSession::Callback_SendDataByMemberId(uint64_t memberId, const uint8_t* data, uint32_t size)
{
    PlatformKyNetSession* session = GetCurrent();
    if (session == nullptr)
    {
        KYNET_LOG(kLogError, "failed to get session");
        return;
    }
    session->SendDataToPlayerByMemberId(memberId, data, size);
}

// Sends in the name of the first local player, and so returns 1 while this machine has none. An
// unknown member and a player of this machine are both refused as targets.
int32_t PlatformKyNetSession::SendDataToPlayerByMemberId(uint64_t memberId, const uint8_t* data, uint32_t size)
{
    KyNetPlayerBase* local = GetFirstLocalPlayer();
    if (local == nullptr)
    {
        KYNET_LOG(kLogError, "failed to find local player");
        return 1;
    }
    KyNetPlayerBase* target = FindPlayerByMemberId(memberId);
    if (target == nullptr || target->IsLocal())
    {
        KYNET_LOG(kLogError, "invalid member %llu", static_cast<unsigned long long>(memberId));
        return 1;
    }
    return local->SendSystemData(target, data, size, 0);
}

void PlatformKyNetSession::Callback_SetPlayerIsTalkingByMemberId(uint64_t memberId, bool talking)
{
    PlatformKyNetSession* session = GetCurrent();
    if (session == nullptr)
    {
        // Voice tells the end of a player's talking a moment after the
        // session has gone: there is nobody left to mark.
        KYNET_LOG(kLogWarning, "failed to get session");
        return;
    }
    KyNetPlayerBase* player = session->FindPlayerByMemberId(memberId);
    if (player == nullptr)
    {
        KYNET_LOG(kLogWarning, "failed to get player");
        return;
    }
    player->SetTalking(talking);
}

// Without a current session nobody shares a role, so the answer is false.
bool PlatformKyNetSession::Callback_SharesRoleWithLocalPlayers(uint64_t memberId)
{
    PlatformKyNetSession* session = GetCurrent();
    return session != nullptr && session->SharesRoleWithLocalPlayers(memberId);
}

// True when a remote member and any local player have a role in common: member roles 1 and 3
// against local roles 2 and 3 match on 3. An unknown member collects no roles and gives false.
bool PlatformKyNetSession::SharesRoleWithLocalPlayers(uint64_t memberId)
{
    std::vector<uint8_t> memberRoles, localRoles;
    // Both lists are filled before they are compared, because a local player may stand after the
    // member in the player list.
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        IKyNetPlayer* player = GetPlayerByIndex(i);
        if (player == nullptr)
            continue;
        const std::vector<uint8_t>& roles = player->GetRoleList();
        // Players are matched by member id, so a machine with several players contributes the
        // roles of all of them. Local players are left out, or a local id would match itself.
        if (player->GetMemberId() == memberId && !player->IsLocal())
            memberRoles.insert(memberRoles.end(), roles.begin(), roles.end());
        if (player->IsLocal())
            localRoles.insert(localRoles.end(), roles.begin(), roles.end());
    }
    for (uint8_t role : memberRoles)
        if (std::find(localRoles.begin(), localRoles.end(), role) != localRoles.end())
            return true;
    return false;
}

// Voice gets the first look at a message the session did not handle itself. It is passed to the
// base class when voice does not take it, when there is no voice system or when the peer is null.
int32_t PlatformKyNetSession::OnRcvOtherSystemMsg(KyNetPeer* peer, const uint8_t* msg, uint32_t size)
{
    PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    if (voice && peer && voice->ReceiveVoiceMessage(peer->GetPeerId(), msg, size))
        return 0;
    return KyNetSessionBase::OnRcvOtherSystemMsg(peer, msg, size);
}

void PlatformKyNetSession::LogPlayers()
{
    // Player names stay out of the log.
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
        if (IKyNetPlayer* player = GetPlayerByIndex(i))
            KYNET_LOG(kLogDebug, "Player %u: %s (%llu)", unsigned(i), "",
                      static_cast<unsigned long long>(player->GetOnlineId()));
}
