// Matchmaking: search, join the results in turn, host when asked and nothing
// could be joined, follow the party leader, and leave in order.
#include "game/online/KyGameSessionMatchMaking.h"

#include <cstring>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionOperation_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"
#include "net/session/IKyNetSessionSearch.h"

// The party leader's room as the single result of a search: what the session
// manager's join by search result takes.
class KyGameSessionRemoteJoinSearch : public IKyNetSessionSearch
{
public:
    // Call before handing the object to a join, since the lookups below answer from m_result.
    // Starting from a fresh result keeps fields of the previous target from mixing with the new
    // one.
    void Set(const KyGameSessionRemoteJoinRecord& record)
    {
        m_result = KyNetSearchResult();
        m_result.roomId = record.m_roomId;
        m_result.challengeKey = record.m_challengeKey;
        m_result.hasName = true;
        std::memcpy(m_result.name, record.m_name, sizeof(record.m_name) - 1);
    }
    int32_t GetResultCount() const override { return 1; }
    int32_t GetMaxResults() const override { return 1; }
    // Index 0 is the only entry, matching the count of 1; the lookup by room id likewise finds
    // just the stored room.
    const KyNetSearchResult* GetSearchResultsAtIndex(int32_t index) override { return index == 0 ? &m_result : nullptr; }
    const KyNetSearchResult* GetSearchResultsByRoomId(uint64_t id) override
    {
        return id == m_result.roomId ? &m_result : nullptr;
    }
    bool SelectResult(uint64_t id) override { return id == m_result.roomId; }
    const KyNetSearchResult* GetSelectedResult() override { return &m_result; }

private:
    // Lookups return pointers into this member, so they hold the next target after another Set and
    // die with the object.
    KyNetSearchResult m_result;
};

namespace KyGameSessionOperation
{
// Falls back in steps: an empty or null key gives an empty string, and a missing localization
// manager or text gives the key itself. The result is therefore never null, but it may be the
// caller's own pointer and must not outlive the key.
const char* LocalizedText(const char* key)
{
    if (key == nullptr || key[0] == '\0')
        return "";
    const KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    const char* text = localization != nullptr ? localization->GetString(key) : nullptr;
    return text != nullptr ? text : key;
}
}  // namespace KyGameSessionOperation

namespace
{
constexpr const char* kMatchMakingStars = "************************************************************";
constexpr int32_t kMatchMakingStatusIdle = 0;
constexpr int32_t kMatchMakingStatusLobby = 2;

// Indexed directly by the matchmaking state, so the order must follow the state numbers.
// GetStatusText reads up to the leaving state, and a state added below that needs a key at the
// same position.
const char* const kMatchMakingStatusKeys[] = {
    "ksiSessionIdle",          "ksiSessionStartingSearch",     "ksiSessionSearching",
    "ksiSessionStartingHost",  "ksiSessionHosting",            "ksiSessionStartingJoin",
    "ksiSessionStartingRemoteJoin", "ksiSessionJoining",       "ksiSessionRemoteJoining",
    "ksiSessionConnected",     "ksiSessionLeaveBeforeStarting",
};
}  // namespace

// The session and user managers are borrowed and may be null; the remote search is owned and
// deleted in the destructor.
KyGameSessionMatchMaking::KyGameSessionMatchMaking(KyGameSessionManager* session, KyGameUserManager* users)
    : m_session(session), m_users(users), m_remoteSearch(new KyGameSessionRemoteJoinSearch())
{
}

KyGameSessionMatchMaking::~KyGameSessionMatchMaking() { delete m_remoteSearch; }

// Changes the state without running anything: the handler for the new state gets its turn at the
// next Update that sees it.
void KyGameSessionMatchMaking::SetMatchMakingState(int32_t state)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionMatchMaking::SetMatchMakingState",
          "Setting matchmaking state: old: %d new: %d", m_state, state);
    m_state = state;
}

// Detour used when a step needs the current session left first. It only records the request;
// HandleLeavingBeforeStartingState performs the leave and then enters nextState. A second call
// before that replaces the target and leave type of the first.
void KyGameSessionMatchMaking::LeaveTo(int32_t nextState, int32_t leaveType)
{
    m_leaveType = leaveType;
    m_nextState = nextState;
    m_leavePending = true;
    SetMatchMakingState(kSessionMatchMakingLeavingBeforeStartingState);
}

