#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"

#include "engine/ui/KyContiguousMenuBase.h"

class IKyNetPlayer;
class KyGameUser;
class PlatformUser;
class KyChooseDifficultyCategoryMenuItem;
class KyChoosePermadeathMenuItem;
class KyChooseSlotPromptMenuItem;
class KyGameMenuReadyTimer;
class KyGameUserJoinMonitor;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuManager;
class KyOnlineOptionsMenuItem;
class KyOnlineStatusBarMenuItem;
class KyOnlinePopupMenu;
class KyPlayerInfoMenuItem;
class KyReadyTimerServices;
struct KyLevelResultsData;
struct KyMissionData;

// What the staging screen asks of the game flow: going into the run-mission
// game state (the pending start is set first) and back to the front end.
class IKyPlayerStagingHost
{
public:
    virtual ~IKyPlayerStagingHost() = default;
    // The game state "GSRunMission"; coverLevelLoad: a level loads at once
    // (the node map cuts behind the loading screen by itself).
    virtual void EnterRunMission(bool coverLevelLoad) = 0;
    // Back to the front end's first screen (reason as the game flow counts them).
    virtual void ReturnToFrontEnd(int32_t reason) = 0;

    static void Install(IKyPlayerStagingHost* host) { s_host = host; }
    static IKyPlayerStagingHost* Peek() { return s_host; }

private:
    static inline IKyPlayerStagingHost* s_host = nullptr;
};

// "PlayerStagingMenu": the lobby before the first mission played together.
// Every seated user has a player card; a user readies with accept (back
// takes it back); the host's ready timer (5 s once someone is ready, at once
// when all are) decides when the screen is left. The host then sets the
// pending run-mission start (start type 1: the node map), goes into the
// run-mission game state and tells the peers (message 133, 660 bytes); a
// peer follows the current host's 133 to the same start type and mission.
// Input is ignored for 0.5 s after the screen is entered. Game thread only.
class KyPlayerStagingMenu : public KyContiguousMenuBase
{
public:
    static constexpr const char* kMenuName = "PlayerStagingMenu";
    static constexpr int32_t kPanelCount = 4;
    static constexpr float kInputBlockSeconds = 0.5f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr uint8_t kMsgNodeMapExit = 44;
    static constexpr uint8_t kMsgCancelReadyVote = 156;
    static constexpr uint8_t kMsgExitStaging = 133;
    // The host's tutorial prompt shows (1) or closed (0); the sender hears it too.
    static constexpr uint8_t kMsgHostTutorialPrompt = 157;
    static constexpr uint32_t kExitStagingSize = 660;
    // Each machine's player cards (user, flags bit 0 statistics shown, the
    // list's scroll 0-255), every 2 s.
    static constexpr uint8_t kMsgPlayerInfoState = 153;
    static constexpr uint32_t kPlayerInfoStateSize = 7;
    static constexpr float kPlayerInfoBroadcastSeconds = 2.0f;
    // The start types a peer may be sent (tutorial, node map, the two
    // lockbox levels, a mission or the post-level screens in progress).
    static bool IsValidStartType(int32_t type) { return type == 0 || type == 1 || (type >= 3 && type <= 6); }
    // A level file a peer names: a plain file name (no folder, no "..").
    static bool IsPlainLevelFileName(const char* name);
    // Queues the host's running level for this machine to join in the
    // section the host named and enters the run-mission state; false, with
    // nothing queued, when the level is not a plain file name.
    static bool JoinHostsLevel(const KyMissionData& mission, uint8_t section);

    KyPlayerStagingMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyPlayerStagingMenu() override;

    void OnEnterActivate(const char* previousState) override;
    void OnExitDeactivate() override;
    // Popped (the front end's menus go when a mission starts): the widgets go too.
    void OnExit(const char* nextState) override;
    void Load() override {}
    bool IsLoaded() override { return true; }
    void Unload() override;
    void OnDestroy() override { Unload(); }
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnRPadLeft(int32_t user) override;
    // The user's card between the alien and the lifetime statistics.
    bool OnRPadUp(int32_t user) override;
    // Both choices again: permadeath mode, then difficulty category.
    bool OnLeftBumper(int32_t user) override;
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;

