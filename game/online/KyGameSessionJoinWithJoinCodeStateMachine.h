#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/online/KyGameSessionOperationMachine.h"

class KyGameUserManager;
class PlatformHttpRequest;
struct KyGameSessionOperationStatus;
struct KyLevelResultsData;
struct KyMissionData;

// Brings a player who typed a friend's join code into that session: checks
// that the platform network is up, asks the game's web service which lobby
// the code names, joins it, refuses a session of another data version, waits
// for the remote profiles and the on-hold users, asks the host where the game
// is and tells its owner where to go. Game thread only; the web request runs
// on the HTTP worker and is polled.
class KyGameSessionJoinWithJoinCodeStateMachine : public KyGameSessionOperationMachine
{
public:
    class BaseState;
    class BaseFailState;
    class JoinFailState;
    class RequestFailState;
    class VerifyNetworkConnectionState;
    class RequestJoinCodeSessionDataState;
    class RequestWaitingForResponseState;
    class WaitReceiveProfilesState;
    class WaitWhileOnHoldState;
    class LeaveSessionAfterCancelState;

    static constexpr float kJoinTimeout = 30.0f;
    static constexpr float kAnswerTimeout = 30.0f;
    static constexpr float kProfileTimeout = 20.0f;
    static constexpr uint32_t kConnectionConnected = 4;

    KyCallbackList<> m_onRequestFailed;
    KyCallbackList<int32_t> m_onJoinFailed;
    // 1 when cancelled while waiting for on-hold users, else 0.
    KyCallbackList<int32_t> m_onCancelled;
    KyCallbackList<const KyMissionData*, uint8_t> m_onJoinRunMission;
    KyCallbackList<> m_onJoinNodeMap;
    KyCallbackList<> m_onJoinPlayerStaging;
    KyCallbackList<const KyLevelResultsData*> m_onJoinPostLevel;

    KyGameSessionJoinWithJoinCodeStateMachine(KyGameUserManager* users, KyGameSessionManager* session);
    ~KyGameSessionJoinWithJoinCodeStateMachine();

    // Refused (logged, nothing changed) unless idle.
    void BeginJoin(int32_t localUserSlot, uint32_t joinCode);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameUserManager* GetUserManager() const { return m_users; }
    int32_t GetJoinErrorCode() const { return m_joinErrorCode; }
    void SetJoinErrorCode(int32_t code) { m_joinErrorCode = code; }
    int32_t GetFailLeaveType() const { return 2; }
    int32_t GetLocalUserSlot() const { return m_localUserSlot; }
    uint32_t GetJoinCode() const { return m_joinCode; }

private:
    void DestroyRequest();

    KyGameUserManager* m_users;
    int32_t m_joinErrorCode = 0;
    int32_t m_localUserSlot = -1;
    uint32_t m_joinCode = 0;
    PlatformHttpRequest* m_request = nullptr;
};