// Applies a default settings record in which only the game mode is kept, then leaves toward idle.
void KyGameSessionMatchMaking::FinishMatchMaking(int32_t gameMode, int32_t leaveType)
{
    KyGameSessionSettingsRecord settings;
    settings.m_gameMode = gameMode;
    m_onApplySettings.Invoke(&settings);
    LeaveTo(kSessionMatchMakingIdleState, leaveType);
}

// Common error exit: tells listeners, shows the pending error and returns to idle through a leave.
// Without a session manager it only logs.
void KyGameSessionMatchMaking::GotoMatchMakeError(const char* message, int32_t gameMode, int32_t leaveType)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::GotoMatchMakeError";
    KyLog(kLogError, g_logChannelNetwork, kFunction, "%s", kMatchMakingStars);
    KyLog(kLogError, g_logChannelNetwork, kFunction, "MATCHMAKING ERROR: %s. Going to lobby mode.", message);
    KyLog(kLogError, g_logChannelNetwork, kFunction, "%s", kMatchMakingStars);
    if (m_session == nullptr)
        return;
    m_onMatchMakingAborted.Invoke();
    // DisplayNetworkError reads the pending code itself, so it must run before the code is
    // cleared.
    if (m_session->GetPendingNetworkError() != 0)
        m_session->DisplayNetworkError();
    m_session->SetPendingNetworkError(0);
    m_joinAttempts = 0;
    FinishMatchMaking(gameMode, leaveType);
}

// Accepted only from idle or connected, so a running attempt is not overwritten. Here the request
// is only stored; Update does the work from the next state on. False means nothing was started and
// the parameters were not taken over.
bool KyGameSessionMatchMaking::StartSessionMatchMaking(const KyGameSessionMatchMakingParams& params)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::StartSessionMatchMaking";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "BEGIN");
    if (m_session == nullptr)
        return false;
    if (m_state != kSessionMatchMakingIdleState && m_state != kSessionMatchMakingConnectedState)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Was not in correct state. Current state: %d", m_state);
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "END");
        return false;
    }
    m_onApplySettings.Invoke(&params.m_settings);
    m_session->SetPendingNetworkError(0);
    m_localUserSlot = params.m_localUserSlot;
    m_sessionKind = params.m_sessionKind;
    m_visibility = params.m_visibility;
    m_hostOnFailure = params.m_hostOnFailure;
    m_inviteAfterHost = params.m_inviteAfterHost;
    m_chooseFromResults = params.m_chooseFromResults;
    m_resultIndex = 0;
    m_joinAttempts = 0;
    if (params.m_search)
    {
        // A search that falls back to hosting uses visibility 0 and opens no invite dialog,
        // whatever the parameters asked for.
        m_visibility = 0;
        m_inviteAfterHost = false;
        SetMatchMakingState(kSessionMatchMakingStartSearchingState);
    }
    else
        SetMatchMakingState(kSessionMatchMakingStartHostingState);
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "END");
    return true;
}

// Continues after the player picks a result from the choose state, in which Update does nothing.
// Needs a finished search without a pending error. With 3 results, indices 0 to 2 are accepted and
// 3 is refused.
bool KyGameSessionMatchMaking::StartJoinBySearchResultIndex(uint32_t index)
{
    if (m_session == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionMatchMaking::StartJoinBySearchResultIndex",
              "Session manager is null");
        return false;
    }
    if (!m_session->IsSearchComplete() || m_session->GetPendingNetworkError() != 0)
        return false;
    m_resultIndex = index;
    if (index >= uint32_t(m_session->GetSearchResultCount()))
        return false;
    SetMatchMakingState(kSessionMatchMakingStartJoiningState);
    return true;
}

