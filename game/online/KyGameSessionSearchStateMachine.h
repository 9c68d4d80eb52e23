#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/online/KyGameSessionOperationMachine.h"

class KyGameManager;
class KyGameUserManager;
struct KyGameSessionOperationStatus;
struct KyLevelResultsData;
struct KyMissionData;

// Searches for a session and joins it for the online popup: starts
// matchmaking in search mode, lets the user pick a result when asked, waits
// until this machine is in the session with no local user on hold, asks the
// host where the game is, waits for the remote users' profiles and tells its
// owner where to go (running mission, node map, staging menu or post-level
// menu). A machine that ends up hosting goes to the staging menu. Game
// thread only; every change of state takes effect at the next update.
class KyGameSessionSearchStateMachine : public KyGameSessionOperationMachine
{
public:
    using BaseState = KyGameSessionOperationState<KyGameSessionSearchStateMachine>;
    class SearchState;
    class ChooseSessionState;
    class JoinChosenSessionState;
    class BaseFailState;
    class SearchFailState;
    class JoinFailState;
    class SearchCancelState;
    class WaitReceiveProfilesState;
    class WaitWhileOnHoldState;
    class LeaveSessionAfterCancelState;

    static constexpr float kAnswerTimeout = 12.0f;
    static constexpr float kProfileTimeout = 10.0f;

    KyCallbackList<> m_onSearchFailed;
    // 1 cancelled from the search, 2 while waiting for on-hold users, else 0.
    KyCallbackList<int32_t> m_onCancelled;
    KyCallbackList<int32_t> m_onJoinFailed;
    KyCallbackList<const KyMissionData*, uint8_t> m_onJoinRunMission;
    KyCallbackList<> m_onJoinNodeMap;
    KyCallbackList<> m_onJoinPlayerStaging;
    KyCallbackList<> m_onChooseSession;
    KyCallbackList<const KyLevelResultsData*> m_onJoinPostLevel;

    KyGameSessionSearchStateMachine(KyGameManager* game, KyGameUserManager* users, KyGameSessionManager* session);

    // Refused (logged, nothing changed) unless idle.
    void BeginSearch(int32_t sessionKind, bool leaveCompletelyOnFailure, bool chooseFromResults, bool hostOnFailure,
                     int32_t joinCode);
    // The user's pick while the results wait for one.
    void ChooseSession(int32_t index);
    void GetStatus(KyGameSessionOperationStatus& out) const;

    KyGameManager* GetGameManager() const { return m_game; }
    KyGameUserManager* GetUserManager() const { return m_users; }
    int32_t GetJoinErrorCode() const { return m_joinErrorCode; }
    void SetJoinErrorCode(int32_t code) { m_joinErrorCode = code; }
    int32_t GetFailLeaveType() const { return m_leaveCompletelyOnFailure ? 0 : 1; }
    int32_t GetSessionKind() const { return m_sessionKind; }

private:
    KyGameManager* m_game;
    KyGameUserManager* m_users;
    int32_t m_joinErrorCode = 0;
    bool m_leaveCompletelyOnFailure = true;
    int32_t m_sessionKind = 1;
};
