#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemInternalButton.h"

class KyGameSessionManagerBase;
class KyGamePreferencesManager;
class KyLeaveMenuItem;
class KyOnlineStatusBarMenuItem;
class KyPlayerInfoMenuItem;
class KyMenuItemImage;
class KyMenuItemViewGrid;
class KyMenuManager;
class KyStateStack;

// What the pause menu needs of the game above the menus: the loading screen,
// the road back to the front end, quitting, the pause game state and the
// error handler. The game flow provides it.
class IKyPauseMenuHost
{
public:
    virtual ~IKyPauseMenuHost() = default;
    virtual bool IsLoadingScreenShowing() const = 0;
    // Shows the loading screen (kind 0) and calls covered(context) once it
    // covers the view; false (nothing done) when it cannot be shown.
    virtual bool ShowLoadingScreen(void (*covered)(void* context), void* context) = 0;
    // Back to the front end: the platform user of the exit user (a game user
    // index, -1 none) is remembered for the front end first.
    virtual void ReturnToFrontEnd(int32_t exitUser) = 0;
    virtual void QuitGame() = 0;
    virtual bool IsPauseStateActive() const = 0;
    // A mission runs (a level, the lockbox screen, the map or the player setup).
    virtual bool IsMissionRunning() const = 0;
    // Enters the pause game state with a request that opens the exit-game
    // confirmation at once.
    virtual void PauseWithExitPrompt() = 0;
    virtual bool HasPendingError() const = 0;
};

// "PauseMenu": shown while the game is paused. It offers Resume, an extra
// choice of whoever paused, the guide, the options, an invitation (online)
// and Leave, which opens the leave item with its three ways out (drop out,
// exit to the main menu, exit the game), each confirmed by a yes/no question
// of "PromptMenu". Nobody can close it while a button is pressed, the leave
// item is open, an exit to the main menu is under way or the loading screen
// shows; it closes itself when no user has an input device for a second. It
// pauses the game's sound while it is open.
class KyPauseMenu : public KyMenuBase
{
public:
    static constexpr float kViewWidth = 480.0f;
    static constexpr float kViewHeight = 320.0f;
    static constexpr float kIdleCloseSeconds = 1.0f;

    // The buttons, top to bottom.
    enum Button : int32_t
    {
        kButtonResume = 0,
        kButtonExtra,
        kButtonGuide,
        kButtonOptions,
        kButtonInvite,
        kButtonLeave,
        kButtonCount
    };
    // The kinds of exit the penalty wording is chosen for.
    enum ExitKind : int32_t
    {
        kExitToMainMenu = 0,
        kExitGame = 1,
        kExitDropOut = 2,
    };
    static constexpr int32_t kPenaltyLines = 5;

    // A {object, function} callback; set when either is non-null.
    struct UserCallback
    {
        void* object = nullptr;
        void (*function)(void* object, int32_t user) = nullptr;
        bool IsSet() const { return object != nullptr || function != nullptr; }
        void Call(int32_t user) const
        {
            if (function != nullptr)
                function(object, user);
        }
    };
    struct PlainCallback
    {
        void* object = nullptr;
        void (*function)(void* object) = nullptr;
        bool IsSet() const { return object != nullptr || function != nullptr; }
        void Call() const
        {
            if (function != nullptr)
                function(object);
        }
    };

    // Filled by whoever shows the menu before it is pushed.
    struct PauseSettings
    {
        bool showPlayerInfo = true;
        // Opens the exit-game confirmation on entry; a no to it closes the menu.
        bool exitPromptAtOnce = false;
        // Called when the menu exits.
        PlainCallback exitCallback;
        // Replaces the built-in return to the front end (with the user).
        UserCallback quitToFrontEnd;
        // Replaces the built-in exit of the game.
        PlainCallback exitGame;
        // The extra button's action and label (localisation key hash); no
        // extra button while it is not set.
        UserCallback extra;
        uint32_t extraLabel = 0;
        // An additional choice of the leave item.
        UserCallback leaveExtra;
        uint32_t leaveExtraLabel = 0;
        // The level may be restarted from here (not over a results or
        // metrics screen).
        bool restartAllowed = true;
    };

    // One pause menu button: an internal button with the frame of its
    // "bgcolor" child.
    class InternalButton : public KyMenuItemInternalButton
    {
    public:
        int16_t m_colourIndex = 1;
    };

