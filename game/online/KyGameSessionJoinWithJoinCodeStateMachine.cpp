// The join-code operation machine.
#include "game/online/KyGameSessionJoinWithJoinCodeStateMachine.h"

#include "game/online/KyGameSessionOperation_local.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformUser.h"
#include "net/session/IKyNetSessionProps.h"
#include "platform/http/PlatformHttpRequest.h"

using KyJoinCodeMachine = KyGameSessionJoinWithJoinCodeStateMachine;

class KyGameSessionJoinWithJoinCodeStateMachine::BaseState : public KyGameSessionOperationState<KyJoinCodeMachine>
{
public:
    using KyGameSessionOperationState::KyGameSessionOperationState;

protected:
    // Gives a reference to the machine's own pointer, so one state can store the request and the
    // next can poll it. The request belongs to the machine, not to a state, and outlives the
    // change between them.
    PlatformHttpRequest*& Request() const { return m_machine->m_request; }
};

class KyGameSessionJoinWithJoinCodeStateMachine::VerifyNetworkConnectionState : public BaseState
{
public:
    using BaseState::BaseState;
    // The connection level is sampled once on entry and Tick acts on that sample. The test is for
    // equality with kConnectionConnected, so another level, higher or lower, counts as not
    // connected, as does a missing session.
    void OnEnter(const char*) override
    {
        const KyGameSessionManager* session = Session();
        m_status = session != nullptr && session->GetConnectionLevel() == kConnectionConnected ? kConnected
                                                                                                : kNotConnected;
    }
    void Tick(float) override
    {
        static const char* const kFunction = "KyGameSessionJoinWithJoinCodeStateMachine::VerifyNetworkConnectionState::Tick";
        if (m_status == kPending)
            return;
        if (m_status == kConnected)
        {
            KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Successfully verified network availability");
            ChangeTo("RequestJoinCodeSessionData");
            return;
        }
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Failed to verify network availability");
        ChangeTo("RequestFail");
    }

private:
    static constexpr int32_t kPending = 1;
    static constexpr int32_t kConnected = 2;
    static constexpr int32_t kNotConnected = 3;
    int32_t m_status = kPending;
};

class KyGameSessionJoinWithJoinCodeStateMachine::RequestJoinCodeSessionDataState : public BaseState
{
public:
    using BaseState::BaseState;
    // The whole step happens on entry: it either stores a started request and moves to
    // RequestWaitingForResponse, or moves to RequestFail. There is no Tick here, so each path has
    // to name a next state or the machine would stay here.
    void OnEnter(const char*) override
    {
        KyGameSessionManager* session = Session();
        const PlatformUser* user =
            session != nullptr ? session->GetPlatformUserOfLocalSlot(m_machine->GetLocalUserSlot()) : nullptr;
        // A null user covers both a missing session and a slot without a platform user; the web
        // call needs the user's Steam id.
        if (user == nullptr)
        {
            ChangeTo("RequestFail");
            return;
        }
        // The pointer is overwritten further down, so a request left from an earlier join has to
        // be freed first or it would leak.
        m_machine->DestroyRequest();
        KyGameWebService::Call call = KyGameWebService::GetJoinCodeSessionData(user->GetSteamId(), m_machine->GetJoinCode());
        if (!call)
        {
            KyLog(kLogError, g_logChannelNetwork,
                  "KyGameSessionJoinWithJoinCodeStateMachine::RequestJoinCodeSessionDataState::OnEnter",
                  "Failed to send http request for join code");
            ChangeTo("RequestFail");
            return;
        }
        // Ownership passes from the call object to the machine's raw pointer; from here on
        // DestroyRequest has to free it.
        Request() = call.m_request.release();
        ChangeTo("RequestWaitingForResponse");
    }
};