// Follows the party leader into another room. Allowed while idle, connected, leaving or already in
// a remote join, where the new target replaces the old one; searching, hosting and ordinary
// joining refuse it.
bool KyGameSessionMatchMaking::StartRemoteJoinSession(int32_t slot, const KyGameSessionRemoteJoinRecord& record)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::StartRemoteJoinSession";
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "BEGIN");
    if (m_session == nullptr)
        return false;
    switch (m_state)
    {
    case kSessionMatchMakingIdleState:
    case kSessionMatchMakingStartRemoteJoiningState:
    case kSessionMatchMakingWaitRemoteJoiningState:
    case kSessionMatchMakingConnectedState:
    case kSessionMatchMakingLeavingBeforeStartingState:
    case kSessionMatchMakingWaitRemoteJoinMessageState:
        break;
    default:
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Was not in correct state. Current state: %d", m_state);
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "END");
        return false;
    }
    m_localUserSlot = slot;
    m_remoteJoin = record;
    // The record comes from the caller, so its name is terminated here in case it fills the whole
    // array.
    m_remoteJoin.m_name[sizeof(m_remoteJoin.m_name) - 1] = '\0';
    m_resultIndex = 0;
    m_session->SetPendingNetworkError(0);
    // The current session is always left first, even from idle, and the remote join begins once
    // the network state has settled.
    LeaveTo(kSessionMatchMakingStartRemoteJoiningState, 2);
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "END");
    return true;
}

// Leaves through the error path when a network error is pending, so the player sees it, and
// quietly otherwise. True means the leave was scheduled, not completed.
bool KyGameSessionMatchMaking::LeaveSession(int32_t leaveType)
{
    if (m_session == nullptr)
        return false;
    const KyGameSessionSettingsRecord& settings = m_session->GetSettings();
    // Copied by value because settings refers to the session's own record, and the exit paths
    // below apply new settings.
    const int32_t gameMode = settings.m_gameMode;
    if (m_session->GetPendingNetworkError() != 0)
        GotoMatchMakeError("Error detected when calling LeaveSession", gameMode, leaveType);
    else
        FinishMatchMaking(gameMode, leaveType);
    return true;
}

// Unlike LeaveSession, this applies no settings and shows no error. Leave type 0 also skips the
// wait for a settled network state.
bool KyGameSessionMatchMaking::Reset()
{
    LeaveTo(kSessionMatchMakingIdleState, 0);
    return true;
}

// The range check protects the table access; states past the leaving state have no text and give
// an empty string.
const char* KyGameSessionMatchMaking::GetStatusText() const
{
    if (m_state < 0 || m_state > kSessionMatchMakingLeavingBeforeStartingState)
        return "";
    return KyGameSessionOperation::LocalizedText(kMatchMakingStatusKeys[m_state]);
}

// Uses m_session unchecked, relying on Update having returned early when it is null.
bool KyGameSessionMatchMaking::IsHostOrPartyLeader() const
{
    IKyNet* net = m_session->GetNetworkSystem();
    return net != nullptr && (net->IsHost() || net->IsLocalPeerPartyLeader());
}

// --- Per frame -------------------------------------------------------------

void KyGameSessionMatchMaking::Update(float dt)
{
    if (m_session == nullptr)
        return;
    // A lost session is noticed here by polling. The state drops to idle before the switch, so no
    // handler runs for it in this frame.
    if (m_state == kSessionMatchMakingConnectedState && !m_session->IsNetworkSessionActive())
    {
        m_onMatchMakingAborted.Invoke();
        SetMatchMakingState(kSessionMatchMakingIdleState);
    }
    // At most one handler runs per call, so each transition takes effect in a later frame. Idle,
    // connected and choosing have no handler and wait for an outside call.
    switch (m_state)
    {
    case kSessionMatchMakingStartSearchingState: HandleStartSearchingMatches(); break;
    case kSessionMatchMakingWaitingSearchingState: HandleWaitingSearchingMatches(dt); break;
    case kSessionMatchMakingStartHostingState: HandleStartHostingMatch(); break;
    case kSessionMatchMakingWaitHostingState: HandleWaitHostingMatch(); break;
    case kSessionMatchMakingStartJoiningState: HandleStartJoiningMatch(); break;
    case kSessionMatchMakingStartRemoteJoiningState: HandleStartRemoteJoiningMatch(); break;
    case kSessionMatchMakingWaitJoiningState: HandleWaitJoiningMatch(dt); break;
    case kSessionMatchMakingWaitRemoteJoiningState: HandleWaitRemoteJoiningMatch(dt); break;
    case kSessionMatchMakingLeavingBeforeStartingState: HandleLeavingBeforeStartingState(); break;
    case kSessionMatchMakingWaitRemoteJoinMessageState: HandleWaitRemoteJoinMessage(dt); break;
    default: break;
    }
}

