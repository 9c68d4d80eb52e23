// The host, leave, modify and invite operation machines, and what the
// operation machines share (matchmaking queries, the profile count, the
// question to the host).
#include "game/online/KyGameSessionOperationStateMachines.h"

#include "game/online/KyGameSessionOperation_local.h"
#include "game/online/KyGameUser.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"

// --- Shared -----------------------------------------------------------------

namespace KyGameSessionOperation
{
KyGameSessionMatchMaking* GetMatchMaking(KyGameSessionManager* session)
{
    return session != nullptr ? session->GetMatchMaking() : nullptr;
}

bool IsMatchMakingSettled(KyGameSessionManager* session)
{
    const KyGameSessionMatchMaking* matchMaking = GetMatchMaking(session);
    // Missing matchmaking is not settled, so a caller that should finish without it tests for null
    // first, as LeaveState::Tick does.
    if (matchMaking == nullptr)
        return false;
    const int32_t state = matchMaking->GetState();
    return state == KyGameSessionMatchMaking::kSessionMatchMakingIdleState ||
           state == KyGameSessionMatchMaking::kSessionMatchMakingConnectedState;
}

int32_t CountPendingProfiles(const KyGameUserManager* users)
{
    // Zero lets KyGameSessionWaitProfilesState move on at once instead of running into its
    // time-out.
    if (users == nullptr)
        return 0;
    int32_t pending = 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const auto* user = static_cast<const KyGameUser*>(users->GetActiveGameUser(i));
        const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        // Local players and users without a network player are not waited for. With one local
        // user, one ready remote and one remote without a profile the result is 1.
        if (player != nullptr && !player->IsLocal() && !user->IsProfileReady())
            ++pending;
    }
    return pending;
}

bool SendBeginJoin()
{
    // The message has no data of its own: the header is written over a zeroed buffer, which must
    // hold GetMessageSize(kBeginJoinType) bytes.
    uint8_t message[5] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kBeginJoinType, KyGameSessionMessageDefs::GetMessageSize(kBeginJoinType));
    return KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable, nullptr, nullptr);
}

bool IsFromHost(KyGameSessionManager* session, const IKyNetPlayer* from)
{
    // A local player is refused even when it is the host, so a message from this machine does not
    // count as the host's answer.
    if (session == nullptr || from == nullptr || from->IsLocal())
        return false;
    // Either the player's own flag or the manager's record is enough. `from` is not null here, so
    // a null host player cannot match it.
    return from->IsHost() || from == session->GetHostPlayer();
}

int32_t JoinRefusalError(const uint8_t* message)
{
    // Callers read kJoinErrorUnspecified as no refusal and carry on, so a refusal with an unknown
    // reason has to map to another code or the join would ignore it.
    switch (KyGameSessionManagerBase::ReadJoinRefusal(message))
    {
    case KyGameSessionManagerBaseDefs::kJoinRefusedOnDeck: return kJoinErrorRefusedOnDeck;
    case 0: return kJoinErrorUnspecified;
    default: return kJoinErrorFailed;  // a reason this machine does not know
    }
}
}  // namespace KyGameSessionOperation

namespace KyGameSessionOperation
{
bool IsStackIdle(const KyStateStack* stack) { return stack == nullptr || stack->IsTopState("Idle"); }

const char* IconLabel(const KyGameSessionMatchMaking* matchMaking)
{
    const int32_t state = matchMaking->GetState();
    if (state == KyGameSessionMatchMaking::kSessionMatchMakingConnectedState)
        return "hosting";
    return state == KyGameSessionMatchMaking::kSessionMatchMakingIdleState ? "disconnected" : "connected";
}
}  // namespace KyGameSessionOperation

// --- Host -------------------------------------------------------------------

class KyGameSessionHostStateMachine::BaseState : public KyGameSessionOperationState<KyGameSessionHostStateMachine>
{
public:
    using KyGameSessionOperationState::KyGameSessionOperationState;

protected:
    void Fail(int32_t code)
    {
        // Stored before the change because HostFailState reads the code only later, when
        // matchmaking has settled.
        m_machine->m_resultCode = code;
        ChangeTo("HostFail");
    }
};

