// What the session manager does on each notification of the network layer,
// and its per-frame update, which runs the network system (and so delivers
// the notifications), shows the pending network error and broadcasts the
// on-hold users.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"

namespace
{
// Both markers are negative, so they can't be mistaken for a pending error, which is positive in
// these tables, or for 0, which means no change. MapErrorCode replaces them before anything is
// stored.
constexpr int32_t kCallbacksNotHandled = -2;
constexpr int32_t kCallbacksEndingStarting = -3;
// Error code to pending network error, on the return to idle and on the
// ending states; 0 leaves the pending error as it is.
constexpr int32_t kCallbacksIdleTable[17] = {0, 0, 10, 10, 10, 0, 13, 12, 5, 16, 2, 17, 0, 1, 0, 14, 15};
// Differs from the idle table in codes 1, 5, 7, 10, 12, 14 and 16. Code 5, for example, leaves the
// pending error alone on the return to idle but gives 6 here. Both tables must keep 17 entries,
// the bound MapErrorCode checks before indexing.
constexpr int32_t kCallbacksEndingTable[17] = {0,  kCallbacksNotHandled, 10, 10, 10, 6, 13, kCallbacksNotHandled, 5,
                                               16, kCallbacksEndingStarting, 17, kCallbacksNotHandled, 1,
                                               kCallbacksNotHandled, 14, kCallbacksNotHandled};
}  // namespace

// Looks the code up in the table for the kind of transition, resolves the two markers, then stores
// the result for Update to show. Code 10 gives 2 on the return to idle; on an ending state it
// gives 9 while m_sessionStarting is set and 12 otherwise. Codes of 17 and above change nothing on
// idle, but on an ending state they are logged and become 2.
void KyGameSessionManagerBase::MapErrorCode(uint32_t errorCode, bool ending)
{
    int32_t mapped = 0;
    if (!ending)
        mapped = errorCode < 17 ? kCallbacksIdleTable[errorCode] : 0;
    else
        mapped = errorCode < 17 ? kCallbacksEndingTable[errorCode] : kCallbacksNotHandled;
    if (mapped == kCallbacksNotHandled)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyGameSessionManagerBase::HandleChangeToSessionEndingState",
              "KyGameSessionManagerBase::HandleChangeToSessionEndingState - Got an error that not handled "
              "specifically. Code: %d",
              int32_t(errorCode));
        mapped = 2;
    }
    else if (mapped == kCallbacksEndingStarting)
        mapped = m_sessionStarting ? 9 : 12;
    // A zero result doesn't clear anything: an error noted earlier stays pending until Update has
    // shown it. A nonzero one replaces it, so the last error mapped before the next Update is the
    // one displayed.
    if (mapped != 0)
        m_pendingError = mapped;
}

// Calls the given member function on each local user that exists, skipping empty slots. The user
// manager and its count are read again on every pass, so a hook may change either while the loop
// runs.
void KyGameSessionManagerBase::ForEachLocalUser(void (KyGameSessionManagerBase::*hook)(KyGameUser*))
{
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetCreatedUserCount(); ++i)
        if (KyGameUser* user = m_users->GetLocalGameUser(i))
            (this->*hook)(user);
}

