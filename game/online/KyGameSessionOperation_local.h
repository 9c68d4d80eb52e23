#pragma once

// What the session operation machines share: the base of their states, the
// fail-state rule, and the states of the three join machines that ask the
// host where the game is, wait for the remote profiles and the on-hold users,
// leave after a cancel and raise the destination events. Private to the
// machines' sources.
#include <cstdint>
#include <cstring>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionOperationStatus.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetSessionProps.h"

class IKyNetPlayer;

namespace KyGameSessionOperation
{
constexpr float kCancelAfterSeconds = 1.0f;
constexpr uint8_t kBeginJoinType = 32;
constexpr uint8_t kRunMissionType = 33;
constexpr uint8_t kNodeMapType = 34;
constexpr uint8_t kPlayerStagingType = 35;
constexpr uint8_t kPostLevelType = 36;

// The dictionary's text of a key, or the key itself without one.
const char* LocalizedText(const char* key);
constexpr const char* kRefusedText = "Failed to begin search; state machine is not in idle state.";
// The stack's top state is "Idle" (or there is no stack).
bool IsStackIdle(const KyStateStack* stack);
// "hosting" while matchmaking is connected, "disconnected" while it is idle,
// else "connected".
const char* IconLabel(const KyGameSessionMatchMaking* matchMaking);
// A waiting state moves on when its condition is met unless between 1 s and
// 2 s have passed since it was entered: then it waits until 2 s.
inline bool CompletionAllows(float elapsed) { return elapsed < 1.0f || elapsed >= 2.0f; }
KyGameSessionMatchMaking* GetMatchMaking(KyGameSessionManager* session);
// Matchmaking exists and is idle or connected.
bool IsMatchMakingSettled(KyGameSessionManager* session);
// The remote users of the session whose profile has not arrived yet.
int32_t CountPendingProfiles(const KyGameUserManager* users);
// Message 32 to the host, reliably.
bool SendBeginJoin();
// Only the session's host answers where the game is.
bool IsFromHost(KyGameSessionManager* session, const IKyNetPlayer* from);
// The join error of a refusal of this machine's join (message 10), or
// kJoinErrorUnspecified when the message is none (callers take it from the
// host only).
int32_t JoinRefusalError(const uint8_t* message);
}  // namespace KyGameSessionOperation

// The operations every state of an operation machine answers besides those of
// a state: cancelling, whether a cancel is offered, and a status text.
class KyGameSessionOperationBaseState : public KyBaseEmptyState
{
public:
    virtual bool Cancel() { return false; }
    virtual bool CanCancel() { return false; }
    virtual const char* GetStatusText() { return ""; }
};

template <class Machine>
class KyGameSessionOperationState : public KyGameSessionOperationBaseState
{
public:
    explicit KyGameSessionOperationState(Machine* machine) : m_machine(machine) {}

protected:
    void ChangeTo(const char* name) { m_machine->GetStateStack()->ChangeState(name); }
    KyGameSessionManager* Session() const { return m_machine->GetSessionManager(); }
    KyGameSessionMatchMaking* MatchMaking() const { return KyGameSessionOperation::GetMatchMaking(Session()); }

    Machine* m_machine;
};

// The fail-state rule: on entry leave matchmaking with the machine's leave
// type (the host and join-invite machines also drop the pending invite), and
// signal the failure once matchmaking has settled.
template <class Machine>
class KyGameSessionFailState : public Machine::BaseState
{
public:
    KyGameSessionFailState(Machine* machine, bool clearsInvite) : Machine::BaseState(machine), m_clearsInvite(clearsInvite)
    {
    }
    void OnEnter(const char*) override
    {
        m_signalled = false;
        KyGameSessionManager* session = this->Session();
        if (m_clearsInvite && session != nullptr)
            session->ClearHasInvite();
        if (KyGameSessionMatchMaking* matchMaking = this->MatchMaking())
            matchMaking->LeaveSession(this->m_machine->GetFailLeaveType());
    }
    void Tick(float) override
    {
        if (m_signalled || !KyGameSessionOperation::IsMatchMakingSettled(this->Session()))
            return;
        HandleError();
        m_signalled = true;
    }
    virtual void HandleError() = 0;
    bool IsSignalled() const { return m_signalled; }

private:
    bool m_clearsInvite;
    bool m_signalled = false;
};

// A state that raises one of the machine's events on entry: an operation's
// success or failure.
template <class Machine>
class KyGameSessionSignalState : public Machine::BaseState
{
public:
    KyGameSessionSignalState(Machine* machine, KyCallbackList<> Machine::*event)
        : Machine::BaseState(machine), m_event(event)
    {
    }
    void OnEnter(const char*) override { (this->m_machine->*m_event).Invoke(); }

private:
    KyCallbackList<> Machine::*m_event;
};

