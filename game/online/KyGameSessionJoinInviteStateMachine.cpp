// The join-invite operation machine.
#include "game/online/KyGameSessionJoinInviteStateMachine.h"

#include "game/online/KyGameSessionOperation_local.h"

using KyJoinInviteMachine = KyGameSessionJoinInviteStateMachine;

class KyGameSessionJoinInviteStateMachine::BaseFailState : public KyGameSessionFailState<KyJoinInviteMachine>
{
public:
    explicit BaseFailState(KyJoinInviteMachine* machine) : KyGameSessionFailState(machine, true) {}
};

class KyGameSessionJoinInviteStateMachine::JoinFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    // BeginJoin resets the code to kJoinErrorUnspecified, so listeners receive that value unless
    // SetJoinErrorCode stored another one during this join.
    void HandleError() override
    {
        const int32_t code = m_machine->GetJoinErrorCode();
        KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionJoinInviteStateMachine::JoinFailState::HandleError",
              "Signalling join error %u", uint32_t(code));
        m_machine->m_onJoinFailed.Invoke(code);
    }
};

// No next state is named here (nullptr), unlike in the join-code machine: this machine goes from
// Join straight to WaitWhileOnHold, and its host question is set up with m_answersViaProfiles.
class KyGameSessionJoinInviteStateMachine::WaitReceiveProfilesState
    : public KyGameSessionWaitProfilesState<KyJoinInviteMachine>
{
public:
    explicit WaitReceiveProfilesState(KyJoinInviteMachine* machine)
        : KyGameSessionWaitProfilesState(machine, kProfileTimeout, kTimeoutStatus, nullptr)
    {
    }
};

class KyGameSessionJoinInviteStateMachine::WaitWhileOnHoldState : public KyGameSessionWaitOnHoldState<KyJoinInviteMachine>
{
public:
    explicit WaitWhileOnHoldState(KyJoinInviteMachine* machine)
        : KyGameSessionWaitOnHoldState(machine, "JoinSucceed", "LeaveSessionAfterCancel")
    {
    }
};

class KyGameSessionJoinInviteStateMachine::LeaveSessionAfterCancelState
    : public KyGameSessionLeaveAfterCancelState<KyJoinInviteMachine>
{
public:
    explicit LeaveSessionAfterCancelState(KyJoinInviteMachine* machine) : KyGameSessionLeaveAfterCancelState(machine, 1)
    {
    }
    // An empty text from matchmaking is not final: GetStatus then shows the general joining text
    // instead.
    const char* GetStatusText() override
    {
        const KyGameSessionMatchMaking* matchMaking = MatchMaking();
        return matchMaking != nullptr ? matchMaking->GetStatusText()
                                      : KyGameSessionOperation::LocalizedText("ksiSessionLeaveBeforeStarting");
    }
};

KyGameSessionJoinInviteStateMachine::KyGameSessionJoinInviteStateMachine(KyGameUserManager* users,
                                                                         KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session), m_users(users)
{
    // States find each other by these strings. A name passed as a target (m_next, m_cancelTarget,
    // the arguments of the on-hold state) has to match one registered here letter for letter, and
    // the compiler does not check it; rename both sides together.
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Join", new KyGameSessionJoinWaitState<KyJoinInviteMachine>(
                                  this, {.m_timeout = kJoinTimeout,
                                         .m_byJoinCode = false,
                                         .m_cancelTarget = "LeaveSessionAfterCancel",
                                         .m_next = "WaitWhileOnHold",
                                         .m_logFunction = "KyGameSessionJoinInviteStateMachine::JoinState::Tick"}));
    m_stack->AddState("JoinSucceed", new KyGameSessionAskHostState<KyJoinInviteMachine>(
                                         this, {.m_timeout = kAnswerTimeout,
                                                .m_answersViaProfiles = true,
                                                .m_logPrefix = "KyGameSessionJoinInviteStateMachine"}));
    AddJoinDestinationStates(m_stack, this);
    m_stack->AddState("JoinFail", new JoinFailState(this));
    m_stack->AddState("WaitReceiveProfiles", new WaitReceiveProfilesState(this));
    m_stack->AddState("WaitWhileOnHold", new WaitWhileOnHoldState(this));
    m_stack->AddState("LeaveSessionAfterCancel", new LeaveSessionAfterCancelState(this));
}

void KyGameSessionJoinInviteStateMachine::BeginJoin(int32_t localUserSlot)
{
    // The idle test comes before the first write, so a refused call leaves the slot and error code
    // of the running join as they were.
    if (!IsIdleForRequest("KyGameSessionJoinInviteStateMachine::BeginJoin"))
        return;
    m_localUserSlot = localUserSlot;
    // Without this reset, a join that fails without setting a code would report the error of the
    // join before it.
    m_joinErrorCode = kJoinErrorUnspecified;
    m_stack->ChangeState("Join");
}

void KyGameSessionJoinInviteStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    // The cast is unchecked: whatever is added to this stack has to derive from
    // KyGameSessionOperationBaseState.
    auto* state = static_cast<KyGameSessionOperationBaseState*>(m_stack->GetTopState());
    const char* text = state != nullptr ? state->GetStatusText() : "";
    // The first character is read without a null test, so GetStatusText overrides must return a
    // string, empty if they have nothing to say. An empty stack gives an empty text too and so
    // takes the same fallback.
    out.m_text = text[0] != '\0' ? text : KyGameSessionOperation::LocalizedText("ksiJoiningInvitedSession");
    out.m_iconLabel = "connected";
    out.m_valid = true;
}