// Runs in a fixed order: the hooks for leaving game play, the work of the new state, the
// replication reset, and last HandleNetworkErrorCode, which therefore sees the flags and the
// pending error already updated.
void KyGameSessionManagerBase::NotifyStateChange(uint32_t oldState, uint32_t newState, uint32_t errorCode)
{
    KyLog(kLogDebug, g_logChannelDefault, "KyGameSessionManagerBase::NotifyStateChange",
          "OLD STATE: %d NEW STATE: %d Err Code: %d", int32_t(oldState), int32_t(newState), int32_t(errorCode));
    // Runs before the switch, so the hooks still find m_inGamePlay and m_sessionStarting as they
    // were during play.
    if (oldState == KYNET_STATE_SESSION_PLAYING && newState != KYNET_STATE_SESSION_PLAYING)
        ForEachLocalUser(&KyGameSessionManagerBase::OnUserLeftGamePlay);
    switch (newState)
    {
    case KYNET_STATE_SESSION_IDLE:
        if (oldState == KYNET_STATE_SESSION_LEAVING && m_net != nullptr)
        {
            // Still being in a session after leaving one means the local state must start afresh:
            // both progress flags are dropped and the slot mask is rebuilt from the players the
            // network layer holds. Local players in slots 0 and 2, for example, give a mask of 5.
            if (m_net->IsInSession() != 0)
            {
                m_sessionStarting = false;
                m_inGamePlay = false;
                m_localSlotMask = 0;
                for (int32_t slot = 0; slot < kMaxLocalSlots; ++slot)
                    if (m_net->GetLocalPlayerByUserIndex(slot) != nullptr)
                        m_localSlotMask |= 1u << slot;
            }
            // A leave that ends without an error keeps the session type and maps nothing; only a
            // failed one falls back to type 0 and notes the error.
            if (errorCode != 0)
            {
                KyLog(kLogDebug, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyStateChange",
                      "Going to local match because going back to idle in KYNET");
                m_net->SetSessionType(0);
                MapErrorCode(errorCode, false);
            }
        }
        else
            MapErrorCode(errorCode, false);
        break;
    case KYNET_STATE_SESSION_LOBBY:
        // Only a client that has just come out of hosting or joining reads the settings here. The
        // host is excluded, and so is a machine whose session is already starting.
        if (m_net != nullptr && m_net->IsInSession() != 0 && !m_net->IsHost() && !m_sessionStarting &&
            (oldState == KYNET_STATE_SESSION_HOSTING || oldState == KYNET_STATE_SESSION_JOINING))
            ReadGameSettings();
        break;
    case KYNET_STATE_SESSION_PLAYING:
        KyLog(kLogDebug, g_logChannelDefault, "KyGameSessionManagerBase::NotifyStateChange",
              "Transitioning to game play state");
        m_inGamePlay = true;
        StartingSession();
        // Pairs with the check at the top of the function: a repeated playing notification runs
        // StartingSession again, but doesn't tell the users a second time that they entered game
        // play.
        if (oldState != KYNET_STATE_SESSION_PLAYING)
            ForEachLocalUser(&KyGameSessionManagerBase::OnUserEnteredGamePlay);
        break;
    case KYNET_STATE_SESSION_ENDING:
    case KYNET_STATE_SESSION_LEAVING:
        m_inGamePlay = false;
        // Must come before MapErrorCode, which reads this flag. Error code 10 while leaving a
        // session therefore maps to 12, whereas the same code on the ending state during a start
        // maps to 9.
        if (newState == KYNET_STATE_SESSION_LEAVING && m_sessionStarting && m_net != nullptr &&
            m_net->IsInSession() != 0)
            m_sessionStarting = false;
        MapErrorCode(errorCode, true);
        break;
    default:
        break;
    }
    // A session that ends or breaks takes its replicated entities with it.
    if ((newState == KYNET_STATE_SESSION_ENDING || newState == KYNET_STATE_SESSION_LEAVING ||
         newState == KYNET_STATE_SESSION_DELETING) &&
        m_replication != nullptr)
        m_replication->Reset();
    HandleNetworkErrorCode(oldState, newState, errorCode);
}