// --- The destinations of the join machines --------------------------------

template <class Machine>
class KyGameSessionJoinRunMissionState : public Machine::BaseState
{
public:
    using Machine::BaseState::BaseState;
    void OnEnter(const char*) override { this->m_machine->m_onJoinRunMission.Invoke(&m_mission, m_mode); }

    KyMissionData m_mission;
    uint8_t m_hasData = 0;
    uint8_t m_mode = 255;
};

template <class Machine>
class KyGameSessionJoinNodeMapState : public Machine::BaseState
{
public:
    using Machine::BaseState::BaseState;
    void OnEnter(const char*) override { this->m_machine->m_onJoinNodeMap.Invoke(); }
};

template <class Machine>
class KyGameSessionJoinPlayerStagingState : public Machine::BaseState
{
public:
    using Machine::BaseState::BaseState;
    void OnEnter(const char*) override { this->m_machine->m_onJoinPlayerStaging.Invoke(); }
};

template <class Machine>
class KyGameSessionJoinPostLevelState : public Machine::BaseState
{
public:
    using Machine::BaseState::BaseState;
    void OnEnter(const char*) override
    {
        KyLevelResultsData results;
        KyGameSessionUtils::ConvertFromNetwork(m_body, sizeof(m_body), results);
        this->m_machine->m_onJoinPostLevel.Invoke(&results);
    }

    uint8_t m_body[KyGameSessionUtils::kPostLevelBodySize] = {};
    uint8_t m_hasData = 0;
};

// The four destinations a join machine reports, under the names the question
// to the host changes to.
template <class Machine>
void AddJoinDestinationStates(KyStateStack* stack, Machine* machine)
{
    stack->AddState("JoinRunMission", new KyGameSessionJoinRunMissionState<Machine>(machine));
    stack->AddState("JoinNodeMap", new KyGameSessionJoinNodeMapState<Machine>(machine));
    stack->AddState("JoinPlayerStagingMenu", new KyGameSessionJoinPlayerStagingState<Machine>(machine));
    stack->AddState("JoinPostLevelMenu", new KyGameSessionJoinPostLevelState<Machine>(machine));
}

// Waits until the profiles of the session's remote users have arrived; the
// time runs only while one is missing.
template <class Machine>
class KyGameSessionWaitProfilesState : public Machine::BaseState
{
public:
    enum TimeoutLog
    {
        kTimeoutSilent,
        kTimeoutWarning,  // a warning on "Network" with the time-out
        kTimeoutStatus,   // a status line of the join-invite machine
    };
    KyGameSessionWaitProfilesState(Machine* machine, float timeout, TimeoutLog log, const char* fixedNext)
        : Machine::BaseState(machine), m_timeout(timeout), m_log(log), m_fixedNext(fixedNext)
    {
    }
    void OnEnter(const char*) override { m_elapsed = 0.0f; }
    void OnExit(const char*) override { m_next = ""; }
    void Tick(float dt) override
    {
        if (KyGameSessionOperation::CountPendingProfiles(this->m_machine->GetUserManager()) == 0)
        {
            this->ChangeTo(m_fixedNext != nullptr ? m_fixedNext : m_next.CStr());
            return;
        }
        m_elapsed += dt;
        if (m_elapsed < m_timeout)
            return;
        if (m_log == kTimeoutWarning)
            KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionSearchStateMachine::WaitReceiveProfilesState::Tick",
                  "Timeout waiting to receive profiles from remote users (%fs)", double(m_timeout));
        else if (m_log == kTimeoutStatus)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionJoinInviteStateMachine::WaitReceiveProfilesState::Tick",
                  "Going to join fail state because of time out");
        this->ChangeTo("JoinFail");
    }

    float m_elapsed = 0.0f;
    KyStringFixed<64> m_next;

private:
    float m_timeout;
    TimeoutLog m_log;
    const char* m_fixedNext;
};