void KyGameSessionMatchMaking::HandleStartSearchingMatches()
{
    static const char* const kFunction = "KyGameSessionMatchMaking::HandleStartSearchingMatches";
    // While the network is busy the state stays the same and the request is tried again next
    // frame. The search timer is not running yet, so this wait does not use up the timeout.
    if (m_session->IsNetworkBusy())
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Waiting for KyNet to become available for searching");
        return;
    }
    m_resultIndex = 0;
    if (!m_session->StartSessionSearch(m_localUserSlot, uint32_t(m_sessionKind), 0, m_chooseFromResults,
                                       m_session->GetLocalVersionId()))
    {
        Fail("StartSessionSearch - failed");
        return;
    }
    m_timer = kSearchTimeout;
    SetMatchMakingState(kSessionMatchMakingWaitingSearchingState);
}

// The timeout is tested first and ends the search even if results arrived in the same frame. After
// that come the still-running search, its results and finally its errors.
void KyGameSessionMatchMaking::HandleWaitingSearchingMatches(float dt)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::HandleWaitingSearchingMatches";
    m_timer -= dt;
    if (m_timer <= 0.0f)
    {
        if (m_hostOnFailure)
        {
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Search timed out. Going to try to host and keep party");
            LeaveTo(kSessionMatchMakingStartHostingState, 2);
        }
        else
            Finish();
        return;
    }
    if (!m_session->IsSearchComplete())
    {
        // The session can reach the lobby while the search is still unfinished; with an active
        // session that counts as connected.
        if (m_session->GetSessionStatus() == kMatchMakingStatusLobby)
        {
            if (m_session->IsNetworkSessionActive())
            {
                SetMatchMakingState(kSessionMatchMakingConnectedState);
                KyLog(kLogDebug, g_logChannelNetwork, kFunction, "YOU ARE NOW HOSTING!!!!!");
            }
            else
                Finish();
        }
        return;
    }
    const int32_t error = m_session->GetPendingNetworkError();
    if (error == 0)
    {
        // m_resultIndex was reset to 0 when the search began, so this asks whether there is at
        // least one result. Local network searches and those with m_chooseFromResults stop for the
        // player's choice; others join the first result straight away.
        if (m_resultIndex < uint32_t(m_session->GetSearchResultCount()))
            SetMatchMakingState(m_sessionKind == 3 || m_chooseFromResults ? kSessionMatchMakingChooseSessionState
                                                                          : kSessionMatchMakingStartJoiningState);
        else if (m_hostOnFailure)
        {
            KyLog(kLogDebug, g_logChannelNetwork, kFunction, "No game found trying to host");
            LeaveTo(kSessionMatchMakingStartHostingState, 2);
        }
        else
        {
            KyLog(kLogDebug, g_logChannelNetwork, kFunction, "No game found");
            Finish();
        }
        return;
    }
    switch (error)
    {
    // These three concern the user or the system, so hosting is not tried after them, even with
    // m_hostOnFailure set.
    case 14: Fail("A local user is banned: skipping host after failure if enabled"); break;
    case 15: Fail("A local user has no online privileges: skipping host after failure if enabled"); break;
    case 16: Fail("A system error occurred: skipping host after failure if enabled"); break;
    default:
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Search error: %d Going to try to host and keep party",
              error);
        LeaveTo(kSessionMatchMakingStartHostingState, 2);
        break;
    }
}

// Only makes the host request and moves on; HandleWaitHostingMatch finds out whether a lobby
// appears. Kind 3 takes no visibility, while other kinds host online with the stored one.
void KyGameSessionMatchMaking::HandleStartHostingMatch()
{
    if (m_session->IsNetworkBusy())
    {
        KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionMatchMaking::HandleStartHostingMatch",
              "Waiting for KyNet to become available for hosting");
        return;
    }
    m_joinAttempts = 0;
    if (m_sessionKind == 3)
    {
        if (m_session->CreateLocalNetworkSession(m_localUserSlot) != 0)
        {
            Fail("Failed to create local network session");
            return;
        }
    }
    else if (m_session->CreateOnlineSession(m_localUserSlot, uint32_t(m_visibility)) != 0)
    {
        Fail("Failed to create online session");
        return;
    }
    SetMatchMakingState(kSessionMatchMakingWaitHostingState);
}