// Binds a network player to a game user, settles the session indices, and only then tells the
// hooks and listeners. The order matters: by the time OnUserJoinedSession and m_playerJoined run,
// the user has its player, its final index and its on-hold state.
void KyGameSessionManagerBase::NotifyPlayerJoined(IKyNetPlayer* player)
{
    if (player == nullptr)
        return;
    KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyPlayerJoined",
          "Player 0x%p \"%s\" joined; Is Host: %d; index %u; nat type: %d.", static_cast<void*>(player), "",
          int32_t(player->IsHost()), uint32_t(player->GetLocalUserIndex()), int32_t(player->GetNatType()));
    if (m_users == nullptr)
        return;
    KyGameUser* user = nullptr;
    // A local player is matched by its user index. A remote one keeps the user already bound to
    // it, if there is one, and otherwise takes a free remote user; with none free, the join goes
    // no further.
    if (player->IsLocal())
        user = m_users->GetLocalGameUserIncludingOnHold(player->GetLocalUserIndex());
    else
    {
        user = m_users->FindGameUserByNetworkPlayerIncludingOnHold(player);
        if (user == nullptr)
            user = m_users->FindFreeRemoteUser();
    }
    if (user == nullptr)
        return;
    const int32_t newIndex = KyGameSessionUtils::GetSessionPlayerIndexOf(player);
    const int32_t oldIndex = user->GetSessionPlayerIndex();
    KyGameUser* other = m_users->TakeSessionIndex(newIndex);
    user->SetNetworkPlayer(player);
    if (other != nullptr && other != user)
    {
        // The index moves to the joining player; its holder takes the first free one.
        user->SetSessionPlayerIndex(newIndex);
        // The joining user holds the new index for the duration of this call, so the search can't
        // hand that index out as free. Its old index is put back straight afterwards.
        const int32_t freeIndex = m_users->GetFirstFreeGameUserIndex();
        user->SetSessionPlayerIndex(oldIndex);
        other->SetSessionPlayerIndex(newIndex);
        // Both events are sent while the two users still carry their old indices; the new ones are
        // set afterwards. Say the joining user has 3, the holder has 0 and 1 is free: listeners
        // hear holder 0 to 1, then user 3 to 0, and only then do the holder become 1 and the user
        // 0.
        m_sessionIndexChanged.Invoke(other, newIndex, freeIndex);
        m_sessionIndexChanged.Invoke(user, oldIndex, newIndex);
        other->SetSessionPlayerIndex(freeIndex);
    }
    else if (oldIndex != -1 && oldIndex != newIndex)
        m_sessionIndexChanged.Invoke(user, oldIndex, newIndex);
    user->SetSessionPlayerIndex(newIndex);
    if (IsNetworkSessionActive())
    {
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyPlayerJoined",
              "Setting user with new session index %d to be on hold", newIndex);
        user->SetOnHold(true);
    }
    if (player->IsLocal())
        user->SetProfileReady(user->m_profile != nullptr);
    OnUserJoinedSession(user);
    m_playerJoined.Invoke(user);
    if (player->IsLocal())
    {
        const int32_t slot = player->GetLocalUserIndex();
        // Shifting a 32-bit value by a negative amount or by 32 and more is undefined in C++, so
        // slots outside 0 to 31 leave the mask untouched.
        if (slot >= 0 && slot < 32)
            m_localSlotMask |= 1u << slot;
        OnUserEnteredGamePlay(user);
    }
}

