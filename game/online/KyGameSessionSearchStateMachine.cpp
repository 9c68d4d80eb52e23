// The search-and-join operation machine.
#include "game/online/KyGameSessionSearchStateMachine.h"

#include "game/online/KyGameSessionOperation_local.h"
#include "game/online/KyGameUser.h"
#include "net/session/IKyNetPlayer.h"

using KySearchMatchMaking = KyGameSessionMatchMaking;

// Runs the matchmaking search and, when the user is not asked to pick, carries it through to the
// connection. BeginSearch fills the three public options before the state is entered, OnEnter
// turns them into matchmaking parameters, and Tick polls the matchmaking and picks the next state
// from what it reports.
class KyGameSessionSearchStateMachine::SearchState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_machine->SetJoinErrorCode(kJoinErrorUnspecified);
        m_elapsed = 0.0f;
        KyGameSessionMatchMaking* matchMaking = MatchMaking();
        const KyGameUserManager* users = m_machine->GetUserManager();
        const auto* user = users != nullptr ? static_cast<const KyGameUser*>(users->GetFirstSessionLocalUser()) : nullptr;
        const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        // With matchmaking but no local network player nothing is started; if the matchmaking is
        // idle then, the next Tick moves on to SearchFail.
        if (matchMaking == nullptr || player == nullptr)
            return;
        KyGameSessionMatchMakingParams params;
        params.m_settings.m_gameMode = 0;
        params.m_settings.m_joinCode = uint32_t(m_joinCode);
        params.m_settings.m_private = false;
        params.m_localUserSlot = player->GetLocalUserIndex();
        params.m_sessionKind = m_machine->GetSessionKind();
        params.m_visibility = 0;
        params.m_search = true;
        params.m_chooseFromResults = m_chooseFromResults;
        params.m_hostOnFailure = m_hostOnFailure;
        matchMaking->StartSessionMatchMaking(params);
    }
    void OnExit(const char*) override
    {
        // The options count for one search. They are cleared on leaving rather than on entering
        // because OnEnter still has to read what BeginSearch wrote.
        m_chooseFromResults = false;
        m_hostOnFailure = false;
        m_joinCode = 0;
    }
    void Tick(float dt) override
    {
        // Time is counted before the null check, so Cancel becomes available even when there is no
        // matchmaking to poll.
        m_elapsed += dt;
        const KyGameSessionMatchMaking* matchMaking = MatchMaking();
        if (matchMaking == nullptr)
            return;
        switch (matchMaking->GetState())
        {
        case KySearchMatchMaking::kSessionMatchMakingChooseSessionState: ChangeTo("ChooseSession"); break;
        case KySearchMatchMaking::kSessionMatchMakingIdleState: ChangeTo("SearchFail"); break;
        case KySearchMatchMaking::kSessionMatchMakingConnectedState:
            // A connection is not taken up until CompletionAllows accepts the elapsed time; until
            // then the state stays and asks again on each Tick.
            if (KyGameSessionOperation::CompletionAllows(m_elapsed))
                ChangeTo("WaitWhileOnHold");
            break;
        default: break;
        }
    }
    bool Cancel() override
    {
        // A cancel that comes too early is dropped, not remembered: the search goes on and the
        // caller has to ask again.
        if (m_elapsed < KyGameSessionOperation::kCancelAfterSeconds)
            return false;
        ChangeTo("SearchCancel");
        return true;
    }
    bool CanCancel() override { return m_elapsed >= KyGameSessionOperation::kCancelAfterSeconds; }
    const char* GetStatusText() override
    {
        const KyGameSessionMatchMaking* matchMaking = MatchMaking();
        const int32_t state = matchMaking != nullptr ? matchMaking->GetState() : -1;
        if (state == KySearchMatchMaking::kSessionMatchMakingLeavingBeforeStartingState)
            return KyGameSessionOperation::LocalizedText("ksiSessionSearching");
        if (state == KySearchMatchMaking::kSessionMatchMakingConnectedState)
            return KyGameSessionOperation::LocalizedText(Session()->IsNetworkHost() ? "ksiSessionHosting"
                                                                                    : "ksiSessionJoining");
        // The empty text makes GetStatus fall back to the matchmaking's own text.
        return "";
    }

    bool m_chooseFromResults = false;
    bool m_hostOnFailure = false;
    int32_t m_joinCode = 0;

private:
    float m_elapsed = 0.0f;
};

