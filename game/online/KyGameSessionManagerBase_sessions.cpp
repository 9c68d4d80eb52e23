// Hosting, searching, joining and leaving sessions, and the local players in
// them. Failures the player must see leave a pending network error: 10 when
// no usable connection exists, 12 when a host, join or add request failed.
#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"
#include "net/IKyNetGameInviteSessionData.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"

namespace
{
// KyGameSessionManager::DisplayNetworkError raises an error for the player on 10, while a pending
// 12 is just logged there. Matchmaking reads a nonzero pending value as a failed step, so both
// places matter when a code is added.
constexpr int32_t kSessionsErrorNoConnection = 10;
constexpr int32_t kSessionsErrorRequestFailed = 12;

void KySessionsLogError(const char* function, const char* text)
{
    KyLog(kLogError, g_logChannelNetwork, function, "%s", text);
}
}  // namespace

// Gate for the online paths. A level other than kConnected leaves error 10 pending, and callers
// then return at once so that 10 is not replaced by 12. CreateLocalSession does not come through
// here, so local play needs no connection.
bool KyGameSessionManagerBase::HasUsableConnection(const char* function)
{
    if (m_connectionLevel == kConnected)
        return true;
    m_pendingError = kSessionsErrorNoConnection;
    KySessionsLogError(function, "No valid network connection detected");
    return false;
}

// Gives each host or search request a fresh property object, so nothing written for an earlier
// request carries over. The result is empty of game settings: callers fill it with
// WriteGameSettings before passing it to the network layer.
bool KyGameSessionManagerBase::RecreateSessionProps()
{
    if (m_props != nullptr)
        m_props->Release();
    // Cleared before Create so that a failed creation leaves null here and not a pointer to the
    // object just released.
    m_props = nullptr;
    return PlatformKyNetSessionProps::Create(m_props) == 0 && m_props != nullptr;
}

// A non-null result guarantees a platform user too, which is why callers use GetPlatformUser()
// without a check. Guests are not filtered out: hosting, searching and the invite check test
// IsGuest themselves, while AddLocalPlayerToSession lets guests in.
KyGameUser* KyGameSessionManagerBase::FindSignedInLocalUser(int32_t slot) const
{
    KyGameUser* user = m_users != nullptr ? m_users->GetLocalGameUser(slot) : nullptr;
    return user != nullptr && user->GetPlatformUser() != nullptr ? user : nullptr;
}

// Hands ownership to the lowest local slot still present, or leaves -1 when there is none. The
// caller must clear the slot's mask bit first, or the removed slot could be picked again. Outside
// a session, with owner 0 gone and mask 0b1010, slot 1 fails no test and becomes owner before slot
// 3 is looked at.
void KyGameSessionManagerBase::ReassignOwnerSlot(int32_t removedSlot)
{
    if (removedSlot != m_ownerSlot)
        return;
    m_ownerSlot = -1;
    // Inside a session the network layer decides who is present; the mask is the fallback when
    // there is no session to ask.
    const bool inSession = m_net != nullptr && m_net->IsInSession() != 0;
    for (int32_t slot = 0; slot < kMaxLocalSlots; ++slot)
    {
        bool present = false;
        if (inSession)
        {
            const IKyNetPlayer* player = m_net->GetLocalPlayerByUserIndex(slot);
            // The player must also report this same slot; one returned for the index but carrying
            // another local index does not count as present.
            present = player != nullptr && player->GetLocalUserIndex() == slot;
        }
        else
            present = (m_localSlotMask & (1u << slot)) != 0;
        if (present)
        {
            m_ownerSlot = slot;
            return;
        }
    }
}

