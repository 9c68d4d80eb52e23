#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/data/KyMissionData.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class IKyMenuSessionLink;
class IKyNetPlayer;
class KyEntity;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuManager;
class KyPlayerSetupMenuItem;
class KyPlayerSetupTimerMenuItem;
namespace KyGlobalSettingsDefs
{
struct NodeMapCamera;
}

// The player is the session's host (false for null); for the screens that
// take a message only from the host.
bool KyIsSessionHostPlayer(const IKyNetPlayer* player);
// The game's loading screen covers the view (false without a game flow).
bool KyIsLoadingScreenShowing();

// What the level-setup screens ask of the session's switchboard while they
// show (the level-setup session monitor answers): the ready votes of the
// node map and of the lockbox level, and their exits.
class IKyLevelSetupMenuHost
{
public:
    virtual ~IKyLevelSetupMenuHost() = default;
    // A peer's ready message (message bytes; byte 2 names ready state 0-3).
    virtual void OnMenuReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser) = 0;
    virtual int32_t GetNodeMapReadyFlag(int32_t slot) const = 0;
    virtual void SetNodeMapReadyFlag(int32_t slot, int32_t value) = 0;
    // The skip vote of a running countdown; false when it cannot be taken.
    virtual bool RequestNodeMapReady(int32_t slot) = 0;
    virtual void ClearNodeMapReady(int32_t slot) = 0;
    virtual void OnNodeMapAbandonMission() = 0;
    virtual void OnNodeMapExitStarted() = 0;
    virtual bool IsInLevelSetup() const = 0;
    // The node map was built: its generator's seed and its lockbox cells
    // (column + (row << 8), once per cell a lockbox block covers).
    virtual void OnNodeMapRebuilt(uint32_t seed, const std::vector<uint16_t>& lockboxCells) = 0;
    virtual void OnAdvanceFromLockboxLevelToNodeMap() = 0;
    // state 2 or 3
    virtual void SetLockboxReadyFlag(int32_t state, int32_t slot, int32_t value) = 0;
    virtual bool IsLockboxVoteFinished() const = 0;
    virtual bool AreAllLocalUsersLockboxReady() const = 0;
    virtual bool IsLockboxUserReady(int32_t slot) const = 0;
    virtual void OnLockboxShopStatesModified() = 0;
};

// The base of the three level-setup screens: the switchboard's calls that all
// of them take. The screens' own layouts and input come with the node-map
// and staging menu issues; these keep what they are told.
class KyLevelSetupMenu : public KyMenuBase
{
public:
    KyLevelSetupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // Entered and, inside the contiguous host, in view.
    virtual bool IsShowing() const { return m_showing && m_inView; }
    // The contiguous host loads its screens in turn as it enters: Load asks,
    // IsLoaded answers once the screen is ready (at once by default).
    virtual void Load() {}
    virtual bool IsLoaded() { return true; }
    // Set by the contiguous host: a screen stacked out of view does not tick.
    void SetInView(bool inView)
    {
        const bool changed = m_inView != inView;
        m_inView = inView;
        if (changed)
            OnInViewChanged();
    }
    bool IsInView() const { return m_inView; }
    // In view and not under the pause menu, whose cards and panels stand in
    // the players' places of the screen.
    bool IsDrawn() const;
    virtual void SetUserStatus(int32_t index, bool status);
    bool GetUserStatus(int32_t index) const { return index >= 0 && index < 10 && m_status[index]; }
    virtual void ShowCountdown(bool running, float seconds);
    bool IsCountdownShown() const { return m_countdownRunning; }
    float GetCountdownShown() const { return m_countdownSeconds; }
    virtual void OnUserJoined(KyGameUserBase*) {}
    virtual void OnUserLeaving(KyGameUserBase*) {}
    virtual void OnUserRemoved(KyGameUserBase*) {}
    virtual void BeginLevelSetup() {}
    virtual void EndLevelSetup() {}
    // A session message the switchboard passes on (whole message, header first).
    virtual bool OnSessionMessage(uint8_t, const uint8_t*, IKyNetPlayer*) { return true; }
    // Ready votes addressed to the screen (the session monitor's timers send
    // them under its name) go to the host that counts them; the rest is the
    // menu base's.
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;
    void SetHost(IKyLevelSetupMenuHost* host) { m_host = host; }
    IKyLevelSetupMenuHost* GetHost() const { return m_host; }

protected:
    // The contiguous host moved the screen into or out of view.
    virtual void OnInViewChanged() {}