// Waits while a local user of the session is on hold. A host that cannot take
// the machine in where its group stands refuses the join instead (message
// 10): the join fails with the host's reason.
template <class Machine>
class KyGameSessionWaitOnHoldState : public Machine::BaseState
{
public:
    KyGameSessionWaitOnHoldState(Machine* machine, const char* next, const char* cancelTarget)
        : Machine::BaseState(machine), m_next(next), m_cancelTarget(cancelTarget)
    {
    }
    ~KyGameSessionWaitOnHoldState() override { Subscribe(false); }
    void OnEnter(const char*) override
    {
        m_refusal = kJoinErrorUnspecified;
        Subscribe(true);
    }
    void OnExit(const char*) override { Subscribe(false); }
    void OnDestroy() override { Subscribe(false); }
    void Tick(float) override
    {
        if (m_refusal != kJoinErrorUnspecified)
        {
            this->m_machine->SetJoinErrorCode(m_refusal);
            this->ChangeTo("JoinFail");
            return;
        }
        const KyGameUserManager* users = this->m_machine->GetUserManager();
        if (users == nullptr || users->CountOnHoldLocalSessionUsers() <= 0)
            this->ChangeTo(m_next);
    }
    bool Cancel() override
    {
        this->ChangeTo(m_cancelTarget);
        return true;
    }
    bool CanCancel() override { return true; }
    const char* GetStatusText() override { return KyGameSessionOperation::LocalizedText("ksiSessionWaitOnHold"); }

private:
    void Subscribe(bool on)
    {
        KyGameSessionManager* session = this->Session();
        KyGameSessionMessageDispatcher* dispatcher = session != nullptr ? session->GetDispatcher() : nullptr;
        if (on == m_subscribed || dispatcher == nullptr)
            return;
        if (on)
            dispatcher->AddHandler(KyGameSessionManagerBaseDefs::kJoinRefused, this, &KyGameSessionWaitOnHoldState::OnRefused);
        else
            dispatcher->RemoveHandler(KyGameSessionManagerBaseDefs::kJoinRefused, this,
                                      &KyGameSessionWaitOnHoldState::OnRefused);
        m_subscribed = on;
    }
    static bool OnRefused(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
    {
        auto* self = static_cast<KyGameSessionWaitOnHoldState*>(object);
        if (self->m_subscribed && KyGameSessionOperation::IsFromHost(self->Session(), from))
            if (const int32_t error = KyGameSessionOperation::JoinRefusalError(message); error != kJoinErrorUnspecified)
                self->m_refusal = error;
        return true;
    }

    const char* m_next;
    const char* m_cancelTarget;
    bool m_subscribed = false;
    int32_t m_refusal = kJoinErrorUnspecified;
};

// Leaves the session after a cancel and reports the cancel once matchmaking
// has settled (once per machine object).
template <class Machine>
class KyGameSessionLeaveAfterCancelState : public Machine::BaseState
{
public:
    KyGameSessionLeaveAfterCancelState(Machine* machine, int32_t argumentFromOnHold)
        : Machine::BaseState(machine), m_argumentFromOnHold(argumentFromOnHold)
    {
    }
    void OnEnter(const char* previous) override
    {
        m_argument = previous != nullptr && std::strcmp(previous, "WaitWhileOnHold") == 0 ? m_argumentFromOnHold : 0;
        if (KyGameSessionMatchMaking* matchMaking = this->MatchMaking())
            matchMaking->LeaveSession(1);
        else
            Signal();
    }
    void Tick(float) override
    {
        if (m_done)
            return;
        KyGameSessionMatchMaking* matchMaking = this->MatchMaking();
        if (matchMaking == nullptr || KyGameSessionOperation::IsMatchMakingSettled(this->Session()))
            Signal();
    }

private:
    void Signal()
    {
        if (m_done)
            return;
        m_done = true;
        this->m_machine->m_onCancelled.Invoke(m_argument);
    }

    int32_t m_argumentFromOnHold;
    bool m_done = false;
    int32_t m_argument = -1;
};

// Asks the host where the game is (message 32) and follows its answer
// (33-36, taken from the host only); the answers 33-35 go through the
// profile wait when the machine has one before its destinations. A host
// that cannot take the machine in refuses it (message 10): the join fails.
template <class Machine>
class KyGameSessionAskHostState : public Machine::BaseState
{
    static constexpr uint8_t kAnswerTypes[] = {
        KyGameSessionOperation::kRunMissionType, KyGameSessionOperation::kNodeMapType,
        KyGameSessionOperation::kPlayerStagingType, KyGameSessionOperation::kPostLevelType,
        KyGameSessionManagerBaseDefs::kJoinRefused};

public:
    struct Options
    {
        float m_timeout = 30.0f;
        bool m_hostGoesToStaging = false;  // a machine that hosts itself goes to the staging menu
        bool m_answersViaProfiles = true;  // 33-35 through "WaitReceiveProfiles"
        const char* m_logPrefix = nullptr; // the status lines of the join-invite machine
    };

    KyGameSessionAskHostState(Machine* machine, const Options& options) : Machine::BaseState(machine), m_options(options)
    {
    }
    ~KyGameSessionAskHostState() override { Unsubscribe(); }