// Undoes what NotifyPlayerJoined set up: the user's binding, its on-hold state and the local slot
// bit. The player is still read by the log line at the end, so it must remain valid until this
// returns.
void KyGameSessionManagerBase::NotifyPlayerLeaving(IKyNetPlayer* player)
{
    // Done before the early return, so the cached pointer to a departing player is dropped even
    // when there is no user manager.
    if (player != nullptr && player == m_firstLocalPlayer)
        m_firstLocalPlayer = nullptr;
    if (m_users == nullptr || player == nullptr)
        return;
    // Its answers no longer count towards letting an on-hold user in.
    m_users->ForgetOnHoldProfileStatus(player);
    if (KyGameUser* user = m_users->FindGameUserByNetworkPlayerIncludingOnHold(player))
    {
        if (m_net != nullptr && m_net->GetState() == KYNET_STATE_SESSION_PLAYING)
            OnUserLeftGamePlay(user);
        // Listeners to m_playerLeaving get the user before its platform binding is reset; those of
        // m_playerLeft get it afterwards, so anything that needs the binding belongs in the first
        // event.
        m_playerLeaving.Invoke(user);
        user->ResetPlatformBinding();
        user->SetOnHold(false);
        m_playerLeft.Invoke(user);
    }
    // Outside the user lookup on purpose of the mask: the slot bit is cleared even if no game user
    // was found for the player.
    if (player->IsLocal())
    {
        const int32_t slot = player->GetLocalUserIndex();
        if (slot >= 0 && slot < 32)
            m_localSlotMask &= ~(1u << slot);
    }
    KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyPlayerLeaving",
          "Player 0x%p \"%s\" leaving; Is Host: %d; index %u; nat type: %d.", static_cast<void*>(player), "",
          int32_t(player->IsHost()), uint32_t(player->GetLocalUserIndex()), int32_t(player->GetNatType()));
}

void KyGameSessionManagerBase::NotifyNewHost(IKyNetPlayer* player)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyNewHost";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "ENTER");
    if (m_users != nullptr && player != nullptr)
    {
        KyGameUser* user = m_users->FindGameUserBySessionIndex(KyGameSessionUtils::GetSessionPlayerIndexOf(player));
        // A joining machine hears of the host before the host's user is made,
        // while its own user may still hold that index from its local
        // session: the listeners hear of the host's own user, or of none.
        if (user != nullptr && user->GetNetworkPlayer() != player)
            user = m_users->FindGameUserByNetworkPlayerIncludingOnHold(player);
        // The user can be null here, so listeners must accept that.
        m_newHost.Invoke(user);
        m_users->RecomputeHostFlag();
    }
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "EXIT");
}

void KyGameSessionManagerBase::NotifyPeerConnectedPlayer(IKyNetPlayer* player)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyPeerConnectedPlayer";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "ENTER");
    if (m_users != nullptr)
    {
        KyGameUser* user = m_users->FindGameUserByNetworkPlayerIncludingOnHold(player);
        // The handler is called even when no user matches and then receives null; the event below
        // is sent only for a user that was found.
        HandlePeerConnectedPlayer(user);
        if (user != nullptr)
            m_peerConnected.Invoke(user);
    }
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "EXIT");
}

void KyGameSessionManagerBase::NotifyGameSearchComplete(IKyNetSessionSearch* search, uint32_t error)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyGameSearchComplete";
    // Cleared before the error check, so a failed search leaves no results of an earlier one
    // behind.
    m_searchResultCount = 0;
    if (error != 0 || search == nullptr)
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Game search failed!!!");
    else
    {
        const int32_t total = GetSearchResultTotal(search);
        KyLog(kLogDebug, g_logChannelNetwork, kFunction, "Game search 0x%p completed successfully, %u results.",
              static_cast<void*>(search), uint32_t(total));
        for (int32_t i = 0; i < total; ++i)
        {
            if (!IsSearchResultValid(search, i))
            {
                KyLog(kLogWarning, g_logChannelDefault, kFunction,
                      "There was an invalid search result at index %d. Skipping index", i);
                continue;
            }
            KyGameSearchResultRecord record;
            if (!CreateGameSearchResult(record, search, i))
                continue;
            KyLog(kLogDebug, g_logChannelNetwork, kFunction, "Search result %u: Room Id: %llu", uint32_t(i),
                  static_cast<unsigned long long>(record.m_roomId));
            // The array is full: the remaining results are dropped. Skipped results take no place,
            // so the kept ones are contiguous from index 0, which the shuffle below relies on.
            if (m_searchResultCount >= kMaxSearchResults)
                break;
            m_searchResults[m_searchResultCount++] = record;
        }
        // Players spread over the sessions found rather than all joining the first.
        for (int32_t i = 0; i < m_searchResultCount; ++i)
            std::swap(m_searchResults[i], m_searchResults[std::rand() % m_searchResultCount]);
    }
    // Set on failure too, so code waiting for the search sees it end either way; a failure shows
    // as a count of 0.
    m_searchComplete = true;
}

