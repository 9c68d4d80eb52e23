#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

class KyGameSessionHostStateMachine;
class KyGameSessionInviteStateMachine;
class KyGameSessionJoinInviteStateMachine;
class KyGameSessionJoinWithJoinCodeStateMachine;
class KyGameSessionLeaveStateMachine;
class KyGameSessionManager;
class KyGameSessionModifyStateMachine;
class KyGameSessionSearchStateMachine;
class KyGameUserManager;
struct KyGameSessionOperationStatus;
struct KyLevelResultsData;
struct KyMissionData;

// The owner of the online operations: makes a fresh machine per operation,
// updates it every frame, cancels it on Back while it allows, reports its
// status, passes the destinations of a join on to the game flow and tells the
// player what failed. Not a drawn menu yet: no clips, no input of its own,
// and its prompts are log lines.
class KyOnlinePopupMenu
{
public:
    // (user slot, mission data, mode byte)
    KyCallbackList<int32_t, const KyMissionData*, uint8_t> m_onJoinRunMission;
    KyCallbackList<int32_t> m_onJoinNodeMap;
    KyCallbackList<int32_t, const KyLevelResultsData*> m_onJoinPostLevel;
    // Every operation that ended, successfully or not (the popup closes).
    KyCallbackList<> m_onClosed;

    KyOnlinePopupMenu(KyGameSessionManager* session, KyGameUserManager* users);
    ~KyOnlinePopupMenu();
    KyOnlinePopupMenu(const KyOnlinePopupMenu&) = delete;
    KyOnlinePopupMenu& operator=(const KyOnlinePopupMenu&) = delete;

    // Each replaces the operation under way.
    void StartHost(bool isPrivate);
    void StartSearch();
    void StartJoinWithCode(uint32_t joinCode);
    void StartJoinInvite();
    void StartLeave();
    void StartModify(bool isPrivate);
    void StartInvite();

    void Update(float dt);
    // The menu's Back input: cancels the operation when it allows it now.
    bool Back();
    bool CanCancel() const;
    void GetStatus(KyGameSessionOperationStatus& out) const;
    bool IsBusy() const { return m_kind != kNone && m_closeIn < 0.0f; }
    // The prompt last shown ("ksiErrorJoin", ...), empty for none.
    const char* GetLastPrompt() const { return m_lastPrompt; }

private:
    enum Kind
    {
        kNone,
        kHost,
        kSearch,
        kJoinCode,
        kJoinInvite,
        kLeave,
        kModify,
        kInvite,
    };

    void Clear();
    void Begin(Kind kind);
    int32_t FirstSessionSlot() const;
    void CloseAfter(float seconds);
    void ShowPrompt(const char* key);
    void OnJoinError(int32_t code);

    static void OnSucceeded(void* self);
    static void OnCloseShort(void* self);
    static void OnLeaveFailed(void* self);
    static void OnHostError(void* self, int32_t code);
    static void OnJoinFailed(void* self, int32_t code);
    static void OnJoinInviteFailed(void* self, int32_t code);
    static void OnSearchError(void* self);
    static void OnModifyError(void* self);
    static void OnCancelled(void* self, int32_t argument);
    static void OnRunMission(void* self, const KyMissionData* mission, uint8_t mode);
    static void OnNodeMap(void* self);
    static void OnPostLevel(void* self, const KyLevelResultsData* results);

    KyGameSessionManager* m_session;
    KyGameUserManager* m_users;
    Kind m_kind = kNone;
    KyGameSessionHostStateMachine* m_host = nullptr;
    KyGameSessionSearchStateMachine* m_search = nullptr;
    KyGameSessionJoinWithJoinCodeStateMachine* m_joinCode = nullptr;
    KyGameSessionJoinInviteStateMachine* m_joinInvite = nullptr;
    KyGameSessionLeaveStateMachine* m_leave = nullptr;
    KyGameSessionModifyStateMachine* m_modify = nullptr;
    KyGameSessionInviteStateMachine* m_invite = nullptr;
    int32_t m_userSlot = -1;
    float m_closeIn = -1.0f;
    const char* m_lastPrompt = "";
};