class KyGameSessionJoinWithJoinCodeStateMachine::RequestWaitingForResponseState : public BaseState
{
public:
    using BaseState::BaseState;
    // Polls until the request is idle, then picks one of two ways. A 200 reply with a body but no
    // readable room goes to RequestFail. A 200 reply with a room goes to Join with that id. A
    // failed read, an empty body or another status, such as 500, also goes to Join, with roomId
    // still 0.
    void Tick(float) override
    {
        PlatformHttpRequest* request = Request();
        if (request == nullptr)
        {
            ChangeTo("RequestFail");
            return;
        }
        if (!request->IsIdle())
            return;
        uint64_t roomId = 0;
        // The reply has to be read, and the room id taken from it, before DestroyRequest frees the
        // request below.
        const bool read = request->ReadResponse(m_response);
        // A reply of the service that names no usable lobby fails the request;
        // a failed request joins nothing (room 0), which the join reports.
        if (read && m_response.m_statusCode == 200 && m_response.m_body != nullptr && m_response.m_bodySize != 0 &&
            !KyGameWebService::ReadJoinCodeRoomId(m_response, roomId))
        {
            KyLog(kLogStatus, g_logChannelNetwork,
                  "KyGameSessionJoinWithJoinCodeStateMachine::RequestWaitingForResponseState::Tick",
                  "Received join code session %s", "");
            m_machine->DestroyRequest();
            ChangeTo("RequestFail");
            return;
        }
        m_machine->DestroyRequest();
        // The room is handed to the session before the change to Join, since that state is set up
        // with m_byJoinCode and relies on the data being there.
        if (KyGameSessionManager* session = Session())
            session->SetJoinCodeSessionData(roomId);
        ChangeTo("Join");
    }

private:
    PlatformHttpResponse m_response;
};

class KyGameSessionJoinWithJoinCodeStateMachine::BaseFailState : public KyGameSessionFailState<KyJoinCodeMachine>
{
public:
    explicit BaseFailState(KyJoinCodeMachine* machine) : KyGameSessionFailState(machine, false) {}
};

class KyGameSessionJoinWithJoinCodeStateMachine::JoinFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    void HandleError() override { m_machine->m_onJoinFailed.Invoke(m_machine->GetJoinErrorCode()); }
};

class KyGameSessionJoinWithJoinCodeStateMachine::RequestFailState : public BaseFailState
{
public:
    using BaseFailState::BaseFailState;
    // Failures before the join itself (network check, web request) end here and carry no code;
    // those of the join go through JoinFailState with one.
    void HandleError() override { m_machine->m_onRequestFailed.Invoke(); }
};

class KyGameSessionJoinWithJoinCodeStateMachine::WaitReceiveProfilesState
    : public KyGameSessionWaitProfilesState<KyJoinCodeMachine>
{
public:
    // In this machine the profile wait lies between Join and WaitWhileOnHold, ahead of the
    // question to the host. That is why a next state is named here and JoinSucceed is built with
    // m_answersViaProfiles false.
    explicit WaitReceiveProfilesState(KyJoinCodeMachine* machine)
        : KyGameSessionWaitProfilesState(machine, kProfileTimeout, kTimeoutSilent, "WaitWhileOnHold")
    {
    }
};

class KyGameSessionJoinWithJoinCodeStateMachine::WaitWhileOnHoldState
    : public KyGameSessionWaitOnHoldState<KyJoinCodeMachine>
{
public:
    // The cancel state is registered in this machine with the suffix "State", unlike in the invite
    // machine, so the names cannot be copied from one to the other.
    explicit WaitWhileOnHoldState(KyJoinCodeMachine* machine)
        : KyGameSessionWaitOnHoldState(machine, "JoinSucceed", "LeaveSessionAfterCancelState")
    {
    }
};

class KyGameSessionJoinWithJoinCodeStateMachine::LeaveSessionAfterCancelState
    : public KyGameSessionLeaveAfterCancelState<KyJoinCodeMachine>
{
public:
    explicit LeaveSessionAfterCancelState(KyJoinCodeMachine* machine) : KyGameSessionLeaveAfterCancelState(machine, 1)
    {
    }
};