// Starts matchmaking on entry, then polls it each tick: connected ends in success, idle in
// failure, and other states keep it waiting. It has no time-out of its own, so it relies on
// matchmaking reaching one of the two or on a cancel.
class KyGameSessionHostStateMachine::HostState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        // The state object is made once, in the machine's constructor, so the time has to restart
        // on each entry.
        m_elapsed = 0.0f;
        KyGameSessionMatchMaking* matchMaking = MatchMaking();
        if (matchMaking == nullptr)
        {
            Fail(kHostErrorNoMatchMaking);
            return;
        }
        KyGameSessionMatchMakingParams params;
        params.m_settings.m_gameMode = 0;
        params.m_settings.m_joinCode = 0;
        params.m_settings.m_private = m_machine->m_private;
        params.m_localUserSlot = m_machine->m_localUserSlot;
        params.m_sessionKind = m_machine->m_sessionKind;
        params.m_visibility = m_machine->m_visibility;
        matchMaking->StartSessionMatchMaking(params);
    }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        const KyGameSessionMatchMaking* matchMaking = MatchMaking();
        if (matchMaking == nullptr)
            Fail(kHostErrorNoMatchMaking);
        else if (matchMaking->GetState() == KyGameSessionMatchMaking::kSessionMatchMakingConnectedState)
        {
            // Connected after 0.6 s succeeds at once; connected after 1.3 s waits until 2 s have
            // passed. Cancelling is possible from 1 s on, so an offer to cancel is not taken away
            // by a success right after it appears.
            if (KyGameSessionOperation::CompletionAllows(m_elapsed))
                ChangeTo("HostSucceed");
        }
        else if (matchMaking->GetState() == KyGameSessionMatchMaking::kSessionMatchMakingIdleState)
            Fail(kHostErrorMatchMakingFailed);
    }
    bool Cancel() override
    {
        // Repeats the test of CanCancel because a caller may ask without checking; at 0.4 s the
        // cancel is refused and hosting goes on.
        if (m_elapsed < KyGameSessionOperation::kCancelAfterSeconds)
            return false;
        KyGameSessionMatchMaking* matchMaking = MatchMaking();
        if (matchMaking == nullptr || !matchMaking->LeaveSession(1))
            return false;
        // A cancel is reported through m_onHostFailed with code 3; HostFail then leaves
        // matchmaking again, with the machine's own leave type.
        Fail(kHostErrorCancelled);
        return true;
    }
    bool CanCancel() override { return m_elapsed >= KyGameSessionOperation::kCancelAfterSeconds; }
    const char* GetStatusText() override { return KyGameSessionOperation::LocalizedText("ksiSessionHosting"); }

private:
    float m_elapsed = 0.0f;
};

class KyGameSessionHostStateMachine::BaseFailState : public KyGameSessionFailState<KyGameSessionHostStateMachine>
{
public:
    // True makes entry drop the pending invite. The base also leaves with GetFailLeaveType, which
    // is 0 when BeginHost was told to leave completely and 1 otherwise.
    explicit BaseFailState(KyGameSessionHostStateMachine* machine) : KyGameSessionFailState(machine, true) {}
};

class KyGameSessionHostStateMachine::HostFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    // Runs once per entry, from the base's Tick. The base still writes to the state afterwards, so
    // a handler has to leave the machine alive until it returns.
    void HandleError() override { m_machine->m_onHostFailed.Invoke(m_machine->m_resultCode); }
};

KyGameSessionHostStateMachine::KyGameSessionHostStateMachine(KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session)
{
    // States are found by these names, so each ChangeTo string has to match one. Idle is the plain
    // base, which refuses a cancel and has no status text. None of the states here asks for Idle
    // again, so a finished machine stays in its end state.
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Host", new HostState(this));
    m_stack->AddState("HostSucceed",
                      new KyGameSessionSignalState(this, &KyGameSessionHostStateMachine::m_onHostSucceeded));
    m_stack->AddState("HostFail", new HostFailState(this));
}