// Holds the machine while the user picks a result. Entering raises m_onChooseSession, and the
// machine's ChooseSession leads on from here, as it acts only while this state is on top. Cancel
// works at once, without the minimum time that SearchState asks for.
class KyGameSessionSearchStateMachine::ChooseSessionState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_machine->m_onChooseSession.Invoke(); }
    bool Cancel() override
    {
        ChangeTo("SearchCancel");
        return true;
    }
    bool CanCancel() override { return true; }
};

class KyGameSessionSearchStateMachine::JoinChosenSessionState : public BaseState
{
public:
    using BaseState::BaseState;
    void Tick(float) override
    {
        const KyGameSessionMatchMaking* matchMaking = MatchMaking();
        if (matchMaking == nullptr)
            return;
        switch (matchMaking->GetState())
        {
        // StartJoinBySearchResultIndex has already returned true when this state is entered, so
        // being idle or back at the results means that the join did not come about.
        case KySearchMatchMaking::kSessionMatchMakingIdleState:
        case KySearchMatchMaking::kSessionMatchMakingChooseSessionState: ChangeTo("JoinFail"); break;
        case KySearchMatchMaking::kSessionMatchMakingConnectedState:
        {
            // Hosting instead of joining the chosen session is a failed join.
            const KyGameUserManager* users = m_machine->GetUserManager();
            // Without a user manager this machine does not count as the host, so the connection is
            // taken as a join.
            ChangeTo(users != nullptr && users->IsHost() ? "JoinFail" : "WaitWhileOnHold");
            break;
        }
        default: break;
        }
    }
};

class KyGameSessionSearchStateMachine::BaseFailState : public KyGameSessionFailState<KyGameSessionSearchStateMachine>
{
public:
    explicit BaseFailState(KyGameSessionSearchStateMachine* machine) : KyGameSessionFailState(machine, false) {}
};

class KyGameSessionSearchStateMachine::SearchFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    void HandleError() override { m_machine->m_onSearchFailed.Invoke(); }
};

class KyGameSessionSearchStateMachine::JoinFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    // BeginSearch and SearchState::OnEnter both reset the code, so listeners get
    // kJoinErrorUnspecified unless SetJoinErrorCode was called after the search started.
    void HandleError() override { m_machine->m_onJoinFailed.Invoke(m_machine->GetJoinErrorCode()); }
};

class KyGameSessionSearchStateMachine::SearchCancelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        if (KyGameSessionMatchMaking* matchMaking = MatchMaking())
            matchMaking->LeaveSession(1);
        // Set even without matchmaking, so that Tick still reports the cancel to the owner.
        m_pending = true;
    }
    void Tick(float) override
    {
        if (!m_pending)
            return;
        // The owner hears of the cancel only once the matchmaking has settled after LeaveSession;
        // without matchmaking there is nothing to wait for.
        if (MatchMaking() != nullptr && !KyGameSessionOperation::IsMatchMakingSettled(Session()))
            return;
        // Cleared before the callback so that one entry into the state reports one cancel, however
        // long the state stays on top.
        m_pending = false;
        m_machine->m_onCancelled.Invoke(1);
    }
    const char* GetStatusText() override { return KyGameSessionOperation::LocalizedText("ksiCancel"); }

private:
    bool m_pending = false;
};

class KyGameSessionSearchStateMachine::WaitReceiveProfilesState
    : public KyGameSessionWaitProfilesState<KyGameSessionSearchStateMachine>
{
public:
    explicit WaitReceiveProfilesState(KyGameSessionSearchStateMachine* machine)
        : KyGameSessionWaitProfilesState(machine, kProfileTimeout, kTimeoutWarning, nullptr)
    {
    }
};

// Both ways into a session, straight from Search and through JoinChosenSession, pass here before
// SearchSucceed asks the host. The two names have to match states added in the machine's
// constructor.
class KyGameSessionSearchStateMachine::WaitWhileOnHoldState
    : public KyGameSessionWaitOnHoldState<KyGameSessionSearchStateMachine>
{
public:
    explicit WaitWhileOnHoldState(KyGameSessionSearchStateMachine* machine)
        : KyGameSessionWaitOnHoldState(machine, "SearchSucceed", "LeaveSessionAfterCancel")
    {
    }
};

class KyGameSessionSearchStateMachine::LeaveSessionAfterCancelState
    : public KyGameSessionLeaveAfterCancelState<KyGameSessionSearchStateMachine>
{
public:
    // The 2 is the m_onCancelled value for a cancel while waiting for on-hold users;
    // SearchCancelState reports 1.
    explicit LeaveSessionAfterCancelState(KyGameSessionSearchStateMachine* machine)
        : KyGameSessionLeaveAfterCancelState(machine, 2)
    {
    }
};