// Polls the status: lobby with an active session is success, lobby without one or a return to idle
// is failure, and anything else means wait another frame. No timer runs here.
void KyGameSessionMatchMaking::HandleWaitHostingMatch()
{
    const int32_t status = m_session->GetSessionStatus();
    if (status == kMatchMakingStatusLobby)
    {
        if (!m_session->IsNetworkSessionActive())
        {
            Fail("Failed to create online session");
            return;
        }
        if (m_inviteAfterHost)
        {
            const KyGameUser* user = m_users != nullptr ? m_users->GetLocalGameUser(m_localUserSlot) : nullptr;
            IKyNet* net = m_session->GetNetworkSystem();
            if (user != nullptr && user->GetNetworkPlayer() != nullptr && net != nullptr)
                net->ShowInviteDialog(uint32_t(user->GetNetworkPlayer()->GetOnlineId()));
            // One request opens the dialog at most once; the flag is dropped even if there was no
            // user or network to show it for.
            m_inviteAfterHost = false;
        }
        SetMatchMakingState(kSessionMatchMakingConnectedState);
        KyLog(kLogDebug, g_logChannelNetwork, "KyGameSessionMatchMaking::HandleWaitHostingMatch",
              "YOU ARE NOW HOSTING!!!!!");
    }
    else if (status == kMatchMakingStatusIdle)
        Fail("Failed to create online session");
}

// A request refused on the spot ends in Fail. Moving on to the next result happens only in
// HandleWaitJoiningMatch, after a request that was accepted.
void KyGameSessionMatchMaking::HandleStartJoiningMatch()
{
    if (m_session->JoinOnlineSession(m_localUserSlot, int32_t(m_resultIndex)) != 0)
    {
        Fail("Start joining match - failed");
        return;
    }
    ++m_joinAttempts;
    m_timer = kJoinTimeout;
    SetMatchMakingState(kSessionMatchMakingWaitJoiningState);
}

void KyGameSessionMatchMaking::HandleStartRemoteJoiningMatch()
{
    if (m_session->IsNetworkBusy())
    {
        KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionMatchMaking::HandleStartRemoteJoiningMatch",
              "Waiting for KyNet to become available for remote joining");
        return;
    }
    // Cleared before the attempt, because the waiting handler takes a pending error as the failure
    // of this join.
    m_session->SetPendingNetworkError(0);
    ++m_joinAttempts;
    m_remoteSearch->Set(m_remoteJoin);
    if (m_session->JoinMPSession(m_localUserSlot, m_remoteSearch) != 0)
    {
        Fail("Start remote joining match - failed");
        return;
    }
    m_timer = kRemoteJoinTimeout;
    SetMatchMakingState(kSessionMatchMakingWaitRemoteJoiningState);
}

// Works through the results one by one. With 3 results and a start at index 0, failures lead to 1
// and 2; the third makes the index 3, which is not below the count, so hosting or finishing
// follows.
void KyGameSessionMatchMaking::HandleWaitJoiningMatch(float dt)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::HandleWaitJoiningMatch";
    m_timer -= dt;
    const uint32_t count = uint32_t(m_session->GetSearchResultCount());
    if (m_timer <= 0.0f)
    {
        ++m_resultIndex;
        if (m_resultIndex < count)
        {
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Joining a match timed out trying to join the next one");
            // A timed-out join may still be in progress, so it is left before the next result is
            // tried.
            LeaveTo(kSessionMatchMakingStartJoiningState, 2);
            return;
        }
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Joining a match timed out");
        if (m_hostOnFailure)
            SetMatchMakingState(kSessionMatchMakingStartHostingState);
        else
            Finish();
        return;
    }
    const int32_t status = m_session->GetSessionStatus();
    if (status == kMatchMakingStatusLobby)
    {
        KyLog(kLogDebug, g_logChannelNetwork, kFunction, "Successfully joined a match");
        m_joinAttempts = 0;
        SetMatchMakingState(kSessionMatchMakingConnectedState);
        return;
    }
    // Keep waiting only while there is no error and the status is not idle. Falling back to idle
    // counts as a failed join even when no error code was left.
    if (m_session->GetPendingNetworkError() == 0 && status != kMatchMakingStatusIdle)
        return;
    // HandleStartJoiningMatch does not clear the code, so a leftover error would make the next
    // attempt look failed in its first waiting frame.
    m_session->SetPendingNetworkError(0);
    ++m_resultIndex;
    if (m_resultIndex < count)
        SetMatchMakingState(kSessionMatchMakingStartJoiningState);
    else if (m_hostOnFailure)
        LeaveTo(kSessionMatchMakingStartHostingState, 2);
    else
        Finish();
}