    // The main menu's choice: 0 ordinary, 1 to accept an invitation; online or not.
    void SetStagingMode(int32_t mode) { m_stagingMode = mode; }
    int32_t GetStagingMode() const { return m_stagingMode; }
    // The invitation being accepted (mode 1): the session's name, its join
    // code and whether the code must be typed (a private session with one).
    // Kept for one visit.
    void SetInviteRecord(const char* text, uint32_t joinCode, bool required);
    const char* GetInviteRecordText() const { return m_inviteText.CStr(); }
    uint32_t GetInviteRecordJoinCode() const { return m_inviteJoinCode; }
    // Mode 1: no seated user is the one the invitation was sent to (true
    // without users or without a pending invitation's lobby).
    bool IsInvitedUserMissing() const;
    // The join monitor's new-user listener while the screen is up: a user
    // joining an invitation's session (mode 1) without a join code to type is
    // warned that he leaves his own mission. It only ever sets the flag.
    static void OnJoinMonitorNewUser(void* self, bool& warn);
    // A peer whose search or typed join code found a session on its node map
    // or after a level: the loading screen covers the screen (at once when it
    // shows already), then the peer follows the host to the node map (start
    // type 1) or to the post-level screens with the host's results (type 6).
    // Nothing on the host or while the screen is being left.
    void BeginJoinNodeMap();
    void BeginJoinPostLevel(const KyLevelResultsData* results);
    // The same for a peer whose search from the main menu's online popup
    // found the session there, this screen never having opened: the same
    // cover and the same way on to the host's node map or results. Nothing
    // on the host.
    void FollowHostFromMainMenu(bool postLevel, const KyLevelResultsData* results);
    // The typed join code of an invitation: the new-mission warning when it
    // opens the invited session, else the incorrect or invalid code prompt.
    void OnAcceptInviteJoinCode(const char* text);
    // Before the user of a local slot is reset (the join monitor's pre-reset
    // listener while the screen is up, and the first step of a drop-out):
    // with another local user in the session nothing is kept; else a user
    // still joining is put in the session; else this user is remembered as
    // the last to drop out and keeps its platform user through the reset.
    void OnPreResetUser(int32_t localSlot);
    struct LastDropOut
    {
        KyGameUser* user = nullptr;
        PlatformUser* platformUser = nullptr;
        bool hadProfile = false;
    };
    const LastDropOut& GetLastDropOut() const { return m_lastDropOut; }
    // Every frame: each seated user's card on its panel (an empty panel for
    // one who left), its ready state and its figures refreshed.
    void SyncPanels();
    // Sends the local users' card states (message 153) now.
    void BroadcastPlayerInfoState();
    // Message 153: a machine speaks only for its own users of the four panels.
    bool OnPlayerInfoStateMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    void SetOnline(bool online) { m_online = online; }
    bool IsScreenActive() const { return m_active; }
    float GetInputBlock() const { return m_inputBlock; }
    // The player information card of a slot (staging mode).
    KyPlayerInfoMenuItem* GetPanel(int32_t index) const;
    KyGameMenuReadyTimer* GetReadyTimer() const { return m_readyTimer.get(); }
    KyOnlineOptionsMenuItem* GetOnlineOptions(int32_t index) const;
    KyOnlineStatusBarMenuItem* GetStatusBar() const { return m_statusBar; }

