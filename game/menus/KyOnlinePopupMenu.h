#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class KyGameManager;
class KyGameSessionHostStateMachine;
class KyGameSessionInviteStateMachine;
class KyGameSessionJoinInviteStateMachine;
class KyGameSessionJoinWithJoinCodeStateMachine;
class KyGameSessionLeaveStateMachine;
class KyGameSessionManager;
class KyGameSessionModifyStateMachine;
class KyGameSessionSearchStateMachine;
class KyGameUserManager;
class KyMenuItemButton;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuManager;
struct KyLevelResultsData;
struct KyMissionData;

// "OnlinePopupMenu": starts the online operations of the session layer for
// the front end and the staging screens: host a public or private session,
// search, join by join code, join an accepted invitation, go offline, open
// the session to the public or make it private, invite friends. Offline it
// shows four choices, online up to three; or it runs the one operation its
// caller asked for before the push. While an operation runs it shows a
// connection message with the operation's status and, where the operation
// can be cancelled, a cancel glyph. Every failure ends in an error prompt
// ("PromptMenu"). It closes itself a short time after the operation ends and
// reports the outcome through its closed event: 0 success, 1 failure or
// cancellation, 2 destroyed, -1 closed without an operation.
class KyOnlinePopupMenu : public KyMenuBase
{
public:
    enum Button : int32_t
    {
        kHostPublic,
        kHostPrivate,
        kSearch,
        kSearchJoinCode,
        kGoOffline,
        kOpenToPublic,
        kMakePrivate,
        kInvite,
        kButtonCount,
    };
    enum Mode : int32_t
    {
        kModeNone = -1,
        kModeOffline = 0,
        kModeOnline = 1,
        kModeJoinInvite = 2,
    };
    enum Action : int32_t
    {
        kActionChoices = -1,
        kActionJoinInvite = 1,
        kActionGoOffline = 2,
        kActionHostPublic = 3,
        kActionHostPrivate = 4,
        kActionSearch = 5,
        kActionJoinCode = 6,
        kActionOpenToPublic = 7,
        kActionMakePrivate = 8,
        kActionInvite = 9,
    };
    enum Result : int32_t
    {
        kResultNone = -1,
        kResultSuccess = 0,
        kResultFailed = 1,
        kResultDestroyed = 2,
    };

    // (user index, result)
    KyCallbackList<int32_t, int32_t> m_onClosed;
    // (user index, mission data, mode byte)
    KyCallbackList<int32_t, const KyMissionData*, uint8_t> m_onJoinRunMission;
    KyCallbackList<int32_t> m_onJoinNodeMap;
    KyCallbackList<int32_t, const KyLevelResultsData*> m_onJoinPostLevel;
    KyCallbackList<int32_t> m_onSearchDeclined;
    KyCallbackList<int32_t> m_onJoinCodeCancelled;

    KyOnlinePopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                      KyGameSessionManager* session, KyGameUserManager* gameUsers, KyGameManager* game);
    ~KyOnlinePopupMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnBack(int32_t user) override;

    // The caller's choice before the push (Action); -1 shows the choices.
    void SetRequestedAction(int32_t action) { m_requestedAction = action; }
    int32_t GetRequestedAction() const { return m_requestedAction; }

    bool IsHosting() const { return m_host != nullptr; }
    bool IsSearching() const { return m_search != nullptr; }
    bool IsLeaving() const { return m_leave != nullptr; }
    bool IsJoiningInvite() const { return m_joinInvite != nullptr; }
    bool IsModifying() const { return m_modify != nullptr; }
    bool IsInviting() const { return m_invite != nullptr; }
    bool IsJoiningWithJoinCode() const { return m_joinCode != nullptr; }
    // The join number the join by typed code asks for (0 while none runs).
    uint32_t GetJoiningNumber() const;
    bool IsBusy() const { return IsHosting() || IsSearching() || IsLeaving() || IsJoiningInvite(); }

    int32_t GetMode() const { return m_mode; }
    int32_t GetResult() const { return m_result; }
    float GetCloseCountdown() const { return m_closeCountdown; }
    bool IsOperationBusy() const { return m_busy; }
    const char* GetStatusText() const { return m_statusText.CStr(); }
    // The button when it is on the menu; null otherwise.
    KyMenuItemButton* GetShownButton(int32_t button) const;
    KyMenuItemButtonHelp* GetCancelGlyph() const { return m_cancelGlyph; }
    KyMenuItemImage* GetConnectionMessage() const { return m_message; }
    // The first line of the error prompt last shown ("" none).
    const char* GetLastPrompt() const { return m_lastPrompt; }

    // The operations (each replaces one of its kind under way).
    void StartHost(bool isPrivate);
    void StartSearch();
    void StartJoinCode();
    void StartJoinInvite();
    void StartLeave();
    void StartModify(bool isPrivate);
    void StartInvite();
    // The join error prompt of a failed join: type 8 the version texts, 9
    // the join-and-wait texts, 10 (refused on the deck) the deck's texts,
    // others "ksiErrorJoin".
    void OnJoinError(int32_t code);
    // The prompt of a join the host refused because its group is on the mothership deck.
    void ShowJoinRefusedOnDeck(const char* function);

