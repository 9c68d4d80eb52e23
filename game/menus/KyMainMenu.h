#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyContiguousMenuBase.h"

class KyGameSessionManagerBase;
class KyLeaderboardManager;
class KyLeaderboardMenuItem;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemInternalButton;
class KyMenuItemVideo;
class KySoundTrackManager;
class KyStringValidator;
struct KyLevelResultsData;
struct KyMissionData;

// What the main menu asks of the game (the game flow answers).
class IKyMainMenuHost
{
public:
    virtual ~IKyMainMenuHost() = default;
    // The game's play mode: 1 skips the main menu, 2 offers no online play.
    virtual int32_t GetPlayMode() const = 0;
    virtual bool IsLoadingScreenShowing() const = 0;
    // Starts the loading screen's way out.
    virtual void HideLoadingScreen() = 0;
    // Quits the program at once.
    virtual void QuitGame() = 0;
    // Play mode 1 starts from a clean slate: no display names, default preferences.
    virtual void ResetForDirectPlay() = 0;
    // The players have left the first screen: from now on the game raises
    // its controller and user prompts (a pad unplugged, a user signed out).
    virtual void SetPastTitleScreen() = 0;
};

// "MainMenu": the front end's main screen. A background clip ("ui.mainmenu")
// with an animated column of four choices (online play, local play, options,
// exit to desktop), each drawn from "mmenu.butt0", the select glyph beside
// the focused choice, two leaderboards and a looping background video behind
// everything. Online opens the online popup ("OnlinePopupMenu": host,
// search, join by code) and goes on to the staging screen, online, once the
// popup closes with success (straight to it when no popup is registered);
// local play leads to the staging screen; Options opens "OptionsMenu"; Quit
// asks first. Back returns to the first screen.
class KyMainMenu : public KyContiguousMenuBase
{
public:
    static constexpr int32_t kMaxChoices = 6;
    static constexpr int32_t kChoiceCount = 4;
    static constexpr int32_t kChoiceOnline = 0;
    static constexpr int32_t kChoicePlay = 1;
    static constexpr int32_t kChoiceOptions = 2;
    static constexpr int32_t kChoiceQuit = 3;
    static constexpr float kLabelMaxWidth = 215.0f;
    static constexpr uint32_t kColourNormal = 0x333333FFu;
    static constexpr uint32_t kColourFocused = 0xFFFF00FFu;
    static constexpr int32_t kLeaderboard0Header = 670;
    static constexpr int32_t kLeaderboard1Header = 671;

    struct Choice
    {
        KyMenuItemImage* m_image = nullptr;
        KyMenuItemInternalButton* m_button = nullptr;
        KyStringFixed<64> m_name;
    };

    KyMainMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
               KyGameSessionManagerBase* sessions, KyLeaderboardManager* leaderboards, KyStringValidator* validator,
               KySoundTrackManager* soundTracks, IKyMainMenuHost* host);
    ~KyMainMenu() override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnDestroy() override;
    bool OnBack(int32_t user) override;
    void OnEnterActivate(const char* previousState) override;
    void OnExitDeactivate() override;
    void Load() override {}
    bool IsLoaded() override { return true; }
    void Unload() override;

    // Both play choices: the local users join the session and the staging
    // screen opens (online or local).
    void GoToStaging(bool online);
    // The online choice: the online popup shows its choices; its success
    // leads to the staging screen, online. A seated person without a profile
    // first chooses a save slot ("ChooseSlotMenu"): a session found by the
    // popup may be joined straight into its level.
    void OpenOnlinePopup();
    void ShowExitConfirmPrompt();

    int32_t GetChoiceCount() const { return m_choiceCount; }
    const Choice& GetChoice(int32_t index) const { return m_choices[index]; }
    KyMenuItemImage* GetBackground() const { return m_background; }
    KyMenuItemVideo* GetVideo() const { return m_video; }
    KyMenuItemButtonHelp* GetSelectGlyph() const { return m_selectGlyph; }
    KyLeaderboardMenuItem* GetLeaderboard(int32_t index) const { return index == 0 ? m_leaderboardLevelScore : m_leaderboard24h; }
    // The choices' places, glyph and pointer areas for this frame (every
    // Render, so that the choices follow their animation).
    void LayoutChoices();

private:
    static void OnOnlineChosen(void* self, int32_t user);
    static void OnPlayChosen(void* self, int32_t user);
    static void OnOptionsChosen(void* self, int32_t user);
    static void OnQuitChosen(void* self, int32_t user);
    static void OnExitPromptAnswered(void* self, int32_t answer);
    static void OnLeaderboardReady(void* self, bool ready);
    static void OnOnlinePopupClosed(void* self, int32_t user, int32_t result);
    // (A declined join warning or a cancelled join code leaves the popup
    // with its choices over this screen: those two events need no listener
    // here, unlike on the staging screen, which closes the popup.)
    // The popup's search or typed join code found the host on its node map
    // or after a level: this machine follows it there as the staging screen
    // would have (the popup itself takes a running level's join).
    static void OnOnlinePopupJoinedNodeMap(void* self, int32_t user);
    static void OnOnlinePopupJoinedPostLevel(void* self, int32_t user, const KyLevelResultsData* results);
    static void OnOnlinePopupJoinedRunMission(void* self, int32_t user, const KyMissionData* mission, uint8_t mode);
    void FollowHostFromMainMenu(bool postLevel, const KyLevelResultsData* results);
    void ForgetOnlinePopup();
    // The save-slot choice before the online popup: true when it was opened.
    bool ChooseSlotBeforeOnline();
    static void OnSlotChosenForOnline(void* self, int32_t user, bool chosen);
    void ForgetSlotChoice();
    void Build();
    void CreateVideo();
    void HoldChoicesAnimation();
    bool IsInView() const { return IsActive() && KyContiguousMenuBase::IsInView(); }

    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    KyLeaderboardManager* m_leaderboards;
    KyStringValidator* m_validator;
    KySoundTrackManager* m_soundTracks;
    IKyMainMenuHost* m_host;
    KyMenuItemImage* m_background = nullptr;
    KyLeaderboardMenuItem* m_leaderboardLevelScore = nullptr;
    KyLeaderboardMenuItem* m_leaderboard24h = nullptr;
    KyMenuItemVideo* m_video = nullptr;
    KyMenuItemButtonHelp* m_selectGlyph = nullptr;
    int32_t m_choiceCount = 0;
    int32_t m_onlineChoice = -1;
    Choice m_choices[kMaxChoices];
    bool m_handedOver = false;
    bool m_activating = false;
    // This screen waits for the online popup it opened to close.
    bool m_awaitingOnlinePopup = false;
    // The popup succeeded: the staging screen opens once it has gone.
    bool m_stagingAfterPopup = false;
    // This screen waits for the save-slot choice it opened before the popup.
    bool m_awaitingSlotChoice = false;
    // A save slot was chosen for the online choice: the popup opens next tick.
    bool m_onlineAfterSlot = false;
};