    IKyLevelSetupMenuHost* m_host = nullptr;
    bool m_showing = false;
    bool m_inView = true;
    bool m_countdownRunning = false;
    float m_countdownSeconds = 0.0f;
    bool m_status[10] = {};
};

// "PlayerSetupMenu": the gear-up screen between missions, before the node
// map. One setup panel and one lockbox panel per user slot (0-3); when every
// local user is ready the screen is left for the next one (the exit event).
// It keeps the peers in step while it shows: it waits for the remote users'
// profiles (message 124) when lockboxes are to be opened, broadcasts each
// local user's status (127) every 2 s, the host's performance value (122)
// every second, its users' ready flags (119), and answers a peer's request
// to begin joining (32) with 34. Entering it (in view, inside the contiguous
// host) activates it; leaving deactivates it. Game thread only.
class KyPlayerSetupMenu : public KyLevelSetupMenu
{
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr const char* kMenuName = "PlayerSetupMenu";
    // Back presses this soon after activation are ignored.
    static constexpr float kBackGuardSeconds = 0.03f;
    static constexpr float kPerformanceSeconds = 1.0f;
    static constexpr float kStatusSeconds = 2.0f;
    static constexpr float kProfileRequestSeconds = 2.0f;
    // Whole message sizes, header included.
    static constexpr uint32_t kJoinAnswerSize = 5;
    static constexpr uint32_t kPerformanceSize = 16;
    static constexpr uint32_t kProfileRequestSize = 5;
    static constexpr uint32_t kPanelStateSize = 40;
    static constexpr uint32_t kUserStatusSize = 6;
    // A received performance value outside 0 .. this is refused.
    static constexpr double kMaxPerformance = 1.0e9;
    // Draw order: the setup panel of slot i at depth -t(i), its lockbox panel at 100 - t(i).
    static constexpr int32_t kPanelDepthOrder[kSlotCount] = {1, 2, 0, 3};

    KyPlayerSetupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyPlayerSetupMenu() override;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnStart(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnRPadLeft(int32_t user) override;
    bool OnHoldRPadUpComplete(int32_t user) override;
    bool OnHoldRPadUpReleased(int32_t user) override;
    bool OnLeftBumper(int32_t user) override;
    bool OnRightBumper(int32_t user) override;
    bool OnLeftTrigger(int32_t user) override;
    bool OnRightTrigger(int32_t user) override;
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;
    bool AllowsHeldNavigation(int32_t, int32_t) override { return true; }
    bool AllowsPause() override { return false; }
    void ShowCountdown(bool running, float seconds) override;
    void OnUserJoined(KyGameUserBase* user) override;
    void OnUserLeaving(KyGameUserBase* user) override;
    // Messages 122, 124 and 126 (whole message, header first).
    bool OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from) override;
    // Message 32: the host answers with 34.
    virtual bool OnRequestBeginJoinMessage(const uint8_t* message, IKyNetPlayer* from);
    // Message 127 (flags masked to 0x3E) of a user of the sending machine
    // (the session monitor checks the sender): away while any flag is set.
    void OnUserStatusMessage(int32_t user, uint8_t flags);

    // The events, in the menu's order: left for the next screen; asked before
    // a leave to the main menu (a listener that clears the flag skips the
    // loading screen); a user's leave to the main menu carried out; the pause
    // menu's exit carried out; a lockbox committed.
    KyCallbackList<>& GetDoneEvent() { return m_onExitToNextMenu; }
    KyCallbackList<bool*>& GetSetupAllowedEvent() { return m_onQueryLeaveLoadingScreen; }
    KyCallbackList<int32_t>& GetExitEvent() { return m_onLeaveToMainMenu; }
    KyCallbackList<>& GetLeaveMissionEvent() { return m_onPauseMenuExit; }
    KyCallbackList<KyGameUserBase*, int32_t, int32_t>& GetCommitLockboxEvent() { return m_commitLockbox; }