    void OnEnter(const char*) override
    {
        using namespace KyGameSessionOperation;
        KyGameSessionManager* session = this->Session();
        if (!m_subscribed && session != nullptr)
        {
            if (KyGameSessionMessageDispatcher* dispatcher = session->GetDispatcher())
                for (uint8_t type : kAnswerTypes)
                    dispatcher->AddHandler(type, this, &KyGameSessionAskHostState::OnAnswer);
            m_subscribed = true;
        }
        m_elapsed = 0.0f;
        const KyGameUserManager* users = this->m_machine->GetUserManager();
        if (m_options.m_hostGoesToStaging && users != nullptr && users->IsLocalMachineHost())
        {
            this->ChangeTo("JoinPlayerStagingMenu");
            return;
        }
        if (SendBeginJoin())
            return;
        if (m_options.m_logPrefix != nullptr)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionJoinInviteStateMachine::JoinSucceedState::OnEnter",
                  "Going to join fail state because SendMessageImmediate failed");
        this->m_machine->SetJoinErrorCode(kJoinErrorFailed);
        this->ChangeTo("JoinFail");
    }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        if (m_elapsed < m_options.m_timeout)
            return;
        if (m_options.m_logPrefix != nullptr)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameSessionJoinInviteStateMachine::JoinSucceedState::Tick",
                  "Going to join fail state because of time out");
        this->m_machine->SetJoinErrorCode(kJoinErrorTimedOut);
        this->ChangeTo("JoinFail");
    }
    void OnExit(const char*) override { Unsubscribe(); }
    void OnDestroy() override { Unsubscribe(); }

    float m_elapsed = 0.0f;

private:
    void Unsubscribe()
    {
        using namespace KyGameSessionOperation;
        if (!m_subscribed)
            return;
        m_subscribed = false;
        KyGameSessionManager* session = this->Session();
        KyGameSessionMessageDispatcher* dispatcher = session != nullptr ? session->GetDispatcher() : nullptr;
        if (dispatcher != nullptr)
            for (uint8_t type : kAnswerTypes)
                dispatcher->RemoveHandler(type, this, &KyGameSessionAskHostState::OnAnswer);
    }

    // A destination reached straight or through the profile wait.
    void Follow(const char* destination)
    {
        if (!m_options.m_answersViaProfiles)
        {
            this->ChangeTo(destination);
            return;
        }
        if (auto* wait = static_cast<KyGameSessionWaitProfilesState<Machine>*>(
                this->m_machine->GetStateStack()->FindState("WaitReceiveProfiles")))
            wait->m_next = destination;
        this->ChangeTo("WaitReceiveProfiles");
    }

    static bool OnAnswer(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
    {
        using namespace KyGameSessionOperation;
        auto* self = static_cast<KyGameSessionAskHostState*>(object);
        // Where the game is comes from the host alone, and only while asking.
        if (!self->m_subscribed || !IsFromHost(self->Session(), from))
            return true;
        const uint8_t type = KyGameSessionMessageDefs::ReadType(message);
        const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
        if (size < KyGameSessionMessageDefs::GetMessageSize(type))
            return true;
        const uint8_t* body = message + KyGameSessionMessageDefs::kHeaderSize;
        const uint32_t bodySize = size - KyGameSessionMessageDefs::kHeaderSize;
        KyStateStack* stack = self->m_machine->GetStateStack();
        if (const int32_t refusal = JoinRefusalError(message); refusal != kJoinErrorUnspecified)
        {
            self->m_machine->SetJoinErrorCode(refusal);
            self->ChangeTo("JoinFail");
            return true;
        }
        switch (type)
        {
        case kRunMissionType:
        {
            auto* run = static_cast<KyGameSessionJoinRunMissionState<Machine>*>(stack->FindState("JoinRunMission"));
            uint32_t frame = 0;
            uint8_t mode = 255;
            KyMissionData mission;
            if (run == nullptr || !KyGameSessionUtils::ConvertFromNetwork(
                                      body, bodySize, KyGameSessionUtils::GetRecordContext(), mission, frame, mode))
                return true;
            run->m_mission = mission;
            run->m_mode = mode;
            run->m_hasData = 1;
            self->Session()->SetNetworkFrameBase(frame);
            self->Follow("JoinRunMission");
            return true;
        }
        case kNodeMapType: self->Follow("JoinNodeMap"); return true;
        case kPlayerStagingType: self->Follow("JoinPlayerStagingMenu"); return true;
        case kPostLevelType:
        {
            auto* post = static_cast<KyGameSessionJoinPostLevelState<Machine>*>(stack->FindState("JoinPostLevelMenu"));
            if (post == nullptr)
                return true;
            std::memcpy(post->m_body, body, sizeof(post->m_body));
            post->m_hasData = 1;
            self->ChangeTo("JoinPostLevelMenu");
            return true;
        }
        default: return true;
        }
    }

    Options m_options;
    bool m_subscribed = false;
};

