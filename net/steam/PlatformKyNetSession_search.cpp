// The lobby session's search for game rooms: a public search asks the
// platform for a filtered lobby list, a friends search walks the friends who
// play this game and checks their rooms' lobby data itself.
#include <cinttypes>
#include <cstdlib>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/KyNetLog.h"
#include "net/PlatformKyNet.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/steam/PlatformKyNetSession.h"
#include "net/steam/PlatformKyNetSessionSearch.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace PlatformKyNetSessionSearching
{
// These two are the visibilities a search can ask for; ContinueSearchingMPSession refuses any
// other value.
constexpr uint32_t kVisibilityPublic = 0;
constexpr uint32_t kVisibilityFriends = 1;
// Upper bound for one public search, and also the count asked for when m_search is not a
// PlatformKyNetSessionSearch that could name its own limit.
constexpr int32_t kMaxPublicResults = 50;
// GetFriendCount and GetFriendByIndex must get the same flag, since the index counts within the
// friends that flag selects.
constexpr int32_t kFriendFlagImmediate = 4;

// A lobby value as a whole decimal number (false for missing or other text).
bool ReadRoomValue(const char* text, long long& out)
{
    // Empty text is refused here because strtoll would leave end on the terminator, which the last
    // check takes for a complete number.
    if (text == nullptr || text[0] == '\0')
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    // The whole text has to be used up: "12" gives 12, while "12 slots" stops at the blank and is
    // refused. out is already written by then, so callers may use it only after a true answer.
    return end != nullptr && *end == '\0';
}

// Holds the role manager's lock for a scope.
struct RoleLock
{
    explicit RoleLock(KyNetPlayerRoleMgr* roles) : m_roles(roles)
    {
        // A null manager makes this a no-op, as in the destructor, which gives the lock back on
        // every early return from the scope.
        if (m_roles)
            m_roles->Lock();
    }
    ~RoleLock()
    {
        if (m_roles)
            m_roles->Unlock();
    }
    KyNetPlayerRoleMgr* m_roles;
};
}  // namespace PlatformKyNetSessionSearching

using namespace PlatformKyNetSessionSearching;

PlatformKyNetSessionSearch* PlatformKyNetSession::GetPlatformSearch() const
{
    // Null when m_search is null or of another type, so callers test the answer before using it.
    return dynamic_cast<PlatformKyNetSessionSearch*>(m_search);
}

int32_t PlatformKyNetSession::CreateSessionSearch(int32_t userIndex, uint32_t ignored, bool searchFlag,
                                                  IKyNetSessionProps* requested, IKyNetSessionSearch* search)
{
    // The base answers 0 for success, and only then does the platform part start. If the base
    // refuses, this method returns 1 without touching the state.
    const bool started = KyNetSessionBase::CreateSessionSearch(userIndex, ignored, searchFlag, requested, search) == 0;
    if (started && ContinueSearchingMPSession() == 0)
    {
        // The state is tested because ContinueSearchingMPSession can also return 0 after
        // SearchFriendRooms has called Fail. Players are told of a search only while the session
        // is still searching.
        if (searchFlag && m_state == KYNET_STATE_SESSION_SEARCHING)
        {
            SendStateChangeMsg(KYNET_STATE_SESSION_SEARCHING, false);
            SendAllPlayersMsg(false);
        }
        return 0;
    }
    // Each path of ContinueSearchingMPSession that returns 1 sets the last error first, so the
    // code passed on here belongs to this failure.
    if (started)
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KyNetLastError::Get());
    return 1;
}

int32_t PlatformKyNetSession::ContinueSearchingMPSession()
{
    // The two search methods use SteamFriends, m_lobbies and m_requestedProps without testing them
    // again, so these checks have to come before the switch.
    if (SteamFriends() == nullptr || m_lobbies == nullptr)
    {
        KYNET_LOG(kLogError, "Steam is not running");
        KyNetLastError::Set(KYNET_ERROR_SYSTEM_ERROR);
        return 1;
    }
    if (m_net && !m_net->IsNotBanned())
    {
        KYNET_LOG(kLogError, "VAC BANNED!");
        KyNetLastError::Set(15);
        return 1;
    }
    if (m_requestedProps == nullptr)
    {
        KYNET_LOG(kLogError, "Null pointer m_pKyNetSessionProps !");
        KyNetLastError::Set(KYNET_ERROR_SEARCH_FAILED);
        return 1;
    }
    switch (m_requestedProps->GetVisibility())
    {
    case kVisibilityFriends: return SearchFriendRooms();
    case kVisibilityPublic: return SearchPublicRooms();
    default:
        // Nothing would ever answer such a search: it fails at once rather
        // than running until someone cancels it.
        KYNET_LOG(kLogError, "Cannot search for rooms of visibility %u", unsigned(m_requestedProps->GetVisibility()));
        KyNetLastError::Set(KYNET_ERROR_SEARCH_FAILED);
        return 1;
    }
}