void KyGameSessionHostStateMachine::BeginHost(int32_t localUserSlot, int32_t sessionKind, int32_t visibility,
                                              bool isPrivate, bool leaveCompletelyOnFailure)
{
    // A refused request leaves the running operation as it is, its user included.
    if (!IsIdleForRequest("KyGameSessionHostStateMachine::BeginHost"))
        return;
    // Written before the change because HostState::OnEnter reads them to fill the matchmaking
    // request.
    m_sessionKind = sessionKind;
    m_visibility = visibility;
    m_private = isPrivate;
    m_leaveCompletelyOnFailure = leaveCompletelyOnFailure;
    m_localUserSlot = localUserSlot;
    m_resultCode = 0;
    m_stack->ChangeState("Host");
}

void KyGameSessionHostStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    const KyGameSessionMatchMaking* matchMaking = KyGameSessionOperation::GetMatchMaking(m_session);
    if (matchMaking == nullptr)
    {
        out.m_text = "";
        out.m_valid = false;
        return;
    }
    auto* state = static_cast<BaseState*>(m_stack->GetTopState());
    const char* text = state != nullptr ? state->GetStatusText() : "";
    // A state's own text wins and matchmaking's fills in for an empty one: Host shows the hosting
    // text, while HostFail has none and shows matchmaking's.
    out.m_text = text[0] != '\0' ? text : matchMaking->GetStatusText();
    out.m_iconLabel = KyGameSessionOperation::IconLabel(matchMaking);
    out.m_valid = true;
}

// --- Leave ------------------------------------------------------------------

class KyGameSessionLeaveStateMachine::LeaveState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        if (KyGameSessionMatchMaking* matchMaking = MatchMaking())
            matchMaking->LeaveSession(1);
        else
            ChangeTo("LeaveSucceed");
    }
    void Tick(float) override
    {
        // Null is tested separately because IsMatchMakingSettled is false for it and would hold
        // the state here for good. Connected counts as settled just as idle does.
        if (MatchMaking() == nullptr || KyGameSessionOperation::IsMatchMakingSettled(Session()))
            ChangeTo("LeaveSucceed");
    }
};

KyGameSessionLeaveStateMachine::KyGameSessionLeaveStateMachine(KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session)
{
    using Machine = KyGameSessionLeaveStateMachine;
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Leave", new LeaveState(this));
    m_stack->AddState("LeaveSucceed", new KyGameSessionSignalState(this, &Machine::m_onLeaveSucceeded));
    m_stack->AddState("LeaveFail", new KyGameSessionSignalState(this, &Machine::m_onLeaveFailed));
}

void KyGameSessionLeaveStateMachine::BeginLeave()
{
    if (!KyGameSessionOperation::IsStackIdle(m_stack))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionLeaveStateMachine::BeginLeave",
              "Failed to begin leaving; state machine is not in idle state.");
        return;
    }
    m_stack->ChangeState("Leave");
}

void KyGameSessionLeaveStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    const KyGameSessionMatchMaking* matchMaking = KyGameSessionOperation::GetMatchMaking(m_session);
    out.m_text = matchMaking != nullptr ? matchMaking->GetStatusText() : "";
    out.m_iconLabel = "disconnected";
    out.m_valid = matchMaking != nullptr;
}

// --- Modify -----------------------------------------------------------------

class KyGameSessionModifyStateMachine::ChangePrivatePropValueState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        static const char* const kFunction = "KyGameSessionModifyStateMachine::ChangePrivatePropValueState::OnEnter";
        // Asking for the value the session already has succeeds here without a request. Past this
        // line the session manager is known to exist, which the next call relies on.
        if (LeaveWhenSettled(kFunction))
            return;
        if (!Session()->SetPrivatePropValue(m_requested))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to apply private property value");
            ChangeTo("Error");
            return;
        }
        m_elapsed = 0.0f;
    }
    void Tick(float dt) override
    {
        // Tested before the time is added, so a change that shows up on the tick that would time
        // out still succeeds.
        if (LeaveWhenSettled("KyGameSessionModifyStateMachine::ChangePrivatePropValueState::Tick"))
            return;
        m_elapsed += dt;
        // With ticks of 0.5 s the twentieth reaches 10 s and fails.
        if (m_elapsed >= kModifyTimeout)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameSessionModifyStateMachine::ChangePrivatePropValueState::Tick",
                  "Timeout when setting visibility");
            ChangeTo("Error");
        }
    }

    // Set by BeginModify before the state is entered; the value sent and the value waited for are
    // both this one.
    bool m_requested = false;