// States reach each other by name alone, so a name given to ChangeTo or ChangeState has to match
// one added here. "Search" must stay a SearchState, because BeginSearch casts it without a check.
KyGameSessionSearchStateMachine::KyGameSessionSearchStateMachine(KyGameManager* game, KyGameUserManager* users,
                                                                 KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session), m_game(game), m_users(users)
{
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Search", new SearchState(this));
    m_stack->AddState("ChooseSession", new ChooseSessionState(this));
    m_stack->AddState("JoinChosenSession", new JoinChosenSessionState(this));
    // A search with m_hostOnFailure set can end with this machine as the host, which has no other
    // host to ask; m_hostGoesToStaging covers that case.
    m_stack->AddState("SearchSucceed", new KyGameSessionAskHostState<KyGameSessionSearchStateMachine>(
                                           this, {.m_timeout = kAnswerTimeout,
                                                  .m_hostGoesToStaging = true,
                                                  .m_answersViaProfiles = true}));
    AddJoinDestinationStates(m_stack, this);
    m_stack->AddState("SearchFail", new SearchFailState(this));
    m_stack->AddState("SearchCancel", new SearchCancelState(this));
    m_stack->AddState("JoinFail", new JoinFailState(this));
    m_stack->AddState("WaitReceiveProfiles", new WaitReceiveProfilesState(this));
    m_stack->AddState("WaitWhileOnHold", new WaitWhileOnHoldState(this));
    m_stack->AddState("LeaveSessionAfterCancel", new LeaveSessionAfterCancelState(this));
}

void KyGameSessionSearchStateMachine::BeginSearch(int32_t sessionKind, bool leaveCompletelyOnFailure,
                                                  bool chooseFromResults, bool hostOnFailure, int32_t joinCode)
{
    // Checked before anything is written, so a refused request cannot alter the options of a
    // search that is under way.
    if (!IsIdleForRequest("KyGameSessionSearchStateMachine::BeginSearch"))
        return;
    auto* search = static_cast<SearchState*>(m_stack->FindState("Search"));
    // Everything OnEnter reads, the session kind included, has to be stored before the state
    // change is requested.
    search->m_chooseFromResults = chooseFromResults;
    search->m_hostOnFailure = hostOnFailure;
    search->m_joinCode = joinCode;
    m_sessionKind = sessionKind;
    m_leaveCompletelyOnFailure = leaveCompletelyOnFailure;
    m_joinErrorCode = kJoinErrorUnspecified;
    m_stack->ChangeState("Search");
}

void KyGameSessionSearchStateMachine::ChooseSession(int32_t index)
{
    KyGameSessionMatchMaking* matchMaking = KyGameSessionOperation::GetMatchMaking(m_session);
    // A pick that comes at the wrong time or with a negative index is ignored and the state is
    // kept. The sign test has to precede the cast below, which would turn -1 into 4294967295.
    if (!m_stack->IsTopState("ChooseSession") || index < 0 || matchMaking == nullptr)
        return;
    // A join that cannot even be started counts as a failed search, so the owner gets
    // m_onSearchFailed and not m_onJoinFailed.
    m_stack->ChangeState(matchMaking->StartJoinBySearchResultIndex(uint32_t(index)) ? "JoinChosenSession"
                                                                                    : "SearchFail");
}

void KyGameSessionSearchStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    const KyGameSessionMatchMaking* matchMaking = KyGameSessionOperation::GetMatchMaking(m_session);
    if (matchMaking == nullptr)
    {
        // The icon label is left as the caller passed it, so it means nothing while m_valid is
        // false.
        out.m_text = "";
        out.m_valid = false;
        return;
    }
    auto* state = static_cast<KyGameSessionOperationBaseState*>(m_stack->GetTopState());
    const char* text = state != nullptr ? state->GetStatusText() : "";
    // The top state's text wins when it has one. A search that is connected as host shows the
    // hosting text, for example, while a search in a state it has no text for shows the
    // matchmaking's.
    out.m_text = text[0] != '\0' ? text : matchMaking->GetStatusText();
    // Only the idle state reads as disconnected; a search still under way already shows the
    // connected icon.
    out.m_iconLabel =
        matchMaking->GetState() == KySearchMatchMaking::kSessionMatchMakingIdleState ? "disconnected" : "connected";
    out.m_valid = true;
}