// Joins (by the join code's lobby or by the pending invite) and waits until
// the network layer has settled in the session's lobby; a network error, a
// network layer back at idle or 30 s without either fail the join (reported
// once, by the fail state). The join-code join also refuses a session of
// another data version as soon as its properties arrive.
template <class Machine>
class KyGameSessionJoinWaitState : public Machine::BaseState
{
public:
    struct Options
    {
        float m_timeout = 30.0f;
        bool m_byJoinCode = false;        // else the pending invite
        const char* m_cancelTarget = "";
        const char* m_next = "";
        const char* m_logFunction = nullptr;  // the status lines of the join-invite machine
    };

    KyGameSessionJoinWaitState(Machine* machine, const Options& options) : Machine::BaseState(machine), m_options(options)
    {
    }
    void OnEnter(const char*) override
    {
        m_elapsed = 0.0f;
        KyGameSessionManager* session = this->Session();
        if (session == nullptr)
        {
            this->ChangeTo("JoinFail");
            return;
        }
        if (m_options.m_byJoinCode)
        {
            session->GetPropertiesUpdatedList().Add(&KyGameSessionJoinWaitState::CheckVersion, this);
            session->JoinSessionWithJoinCodeSessionData(this->m_machine->GetLocalUserSlot());
        }
        else
            session->JoinInvitedSession(this->m_machine->GetLocalUserSlot());
    }
    void OnExit(const char*) override { StopChecking(); }
    void OnDestroy() override { StopChecking(); }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        KyGameSessionManager* session = this->Session();
        if (session == nullptr)
        {
            this->ChangeTo("JoinFail");
            return;
        }
        if (const int32_t error = session->GetPendingNetworkError())
        {
            session->SetPendingNetworkError(0);
            Log("Going to join fail state because session manager network error is %u", uint32_t(error));
            Fail(error == 2 ? kJoinErrorNetwork : kJoinErrorFailed);
            return;
        }
        const int32_t status = session->GetSessionStatus();
        const bool busy = session->IsNetworkBusy();
        if (status == 0 && !busy)
        {
            Log("Going to join fail state because session manager is idle but kynet is not busy", 0);
            Fail(kJoinErrorFailed);
        }
        else if (status == 2 && !busy)
        {
            if (KyGameSessionOperation::CompletionAllows(m_elapsed))
                this->ChangeTo(m_options.m_next);
        }
        else if (m_elapsed > m_options.m_timeout)
        {
            Log("Going to join fail state due to time out", 0);
            Fail(kJoinErrorTimedOut);
        }
    }
    bool Cancel() override
    {
        if (m_elapsed < KyGameSessionOperation::kCancelAfterSeconds)
            return false;
        this->ChangeTo(m_options.m_cancelTarget);
        return true;
    }
    bool CanCancel() override { return m_elapsed >= KyGameSessionOperation::kCancelAfterSeconds; }

private:
    void Fail(int32_t code)
    {
        this->m_machine->SetJoinErrorCode(code);
        this->ChangeTo("JoinFail");
    }
    void Log(const char* format, uint32_t value)
    {
        if (m_options.m_logFunction != nullptr)
            KyLog(kLogStatus, g_logChannelDefault, m_options.m_logFunction, format, value);
    }
    static void CheckVersion(void* self, IKyNetSessionProps* props)
    {
        auto* state = static_cast<KyGameSessionJoinWaitState*>(self);
        KyGameSessionManager* session = state->Session();
        // The joined session's own properties as the network layer read them
        // from its lobby; the manager's copy when there are none.
        if (IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr)
            if (IKyNetSessionProps* current = net->GetSessionProps())
                props = current;
        int32_t version = 0;
        if (session == nullptr || props == nullptr || props->GetIntPropByName("versionid", version) != 0)
            return;
        if (version != session->GetLocalVersionId())
            state->Fail(kJoinErrorVersionMismatch);
    }
    void StopChecking()
    {
        if (KyGameSessionManager* session = this->Session(); session != nullptr && m_options.m_byJoinCode)
            session->GetPropertiesUpdatedList().Remove(&KyGameSessionJoinWaitState::CheckVersion, this);
    }

    Options m_options;
    float m_elapsed = 0.0f;
};