    // What the penalty wording depends on.
    struct PenaltyContext
    {
        int32_t kind = kExitToMainMenu;
        int32_t levelType = 0;
        bool hasUserManager = true;
        bool permadeath = false;
        bool hearts = false;
        bool online = false;
        int32_t totalUsers = 0;
        int32_t remoteUsers = 0;
        // Another active local user is in permadeath mode without heart items.
        bool otherLocalPermadeathWithoutHearts = false;
    };
    // The five penalty line ids for the context (the fifth may be empty).
    static void GetExitPenaltyTextIds(const PenaltyContext& context, const char* (&lines)[kPenaltyLines]);

    KyPauseMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                KyGameSessionManagerBase* sessions, IKyPauseMenuHost* host,
                KyGamePreferencesManager* preferences = nullptr);
    ~KyPauseMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnResume(const char* uncoveredFrom) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnStart(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool AllowsPause() override { return true; }

    void SetPauseSettings(const PauseSettings& settings) { m_settings = settings; }
    void ResetPauseSettings() { m_settings = PauseSettings(); }
    const PauseSettings& GetPauseSettings() const { return m_settings; }
    void SetHost(IKyPauseMenuHost* host) { m_host = host; }

    // The map and the player setup screens open the menu themselves, for the
    // user who asked, with the defaults and the screen's extra choice (none
    // when its callback is not set); when the menu is open it is closed
    // instead. False without a menu manager.
    static bool ToggleOverScreen(KyMenuManager* menus, int32_t user, const UserCallback& extra, uint32_t extraLabel);
    static bool ToggleOverScreen(KyMenuManager* menus, int32_t user);
    // The open menu stands in the players' places of the screen beneath it (the
    // map or the player setup), which is then not drawn: not while it only asks
    // whether to quit.
    static bool CoversScreenBeneath(const KyMenuManager* menus);

    // Removes "OptionsPromptMenu" and, when this menu opened it, "PromptMenu".
    void ClosePromptMenus();
    // True when the menu takes over a request to close the application;
    // false tells the caller to quit at once.
    bool InterceptCloseApp();
    // Closing by a user (Resume, back, start); refused while a button is
    // pressed, the leave item is open, an exit to the main menu is under way
    // or the loading screen shows. True when the menu was removed.
    bool CloseForUser(int32_t user);

    void ShowDropOutConfirmPrompt(int32_t user);
    void ShowExitConfirmPrompt(int32_t user);
    void ShowExitToMainMenuConfirmPrompt(int32_t user);
    bool IsExitPenaltyApplicable() const;

    // For the game and its tests.
    InternalButton* GetButton(int32_t button) const
    {
        return button >= 0 && button < kButtonCount ? m_buttons[button] : nullptr;
    }
    // The button that holds the user's focus; -1 none.
    int32_t GetFocusedButton(int32_t user) const;
    // The next button from button in the direction (0 up, 1 down); -1 none.
    int32_t GetNavigationTarget(int32_t button, int32_t direction) const;
    bool IsButtonSelectable(int32_t button) const;
    // The frame the "pause" clip of the button panel shows (the number of buttons).
    int32_t GetButtonPanelFrame() const;
    // The slot clip a button is bound to ("b0".."b5"), empty when none.
    const char* GetButtonSlot(int32_t button) const { return m_slots[button & 7].CStr(); }
    KyLeaveMenuItem* GetLeaveItem() const { return m_leaveItem; }
    bool IsLeaveItemVisible() const;
    bool IsRemoteSyncRunning() const { return m_remoteSync != nullptr; }
    // The session's join code as the status bar shows it (empty offline or without one).
    const char* GetJoinCodeText() const { return m_joinCode.CStr(); }
    bool IsSoundPaused() const { return m_soundPaused; }
    float GetIdleTime() const { return m_idleTime; }
    int32_t GetDropOutUser() const { return m_dropOutUser; }
    int32_t GetExitUser() const { return m_exitUser; }
    bool IsPromptShown() const { return m_promptShown; }
    // The player information cards: one per shown player, -1 users when free.
    static constexpr int32_t kPlayerInfoCount = 4;
    KyPlayerInfoMenuItem* GetPlayerInfo(int32_t index) const
    {
        return index >= 0 && index < kPlayerInfoCount ? m_playerInfo[index] : nullptr;
    }

    // The states of the exit to the main menu (public so that the state
    // classes can reach the menu).
    class RemoteSyncBaseState;
    class RemoteSyncIdleState;
    class RemoteSyncQuitToFrontEndState;
    void RequestQuitToFrontEnd() { m_quitRequested = true; }

    // --- The minimap (KyPauseMenu_minimap.cpp) ---
    // A cell's name in the map clip: "x%02dy%02d" below the headquarters row,
    // "hq" on it (y == rows); false, out emptied, for a negative coordinate.
    static bool FormatCellName(int32_t x, int32_t y, int32_t rows, KyStringFixed<64>& out);
    struct MiniMap;
    // Null until the menu was first built.
    const MiniMap* GetMiniMap() const { return m_miniMap; }

private:
    void BuildMiniMap(float x, float y);
    void ClearMiniMap();
    void UpdateMiniMap(float dt);
    void DrawMiniMap(KyRenderer* renderer, KyRenderContext* context);
    void CentreMiniMapColumns(int32_t columns);
    void UpdateBossSign();
    void CreateDuvevIcon(const char* cell, int32_t block);
    void LoadDuvevLook();

    void Build();
    void TearDown();
    void LayoutButtons();
    void PlaceRoot();
    void ViewSize(float& width, float& height) const;
    void UpdateJoinCodeText();
    // The player information cards (KyPauseMenu_playerinfo.cpp).
    void BuildPlayerInfo();
    void LayoutPlayerInfo();
    void RefreshPlayerInfo();
    bool IsOnline() const;
    bool IsAnyButtonPressed() const;
    bool IsBusy() const;
    void CloseOptionsPages();
    // Pushes the guide or options page unless the menu is busy or the page
    // has nothing a player can reach.
    bool PushPage(const char* name);
    void RemoveSelf();
    void ShowButtons(bool shown);
    void OnButtonAccepted(int32_t button, int32_t user);
    int32_t ControllingUser() const;
    void StartRemoteSync();
    void ReturnToFrontEndBuiltIn();
    void DoReturnToFrontEnd();
    // Shows "PromptMenu" with the lines; false (logged under function) when it cannot.
    bool ShowPrompt(const char* function, const char* const* lines, int32_t count, void (*answer)(void*, int32_t),
                    int32_t user);
    bool IsUserNetworkPlayerRequired(int32_t user) const;
    PenaltyContext MakePenaltyContext(int32_t kind, int32_t user) const;

    static void OnResumeAccepted(void* self, int32_t user);
    static void OnExtraAccepted(void* self, int32_t user);
    static void OnGuideAccepted(void* self, int32_t user);
    static void OnOptionsAccepted(void* self, int32_t user);
    static void OnInviteAccepted(void* self, int32_t user);
    static void OnLeaveAccepted(void* self, int32_t user);
    static void OnButtonRefresh(void* self, KyMenuItemInternalButton* button);
    static void OnLeaveBack(void* self, int32_t user);
    static void OnLeaveDropOut(void* self, int32_t user);
    static void OnLeaveExitToMainMenu(void* self, int32_t user);
    static void OnLeaveExitGame(void* self, int32_t user);
    static void OnDropOutAnswer(void* self, int32_t choice);
    static void OnExitAnswer(void* self, int32_t choice);
    static void OnExitToMainMenuAnswer(void* self, int32_t choice);
    static void OnLoadingScreenCovered(void* self);

    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    IKyPauseMenuHost* m_host;
    KyStateStack* m_remoteSync = nullptr;
    KyMenuItemViewGrid* m_grid = nullptr;
    KyMenuItemImage* m_background = nullptr;
    KyMenuItemImage* m_buttonPanel = nullptr;
    InternalButton* m_buttons[kButtonCount] = {};
    KyStringFixed<8> m_slots[8];
    int32_t m_navigation[kButtonCount][4] = {};
    KyLeaveMenuItem* m_leaveItem = nullptr;
    KyOnlineStatusBarMenuItem* m_statusBar = nullptr;
    KyPlayerInfoMenuItem* m_playerInfo[kPlayerInfoCount] = {};
    KyGamePreferencesManager* m_preferences = nullptr;
    int32_t m_exitUser = -1;
    int32_t m_dropOutUser = -1;
    bool m_quitRequested = false;
    bool m_soundPaused = false;
    bool m_promptShown = false;
    bool m_resumeRequested = false;
    bool m_extraRequested = false;
    bool m_returnPending = false;
    int32_t m_resumeUser = -1;
    int32_t m_extraUser = -1;
    PauseSettings m_settings;
    KyStringFixed<64> m_joinCode;
    float m_idleTime = 0.0f;
    bool m_dropOutPenalty = false;
    bool m_dropOutRequired = false;
    bool m_exitGamePenalty = false;
    bool m_exitToMainMenuPenalty = false;
    MiniMap* m_miniMap = nullptr;
};