// Shared path for local network and online hosting. All checks come before the owner slot and mask
// change, so a rejected call leaves both as they were. Returns 1 for a failed check, otherwise the
// HostSession result, where 0 means the request was accepted; matchmaking then polls the session
// status to learn whether the lobby came up.
int32_t KyGameSessionManagerBase::CreateNetworkSession(int32_t slot, uint32_t kind, uint32_t visibility)
{
    static const char* const kFunction = "KyGameSessionManagerBase::CreateNetworkSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to HOST");
    if (m_users == nullptr)
    {
        KySessionsLogError(kFunction, "No user manager");
        return 1;
    }
    if (!HasUsableConnection(kFunction))
        return 1;
    KyGameUser* user = FindSignedInLocalUser(slot);
    if (user == nullptr)
    {
        KySessionsLogError(kFunction, "Cannot find the user to host session");
        return 1;
    }
    if (user->GetPlatformUser()->IsGuest())
    {
        KySessionsLogError(kFunction, "Not an actual signed in user. Cannot host");
        return 1;
    }
    if (m_net == nullptr || !RecreateSessionProps())
    {
        KySessionsLogError(kFunction, "IKyNet not created!");
        return 1;
    }
    m_ownerSlot = slot;
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so slots outside
    // 0 to 31 get no mask bit.
    if (slot >= 0 && slot < 32)
        m_localSlotMask |= 1u << slot;
    // Must follow RecreateSessionProps and precede HostSession, which receives the settings
    // through m_props.
    WriteGameSettings(m_props, kind, visibility, 0, false, GetLocalVersionId());
    const int32_t result = m_net->HostSession(m_ownerSlot, kind, m_props);
    if (result != 0)
        KySessionsLogError(kFunction, "Error when calling m_pIKyNet->HostSession");
    return result;
}

// Kind 3 is the value matchmaking also tests to tell a local network session from an online one.
// Visibility is fixed at 0 here, so slot 2 ends up as CreateNetworkSession(2, 3, 0).
int32_t KyGameSessionManagerBase::CreateLocalNetworkSession(int32_t slot) { return CreateNetworkSession(slot, 3, 0); }

int32_t KyGameSessionManagerBase::CreateOnlineSession(int32_t slot, uint32_t visibility)
{
    return CreateNetworkSession(slot, 1, visibility);
}

// Does no hosting itself: it raises the starting flag, and AddLocalPlayerToSession hosts when the
// network layer has no players yet.
int32_t KyGameSessionManagerBase::CreateLocalSession(int32_t slot)
{
    if (m_net == nullptr)
    {
        KySessionsLogError("KyGameSessionManagerBase::CreateLocalSession", "IKyNet not created!");
        return 1;
    }
    const int32_t started = StartingSession();
    if (started != 0)
        return started;
    m_ownerSlot = slot;
    AddLocalPlayerToSession(slot);
    return 0;
}

// Seats one local user, hosting a local session first if nobody is in one. The mask bit is set
// last, so a refused request does not mark the slot as seated. A second call for a seated slot is
// an error, not a no-op: it leaves 12 pending and returns 1.
int32_t KyGameSessionManagerBase::AddLocalPlayerToSession(int32_t slot)
{
    static const char* const kFunction = "KyGameSessionManagerBase::AddLocalPlayerToSession";
    if (IsLocalSlotInSession(slot))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Game user %d is already in session!", slot);
        m_pendingError = kSessionsErrorRequestFailed;
        return 1;
    }
    if (m_users == nullptr)
    {
        KySessionsLogError(kFunction, "no user manager");
        return 1;
    }
    KyGameUser* user = FindSignedInLocalUser(slot);
    if (user == nullptr || m_net == nullptr)
    {
        KySessionsLogError(kFunction, "Failed to find the user who wants to add to a local session");
        m_pendingError = kSessionsErrorRequestFailed;
        return 1;
    }
    // Only the first player hosts, with kind 0. For later players the count is above zero, so they
    // skip this block and are added to the session that exists.
    if (m_net->GetPlayerCount() == 0)
    {
        if (!RecreateSessionProps())
            return 1;
        WriteGameSettings(m_props, 0, 0, 0, false, GetLocalVersionId());
        if (m_net->HostSession(slot, 0, m_props) != 0)
        {
            KySessionsLogError(kFunction, "Hosting a game failed");
            m_pendingError = kSessionsErrorRequestFailed;
            return 1;
        }
    }
    // The network layer's slots end at 5; the others stay with the game.
    if (slot >= 0 && slot < kMaxLocalSlots &&
        m_net->AddLocalPlayerByUserIndex(slot, uint32_t(user->GetPlatformUser()->GetSteamId())) != 0)
    {
        KySessionsLogError(kFunction, "AddLocalPlayerByUserIndex failed ");
        m_pendingError = kSessionsErrorRequestFailed;
        return 1;
    }
    // Also reached by slots the network layer was not asked about. Slot 8, for instance, sets bit
    // 256 in the mask and has no network player from this call.
    if (slot >= 0 && slot < 32)
        m_localSlotMask |= 1u << slot;
    return 0;
}