// Waits for the leader's room. A failed join is not final: it goes on to wait for a new message
// from the leader, while a timeout ends in Fail.
void KyGameSessionMatchMaking::HandleWaitRemoteJoiningMatch(float dt)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::HandleWaitRemoteJoiningMatch";
    m_timer -= dt;
    if (m_timer <= 0.0f)
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Joining a match timed out for remote joining");
        Fail("Joining remote match timed out in HandleWaitRemoteJoiningMatch");
        return;
    }
    // A machine that hosts or leads the party has no one left to follow, so it starts its own
    // search.
    if (IsHostOrPartyLeader())
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "I just became the party leader or host while waiting for remote joining. Going to search for my own "
              "session");
        LeaveTo(kSessionMatchMakingStartSearchingState, 1);
        return;
    }
    const int32_t status = m_session->GetSessionStatus();
    if (m_session->GetPendingNetworkError() != 0 || status == kMatchMakingStatusIdle)
    {
        m_session->SetPendingNetworkError(0);
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "Failed to join a remote match. Going to state "
              "KyGameSessionMatchMaking::kSessionMatchMakingWaitRemoteJoinMessageState. NUm tries: %d, Join "
              "timeout: %f",
              m_joinAttempts, double(kRemoteJoinTimeout));
        // Set before the detour, since the leaving state does not count the timer down; the
        // message wait therefore starts with the full time.
        m_timer = kRemoteJoinTimeout;
        LeaveTo(kSessionMatchMakingWaitRemoteJoinMessageState, 2);
        return;
    }
    if (status == kMatchMakingStatusLobby)
    {
        KyLog(kLogDebug, g_logChannelNetwork, kFunction, "YOU HAVE JOINED A MATCH!!!!!");
        m_joinAttempts = 0;
        SetMatchMakingState(kSessionMatchMakingConnectedState);
    }
}

// Works in two phases over several frames: request the leave once, then wait for the network to
// come to rest and enter the stored state. Without a network system the state reads as 0 and both
// phases pass in one call.
void KyGameSessionMatchMaking::HandleLeavingBeforeStartingState()
{
    IKyNet* net = m_session->GetNetworkSystem();
    const uint32_t state = net != nullptr ? net->GetState() : 0;
    if (m_leavePending)
    {
        const bool settled = state == 0 || state == 2 || state == 3 || state == 4 || state == 7;
        // A leave of type 1 or 2 waits for one of the settled states, while type 0 goes ahead at
        // once.
        if (!settled && m_leaveType != 0)
            return;
        m_session->LeaveSession(uint32_t(m_leaveType));
        m_session->SetPendingNetworkError(0);
        // Lowered so that later frames only poll and LeaveSession is not called again for the same
        // request.
        m_leavePending = false;
    }
    // Read again because the leave may have changed it. This list is shorter: state 3 is good
    // enough to request the leave, but the next step waits for 0, 4 or 7.
    const uint32_t after = net != nullptr ? net->GetState() : 0;
    if (after != 0 && after != 4 && after != 7)
        return;
    // After a partial leave the lobby is started again before the next step; a full leave of type
    // 0 skips this.
    if (m_leaveType != 0)
        m_session->StartSessionLobby();
    SetMatchMakingState(m_nextState);
}

// Waits for the leader to announce a room again. The way forward is StartRemoteJoinSession, which
// accepts this state; otherwise it ends by timeout or by this machine becoming host or leader.
void KyGameSessionMatchMaking::HandleWaitRemoteJoinMessage(float dt)
{
    static const char* const kFunction = "KyGameSessionMatchMaking::HandleWaitRemoteJoinMessage";
    m_timer -= dt;
    if (m_timer <= 0.0f)
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Joining a match timed out for remote joining");
        Fail("Joining remote match timed out in HandleWaitRemoteJoinMessage");
        return;
    }
    if (IsHostOrPartyLeader())
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "I just became the party leader or host while waiting for remote joining. Going to search for my own "
              "session");
        m_joinAttempts = 0;
        LeaveTo(kSessionMatchMakingStartSearchingState, 1);
    }
}
