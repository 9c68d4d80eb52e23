#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/online/KyGameSessionOperationMachine.h"

class KyGameUserManager;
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

class KyGameSessionHostStateMachine : public KyGameSessionOperationMachine
{
public:
    class BaseState;
    class HostState;
    class BaseFailState;
    class HostFailState;

    static constexpr int32_t kHostErrorCancelled = 3;
    static constexpr int32_t kHostErrorNoMatchMaking = 5;
    static constexpr int32_t kHostErrorMatchMakingFailed = 6;

    KyCallbackList<int32_t> m_onHostFailed;
    KyCallbackList<> m_onHostSucceeded;

    explicit KyGameSessionHostStateMachine(KyGameSessionManager* session);

    // Refused (logged, nothing changed) unless idle.
    void BeginHost(int32_t localUserSlot, int32_t sessionKind, int32_t visibility, bool isPrivate,
                   bool leaveCompletelyOnFailure);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    int32_t GetResultCode() const { return m_resultCode; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }
    int32_t GetFailLeaveType() const { return m_leaveCompletelyOnFailure ? 0 : 1; }

private:
    int32_t m_resultCode = 0;
    int32_t m_localUserSlot = -1;
    int32_t m_sessionKind = 1;
    int32_t m_visibility = 0;
    bool m_leaveCompletelyOnFailure = false;
    bool m_private = false;
};

class KyGameSessionLeaveStateMachine : public KyGameSessionOperationMachine
{
public:
    using BaseState = KyGameSessionOperationState<KyGameSessionLeaveStateMachine>;
    class LeaveState;

    KyCallbackList<> m_onLeaveFailed;
    KyCallbackList<> m_onLeaveSucceeded;

    explicit KyGameSessionLeaveStateMachine(KyGameSessionManager* session);

    void BeginLeave();
    void GetStatus(KyGameSessionOperationStatus& out) const;
};

class KyGameSessionModifyStateMachine : public KyGameSessionOperationMachine
{
public:
    using BaseState = KyGameSessionOperationState<KyGameSessionModifyStateMachine>;
    class ChangePrivatePropValueState;

    static constexpr float kModifyTimeout = 10.0f;

    KyCallbackList<> m_onModifySucceeded;
    KyCallbackList<> m_onModifyFailed;

    explicit KyGameSessionModifyStateMachine(KyGameSessionManager* session);

    void BeginModify(bool isPrivate);
    void GetStatus(KyGameSessionOperationStatus& out) const;
};

class KyGameSessionInviteStateMachine : public KyGameSessionOperationMachine
{
public:
    using BaseState = KyGameSessionOperationState<KyGameSessionInviteStateMachine>;
    class InviteState;

    KyCallbackList<> m_onInviteFailed;
    KyCallbackList<> m_onInviteSucceeded;

    KyGameSessionInviteStateMachine(KyGameSessionManager* session, KyGameUserManager* users);

    // Refused (logged, nothing changed) unless idle.
    void BeginInvite(int32_t localUserSlot);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameUserManager* GetUserManager() const { return m_users; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }

private:
    KyGameUserManager* m_users;
    int32_t m_localUserSlot = -1;
};
