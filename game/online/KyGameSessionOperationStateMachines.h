#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

class KyGameSessionManager;
class KyGameUserManager;
class KyStateStack;
struct KyGameSessionOperationStatus;

// The small state machines of the online operations a player starts from the
// online popup: host a session, leave it, change its private flag and open
// the platform's invite dialog (the search and the two joins have headers of
// their own). The owner makes a fresh machine per operation, subscribes to
// its events, calls its Begin operation, updates it every frame, offers a
// cancel while it allows one, shows its status and deletes it afterwards. A
// machine drives the session manager and matchmaking and never shows a
// prompt itself. Game thread only; every change of state takes effect at the
// next update.

class KyGameSessionHostStateMachine
{
public:
    class BaseState;
    class IdleState;
    class HostState;
    class HostSucceedState;
    class BaseFailState;
    class HostFailState;

    static constexpr int32_t kHostErrorCancelled = 3;
    static constexpr int32_t kHostErrorNoMatchMaking = 5;
    static constexpr int32_t kHostErrorMatchMakingFailed = 6;

    KyCallbackList<int32_t> m_onHostFailed;
    KyCallbackList<> m_onHostSucceeded;

    explicit KyGameSessionHostStateMachine(KyGameSessionManager* session);
    ~KyGameSessionHostStateMachine();
    KyGameSessionHostStateMachine(const KyGameSessionHostStateMachine&) = delete;
    KyGameSessionHostStateMachine& operator=(const KyGameSessionHostStateMachine&) = delete;

    // Refused (logged, nothing changed) unless idle.
    void BeginHost(int32_t localUserSlot, int32_t sessionKind, int32_t visibility, bool isPrivate,
                   bool leaveCompletelyOnFailure);
    void Update(float dt);
    bool Cancel();
    bool CanCancel() const;
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameSessionManager* GetSessionManager() const { return m_session; }
    KyStateStack* GetStateStack() const { return m_stack; }
    const char* GetStateName() const;
    int32_t GetResultCode() const { return m_resultCode; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }
    int32_t GetFailLeaveType() const { return m_leaveCompletelyOnFailure ? 0 : 1; }

private:
    KyGameSessionManager* m_session;
    KyStateStack* m_stack;
    int32_t m_resultCode = 0;
    int32_t m_localUserSlot = -1;
    int32_t m_sessionKind = 1;
    int32_t m_visibility = 0;
    bool m_leaveCompletelyOnFailure = false;
    bool m_private = false;
};

class KyGameSessionLeaveStateMachine
{
public:
    class BaseState;
    class IdleState;
    class LeaveState;
    class LeaveSucceedState;
    class LeaveFailState;

    KyCallbackList<> m_onLeaveFailed;
    KyCallbackList<> m_onLeaveSucceeded;

    explicit KyGameSessionLeaveStateMachine(KyGameSessionManager* session);
    ~KyGameSessionLeaveStateMachine();
    KyGameSessionLeaveStateMachine(const KyGameSessionLeaveStateMachine&) = delete;
    KyGameSessionLeaveStateMachine& operator=(const KyGameSessionLeaveStateMachine&) = delete;

    void BeginLeave();
    void Update(float dt);
    bool IsIdle() const;
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameSessionManager* GetSessionManager() const { return m_session; }
    KyStateStack* GetStateStack() const { return m_stack; }

private:
    KyGameSessionManager* m_session;
    KyStateStack* m_stack;
};

class KyGameSessionModifyStateMachine
{
public:
    class BaseState;
    class IdleState;
    class ChangePrivatePropValueState;
    class SuccessState;
    class ErrorState;

    static constexpr float kModifyTimeout = 10.0f;

    KyCallbackList<> m_onModifySucceeded;
    KyCallbackList<> m_onModifyFailed;

    explicit KyGameSessionModifyStateMachine(KyGameSessionManager* session);
    ~KyGameSessionModifyStateMachine();
    KyGameSessionModifyStateMachine(const KyGameSessionModifyStateMachine&) = delete;
    KyGameSessionModifyStateMachine& operator=(const KyGameSessionModifyStateMachine&) = delete;

    void BeginModify(bool isPrivate);
    void Update(float dt);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameSessionManager* GetSessionManager() const { return m_session; }
    KyStateStack* GetStateStack() const { return m_stack; }

private:
    KyGameSessionManager* m_session;
    KyStateStack* m_stack;
};

class KyGameSessionInviteStateMachine
{
public:
    class BaseState;
    class IdleState;
    class InviteState;
    class InviteSucceedState;
    class InviteErrorState;

    KyCallbackList<> m_onInviteFailed;
    KyCallbackList<> m_onInviteSucceeded;

    KyGameSessionInviteStateMachine(KyGameSessionManager* session, KyGameUserManager* users);
    ~KyGameSessionInviteStateMachine();
    KyGameSessionInviteStateMachine(const KyGameSessionInviteStateMachine&) = delete;
    KyGameSessionInviteStateMachine& operator=(const KyGameSessionInviteStateMachine&) = delete;

    // Refused (logged, nothing changed) unless idle.
    void BeginInvite(int32_t localUserSlot);
    void Update(float dt);
    bool IsIdle() const;
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameSessionManager* GetSessionManager() const { return m_session; }
    KyGameUserManager* GetUserManager() const { return m_users; }
    KyStateStack* GetStateStack() const { return m_stack; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }

private:
    KyGameSessionManager* m_session;
    KyGameUserManager* m_users;
    KyStateStack* m_stack;
    int32_t m_localUserSlot = -1;
};