KyGameSessionJoinWithJoinCodeStateMachine::KyGameSessionJoinWithJoinCodeStateMachine(KyGameUserManager* users,
                                                                                     KyGameSessionManager* session)
    : KyGameSessionOperationMachine(session), m_users(users)
{
    m_stack->AddState("Idle", new BaseState(this));
    m_stack->AddState("Join", new KyGameSessionJoinWaitState<KyJoinCodeMachine>(
                                  this, {.m_timeout = kJoinTimeout,
                                         .m_byJoinCode = true,
                                         .m_cancelTarget = "LeaveSessionAfterCancelState",
                                         .m_next = "WaitReceiveProfiles"}));
    m_stack->AddState("JoinSucceed", new KyGameSessionAskHostState<KyJoinCodeMachine>(
                                         this, {.m_timeout = kAnswerTimeout, .m_answersViaProfiles = false}));
    AddJoinDestinationStates(m_stack, this);
    m_stack->AddState("JoinFail", new JoinFailState(this));
    m_stack->AddState("VerifyNetworkConnection", new VerifyNetworkConnectionState(this));
    m_stack->AddState("RequestJoinCodeSessionData", new RequestJoinCodeSessionDataState(this));
    m_stack->AddState("RequestFail", new RequestFailState(this));
    m_stack->AddState("RequestWaitingForResponse", new RequestWaitingForResponseState(this));
    m_stack->AddState("WaitReceiveProfiles", new WaitReceiveProfilesState(this));
    m_stack->AddState("WaitWhileOnHold", new WaitWhileOnHoldState(this));
    m_stack->AddState("LeaveSessionAfterCancelState", new LeaveSessionAfterCancelState(this));
}

KyGameSessionJoinWithJoinCodeStateMachine::~KyGameSessionJoinWithJoinCodeStateMachine()
{
    // The states go first, because they reach m_request through the machine. The pointer is then
    // cleared so that nothing later in destruction finds the freed stack, and the request is freed
    // last.
    delete m_stack;
    m_stack = nullptr;
    DestroyRequest();
}

void KyGameSessionJoinWithJoinCodeStateMachine::DestroyRequest()
{
    // A request still in flight is stopped first, so that freeing it does not
    // wait for the service's answer.
    PlatformHttpRequest* request = m_request;
    // The member is cleared before the request is stopped and freed, so a second call finds null
    // and returns, and no state can pick up a dying request.
    m_request = nullptr;
    if (request == nullptr)
        return;
    if (!request->IsIdle())
        request->Cancel();
    PlatformHttpRequest::Destroy(request);
}

void KyGameSessionJoinWithJoinCodeStateMachine::BeginJoin(int32_t localUserSlot, uint32_t joinCode)
{
    // Tested before the writes below, so a refused call cannot replace the code or slot of a join
    // that is under way.
    if (!IsIdleForRequest("KyGameSessionJoinWithJoinCodeStateMachine::BeginJoin"))
        return;
    m_joinCode = joinCode;
    m_localUserSlot = localUserSlot;
    m_joinErrorCode = kJoinErrorUnspecified;
    m_stack->ChangeState("VerifyNetworkConnection");
}

void KyGameSessionJoinWithJoinCodeStateMachine::GetStatus(KyGameSessionOperationStatus& out) const
{
    struct Entry
    {
        const char* m_state;
        const char* m_text;
    };
    // The first strings have to equal the names given to AddState. A state without an entry, such
    // as Idle, VerifyNetworkConnection or RequestFail, shows no status.
    static const Entry kTexts[] = {
        {"RequestWaitingForResponse", "ksiSessionSearching"},
        {"Join", "ksiSessionJoining"},
        {"WaitReceiveProfiles", "ksiSessionJoining"},
        {"WaitWhileOnHold", "ksiSessionWaitOnHold"},
        {"JoinFail", "ksiSessionLeaveBeforeStarting"},
        {"LeaveSessionAfterCancelState", "ksiSessionLeaveBeforeStarting"},
        {"JoinSucceed", "ksiSessionConnected"},
        {"JoinNodeMap", "ksiSessionConnected"},
        {"JoinPlayerStagingMenu", "ksiSessionConnected"},
        {"JoinPostLevelMenu", "ksiSessionConnected"},
        {"JoinRunMission", "ksiSessionConnected"},
    };
    for (const Entry& entry : kTexts)
        if (m_stack->IsTopState(entry.m_state))
        {
            out.m_text = KyGameSessionOperation::LocalizedText(entry.m_text);
            out.m_iconLabel = "connected";
            out.m_valid = true;
            return;
        }
    // Text and icon keep what the caller had in them, so m_valid has to be checked before they are
    // used.
    out.m_valid = false;
}