int32_t PlatformKyNetSession::SearchPublicRooms()
{
    PlatformKyNetSessionSearch* search = GetPlatformSearch();
    const KyNetSearchAttribute* attributes = m_requestedProps->GetSearchAttributes();
    // A null list is accepted as long as the count is 0, since the loop below then never indexes
    // it.
    if (attributes == nullptr && m_requestedProps->GetSearchAttributeCount() != 0)
    {
        KYNET_LOG(kLogError, "Null pointer pSearchIntAttributes !");
        KyNetLastError::Set(KYNET_ERROR_SEARCH_FAILED);
        return 1;
    }
    for (uint32_t i = 0; i < m_requestedProps->GetSearchAttributeCount(); ++i)
    {
        const KyNetSearchAttribute& attribute = attributes[i];
        KYNET_LOG(kLogStatus, "Searching for atttribute: \"%s\" value %d, compare op: %d", attribute.name.CStr(),
                  attribute.value, attribute.compareOperator);
        // Operator 1 becomes an equality filter and operator 2 is accepted without adding one. Any
        // other operator is logged and left out, and the search goes on without it.
        if (attribute.compareOperator == 1)
            m_lobbies->AddRequestLobbyListNumericalFilter(attribute.name.CStr(), attribute.value,
                                                          PlatformOnlineLobbies::kCompareEqual);
        else if (attribute.compareOperator != 2)
            KYNET_LOG(kLogError, "Invalid attribute comparison operator %u", unsigned(attribute.compareOperator));
    }
    if (m_roleMgr)
    {
        // The lock spans the whole loop because the pointers from GetRoleByIndex are still read
        // after that call returns.
        RoleLock lock(m_roleMgr);
        for (int32_t i = 0; i < m_roleMgr->GetRoleTypeCount(); ++i)
        {
            const KyNetPlayerRoleMgr::RoleType* role = m_roleMgr->GetRoleByIndex(i);
            // Only roles with places to fill narrow the list. A count of 2 asks for lobbies whose
            // value under the role's key is 2 or more.
            if (role == nullptr || role->count == 0 || role->typeId < 0)
                continue;
            KYNET_LOG(kLogStatus, "Searching for role atttribute: \"%s\" value %d, compare op: %d",
                      role->attributeKey.CStr(), role->count, 2);
            m_lobbies->AddRequestLobbyListNumericalFilter(role->attributeKey.CStr(), role->count,
                                                          PlatformOnlineLobbies::kCompareEqualOrGreater);
        }
    }
    m_lobbies->AddRequestLobbyListDistanceFilter(m_requestedProps->GetSearchDistance() == 1 ? 3 : 1);
    // A room must have space for the whole group: 4 players ask for 4 free slots, while a count of
    // 0 or 1 asks for 1.
    m_lobbies->AddRequestLobbyListFilterSlotsAvailable(GetPlayerCount() > 1 ? GetPlayerCount() : 1);
    const int32_t maxResults = search ? search->GetMaxResults() : kMaxPublicResults;
    // The search's own limit can only lower the bound: 20 asks for 20 results, 200 for 50.
    m_lobbies->AddRequestLobbyListResultCountFilter(maxResults < kMaxPublicResults ? maxResults : kMaxPublicResults);
    // The filters have to be added before this call, as they shape the request it sends. The
    // handle is kept so that OnLobbyMatchList can recognise the answer.
    m_searchCall = m_lobbies->RequestLobbyList();
    return 0;
}

