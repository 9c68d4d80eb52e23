#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionManagerBaseDefs.h"

class KyGameUserManager;
class KyGameSessionRemoteJoinSearch;

// A request for a game.
struct KyGameSessionMatchMakingParams
{
    KyGameSessionSettingsRecord m_settings;
    int32_t m_localUserSlot = -1;
    int32_t m_sessionKind = 1;  // 3 a local network session, else online
    int32_t m_visibility = 0;
    bool m_search = false;  // search first; false hosts at once
    bool m_inviteAfterHost = false;
    bool m_chooseFromResults = false;
    bool m_hostOnFailure = false;
};

// Turns a request for a game into network operations: searches, joins the
// results one after another, hosts when nothing can be joined (if asked),
// follows the party leader into its room and leaves in order before moving
// on (state 10 leaves first and then goes to the next state). Stepped by the
// session manager every frame; the session operation machines start it and
// watch its state. Game thread only.
class KyGameSessionMatchMaking
{
public:
    enum State : int32_t
    {
        kSessionMatchMakingIdleState = 0,
        kSessionMatchMakingStartSearchingState = 1,
        kSessionMatchMakingWaitingSearchingState = 2,
        kSessionMatchMakingStartHostingState = 3,
        kSessionMatchMakingWaitHostingState = 4,
        kSessionMatchMakingStartJoiningState = 5,
        kSessionMatchMakingStartRemoteJoiningState = 6,
        kSessionMatchMakingWaitJoiningState = 7,
        kSessionMatchMakingWaitRemoteJoiningState = 8,
        kSessionMatchMakingConnectedState = 9,
        kSessionMatchMakingLeavingBeforeStartingState = 10,
        kSessionMatchMakingWaitRemoteJoinMessageState = 11,
        kSessionMatchMakingChooseSessionState = 12,
    };

    using AbortedEvents = KyCallbackList<>;
    using ApplySettingsEvents = KyCallbackList<const KyGameSessionSettingsRecord*>;

    static constexpr float kSearchTimeout = 60.0f;
    static constexpr float kJoinTimeout = 30.0f;
    static constexpr float kRemoteJoinTimeout = 60.0f;

    KyGameSessionMatchMaking(KyGameSessionManager* session, KyGameUserManager* users);
    ~KyGameSessionMatchMaking();
    KyGameSessionMatchMaking(const KyGameSessionMatchMaking&) = delete;
    KyGameSessionMatchMaking& operator=(const KyGameSessionMatchMaking&) = delete;

    void Update(float dt);
    int32_t GetState() const { return m_state; }
    int32_t GetNextState() const { return m_nextState; }
    int32_t GetLeaveType() const { return m_leaveType; }
    uint32_t GetResultIndex() const { return m_resultIndex; }
    int32_t GetJoinAttempts() const { return m_joinAttempts; }
    float GetTimer() const { return m_timer; }

    bool StartSessionMatchMaking(const KyGameSessionMatchMakingParams& params);
    bool StartJoinBySearchResultIndex(uint32_t index);
    bool StartRemoteJoinSession(int32_t slot, const KyGameSessionRemoteJoinRecord& record);
    bool LeaveSession(int32_t leaveType);
    bool Reset();
    // The localised text of the state (empty for 11 and 12).
    const char* GetStatusText() const;

    AbortedEvents& GetMatchMakingAbortedList() { return m_onMatchMakingAborted; }
    ApplySettingsEvents& GetApplySettingsList() { return m_onApplySettings; }

private:
    void SetMatchMakingState(int32_t state);
    void FinishMatchMaking(int32_t gameMode, int32_t leaveType);
    void GotoMatchMakeError(const char* message, int32_t gameMode, int32_t leaveType);
    void LeaveTo(int32_t nextState, int32_t leaveType);
    void Fail(const char* message) { GotoMatchMakeError(message, 0, 1); }
    void Finish() { FinishMatchMaking(0, 1); }

    void HandleStartSearchingMatches();
    void HandleWaitingSearchingMatches(float dt);
    void HandleStartHostingMatch();
    void HandleWaitHostingMatch();
    void HandleStartJoiningMatch();
    void HandleStartRemoteJoiningMatch();
    void HandleWaitJoiningMatch(float dt);
    void HandleWaitRemoteJoiningMatch(float dt);
    void HandleLeavingBeforeStartingState();
    void HandleWaitRemoteJoinMessage(float dt);
    bool IsHostOrPartyLeader() const;

    AbortedEvents m_onMatchMakingAborted;
    ApplySettingsEvents m_onApplySettings;
    KyGameSessionManager* m_session = nullptr;
    KyGameUserManager* m_users = nullptr;
    int32_t m_state = kSessionMatchMakingIdleState;
    int32_t m_nextState = kSessionMatchMakingIdleState;
    KyGameSessionRemoteJoinRecord m_remoteJoin;
    int32_t m_leaveType = 0;
    float m_timer = 0.0f;
    uint32_t m_resultIndex = 0;
    int32_t m_localUserSlot = 0;
    int32_t m_joinAttempts = 0;
    int32_t m_sessionKind = 1;
    int32_t m_visibility = 0;
    bool m_hostOnFailure = false;
    bool m_leavePending = false;
    bool m_inviteAfterHost = false;
    bool m_chooseFromResults = false;
    // The remote-join record as the one result of a search, for the join.
    KyGameSessionRemoteJoinSearch* m_remoteSearch = nullptr;
};
