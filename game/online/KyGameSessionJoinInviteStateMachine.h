#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/online/KyGameSessionOperationMachine.h"

class KyGameUserManager;
struct KyGameSessionOperationStatus;
struct KyLevelResultsData;
struct KyMissionData;

// Joins the session of an accepted platform invitation: the session manager
// joins the invited session, the machine waits until the network layer has
// settled in it and no local user is on hold, asks the host where the game
// is, waits for the remote users' profiles and tells its owner where to go.
// Every failure leaves completely and drops the pending invite. Game thread
// only; every change of state takes effect at the next update.
class KyGameSessionJoinInviteStateMachine : public KyGameSessionOperationMachine
{
public:
    using BaseState = KyGameSessionOperationState<KyGameSessionJoinInviteStateMachine>;
    class BaseFailState;
    class JoinFailState;
    class WaitReceiveProfilesState;
    class WaitWhileOnHoldState;
    class LeaveSessionAfterCancelState;

    static constexpr float kJoinTimeout = 30.0f;
    static constexpr float kAnswerTimeout = 30.0f;
    static constexpr float kProfileTimeout = 10.0f;

    KyCallbackList<int32_t> m_onJoinFailed;
    KyCallbackList<const KyMissionData*, uint8_t> m_onJoinRunMission;
    KyCallbackList<> m_onJoinNodeMap;
    KyCallbackList<> m_onJoinPlayerStaging;
    // 1 when cancelled while waiting for on-hold users, else 0.
    KyCallbackList<int32_t> m_onCancelled;
    KyCallbackList<const KyLevelResultsData*> m_onJoinPostLevel;

    KyGameSessionJoinInviteStateMachine(KyGameUserManager* users, KyGameSessionManager* session);

    // Refused (logged, nothing changed) unless idle.
    void BeginJoin(int32_t localUserSlot);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameUserManager* GetUserManager() const { return m_users; }
    int32_t GetJoinErrorCode() const { return m_joinErrorCode; }
    void SetJoinErrorCode(int32_t code) { m_joinErrorCode = code; }
    int32_t GetFailLeaveType() const { return 0; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }

private:
    KyGameUserManager* m_users;
    int32_t m_joinErrorCode = 0;
    int32_t m_localUserSlot = -1;
};