int32_t PlatformKyNetSession::SearchFriendRooms()
{
    PlatformKyNetSessionSearch* search = GetPlatformSearch();
    if (search == nullptr)
    {
        KYNET_LOG(kLogError, "Null pointer pSearchIntAttributes !");
        KyNetLastError::Set(KYNET_ERROR_SEARCH_FAILED);
        return 1;
    }
    search->SetLobbies(m_lobbies);
    search->ResetFriendLobbies();
    ISteamFriends* friends = SteamFriends();
    int32_t reserved = 0;
    const int32_t count = friends->GetFriendCount(kFriendFlagImmediate);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint64_t id = friends->GetFriendByIndex(i, kFriendFlagImmediate);
        uint64_t gameId = 0, lobbyId = 0;
        if (!friends->GetFriendGamePlayed(id, &gameId, &lobbyId))
            continue;
        // The low 24 bits of a Steam game id are the app id and the bits above them carry other
        // information, so only the low part is compared.
        if ((gameId & 0xFFFFFF) != (m_appId & 0xFFFFFF))
        {
            KYNET_LOG(kLogDebug, "Friend \"%" PRIu64 "\" is playing a different game", id);
            continue;
        }
        if (!PlatformOnlineLobbies::IsLobbyId(lobbyId))
        {
            KYNET_LOG(kLogDebug, "Friend \"%" PRIu64 "\" is playing same game but loby is not valid", id);
            continue;
        }
        // Tested after the friend's game and lobby were found to fit, so friends who are elsewhere
        // do not end the walk. With a limit of 5, it stops at the first fitting friend after five
        // reservations.
        if (reserved >= search->GetMaxResults())
        {
            KYNET_LOG(kLogWarning, "More friend lobbies hosting than we can display");
            break;
        }
        // Only a lobby that ReserveFriendLobby accepts is counted and has its data requested. The
        // answer comes later to OnLobbyDataUpdateSearching, which decides whether the room stays.
        if (search->ReserveFriendLobby(lobbyId))
        {
            ++reserved;
            KYNET_LOG(kLogDebug,
                      "Friend \"%" PRIu64 "\" is in potential match. Have to pull down meta data to determine", id);
            m_lobbies->RequestLobbyData(lobbyId);
        }
    }
    if (reserved > 0)
        return 0;
    KYNET_LOG(kLogError, "There are no friend lobbies found");
    // The failure is reported through Fail, and the 0 returned after it keeps CreateSessionSearch
    // from making its own change to idle as well.
    Fail(KYNET_ERROR_SEARCH_FAILED);
    return 0;
}

void PlatformKyNetSession::OnLobbyMatchList(uint64_t call, uint32_t count)
{
    // A stored handle of 0 means that no list is awaited, so a call of 0 must not match it.
    // Answers to any request but the latest are dropped.
    if (call == 0 || call != m_searchCall)
        return;
    // Cleared before the answer is handled, so the same answer arriving twice is ignored the
    // second time.
    m_searchCall = 0;
    OnSessionSearchRequest(&count, false);
}

void PlatformKyNetSession::OnSessionSearchRequest(const uint32_t* count, bool ioFailure)
{
    // An answer can come in after the search has ended; it must not disturb whatever state the
    // session is in by then.
    if (m_state != KYNET_STATE_SESSION_SEARCHING)
    {
        KYNET_LOG(kLogError,
                  "callback request failed during callback. Does not match KYNET_STATE_SESSION_SEARCHING state");
        return;
    }
    PlatformKyNetSessionSearch* search = GetPlatformSearch();
    if (count == nullptr || ioFailure || search == nullptr)
    {
        KYNET_LOG(kLogError, count == nullptr ? "pCallback is NULL" : "bIOFailure is true");
        Fail(KYNET_ERROR_SEARCH_FAILED);
        return;
    }
    search->SetLobbies(m_lobbies);
    if (search->OnSessionSearchRequest(*count) != 0)
    {
        Fail(KYNET_ERROR_SEARCH_FAILED);
        return;
    }
    // If the search is already complete it ends here. Otherwise the state stays
    // KYNET_STATE_SESSION_SEARCHING and OnLobbyDataUpdateSearching ends it as the lobby data comes
    // in.
    if (search->IsComplete())
    {
        // The listener is told before the state changes, so its callback still runs while the
        // session counts as searching.
        if (m_callbacks)
            m_callbacks->NotifyGameSearchComplete(search, 0);
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, 0);
    }
}