// Takes one local user out, and for the last one may leave the game as a whole. With the last
// user, type 0 only leaves the game, type 1 leaves and then removes the player, and other types
// just remove the player. While another active user remains, leaveType has no effect.
int32_t KyGameSessionManagerBase::RemoveLocalPlayerFromSession(int32_t slot, uint32_t leaveType)
{
    static const char* const kFunction = "KyGameSessionManagerBase::RemoveLocalPlayerFromSession";
    // A slot outside 0 to 31 yields 0, and masking with ~0 then changes nothing.
    const uint32_t bit = slot >= 0 && slot < 32 ? 1u << slot : 0u;
    if (!IsLocalSlotInSession(slot))
    {
        // Even when the session does not know the slot, a leftover mask bit and ownership are
        // cleaned up before the error is returned.
        m_localSlotMask &= ~bit;
        ReassignOwnerSlot(slot);
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Port %d is not in session!", slot);
        return 1;
    }
    m_localSlotMask &= ~bit;
    IKyNetPlayer* player = m_net->GetLocalPlayerByUserIndex(slot);
    if (player != nullptr)
    {
        // The last local user: no other active user with a platform user.
        bool last = true;
        const KyGameUser* self = m_users != nullptr ? m_users->GetLocalGameUserIncludingOnHold(slot) : nullptr;
        for (int32_t i = 0; m_users != nullptr && i < m_users->GetCreatedUserCount(); ++i)
        {
            const KyGameUser* other = m_users->GetLocalGameUser(i);
            if (other != nullptr && other != self && other->GetPlatformUser() != nullptr)
                last = false;
        }
        if (last)
        {
            KyLog(kLogStatus, g_logChannelNetwork, kFunction, "removing last local player");
            if (leaveType == 0)
                m_net->LeaveGame(0);
            else if (leaveType == 1)
            {
                m_net->LeaveGame(1);
                m_net->RemoveLocalPlayerByUserIndex(slot);
            }
            else
                m_net->RemoveLocalPlayerByUserIndex(slot);
        }
        else
            m_net->RemoveLocalPlayerByUserIndex(slot);
    }
    // Runs after the mask bit is cleared and the network removal is requested, because the scan
    // reads one or the other.
    ReassignOwnerSlot(slot);
    return 0;
}