    // 0 normal, 1 or 2 lockboxes to open first (set by the sub-state on entry).
    void SetEntryMode(int32_t mode) { m_entryMode = mode; }
    int32_t GetEntryMode() const { return m_entryMode; }
    virtual void Reset() { ++m_resetCount; }
    int32_t GetResetCount() const { return m_resetCount; }
    bool IsScreenActive() const { return m_screenActive; }
    // The top state's name ("IdleState" when none).
    const char* GetStateName() const;
    KyPlayerSetupMenuItem* GetPanel(int32_t slot, bool lockbox) const;
    bool IsUserReady(int32_t user) const;
    // The user's lockbox panel comes up over the setup panel and enters its
    // lockbox; leaving puts it away and gives the input back to the setup panel.
    void OpenLockbox(int32_t user);
    void LeaveLockbox(int32_t user);
    int32_t GetBackUser() const { return m_backUser; }
    KyPlayerSetupTimerMenuItem* GetTimerItem() const { return m_timerItem; }

protected:
    void OnInViewChanged() override { UpdateActivation(); }

private:
    class Machine;
    // Active while entered and in view: activation and deactivation follow.
    void UpdateActivation();
    void Activate();
    void Deactivate();
    void Build();
    void DestroyWidgets();
    void SetupPanels(int32_t mode, int32_t notFromNodeMap, bool preview);
    void SyncPanels();
    bool CanLeave() const;
    void BroadcastPerformance();
    void BroadcastUserStatus();
    bool SendToAll(const uint8_t* message, int32_t target);
    void ShowBackPrompt(int32_t user);
    void LeaveToMainMenu();
    bool InputAllowed() const;
    KyPlayerSetupMenuItem* PanelOfUser(int32_t user) const;
    int32_t SlotOfUser(int32_t user) const;
    // The panel the user's input goes to: the lockbox panel while it shows.
    KyPlayerSetupMenuItem* InputPanelOfUser(int32_t user) const;
    bool IsLockboxShown(int32_t user) const;
    void EnterEveryLockbox();
    static void OnPanelLockboxRequested(void* self, int32_t user);
    static void OnPanelLockboxDone(void* self, int32_t user);
    static void OnPanelReady(void* self, int32_t user);
    static void OnPanelNotReady(void* self, int32_t user);
    static void OnPanelDropOut(void* self, int32_t user);
    bool ForwardToPanel(int32_t user, bool (KyPlayerSetupMenuItem::*input)(int32_t));
    static void OnBackAnswered(void* self, int32_t answer);
    static void OnLoadingShown(void* self, int32_t phase);

    KyCallbackList<> m_onExitToNextMenu;
    KyCallbackList<bool*> m_onQueryLeaveLoadingScreen;
    KyCallbackList<int32_t> m_onLeaveToMainMenu;
    KyCallbackList<> m_onPauseMenuExit;
    KyCallbackList<KyGameUserBase*, int32_t, int32_t> m_commitLockbox;
    std::unique_ptr<Machine> m_machine;
    KyPlayerSetupMenuItem* m_panels[kSlotCount][2] = {};
    KyPlayerSetupTimerMenuItem* m_timerItem = nullptr;
    KyMenuItemImage* m_background = nullptr;
    KyMenuItemImage* m_lockboxBackground = nullptr;
    float m_hostBroadcastTime = 0.0f;
    float m_timeSinceEntry = 0.0f;
    float m_statusBroadcastTime = 0.0f;
    int32_t m_entryMode = 0;
    int32_t m_mode = -1;
    int32_t m_notFromNodeMap = -1;
    int32_t m_backUser = -1;
    int32_t m_resetCount = 0;
    bool m_screenActive = false;
    bool m_drawJoinMonitor = false;
    bool m_built = false;
    // A lockbox panel's done event, carried out on the screen's next update
    // (the panel raises it from inside its own state changes).
    bool m_lockboxLeavePending[kSlotCount] = {};
};

// What the lockbox level's shop asks of its sub-state.
class IKyLockboxLevelMenuOwner
{
public:
    virtual ~IKyLockboxLevelMenuOwner() = default;
    virtual bool QueryStateVisibility(int32_t userIndex) = 0;
    virtual bool IsPostMission() const = 0;
    virtual KyEntity* CreatePlayerCharacter(KyGameUserBase* user) = 0;
};