void KyGameSessionManagerBase::NotifyInviteReceived(const KyNetInviteInfo& invite)
{
    m_hasInvite = true;
    // The event passes the address of this stored copy rather than the caller's reference. The
    // next invite overwrites it, so a listener that needs the details for longer should copy them.
    m_inviteInfo = invite;
    m_gameInvite.Invoke(&m_inviteInfo);
}

void KyGameSessionManagerBase::NotifySignOut() { HandleSystemSignOut(); }

void KyGameSessionManagerBase::NotifyUpdatedSessionProperties()
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyUpdatedSessionProperties";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "ENTER");
    if (m_net != nullptr)
    {
        ReadGameSettings();
        // The properties object is created on the first update and reused after that. If creation
        // yields nothing, the copying below is skipped.
        if (m_props == nullptr)
            PlatformKyNetSessionProps::Create(m_props);
        IKyNetSessionProps* current = m_net->GetSessionProps();
        if (current != nullptr && m_props != nullptr)
        {
            // Start from 0, so a lookup that writes nothing leaves the join code at 0 and the
            // session not private.
            int32_t value = 0, flag = 0;
            current->GetIntPropByName("joincode", value);
            current->GetIntPropByName("private", flag);
            WriteGameSettings(m_props, m_net->IsInSession(), current->GetVisibility(), value, flag != 0,
                              GetSessionVersionId(current));
        }
    }
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "EXIT");
}

void KyGameSessionManagerBase::NotifyConnectionLevelChange(uint32_t level)
{
    m_connectionLevel = level;
    KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyConnectionLevelChange",
          "Network connection level changed: %d", int32_t(level));
    // The level is recorded in every case, but only a loss during a session is reported. It
    // replaces whatever error was pending with 10, the value that error codes 2 to 4 also map to.
    if (level != kConnected && m_net != nullptr && m_net->IsInSession() != 0)
    {
        m_pendingError = 10;
        OnNetworkConnectionLost(true);
    }
}

void KyGameSessionManagerBase::GetUserRoleValues(int32_t slot, int32_t& outRole, int32_t& outFlag)
{
    // Defaults for a slot without a user, so the caller gets defined values in both outputs.
    outRole = -1;
    outFlag = 1;
    if (KyGameUser* user = m_users != nullptr ? m_users->GetLocalGameUser(slot) : nullptr)
        GetUserRole(outRole, outFlag, user);
}

void KyGameSessionManagerBase::NotifyLocalPlayerAdded(IKyNetPlayer*, int32_t slot) { m_localUserSlot.Invoke(slot); }

// Wraps the two values in a record whose name stays empty and whose m_value stays 0. The record
// lives on the stack, so the pointer handed on is good only until the call returns.
void KyGameSessionManagerBase::NotifyRemoteJoinSession(uint64_t roomId, int32_t challengeKey)
{
    KyGameSessionRemoteJoinRecord record;
    record.m_roomId = roomId;
    record.m_challengeKey = challengeKey;
    NotifyRemoteJoinSession(&record);
}

void KyGameSessionManagerBase::NotifyRemoteJoinSession(const void* request)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyRemoteJoinSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "ENTER");
    m_searchResultCount = 0;
    StartRemoteJoinSession(m_ownerSlot, request);
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "EXIT");
}

void KyGameSessionManagerBase::NotifyGameSessionReady()
{
    KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionManagerBase::NotifyGameSessionReady",
          "Game session ready event");
    OnGameSessionReady();
}

PlatformUser* KyGameSessionManagerBase::GetPlatformUserOfLocalSlot(int32_t slot) const
{
    const KyGameUser* user = m_users != nullptr ? m_users->GetLocalGameUser(slot) : nullptr;
    return user != nullptr ? user->GetPlatformUser() : nullptr;
}