// Type 0 is the full leave: it also drops the track requests, the role, the starting flag and the
// slot mask. Other types keep these, which matchmaking relies on when it leaves with 1 or 2 and
// carries on to another session.
int32_t KyGameSessionManagerBase::LeaveSession(uint32_t leaveType)
{
    static const char* const kFunction = "KyGameSessionManagerBase::LeaveSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to leave session. %d", int32_t(leaveType));
    if (leaveType == 0)
    {
        ReleaseTrackUserRequests();
        DefineDefaultRole();
    }
    if (m_net != nullptr && m_net->IsInSession() != 0)
    {
        const uint32_t state = m_net->GetState();
        // A leave or delete is already under way, so LeaveGame is not requested a second time and
        // the call counts as success.
        if (state == KYNET_STATE_SESSION_LEAVING || state == KYNET_STATE_SESSION_DELETING)
            return 0;
        const int32_t result = m_net->LeaveGame(leaveType);
        if (leaveType == 0)
        {
            m_sessionStarting = false;
            m_localSlotMask = 0;
        }
        if (result != 0)
        {
            KySessionsLogError(kFunction, "LeaveGame failed!");
            return 1;
        }
        return 0;
    }
    // LeaveGame is still passed on without an active session, but its result is ignored and the
    // call reports success.
    if (m_net != nullptr)
        m_net->LeaveGame(leaveType);
    if (leaveType == 0)
    {
        m_sessionStarting = false;
        m_localSlotMask = 0;
    }
    return 0;
}

int32_t KyGameSessionManagerBase::StartSessionLobby()
{
    if (m_net == nullptr)
    {
        KySessionsLogError("KyGameSessionManagerBase::StartSessionLobby", "NO KYNET CREATED");
        return 1;
    }
    // OnSessionStarted comes first; in KyGameSessionManager it begins the metrics and performance
    // sessions before the lobby is requested.
    OnSessionStarted();
    m_net->StartSessionLobby();
    return 0;
}

// Just raises the flag. A LeaveSession with type 0 lowers it again.
int32_t KyGameSessionManagerBase::StartingSession()
{
    static const char* const kFunction = "KyGameSessionManagerBase::StartingSession";
    KyLog(kLogDebug, g_logChannelNetwork, kFunction, "ENTERING");
    m_sessionStarting = true;
    KyLog(kLogDebug, g_logChannelNetwork, kFunction, "EXITING");
    return 0;
}

// Called by a search that is going away, with the manager that registered itself as self. The
// comparison keeps a notice from an older search from clearing the pointer to a newer one.
void KyGameSessionManagerBase::OnSearchDestroyed(void* self, IKyNetSessionSearch* search)
{
    auto* manager = static_cast<KyGameSessionManagerBase*>(self);
    if (manager->m_search == search)
        manager->m_search = nullptr;
}

// Forgets the search and detaches the listener before Release, so destruction triggered by the
// release does not call back into this manager. Does nothing when there is no search.
void KyGameSessionManagerBase::DestroySearch()
{
    IKyNetSessionSearch* search = m_search;
    m_search = nullptr;
    if (search != nullptr)
    {
        search->SetDestroyedListener(nullptr, this);
        search->Release();
    }
}

// Starts an asynchronous search: true means the request was made, and the outcome is read later
// through the completion flag and result count. The checks come first, so a call refused by them
// leaves the previous search and its results usable.
bool KyGameSessionManagerBase::StartSessionSearch(int32_t slot, uint32_t searchKind, int32_t value, bool flag,
                                                  int32_t versionId)
{
    static const char* const kFunction = "KyGameSessionManagerBase::StartSessionSearch";
    if (m_net == nullptr)
    {
        KySessionsLogError(kFunction, "IKyNet not created!");
        return false;
    }
    if (!HasUsableConnection(kFunction))
        return false;
    if (m_users == nullptr)
    {
        KySessionsLogError(kFunction, "No user manager");
        return false;
    }
    KyGameUser* user = FindSignedInLocalUser(slot);
    if (user == nullptr)
    {
        KySessionsLogError(kFunction, "No user found. You cannot session search");
        return false;
    }
    if (user->GetPlatformUser()->IsGuest())
    {
        KySessionsLogError(kFunction, "Not an actual signed in user. You cannot session search");
        return false;
    }
    DestroySearch();
    // Zeroing the count makes JoinOnlineSession refuse every index until new results arrive.
    m_searchResultCount = 0;
    m_searchComplete = false;
    m_ownerSlot = slot;
    if (!RecreateSessionProps())
        return false;
    WriteGameSettings(m_props, searchKind, 0, value, flag, versionId);
    KyLog(kLogDebug, g_logChannelNetwork, kFunction, "Creating game search.");
    IKyNetSessionSearch* search = nullptr;
    const int32_t result = m_net->CreateSessionSearch(m_ownerSlot, kMaxSearchResults, searchKind != 0, m_props, search);
    // Kept even when the result reports failure, so that a search object handed out anyway is
    // released by the next DestroySearch.
    if (search != nullptr)
    {
        m_search = search;
        search->SetDestroyedListener(&KyGameSessionManagerBase::OnSearchDestroyed, this);
    }
    if (result != 0)
    {
        KySessionsLogError(kFunction, "Creating game search failed!");
        return false;
    }
    return true;
}