    // A user panel's state: -1 empty, 0 the player card, 5 the online options.
    static constexpr int32_t kPanelEmpty = -1;
    static constexpr int32_t kPanelInformation = 0;
    // 1 permadeath mode, then difficulty category; 2 the category after a
    // mode was chosen; 3 the mode alone; 4 the category alone.
    static constexpr int32_t kPanelChooseModeThenCategory = 1;
    static constexpr int32_t kPanelChooseCategoryAfterMode = 2;
    static constexpr int32_t kPanelChooseModeOnly = 3;
    static constexpr int32_t kPanelChooseCategoryOnly = 4;
    static constexpr int32_t kPanelOnlineOptions = 5;
    void SetUserPanelState(int32_t user, int32_t state);
    int32_t GetUserPanelState(int32_t user) const;
    int32_t GetOptionsPanelsOpen() const { return m_optionsPanelsOpen; }
    KyChoosePermadeathMenuItem* GetPermadeathChooser(int32_t user) const;
    KyChooseDifficultyCategoryMenuItem* GetDifficultyChooser(int32_t user) const;
    // The user answering the lower-heart-cap question (-1 none) and the category asked about.
    int32_t GetConfirmingUser() const { return m_confirmingUser; }
    int32_t GetConfirmingCategory() const { return m_confirmingCategory; }
    // Stores the two in a local user's profile, trims its hearts to the new
    // cap, fills them on an unplayed profile whose new category grants more,
    // saves the slot's preferences and tells the peers. False, with nothing
    // changed, for another user or when both equal the profile's.
    bool ChangePermadeathModeAndDifficultyCategory(int32_t user, int32_t mode, int32_t category);
    // Back that nothing else takes: the user's drop-out question on the
    // panel. Yes takes the user out (the last one takes the screen back to
    // the front end); no keeps the panel.
    void ShowDropOutPrompt(int32_t user);
    KyChooseSlotPromptMenuItem* GetDropOutPrompt(int32_t user) const;