private:
    void Build();
    void TearDown();
    void DestroyOperations();
    // What leaving and destroying the menu share: the prompt forgets it, the
    // join code subscriptions, the screen and the operations go, and the mode
    // and the requested action return to their start.
    void CloseDown();
    void ShowChoices();
    void AddButton(int32_t button, float y);
    void SetButtonsSelectable(bool selectable);
    void CloseAfter(float seconds, int32_t result);
    int32_t FirstSessionSlot() const;
    // The first local user of the session has its network player.
    bool HasSessionPlayer() const;
    // Makes and starts the search machine.
    void BeginSearch();
    int32_t ControllingUser() const;
    // The local slot of the controlling user (-1 when it is not a local user).
    int32_t ControllingLocalSlot() const;
    bool CanCancelOperation() const;
    bool CancelOperation();
    void ShowErrorPrompt(const char* function, const char* const* lines, int32_t count, bool reopenJoinCode);
    void JoinCodeEntered(const char* text);
    void RemoveJoinCodeSubscriptions();
    template <class Machine>
    void ListenToJoin(Machine* machine);

    static void OnButtonAccepted(void* self, int32_t user);
    static void OnErrorAcknowledged(void* self, int32_t answer);
    static void OnJoinCodeErrorAcknowledged(void* self, int32_t answer);
    static void OnSearchWarningAnswered(void* self, int32_t answer);
    static void OnJoinCodeWarningAnswered(void* self, int32_t answer);
    static void OnJoinCodeText(void* self, const char* text);
    static void OnJoinCodeEntryCancelled(void* self);
    static void OnSessionChosen(void* self, int32_t index);
    static void OnSessionChoiceCancelled(void* self);
    static bool OnCancelGlyph(void* self, int32_t user);

    static void OnHostSucceeded(void* self);
    static void OnHostFailed(void* self, int32_t code);
    static void OnSearchFailed(void* self);
    static void OnSearchCancelled(void* self, int32_t reason);
    static void OnSessionsFound(void* self);
    static void OnJoinFailed(void* self, int32_t code);
    static void OnJoinInviteFailed(void* self, int32_t code);
    static void OnJoinedStaging(void* self);
    static void OnJoinedRunMission(void* self, const KyMissionData* mission, uint8_t mode);
    static void OnJoinedNodeMap(void* self);
    static void OnJoinedPostLevel(void* self, const KyLevelResultsData* results);
    static void OnNoSessions(void* self);
    static void OnJoinCancelled(void* self, int32_t reason);
    static void OnLeaveSucceeded(void* self);
    static void OnLeaveFailed(void* self);
    static void OnModifySucceeded(void* self);
    static void OnModifyFailed(void* self);
    static void OnInviteSucceeded(void* self);
    static void OnInviteFailed(void* self);

    KyMenuManager* m_menus;
    KyGameSessionManager* m_session;
    KyGameUserManager* m_gameUsers;
    KyGameManager* m_game;
    KySmartPointer<KyMenuItemButton> m_buttons[kButtonCount];
    KyMenuItemButtonHelp* m_acceptGlyph = nullptr;
    KyMenuItemButtonHelp* m_cancelGlyph = nullptr;
    KyMenuItemImage* m_message = nullptr;
    int32_t m_mode = kModeNone;
    KyGameSessionHostStateMachine* m_host = nullptr;
    KyGameSessionSearchStateMachine* m_search = nullptr;
    KyGameSessionLeaveStateMachine* m_leave = nullptr;
    KyGameSessionJoinInviteStateMachine* m_joinInvite = nullptr;
    KyGameSessionModifyStateMachine* m_modify = nullptr;
    KyGameSessionInviteStateMachine* m_invite = nullptr;
    KyGameSessionJoinWithJoinCodeStateMachine* m_joinCode = nullptr;
    KyStringFixed<64> m_statusText;
    bool m_busy = false;
    // The search waits for the first user's player in the local session.
    bool m_searchWaitsForPlayer = false;
    bool m_joinCodeSubscribed = false;
    bool m_chooserSubscribed = false;
    float m_closeCountdown = 0.0f;
    uint32_t m_joinNumber = 0;
    int32_t m_requestedAction = kActionChoices;
    int32_t m_result = kResultNone;
    const char* m_lastPrompt = "";
};