// Keeps count within the fixed array: the slot is written only while count is below the limit, and
// a full record is left unchanged.
bool KyGameSessionManagerBase::AppendJoinPlayer(KyNetJoinRequestRecord& record, const KyNetJoinPlayerEntry& entry)
{
    if (record.count >= uint32_t(kKyNetMaxJoiningPlayers))
        return false;
    record.entries[record.count++] = entry;
    return true;
}

// Collects the local users that have both a platform user and a network player. Entries are packed
// but keep the user's own index: if users 0 and 2 qualify and 1 does not, count is 2 and
// entries[1].localUserIndex is 2. No qualifying user still returns 0; too many return 1 and the
// callers drop the record.
int32_t KyGameSessionManagerBase::BuildJoinRecord(KyNetJoinRequestRecord& record)
{
    record.Clear();
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = m_users->GetLocalGameUser(i);
        if (user == nullptr || user->GetPlatformUser() == nullptr || user->GetNetworkPlayer() == nullptr)
            continue;
        // Starting values for a GetUserRole that writes nothing; the one in KyGameSessionManager
        // sets 0 and 1.
        int32_t role = -1, roleFlag = 1;
        GetUserRole(role, roleFlag, user);
        KyNetJoinPlayerEntry entry;
        entry.onlineId = user->GetPlatformUser()->GetSteamId();
        entry.memberId = user->GetNetworkPlayer()->GetOnlineId();
        entry.localUserIndex = i;
        entry.roleType = role;
        entry.roleCount = uint8_t(roleFlag);
        entry.entryFlag = 0;
        if (!AppendJoinPlayer(record, entry))
        {
            KyLog(kLogError, g_logChannelNetwork, "KyGameSessionManagerBase::BuildJoinRecord",
                  "Failed to add local player to join session struct. Local user index: %d", i);
            return 1;
        }
    }
    return 0;
}

void KyGameSessionManagerBase::JoinAsOnlineSession()
{
    // A game playing in its local session (every start seats its first user
    // in one, and a network error returns the session to local) joins
    // another machine's lobby as an online session: the network layer
    // refuses joins of a local one.
    // The network layer's online session type (beside KYNET_SESSIONTYPE_LOCAL).
    constexpr uint32_t kOnlineSessionType = 1;
    // IsInSession returns a session type and not a plain yes or no. Elsewhere nonzero is enough,
    // but here the exact type matters. The join functions call this right before their network
    // request.
    if (m_net != nullptr && m_net->IsInSession() == KYNET_SESSIONTYPE_LOCAL)
        m_net->SetSessionType(kOnlineSessionType);
}