// Does for a friend's lobby what the platform's filters do for a public search. The first failed
// test settles the answer. The lobby's data must have arrived, so the caller uses this only after
// a successful update.
bool PlatformKyNetSession::CheckFriendRoom(uint64_t lobbyId)
{
    const KyNetSearchAttribute* attributes = m_requestedProps->GetSearchAttributes();
    for (uint32_t i = 0; attributes && i < m_requestedProps->GetSearchAttributeCount(); ++i)
    {
        const KyNetSearchAttribute& attribute = attributes[i];
        KYNET_LOG(kLogDebug, "Comparing for attribute: \"%s\" value %d, compare op: %d", attribute.name.CStr(),
                  attribute.value, attribute.compareOperator);
        long long value = 0;
        // A room that does not publish a requested attribute, or publishes it as something other
        // than a number, is dropped instead of being compared as 0.
        if (!ReadRoomValue(m_lobbies->GetLobbyData(lobbyId, attribute.name.CStr()), value))
        {
            KYNET_LOG(kLogDebug, "NULL data found going to remove this lobby \"%" PRIu64 "\" from search", lobbyId);
            return false;
        }
        if (!PlatformKyNetSessionSearch::CompareAttributeValue(attribute.value, int32_t(value),
                                                               attribute.compareOperator))
        {
            KYNET_LOG(kLogDebug,
                      "attribute value no matching: name: \"%s\" curValue: %d compare value: %d compare op: %d to "
                      "remove this lobby \"%" PRIu64 "\" from search",
                      attribute.name.CStr(), int32_t(value), attribute.value, attribute.compareOperator, lobbyId);
            return false;
        }
    }
    // Without a role manager the attributes alone decide.
    if (m_roleMgr == nullptr)
        return true;
    RoleLock lock(m_roleMgr);
    for (int32_t i = 0; i < m_roleMgr->GetRoleTypeCount(); ++i)
    {
        const KyNetPlayerRoleMgr::RoleType* role = m_roleMgr->GetRoleByIndex(i);
        if (role == nullptr)
            continue;
        long long freePlaces = 0;
        if (!ReadRoomValue(m_lobbies->GetLobbyData(lobbyId, role->attributeKey.CStr()), freePlaces))
        {
            KYNET_LOG(kLogDebug, " NULL data found for prop %s going to remove this lobby \"%" PRIu64 "\" from search",
                      role->attributeKey.CStr(), lobbyId);
            return false;
        }
        // A room is dropped when it has fewer free places than this machine
        // needs; more free places than needed are welcome.
        if (freePlaces < role->count)
        {
            KYNET_LOG(kLogDebug,
                      "role value no matching: name: \"%s\" curValue: %d compare value: %d compare op: %d to remove "
                      "this lobby \"%" PRIu64 "\" from search",
                      role->attributeKey.CStr(), int32_t(freePlaces), role->count, -2, lobbyId);
            return false;
        }
    }
    return true;
}

bool PlatformKyNetSession::OnLobbyDataUpdateSearching(uint64_t lobbyId, bool success)
{
    // False tells the caller that the update was not meant for a search; true below means it was
    // taken, even when there was nothing to update.
    if (m_state != KYNET_STATE_SESSION_SEARCHING)
        return false;
    PlatformKyNetSessionSearch* search = GetPlatformSearch();
    if (search == nullptr || m_requestedProps == nullptr)
        return true;
    // A lobby whose data could not be fetched is invalidated at once, since there is nothing to
    // check it against.
    if (!success)
        search->InvalidateSearchRequest(lobbyId);
    else if (m_requestedProps->GetVisibility() == kVisibilityFriends)
    {
        KYNET_LOG(kLogDebug, "Lobby Data coming in during a search of FRIENDS ONLY lobbies");
        if (CheckFriendRoom(lobbyId))
            search->UpdateSearchResult(lobbyId);
        else
            search->InvalidateSearchRequest(lobbyId);
    }
    else if (m_requestedProps->GetVisibility() == kVisibilityPublic)
        search->UpdateSearchResult(lobbyId);
    // Tested after every update, because a dropped room can finish the search just as an accepted
    // one can.
    if (search->IsComplete())
    {
        KYNET_LOG(kLogDebug, "Search is complete");
        if (m_callbacks)
            m_callbacks->NotifyGameSearchComplete(search, 0);
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, 0);
    }
    return true;
}

int32_t PlatformKyNetSession::OnErrorSearching(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during SEARCHING: %d", int(error));
    const int32_t result = KyNetSessionBase::OnErrorSearching(error);
    // Forgetting the handle makes OnLobbyMatchList ignore a list that still arrives for the failed
    // search.
    m_searchCall = 0;
    if (m_search)
    {
        // Cancelled before the listener hears of it, so the callback receives a search that has
        // already been stopped, together with the error.
        m_search->Cancel();
        if (m_callbacks)
            m_callbacks->NotifyGameSearchComplete(m_search, error);
    }
    return result;
}