PlatformUser* KyGameSessionManagerBase::FindPlatformUserByOnlineId(uint64_t id) const
{
    const KyGameUser* user = m_users != nullptr ? m_users->FindGameUserByOnlineId(id) : nullptr;
    return user != nullptr ? user->GetPlatformUser() : nullptr;
}

// Shows the error first, then runs the network, then sends. An error raised by this frame's
// network update is therefore displayed on the next call. Nothing happens until m_initialized is
// set, and the startup credit is kept until then.
void KyGameSessionManagerBase::Update(float dt)
{
    if (!m_initialized)
        return;
    // Taken before the credit is added: replication gets the plain frame time, while the network
    // and the on-hold timer get the credited one. With dt 0.016 and a credit of 0.5, the network
    // advances by 0.516 and replication by 0.016; the next frame has no credit.
    const float frameTime = dt;
    dt += m_startupCredit;
    m_startupCredit = 0.0f;
    // Looked up anew so that notifications delivered during the network update don't find a
    // pointer left from an earlier frame.
    KyGameUser* first = m_users != nullptr ? m_users->GetFirstSessionLocalUserIncludingOnHold() : nullptr;
    m_firstLocalPlayer = first != nullptr ? first->GetNetworkPlayer() : nullptr;
    if (m_pendingError != 0)
    {
        DisplayNetworkError();
        m_pendingError = 0;
    }
    if (m_net != nullptr)
        m_net->Update(dt);
    // The network's update may have made the local players (a hosting that
    // has just completed): what this frame still sends (the replication's
    // frame count among it) goes out from them.
    first = m_users != nullptr ? m_users->GetFirstSessionLocalUserIncludingOnHold() : nullptr;
    m_firstLocalPlayer = first != nullptr ? first->GetNetworkPlayer() : nullptr;
    UpdateReplication(frameTime);
    UpdateSessionUsers();
    if (!IsNetworkSessionActive())
        return;
    m_onHoldBroadcastTimer += dt;
    if (m_onHoldBroadcastTimer < kOnHoldBroadcastInterval)
        return;
    const uint32_t state = m_net->GetState();
    if ((state == KYNET_STATE_SESSION_LOBBY || state == KYNET_STATE_SESSION_PLAYING) && m_net->IsHost())
        BroadcastOnHoldMask();
    // Restarts on every machine once the interval has passed, whether or not it broadcast. A
    // machine that becomes host therefore sends its first mask when its running interval ends, not
    // at once.
    m_onHoldBroadcastTimer = 0.0f;
}

// Compares the active users with the pointers remembered from the previous call. A user that
// leaves and returns to the same place between two calls causes no event, and several changes in
// one frame cause a single one.
void KyGameSessionManagerBase::UpdateSessionUsers()
{
    // Joins and departures reach the users from several places (the
    // network's notifications, the host's on-hold mask, the profile checks):
    // the list hears of the result once, after the frame's notifications.
    bool changed = false;
    const int32_t count = m_userSeats != nullptr ? std::min(m_userSeats->GetUserCount(), kWatchedUsers) : 0;
    // Runs over all watched places, not just the occupied ones: if the count falls from 3 to 2,
    // place 2 now reads null, differs from the stored pointer and is reported as a change.
    for (int32_t i = 0; i < kWatchedUsers; ++i)
    {
        const KyGameUserBase* user = i < count ? m_userSeats->GetActiveGameUser(i) : nullptr;
        changed |= user != m_sessionUsers[i];
        m_sessionUsers[i] = user;
    }
    if (changed)
        m_sessionUsersChanged.Invoke();
}

const char* KyGameSessionManagerBase::GetServiceHost(bool& outSecure)
{
    outSecure = KyGameWebService::IsSecure();
    return KyGameWebService::GetHost().c_str();
}