// Turns an index from the result list into a live search entry by room id, then joins through
// JoinMPSession. The saved list can outlast the search, since OnSearchDestroyed clears only
// m_search, so a valid index may still find nothing and return 1.
int32_t KyGameSessionManagerBase::JoinOnlineSession(int32_t slot, int32_t resultIndex)
{
    static const char* const kFunction = "KyGameSessionManagerBase::JoinOnlineSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to join online session. Game number index:%d",
          resultIndex);
    if (m_net == nullptr || resultIndex < 0 || resultIndex >= m_searchResultCount)
        return 1;
    if (!HasUsableConnection(kFunction))
        return 1;
    m_ownerSlot = slot;
    IKyNetSessionSearch* result =
        m_search != nullptr ? FindSearchResultByRoomId(m_search, m_searchResults[resultIndex].m_roomId) : nullptr;
    if (result == nullptr)
    {
        KySessionsLogError(kFunction, "GetSearchResultAtIndex failed!");
        return 1;
    }
    return JoinMPSession(slot, result);
}

// Common join for a chosen search result and for the party leader's room, which matchmaking wraps
// as a one-result search. Returning 0 means the request was accepted; whether the join succeeds
// shows later in the session status and pending error.
int32_t KyGameSessionManagerBase::JoinMPSession(int32_t slot, IKyNetSessionSearch* search)
{
    static const char* const kFunction = "KyGameSessionManagerBase::JoinMPSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to join online session");
    if (!HasUsableConnection(kFunction))
        return 1;
    if (m_users == nullptr)
    {
        KySessionsLogError(kFunction, "No user manager");
        return 1;
    }
    if (search == nullptr || m_net == nullptr)
    {
        KySessionsLogError(kFunction, "No session search result");
        return 1;
    }
    m_ownerSlot = slot;
    KyNetJoinRequestRecord record;
    if (BuildJoinRecord(record) != 0)
        return 1;
    JoinAsOnlineSession();
    if (m_net->JoinSessionFromSearchResults(record, search) != 0)
    {
        KySessionsLogError(kFunction, "KyGameSessionManagerBase::JoinMPSession(): Joining a game failed!");
        return 1;
    }
    return 0;
}

// Problems are gathered in failure so that they share one exit that logs and leaves 12 pending. A
// missing connection returns directly instead, which preserves the 10 set by HasUsableConnection.
int32_t KyGameSessionManagerBase::JoinSessionWithJoinCodeSessionData(int32_t slot)
{
    static const char* const kFunction = "KyGameSessionManagerBase::JoinSessionWithJoinCodeSessionData";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to join session with join code session data.");
    const char* failure = nullptr;
    if (m_net == nullptr)
        failure = "Failed!";
    else if (!HasUsableConnection(kFunction))
        return 1;
    else if (slot == -1)
        failure = "localUserIndex is not valid";
    else if (m_joinCodeRoomId == 0)
        failure = "joinCodeSessionData data is not valid";
    if (failure == nullptr)
    {
        m_ownerSlot = slot;
        KyNetJoinRequestRecord record;
        if (BuildJoinRecord(record) != 0)
            return 1;
        // The network layer takes the room's account number.
        JoinAsOnlineSession();
        // The cast keeps the low 32 bits of the room id.
        if (m_net->JoinSessionWithJoinCodeData(record, uint32_t(m_joinCodeRoomId)) == 0)
        {
            OnSessionStarted();
            return 0;
        }
        failure = "KyGameSessionManagerBase::JoinSessionWithJoinCodeSessionData():  JoinSessionWithJoinCodeData failed!";
    }
    KySessionsLogError(kFunction, failure);
    m_pendingError = kSessionsErrorRequestFailed;
    return 1;
}