private:
    // Changes to "Error" without a session manager (logged under `function`)
    // and to "Success" once the session has the requested flag; false while
    // neither.
    bool LeaveWhenSettled(const char* function)
    {
        const KyGameSessionManager* session = Session();
        if (session == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Session manager is null");
            ChangeTo("Error");
            return true;
        }
        // Success is judged by the session's settings; SetPrivatePropValue returning true only
        // starts the wait.
        if (session->GetSettings().m_private != m_requested)
            return false;
        ChangeTo("Success");
        return true;
    }

    float m_elapsed = 0.0f;
};

KyGameSessionModifyStateMachine::KyGameSessionModifyStateMachine(KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session)
{
    using Machine = KyGameSessionModifyStateMachine;
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("ChangePrivatePropValue", new ChangePrivatePropValueState(this));
    m_stack->AddState("Success", new KyGameSessionSignalState(this, &Machine::m_onModifySucceeded));
    m_stack->AddState("Error", new KyGameSessionSignalState(this, &Machine::m_onModifyFailed));
}

void KyGameSessionModifyStateMachine::BeginModify(bool isPrivate)
{
    // The value goes straight into the registered state object. The result of FindState is used
    // untested, so the name and type have to stay those of the constructor.
    static_cast<ChangePrivatePropValueState*>(m_stack->FindState("ChangePrivatePropValue"))->m_requested = isPrivate;
    m_stack->ChangeState("ChangePrivatePropValue");
}

void KyGameSessionModifyStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    // Unlike the host and leave machines this asks no matchmaking, so the status is valid even
    // without a session.
    out.m_text = KyGameSessionOperation::LocalizedText("ksiModifyingSession");
    out.m_iconLabel = "hosting";
    out.m_valid = true;
}

// --- Invite -----------------------------------------------------------------

class KyGameSessionInviteStateMachine::InviteState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        KyGameSessionManager* session = Session();
        KyGameUserManager* users = m_machine->GetUserManager();
        // Session, user manager, user, player and network layer are all needed; a missing link
        // leaves `player` or `net` null, so the one test below covers the whole chain.
        const KyGameUser* user = session != nullptr && users != nullptr
                                     ? users->GetLocalGameUser(m_machine->GetLocalUserSlot())
                                     : nullptr;
        IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr;
        if (player == nullptr || net == nullptr)
        {
            ChangeTo("InviteError");
            return;
        }
        net->ShowInviteDialog(uint32_t(player->GetOnlineId()));
    }
    void Tick(float) override
    {
        KyGameSessionManager* session = Session();
        IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr;
        uint32_t dialog = 0;
        // A non-zero result is a failed query. Of the values read, 2 is success, 1 keeps waiting
        // without a time-out and the rest, 0 included, are errors.
        if (net == nullptr || net->IsInviteDialogOpen(dialog) != 0)
            ChangeTo("InviteError");
        else if (dialog == 2)
            ChangeTo("InviteSucceed");
        else if (dialog != 1)
            ChangeTo("InviteError");
    }
};

// The user manager is borrowed, not owned, and may be null: InviteState then ends in InviteError.
KyGameSessionInviteStateMachine::KyGameSessionInviteStateMachine(KyGameSessionManager* session,
                                                                 KyGameUserManager* users)
    : KyGameSessionOperationMachine(session), m_users(users)
{
    using Machine = KyGameSessionInviteStateMachine;
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Invite", new InviteState(this));
    m_stack->AddState("InviteSucceed", new KyGameSessionSignalState(this, &Machine::m_onInviteSucceeded));
    m_stack->AddState("InviteError", new KyGameSessionSignalState(this, &Machine::m_onInviteFailed));
}

void KyGameSessionInviteStateMachine::BeginInvite(int32_t localUserSlot)
{
    if (!IsIdleForRequest("KyGameSessionInviteStateMachine::BeginInvite"))
        return;
    m_localUserSlot = localUserSlot;
    m_stack->ChangeState("Invite");
}

void KyGameSessionInviteStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    out.m_text = KyGameSessionOperation::LocalizedText("ksiInviting");
    out.m_iconLabel = "connected";
    out.m_valid = true;
}