    // The host leaves: the pending start of that type, the run-mission state, message 133.
    void SendExitStagingMessage(int32_t startType);
    // Every playing user's profile takes up the first host user's mission
    // and node map before a start of that type; keepPosition: a user on the
    // host's mission and node keeps what it had there.
    void ProcessLocalUsersRejoinLevelAndMission(int32_t startType, bool keepPosition);
    // Back to the front end; the last user to drop out keeps its platform
    // user and every other local user gives its own up (not when the screen
    // was entered from the first interactive screen).
    void BeginTransitionBack();
    // Message 133 from the session (whole message): on a peer, from the host.
    bool OnRemoteHostExitPlayerStaging(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // Message 44 (u16 node-map exit value): kept for a node-map start, from the host only.
    bool OnNodeMapExitMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // Message 156: the host cancelled the ready vote; the local users are not ready.
    bool OnCancelReadyVoteMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // Message 157: the host's tutorial prompt opened or closed.
    bool OnHostTutorialPromptActiveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // The tutorial prompt's answer: 0 plays it, 2 skips it for every
    // profile and goes on to the node map, 1 (not now) readies nobody.
    static void OnTutorialPromptResponse(void* self, int32_t answer);
    bool IsTutorialPromptShown() const { return m_tutorialPromptShown; }
    // While the host asks about the tutorial, and 1.5 s after, no machine shows the countdown.
    bool IsReadyCountdownHidden() const;
    // What an empty panel tells a second person: with a pad no one holds,
    // the pad's join glyph and "Press to join"; without one, that a second
    // player needs a controller of his own. Null outside a visit.
    KyMenuItemButtonHelp* GetJoinHelp(int32_t panel) const;
    KyMenuItemLabel* GetNeedsPadLine(int32_t panel, int32_t line) const;
    bool HasNodeMapExitValue() const { return m_nodeMapExitValid; }
    uint16_t GetNodeMapExitValue() const { return m_nodeMapExitValue; }

private:
    // The status bar's options glyph acts as the right pad's left button.
    static void OnStatusBarOptions(void* self, int32_t user);
    void ForgetJoinMonitorListener();
    // The game's join monitor: a user still joining takes the menu input.
    KyGameUserJoinMonitor* JoinMonitor() const;
    // The player card's taps: the challenge glyph acts as the left bumper;
    // the permadeath and difficulty boxes open their chooser alone.
    static void OnCardChangeChallenge(void* self, int32_t user);
    static void OnCardToggleStats(void* self, int32_t user);
    static void OnCardInsurance(void* self, int32_t user);
    static void OnCardDifficulty(void* self, int32_t user);
    void OpenCardChooser(int32_t user, int32_t state);
    void UpdateStatusBar();
    void BuildWidgets();
    void BuildJoinHelps();
    void UpdateJoinHelps();
    void DestroyJoinHelps();
    void CheckForExit();
    void HostAdvanceFromStaging();
    KyGameUser* FindFirstHostUser() const;
    static void OnPeerTutorialCovered(void* self, int32_t phase);
    // The tutorial offer of the host's decision: true when it took the
    // decision (the tutorial starts or its prompt shows).
    static bool IsTutorialWanted();
    bool OfferTutorial();
    void BeginTutorialLevel();
    static void OnTutorialLevelCovered(void* self, int32_t phase);
    void BroadcastInformHostTutorialPromptActive(bool active);
    void UpdateTutorialPromptCountdown(float dt);
    void ClientAdvanceToRunMission(int32_t startType, const KyMissionData* mission,
                                   const KyLevelResultsData* results = nullptr);
    static void OnOnlinePopupJoinedNodeMap(void* self, int32_t user);
    static void OnOnlinePopupJoinedPostLevel(void* self, int32_t user, const KyLevelResultsData* results);
    bool CoverForJoin(void (*covered)(void*, int32_t), int32_t loadingKind = 0);
    static void OnJoinNodeMapCovered(void* self, int32_t phase);
    static void OnJoinPostLevelCovered(void* self, int32_t phase);
    void ForgetJoinCover();
    void SubscribeSessionMessages(bool on);
    bool InputBlocked() const;
    // Activates the join monitor (and lets a present user without a profile
    // choose a save slot), or deactivates it when this screen activated it.
    void SetJoinMonitorActive(bool active);
    KyOnlineOptionsMenuItem* ShownOptions(int32_t user) const;
    bool TryOpenOnlineOptions(int32_t user);
    KyOnlinePopupMenu* FindOnlinePopup() const;
    // The options' events: the user's card again, then the online popup
    // pushed with the action, listened to until it closes.
    void OpenOnlinePopupFromOptions(KyOnlineOptionsMenuItem* item, int32_t action, int32_t searchEndedLists);
    void ForgetOnlinePopup();
    static void OnOptionsBack(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsHostPrivate(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsHostPublic(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsSearch(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsSearchJoinCode(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsGoOffline(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsOpenToPublic(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsMakePrivate(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOptionsInvite(void* self, KyOnlineOptionsMenuItem* item);
    static void OnOnlinePopupClosed(void* self, int32_t user, int32_t result);
    static void OnOnlinePopupSearchEnded(void* self, int32_t user);
    // The choosers of a panel's states 1-4 and the heart-cap question.
    void ShowChoosers(int32_t user, int32_t state);
    void RemoveChoosers(int32_t user, bool permadeath, bool difficulty);
    KyMenuItem* ShownChooser(int32_t user) const;
    void UpdateChoosers();
    void ShowChangeDifficultyCategoryPrompt(int32_t user);
    void ApplyChosenCategory(int32_t user);
    static void OnReduceHeartCapAnswer(void* self, int32_t answer);
    static void OnDropOutPromptResponse(void* self, int32_t localUser, int32_t answer);
    static void OnOnlinePopupClosedAfterDropOut(void* self, int32_t user, int32_t result);
    void RemoveDropOutPrompt(int32_t user);
    void DropOutUser(int32_t user);
    static void OnPreResetUserListener(void* self, int32_t localSlot);
    void LeaveToFrontEnd();
    // Invitation mode: the accept step of the exit check; false outside it.
    bool CheckInvitation(bool readyToExit);
    void ShowMissingInvitedUserPrompt();
    void OpenOnlinePopupForJoinInvite();
    void RestartReadyTimer();
    void RunPendingReadyRestart();
    void ForgetJoinCodePopup(bool removeEntry);
    void ForgetInvitePopup();
    void ResetUsersAndGoBack(const char* reason);
    void TickPlayerInfoBroadcast(float dt);
    static void OnCloseOnlinePopupMenuFromJoinInvite(void* self, int32_t user, int32_t result);
    static void OnInviteJoinCodeText(void* self, const char* text);
    static void OnInviteJoinCodeCancelled(void* self);
    static void OnMissingInvitedUserAnswer(void* self, int32_t answer);
    static void OnAcceptInviteNewMissionWarningResponse(void* self, int32_t answer);
    static void OnCancelInviteAfterCancelJoinCodeResponse(void* self, int32_t answer);

    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    std::unique_ptr<KyGameMenuReadyTimer> m_readyTimer;
    KyMenuItemImage* m_background = nullptr;
    KyOnlineStatusBarMenuItem* m_statusBar = nullptr;
    KyPlayerInfoMenuItem* m_panels[kPanelCount] = {};
    KyOnlineOptionsMenuItem* m_options[kPanelCount] = {};
    KyMenuItemButtonHelp* m_joinHelps[kPanelCount] = {};
    KyMenuItemLabel* m_needsPadLines[kPanelCount][2] = {};
    int32_t m_panelStates[kPanelCount] = {kPanelEmpty, kPanelEmpty, kPanelEmpty, kPanelEmpty};
    int32_t m_optionsPanelsOpen = 0;
    KyChoosePermadeathMenuItem* m_permadeathChoosers[kPanelCount] = {};
    KyChooseDifficultyCategoryMenuItem* m_difficultyChoosers[kPanelCount] = {};
    int32_t m_chosenModes[kPanelCount] = {-1, -1, -1, -1};
    int32_t m_chosenCategories[kPanelCount] = {-1, -1, -1, -1};
    KyChooseSlotPromptMenuItem* m_dropOutPrompts[kPanelCount] = {};
    // The user whose drop-out waits for the online popup to go offline (-1 none).
    int32_t m_dropOutAfterPopup = -1;
    LastDropOut m_lastDropOut;
    // Some player had a panel during this visit.
    bool m_hadPlayers = false;
    // The menu the screen was entered from.
    KyStringFixed<64> m_previousMenu;
    // The host's tutorial mission a peer follows once its loading screen shows.
    std::unique_ptr<KyMissionData> m_peerTutorialMission;
    int32_t m_confirmingUser = -1;
    int32_t m_confirmingCategory = -1;
    // The online popup's lists this screen is on (closed, then the two search-ended lists).
    bool m_popupListening = false;
    // The host's results a post-level join carries until the screen is covered.
    std::unique_ptr<KyLevelResultsData> m_joinResults;
    int32_t m_popupSearchLists = 0;
    float m_inputBlock = 0.0f;
    // The screen activated the join monitor (its input block ended).
    bool m_activatedJoins = false;
    int32_t m_stagingMode = 0;
    bool m_online = false;
    bool m_active = false;
    bool m_subscribed = false;
    bool m_leaving = false;
    uint16_t m_nodeMapExitValue = 0;
    bool m_nodeMapExitValid = false;
    KyStringFixed<64> m_inviteText;
    uint32_t m_inviteJoinCode = 0;
    bool m_inviteJoinCodeRequired = false;
    bool m_joinCodeListening = false;
    bool m_invitePopupListening = false;
    float m_playerInfoClock = 0.0f;
    bool m_readyRestartPending = false;
    bool m_tutorialPromptShown = false;
    bool m_hostTutorialPromptActive = false;
    // Since the host's tutorial prompt closed (the countdown shows again after 1.5 s).
    float m_hostTutorialPromptClock = 1.5f;
};