int32_t KyGameSessionManagerBase::JoinInvitedSession(int32_t slot)
{
    static const char* const kFunction = "KyGameSessionManagerBase::JoinInvitedSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Trying to join invited session.");
    const char* failure = nullptr;
    if (m_net == nullptr)
        failure = "Failed!";
    else if (!HasUsableConnection(kFunction))
        return 1;
    else
    {
        // The invite is used up once a join is attempted, whether or not it succeeds. With no
        // usable connection this line is not reached and the invite stays.
        m_hasInvite = false;
        if (slot == -1)
            failure = "localUserIndex is not valid";
    }
    if (failure == nullptr)
    {
        m_ownerSlot = slot;
        if (slot < 32)
            m_localSlotMask |= 1u << slot;
        // The role is written into a copy, so the stored invite stays as received.
        KyNetInviteInfo invite = m_inviteInfo;
        GetInviteRole(invite.value0, invite.value1);
        JoinAsOnlineSession();
        if (m_net->JoinGameFromInviteInfo(slot, invite) == 0)
        {
            OnSessionStarted();
            return 0;
        }
        failure = "KyGameSessionManagerBase::JoinInvitedSession():  JoinGameFromInviteInfo failed!";
    }
    KySessionsLogError(kFunction, failure);
    m_pendingError = kSessionsErrorRequestFailed;
    return 1;
}

// A stored invite with a lobby id answers at once. Otherwise the network layer looks through the
// command line and is handed m_inviteInfo to fill, which needs a signed-in user who is not a
// guest. m_hasInvite is not changed here.
bool KyGameSessionManagerBase::DetermineHasInvite(int32_t slot, const char* commandLine)
{
    static const char* const kFunction = "KyGameSessionManagerBase::DetermineHasInvite";
    if (m_hasInvite && m_inviteInfo.lobbyId != 0)
        return true;
    KyGameUser* user = FindSignedInLocalUser(slot);
    if (user == nullptr || user->GetPlatformUser()->IsGuest() || m_net == nullptr)
        return false;
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Checking for game invites");
    const bool found =
        m_net->GetInviteInfoFromCommandLine(m_inviteInfo, user->GetPlatformUser()->GetSteamId(), commandLine);
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Done checking for game invites");
    return found;
}

int32_t KyGameSessionManagerBase::QueryGameInviteSessionData(const KyNetInviteInfo& invite)
{
    if (m_net == nullptr)
    {
        KyLog(kLogError, g_logChannelSystem, "KyGameSessionManagerBase::QueryGameInviteSessionData", "kynet is null");
        return 1;
    }
    // At most one query is tracked: the earlier data is given back before its pointer is replaced.
    if (m_inviteSessionData != nullptr)
        m_net->ReleaseInviteSessionData(m_inviteSessionData);
    m_inviteSessionData = nullptr;
    return m_net->QueryInviteSessionProperties(invite, &m_inviteSessionData);
}

// Available means finished, not successful: a failed query also returns true, so the caller must
// look at the state. out is written only on true. The manager keeps ownership, and the pointer is
// no longer valid after ReleaseGameInviteSessionData or the next query.
bool KyGameSessionManagerBase::IsGameInviteSessionDataAvailable(IKyNetGameInviteSessionData*& out) const
{
    static const char* const kFunction = "KyGameSessionManagerBase::IsGameInviteSessionDataAvailable";
    if (m_net == nullptr)
    {
        KyLog(kLogError, g_logChannelSystem, kFunction, "kynet is null");
        return false;
    }
    if (m_inviteSessionData == nullptr)
    {
        KyLog(kLogError, g_logChannelSystem, kFunction, "not currently tracking invite session data");
        return false;
    }
    const int32_t state = m_inviteSessionData->GetState();
    if (state != IKyNetGameInviteSessionData::kStateReady && state != IKyNetGameInviteSessionData::kStateFailed)
        return false;
    out = m_inviteSessionData;
    return true;
}

// The data has to go back through the network layer that supplied it, so without one the pointer
// is kept. Calling this with nothing tracked is harmless.
void KyGameSessionManagerBase::ReleaseGameInviteSessionData()
{
    if (m_inviteSessionData == nullptr)
        return;
    if (m_net == nullptr)
    {
        KyLog(kLogError, g_logChannelSystem, "KyGameSessionManagerBase::ReleaseGameInviteSessionData", "kynet is null");
        return;
    }
    m_net->ReleaseInviteSessionData(m_inviteSessionData);
    m_inviteSessionData = nullptr;
}
