#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "game/online/IKyGameFlow.h"
#include "game/profile/KyProfileTickSource.h"
#include "net/KyNetConfig.h"

class IBaseState;
class KyDropRateDataManager;
class KyEntity;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyGameDesignData;
class KyGameLoadingScreen;
struct KyNodeMapSummary;
class KyLevelPlaylist;
class KyGameRemoteData;
class KyMetricsManager;
class KyAchievementManager;
class KyGamePerformance;
class IKyMetricsGameLink;
class KyMenuManager;
class KyStateStack;
template <class Target>
class KyDisplayNodeProxy;
class IKyLevelStory;
class IKyNetPlayer;
class IKyMenuSessionLink;
class IKyGameSessionManager;
class KyPhysicsManager;
class KyFlashEngineFilterFactory;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGameParticles;
class KyParticleManager;
class KyGamePostProcessManager;
class KyGamePreferencesManager;
struct KyGamePreferences;
class KyRenderer;
// Game users, input, audio and video.
class KyGameLEDLink;
class KyGameSessionManager;
class KyOnlinePopupMenu;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameJoinMonitorHost;
class KyGameJoinProfiles;
class KyGameUserJoinMonitor;
class KyGameRichPresenceManager;
class KyLeaderboardManager;
class KyGameUserProfileManager;
class KyGameStringValidator;
class KyGameUserLabelProfiles;
class KyStringFilterJobs;
class KyStringValidator;
class KyTextChat;
class KyStoryActionManager;
class KyGameUserProfileMonitor;
class KyGameUserManagerBase;
class KyGameErrorHandler;
class KyGameUser;
class KyNotificationQueue;
class KyLEDController;
class KyNetworkPauseSync;
class KySoundTrackManager;
class KySubtitleManager;
struct KyGamePreferences;

// The game's central object and its side of the engine's four callbacks. It
// creates, owns and destroys the game-wide managers (preferences, users and
// session, layers, cameras, physics, particles, post-processing, the design
// data, the loading screen) and the stack of game states, and ticks and
// renders the game. Initialisation ends by queueing the change to the
// start-up state; shutdown enters the exit state before anything goes.
class KyGameManager : public KySingleton<KyGameManager>, public IKyProfileTickSource, public IKyGameFlow
{
public:
    // Entity reference table slots: the most entities alive at once.
    static constexpr uint32_t kEntityTableSlots = 65536;

    // The pause request the pause state configures the pause menu with.
    struct PauseRequest
    {
        int32_t m_user = -1;
        bool m_feedback = false;
        bool m_flag = false;
        int32_t m_value0 = 0;
        int32_t m_value1 = 0;
        // An extra choice the pause menu offers (the lockbox level's exit to
        // the map): called on the object with the user who chose it. The
        // label is the KyHash of the choice's text id; 0 with no choice.
        void* m_extraObject = nullptr;
        void (*m_extraCallback)(void* object, int32_t user) = nullptr;
        uint32_t m_extraLabel = 0;
        // The pause menu opens with the exit-game question (a close request).
        bool m_exitPromptAtOnce = false;
        bool HasExtraChoice() const { return m_extraObject != nullptr || m_extraCallback != nullptr; }
    };

    KyGameManager();
    ~KyGameManager() override;

    void Initialize();
    void Shutdown();
    void Tick(float dt);
    void Render(KyRenderer* renderer);

    KyGamePreferencesManager* GetPreferencesManager() const override { return m_preferences; }
    KyGameLayerManager* GetLayerManager() const override { return m_layers; }
    KyGameParticles* GetParticles() { return m_particles; }
    KyParticleManager* GetParticleManager() const override;
    KyGamePostProcessManager* GetPostProcessManager() const override { return m_postProcess; }
    KyFlashEngineFilterFactory* GetFilterFactory() { return m_filterFactory; }

    bool IsInitialized() const { return m_initialized; }
    uint64_t GetTickCount() const { return m_ticks; }
    uint64_t GetRenderCount() const { return m_renders; }

    // --- World: entities, physics and collision, design settings ---------
    // The gameplay cameras by player slot (the world layers draw with slot 0).
    KyGameCameraManager* GetCameraManager() const override { return m_cameras; }
    // The one physics world, from initialisation to shutdown.
    KyPhysicsManager* GetPhysicsManager() const override { return m_physics; }
    // While held (count above 0) the world does not step; every hold is
    // released once.
    void HoldPhysics() { ++m_physicsHold; }
    void ReleasePhysicsHold() { --m_physicsHold; }
    int32_t GetPhysicsHoldCount() const { return m_physicsHold; }
    // The drop rates of the design data; null until the design data is loaded.
    KyDropRateDataManager* GetDropRateDataManager() const override;
    // Whether the global settings have been read and applied.
    bool IsDesignDataLoaded() const { return m_designDataLoaded; }
    // The design libraries the start-up state fills (null outside
    // initialisation and shutdown).
    KyGameDesignData* GetDesignData() const override { return m_designData; }
    // Hands the global settings to the code that uses them (the start-up job
    // calls it once the settings file has been read).
    void ApplyGlobalSettings();

    // --- Game states -----------------------------------------------------
    KyStateStack* GetGameStates() const { return m_gameStates; }
    // Each does nothing without a state stack (before initialisation, after shutdown).
    void ChangeGameState(const char* name);
    void PushGameState(const char* name);
    // Queues the removal when the state is stacked.
    void RemoveGameState(const char* name);
    bool IsGameStateInStack(const char* name) const;
    IBaseState* FindGameState(const char* name) const;
    // Null without a stack or while it is empty.
    const char* GetTopGameStateName() const;
    bool IsTopGameState(const char* name) const;
    KyGameLoadingScreen* GetLoadingScreen() const override { return m_loadingScreen; }
    // The mission's node map in small, made on first use (KyRunMissionMiniMap.cpp).
    KyNodeMapSummary& GetNodeMapSummary();
    KyNodeMapSummary* PeekNodeMapSummary() override { return &GetNodeMapSummary(); }
    KyGameRemoteData* GetRemoteData() const override { return m_remoteData; }
    // The gameplay metrics, from initialisation to shutdown.
    KyMetricsManager* GetMetricsManager() const override { return m_metrics; }
    // The game's performance value and the achievements, from initialisation to shutdown.
    KyGamePerformance* GetGamePerformance() const override { return m_performance; }
    KyAchievementManager* GetAchievementManager() const override { return m_achievements; }
    // The program ends when the front end is entered (a check of the start-up).
    void SetQuitAtFrontEnd(bool quit) { m_quitAtFrontEnd = quit; }
    bool ShouldQuitAtFrontEnd() const { return m_quitAtFrontEnd; }
    // The front end starts the first playlist's first level at once (the
    // command line's way into a level while no staging screens exist).
    void SetStartMissionAtFrontEnd(bool start) { m_startMissionAtFrontEnd = start; }
    bool ShouldStartMissionAtFrontEnd() const { return m_startMissionAtFrontEnd; }
    // That mission is the tutorial level instead of the playlist's first level.
    void SetStartTutorialAtFrontEnd(bool tutorial) { m_startTutorialAtFrontEnd = tutorial; }
    bool ShouldStartTutorialAtFrontEnd() const { return m_startTutorialAtFrontEnd; }
    // The front end's first entry opens "BuildModeMenu" and waits for its choice.
    void SetOfferBuildModeAtFrontEnd(bool offer) { m_offerBuildModeAtFrontEnd = offer; }
    // True once: the front end takes the offer as it opens the menu.
    bool TakeBuildModeOffer()
    {
        const bool offer = m_offerBuildModeAtFrontEnd;
        m_offerBuildModeAtFrontEnd = false;
        return offer;
    }
    // The mission started at the front end plays the checkpoint level.
    void SetStartCheckpointAtFrontEnd(bool checkpoint) { m_startCheckpointAtFrontEnd = checkpoint; }
    bool ShouldStartCheckpointAtFrontEnd() const { return m_startCheckpointAtFrontEnd; }
    // The mission started at the front end plays the playlist's bonus level.
    void SetStartBonusAtFrontEnd(bool bonus) { m_startBonusAtFrontEnd = bonus; }
    bool ShouldStartBonusAtFrontEnd() const { return m_startBonusAtFrontEnd; }
    // The mission started at the front end plays the boss level of that name
    // ("level_NAME.xml" with the objective playlist "NAME.xml"); empty: none.
    // A name is kBossNameLength - 1 characters at most (a longer one is cut).
    static constexpr int32_t kBossNameLength = 48;
    void SetStartBossAtFrontEnd(const char* boss) { CopyCut(m_startBossAtFrontEnd, boss); }
    const char* GetStartBossAtFrontEnd() const { return m_startBossAtFrontEnd; }
    // The mission started at the front end plays this level file of the
    // default playlist ("" for none; a name is kLevelFileLength - 1
    // characters at most, a longer one is cut).
    static constexpr int32_t kLevelFileLength = 64;
    void SetStartLevelAtFrontEnd(const char* file) { CopyCut(m_startLevelAtFrontEnd, file); }
    const char* GetStartLevelAtFrontEnd() const { return m_startLevelAtFrontEnd; }
    // Copies a name into a front-end choice's room, cut to fit ("" for null).
    template <int32_t N>
    static void CopyCut(char (&to)[N], const char* from)
    {
        int32_t n = 0;
        for (; from != nullptr && from[n] != '\0' && n < N - 1; ++n)
            to[n] = from[n];
        to[n] = '\0';
    }
    // The start-up stops, and the program ends with status 1, when a file it
    // cannot run without does not load (the program sets this; without it
    // the start-up goes on to the front end with whatever loaded).
    void SetRequireStartupContent(bool require) { m_requireStartupContent = require; }
    bool IsStartupContentRequired() const { return m_requireStartupContent; }
    // The program ends once levels have run that many frames in all, counted
    // from the first level frame across restarts and rebuilt levels (0: never).
    void SetQuitAfterLevelFrames(uint32_t frames) { m_quitAfterLevelFrames = frames; }
    // The seed of the game's random numbers for the whole run (a scripted run
    // repeats with it); 0, the default, seeds them from the clock. Before the
    // game manager initializes.
    static void SetFixedSeed(uint32_t seed) { s_fixedSeed = seed; }
    uint32_t GetQuitAfterLevelFrames() const { return m_quitAfterLevelFrames; }
    // Counts one frame of the mission: a frame of a running level when
    // `levelRunning`, and from the first level frame on every frame of the
    // run whatever is on top (results, metrics, the map, a rebuilt level),
    // which the limit counts; true on the frame that reaches the limit.
    bool CountLevelFrame(bool levelRunning = true)
    {
        if (levelRunning)
            ++m_levelFramesPlayed;
        if (m_levelFramesPlayed == 0)
            return false;
        return ++m_playFramesCounted == m_quitAfterLevelFrames && m_quitAfterLevelFrames != 0;
    }
    uint32_t GetLevelFramesPlayed() const { return m_levelFramesPlayed; }
    // The frames the limit has counted since the first level frame.
    uint32_t GetPlayFramesCounted() const { return m_playFramesCounted; }

    // --- Pause -------------------------------------------------------------
    // The pause rule: a contiguous menu on a page other than the lockbox shop
    // keeps the game running, the video menu pauses it; in a network session
    // the session's shared flag decides; else any pause flag or pause-block
    // flag (a level prompt waits), else whether "GSPause" is stacked.
    bool IsGamePaused() const;
    void SetPauseRequest(const PauseRequest& request) { m_pauseRequest = request; }
    const PauseRequest& GetPauseRequest() const { return m_pauseRequest; }
    // The type of the level being played (0 standard, 1 bonus, 2 checkpoint,
    // 3 tutorial, 4 and 5 lockbox levels); 0 outside missions.
    int32_t GetCurrentLevelType() const override { return m_levelType; }
    void SetCurrentLevelType(int32_t type) { m_levelType = type; }

    // --- Audio levels --------------------------------------------------------
    // While held the volumes are left as they are (the options menus hold them).
    void IncrementAudioHold() override { ++m_audioHold; }
    void DecrementAudioHold() override { --m_audioHold; }
    // The music and sound factor: 5 % of the way toward 0.25 each tick while a
    // sound ducks the others, toward 1 otherwise.
    float GetAudioFadeLevel() const { return m_audioFade; }
    // Stops every sound and the sound groups of effects, narration and the
    // game's music.
    static void StopGameAudio();
    // The delegates of the two sets above.
    static void ClearInviteUsers(void* self);
    static void StopGameAudioDelegate(void*) { StopGameAudio(); }
    // Fades all music out over fade seconds (nothing without audio).
    static void StopAllMusic(float fade);

    // --- Build mode, invites and the front end --------------------------------
    // -1 not chosen, 0 normal, 1 tradeshow, 2 beta; the program starts at 0,
    // not chosen.
    static int32_t GetBuildMode();
    static void SetBuildMode(int32_t mode);
    static void ResetBuildMode();
    static bool IsBuildModeChosen();
    static bool IsNotTradeshow() { return GetBuildMode() != 1; }
    // Trade-show build on the show's first level (the host user has played
    // none) or on its last ("tradeshow" "numlevels" of the global settings,
    // less one); false without a host user with a profile.
    bool IsTradeshowFirstLevel() const;
    bool IsTradeshowLastLevel() const override;
    // The trade-show setup menu's draw of the show's boss (one of three), with
    // the non-deterministic generator; its objective template's hash and the
    // boss name are kept until the next draw.
    void ChooseTradeshowBoss();
    // The design data's level playlist of that id; null without the library or playlist.
    const KyLevelPlaylist* GetLevelPlaylistById(uint32_t id) const;
    // The playlist the library holds as current; null (after the library's
    // message) when it has no playlist of that id.
    const KyLevelPlaylist* GetCurrentLevelPlaylist() const;
    // The level playlist whose id the host user's profile holds (its node
    // map's playlist); null without a host user, profile or playlist.
    const KyLevelPlaylist* GetHostUserLevelPlaylist() const;
    uint32_t GetTradeshowBossObjective() const { return m_tradeshowBossObjective; }
    const char* GetTradeshowBossName() const override { return m_tradeshowBossName; }
    // The one road back to the front end (reason kept for the menus): during
    // start-up only the reason is kept; from the front end itself the
    // transition state is entered (a change to the current state would be skipped).
    void ReturnToFrontEnd(int32_t reason);
    int32_t GetReturnReason() const { return m_returnReason; }
    void ClearReturnReason() { m_returnReason = -1; }
    void ArmUserErrors() { m_userErrorsArmed = true; }
    bool AreUserErrorsArmed() const { return m_userErrorsArmed; }
    // An invitation from the session: dropped during start-up, else kept
    // (a newer one replaces it) until it can be acted on.
    void OnInviteReceived(const KyNetInviteInfo& invite);
    bool HasPendingInvite() const { return m_invitePending; }
    // The local user the invitation is for gets the accepting flag and is kept
    // with its platform user as the invite pair.
    void ConfigureUsersForAcceptingInvite(const KyNetInviteInfo& invite);
    void GetInviteUsers(KyGameUserBase*& user, void*& platformUser) const
    {
        user = m_inviteUser;
        platformUser = m_invitePlatformUser;
    }
    void SetInviteUsers(KyGameUserBase* user, void* platformUser)
    {
        m_inviteUser = user;
        m_invitePlatformUser = platformUser;
    }
    // The way back to the front end hands this user on: it becomes the
    // invite pair with its person, whom it keeps through the end of the
    // session (the front end seats it again and opens the main menu). False
    // for a user without a person (nothing is handed over).
    bool HandOverUserToFrontEnd(KyGameUser* user);
    // Two sets of delegates the game manager holds but never fires itself:
    // the first forgets the invite pair (before the game goes back to the
    // front end), the second stops the game's audio.
    KyCallbackList<>& GetFirstDelegateSet() { return m_firstDelegates; }
    KyCallbackList<>& GetSecondDelegateSet() { return m_secondDelegates; }
    // The answer of the "AcceptGameInvite" prompt: 0 accepts (the screen is
    // covered, then the front end entered), anything else declines.
    void OnAcceptInvitePromptClosed(int32_t answer);
    // Session message 119 from a peer: to the menu it names.
    bool OnMenuInteractionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    // --- Profile change stamps -----------------------------------------------
    uint64_t GetProfileTickCount() const override { return m_ticks; }
    float GetSecondsSinceTickStart() const override;

    // --- Frame extras (KyGameManager_frame.cpp) ---
    // The close logic of the window's close button: while the pause menu is
    // stacked and the loading screen shows, the close waits for the screen to
    // go (the tick retries it); otherwise the engine quits. With skip
    // interception the engine quits at once.
    void HandleCloseRequest();
    void RequestQuit(bool skipInterception);
    bool IsQuitPending() const { return m_quitPending; }
    // Set by the first interactive menu; cleared when the calendar clock moves
    // by more than 60 s (either way) between two ticks.
    void SetSessionFlag(uint8_t flag) { m_sessionFlag = flag; }
    uint8_t GetSessionFlag() const { return m_sessionFlag; }
    // One tick's reading of the calendar clock (seconds since 1970).
    void UpdateSessionClock(int64_t now);
    // The mouse cursor: hidden during start-up and while a mission runs with
    // no real menu on top, confined to the window as the preferences ask.
    void UpdateMouseCursor();
    // The beta watermark over the frame: 0 off (this build), 1 tiled, 2 roaming.
    static void SetBetaWatermarkMode(int32_t mode);
    static int32_t GetBetaWatermarkMode();
    // The stencil state every frame starts with (-1 without a renderer at start-up).
    int32_t GetSilhouetteClearState() const { return m_silhouetteClearState; }

    // The four entry points the engine calls.
    static void OnInit();
    static void OnShutdown();
    static void OnTick(float dt);
    static void OnRender(KyRenderer* renderer, float dt);

    // Where a tick's time goes, for measuring: with an observer set, the tick
    // reports the end of each of its parts, in this order. Without one each
    // part costs a test of a null pointer.
    enum TickPart : int32_t
    {
        kTickPartServices,      // session clock, screen box, timers, cameras, text chat
        kTickPartLayers,        // the layers' entities and menus
        kTickPartPhysics,       // the physics steps (or "PauseTick")
        kTickPartStates,        // story, player metrics, the game states, objectives
        kTickPartParticles,
        kTickPartPresentation,  // post-processing, audio levels, invites, cursor, achievements
        kTickPartEntityFrame,   // released entities, posted messages, "PostTick"
        kTickPartAnimation,
        kTickPartInput,         // game users, input, audio and video
        kTickPartCount
    };
    using TickPartObserver = void (*)(TickPart part);
    static void SetTickPartObserver(TickPartObserver observer) { s_tickPartObserver = observer; }

    // --- Game users, input, audio and video ---
    // The pause flags, one bit each (the level HUD, the error handler); the
    // game is paused while any is set.
    void SetPauseReason(uint32_t bits, bool on)
    {
        m_pauseReasons = on ? (m_pauseReasons | bits) : (m_pauseReasons & ~bits);
    }
    uint32_t GetPauseReasons() const { return m_pauseReasons; }
    bool IsPaused() const { return m_pauseReasons != 0; }
    // The pause-block flags, one bit each (the level HUD's prompts: 1 begin
    // level, 2 bonus wave, 4 join error); while any is set the level waits
    // (IsGamePaused) and the run-mission state opens no pause menu.
    void SetPauseBlock(bool set, uint32_t bits) override { m_pauseBlock = set ? (m_pauseBlock | bits) : (m_pauseBlock & ~bits); }
    bool IsPauseBlocked() const override { return m_pauseBlock != 0; }
    uint32_t GetPauseBlock() const { return m_pauseBlock; }
    // A new game user (the caller owns it); with pads, its "menu" and
    // "DuvevGamePad" pads are registered on it. The game user manager makes
    // its users with it at initialisation.
    static KyGameUserBase* CreateGameUser(bool withPads);
    // Sets the LED flag when a word of the command line is "-led" (any case).
    void ParseCommandLineSwitches(const char* commandLine);
    bool IsLEDEnabled() const { return m_ledEnabled; }
    // The rumble setting that applies to the user; false without a game
    // manager or preferences manager.
    static bool IsRumbleAllowed(const KyGameUserBase* user);
    // The preferences record the game reads for a user: the signed-in
    // player's own, else the default record; null without a preferences manager.
    static const KyGamePreferences* GetUserPreferencesOrDefault(const KyGameUserBase* user);
    static void DefineSteamInputActionsCallback();
    // The play mode of the game (its build mode), for the session manager.
    static int32_t PlayModeOf(const void* game);
    KyGameUserManagerBase* GetGameUserManager() const override { return m_gameUsers; }
    // The session manager in use (published to the game services and the menus).
    KyGameSessionManagerBase* GetSessionManager() const override { return m_sessionManager; }
    // The web service's leaderboards and the rich presence (null before start-up).
    KyLeaderboardManager* GetLeaderboardManager() const { return m_leaderboards; }
    KyGameRichPresenceManager* GetRichPresenceManager() const override { return m_richPresence; }
    // The session manager in the roles the menus and the override packages know it by.
    IKyMenuSessionLink* GetMenuSessionLink() const;
    IKyGameSessionManager* GetOverridePackageSession() const;
    // A network session runs.
    bool IsNetworkSessionActive() const;
    // No network system, or one whose session has wound down (state 0, 4 or 7
    // and no players left).
    bool IsNetworkSessionIdle() const;
    // A session over (states 0, 4, 7) that still lists players: matchmaking
    // leaves a finished one; with no session at all a full leave lets this
    // machine's own players go (the mission's leave keeps them).
    void WindDownEndedSession();
    // The session holds an invitation to act on.
    bool HasSessionInvite() const;
    KyNetworkPauseSync* GetNetworkPauseSync() const { return m_networkPauseSync; }
    // Turns presses on free devices into local players; screens activate it.
    KyGameUserJoinMonitor* GetJoinMonitor() const override { return m_joinMonitor; }
    // The platform's overlay covers the game window.
    static bool IsEngineOverlayActive();
    // The online operations' menu ("OnlinePopupMenu"); null before the menus exist.
    KyOnlinePopupMenu* GetOnlinePopup() const;
    // The join monitor's input veto: no join input while "PauseMenu",
    // "PromptMenu", "TextInputMenu", "OnlinePopupMenu" or "AcceptGameInvite"
    // tops a menu layer.
    static void CanJoinMonitorTakeInput(void* self, bool* allow);
    // Loads and saves the local players' profiles; the monitor saves changed ones.
    KyGameUserProfileManager* GetProfileManager() const override { return m_profiles; }
    KyGameUserProfileMonitor* GetProfileMonitor() const override { return m_profileMonitor; }
    KyStringValidator* GetStringValidator() const { return m_stringValidator; }
    // The in-game text chat; others ask only whether its input line is being edited.
    KyTextChat* GetTextChat() const { return m_textChat; }
    // Runs the levels' story files; lives from initialisation to shutdown.
    KyStoryActionManager* GetStoryActionManager() const override { return m_story; }
    // The same, as the level manager starts the sections' story actions through it.
    IKyLevelStory* GetLevelStory() const override;
    bool IsChatInputActive() const;
    KyLEDController* GetLEDController() const;
    KySoundTrackManager* GetSoundTrackManager() const override { return m_soundTracks; }
    KySubtitleManager* GetSubtitleManager() const { return m_subtitles; }

    // --- Users' errors, players' notices, profiles (KyGameManager_users.cpp) ---
    KyGameErrorHandler* GetErrorHandler() const { return m_errorHandler; }
    KyNotificationQueue* GetNotificationQueue() const { return m_notifications; }
    // In a session a user without a network player only loses its platform
    // user; otherwise, with user errors armed and the error handler idle, a
    // signed-out prompt is queued.
    void OnGameUserSignedOut(KyGameUserBase* user);
    // From one second of absence on, while user errors are armed and the
    // error handler is idle: a controller-removed prompt (flag 0 for the
    // user's device, 1 for its pad).
    void OnGameUserDeviceRemoved(KyGameUserBase* user, float seconds);
    void OnGameUserPadRemoved(KyGameUserBase* user, float seconds);
    // A local network player for a user with a loaded profile: the control
    // preferences stored for its platform user are applied to it.
    void OnGameUserNetworkPlayerSet(KyGameUserBase* user);
    // Notices for remote players who join (session state 2, 4 or 7) or leave
    // (any state but 0 and 9).
    void OnSessionPlayerJoined(KyGameUserBase* user);
    // A banner for each local player whose saves began to fail.
    void ShowSaveFailures();
    void OnSessionPlayerLeft(KyGameUserBase* user);
    // A new default profile (with a new identifier) for the user, replacing
    // its old one; with a save slot (not -1) the user manager's
    // profile-available listeners hear of it.
    void AssignProfileToGameUser(KyGameUserBase* user, int32_t saveSlot);

    // --- Entity messages (KyGameManager_messages.cpp) ---
    // The receiver entity through which entities reach the game's libraries
    // and managers, subscribed to the ten ids the manager answers; made with
    // the entity groups and destroyed with them.
    void CreateMessageReceiver();
    void DestroyMessageReceiver();
    KyEntity* GetMessageReceiver() const;
    // 1 for each of the ten ids (whether or not anything was filled), 2 otherwise.
    int32_t HandleMessage(KyEntityMessage& message);
    // "Character.PopulateRewardDispenser": every reward of the list, or one
    // chosen by the seed; 1.
    int32_t HandlePopulateRewardDispenserMessage(KyEntityMessage& message);
    // Between "LevelStart" and "LevelEnd".
    bool IsLevelRunning() const { return m_levelRunning; }

private:
    // --- Game users, input, audio and video ---
    // Before the preferences subscribe: the game user manager and the session
    // services the preferences, the pause agreement and the override packages use.
    void InitializeGameUsers();
    void ShutdownGameUsers();
    // Rumble, Steam Input actions, the pause agreement, the audio low-pass, the
    // video's subtitles, the soundtracks, the start-up media loads, the
    // override package and the LED controller.
    void InitializeInputAndMedia();
    void TickInputAndMedia(float dt);
    void ShutdownInputAndMedia();
    static void OnSharedPreferencesChanged(void* self, const KyGamePreferences* shared);

    static void OnWindowClose(void* self);
    // The error handler, the notices and the delegates of the users and the session.
    void InitializeUserServices();
    void ShutdownUserServices();
    void RaiseControllerRemoved(KyGameUserBase* user, float seconds, bool pad);
    // Adds (or removes) the joined and left notices to the session's lists.
    void SubscribeSessionNotices(bool on);
    // The engine's window is full screen.
    static bool IsEngineFullScreen();
    static void OnDeviceLostEvent(void* self, KyGameUser* user, float seconds);
    static void OnPadLostEvent(void* self, KyGameUser* user, float seconds);
    static void OnSignedOutEvent(void* self, KyGameUser* user);
    static void OnNetworkPlayerSetEvent(void* self, KyGameUser* user);
    static void AssignProfileEvent(void* self, KyGameUserBase* user, int32_t saveSlot);
    // The host user's levels completed and failed, less the tutorial level
    // once it was completed; -1 without a host user with a profile.
    int32_t GetHostPlayedLevelCount() const;
    // The session's host user, else (offline) the primary local user; null without game users.
    const KyGameUser* GetHostGameUser() const;
    static const KyLevelPlaylist* HostUserLevelPlaylistOfGame();
    static void OnPlayerJoinedEvent(void* self, KyGameUserBase* user);
    static void OnPlayerLeftEvent(void* self, KyGameUserBase* user);
    // The five silhouette stencil states, the first kept for every frame.
    void RegisterStencilStates();
    // The preferences' screen box to the renderer (only when it changed).
    void UpdateScreenBox();
    // The tradeshow text and the beta watermark over the frame.
    void RenderBuildWatermarks(KyRenderer* renderer);
    void RenderBetaWatermark(KyRenderer* renderer);
    // Before any entity exists: sizes the entity reference table, declares the
    // network id ranges and registers the component types.
    void InitializeEntitySystem();
    // Text and post-processing: the language table, the screen font loads and
    // the game post-process manager on the engine's renderer and the layers.
    void InitializePresentation();
    void ShutdownPresentation();
    // The global settings' "post" values.
    void ApplyPostSettings();
    // At the end of every tick: the pause screen's dimming and blur follow
    // the top game state, then the foreground-blur layer nodes.
    void UpdatePostProcessEffects();
    // The audio fade and the volumes of the groups from the preferences.
    void UpdateAudioLevels();
    // An invitation waiting for a moment the game can take it.
    void UpdatePendingInvite();
    static void OnInviteEvent(void* self, const KyNetInviteInfo* invite);
    static void OnAcceptInviteCovered(void* self, int32_t phase);
    static void OnAcceptInvitePromptAnswer(void* self, int32_t answer);
    void ClearPendingInvite();
    // The state stack with the seven states (none entered).
    void CreateGameStates();
    void DestroyGameStates();
    // The menu manager's users, root menus, display node and message 119;
    // the button glyphs' binding lookup.
    void InitializeMenus();
    void ShutdownMenus();
    static bool DescribeActionBinding(uint32_t action, int32_t user, int32_t bindingIndex, int32_t deviceHint,
                                      struct KyButtonHelpBinding& out);

    // The performance keeper and the achievement manager (KyGameManager_achievements.cpp).
    void InitializeAchievements();
    void TickAchievements(float dt);
    void ShutdownAchievements();

    // --- World: entities, physics and collision, design settings ---------
    // The physics world with its collision listeners, published for the
    // collision interfaces.
    void InitializePhysics();
    void ShutdownPhysics();
    // Unregisters the component types and destroys the entity manager.
    void ShutdownEntitySystem();
    // After the world layers' tick: the fixed physics steps of the frame; a
    // paused frame sends "PauseTick" instead.
    void TickWorldPhysics(float dt, bool paused);
    static void EndTickPart(TickPart part)
    {
        if (s_tickPartObserver != nullptr)
            s_tickPartObserver(part);
    }
    // Every frame after the world and game logic: destroyed entities,
    // subscriptions, posted messages, then "PostTick".
    void FinishEntityFrame(float dt, bool paused);
    // After the layers, with the world layers' gameplay camera when there is one.
    void DrawPhysicsDebug(KyRenderer* renderer);
    // Before every physics step: travellers and projectiles take their
    // carriers' motion.
    static void OnPhysicsPreStep(void* self);
    // --- Engine, animation and display-tree services ---
    // The Alt+Enter listener, the menu relays' services, the animation
    // filter factory and the animation mesh shader rows; undone at shutdown.
    void InitializeEngineServices();
    void ShutdownEngineServices();
    // Start of every tick: a pending display-mode switch, the game timers and
    // the movie-clip handles waiting for release.
    void BeginTickServices(float dt);
    // Near the end of every tick: the animation frame clock and the one-time
    // clips that reached their last frame.
    void EndTickAnimation(float dt);
    // Switches between full screen and a window (game thread).
    void ToggleDisplayMode();
    // Window thread: only marks the switch for the next tick.
    static void OnAltEnter(void* self);
    // The system preferences as loaded or changed: the display mode and size,
    // the frame cap and the master volume.
    static void OnSystemPreferencesChanged(void* self);
    // A user's preferences were set: the glow-zoom choice goes to the
    // entities as "InformChangeGlowIgnoresZoom " (user index, flag).
    static void OnUserPreferencesSet(void* self, uint64_t platformUserId, const KyGamePreferences* record);

    KyGamePreferencesManager* m_preferences;
    KyGameLayerManager* m_layers = nullptr;
    KyGameCameraManager* m_cameras = nullptr;  // no cameras yet: layers tick without them
    KyGameParticles* m_particles = nullptr;    // on the layers, from initialisation to shutdown
    KyGamePostProcessManager* m_postProcess = nullptr;
    // --- World: entities, physics and collision, design settings ---------
    KyPhysicsManager* m_physics = nullptr;
    KyPhysicsStepAccumulator m_physicsClock;
    int32_t m_physicsHold = 0;
    bool m_designDataLoaded = false;
    KyGameDesignData* m_designData = nullptr;
    KyStateStack* m_gameStates = nullptr;
    KyGameLoadingScreen* m_loadingScreen = nullptr;
    KyNodeMapSummary* m_miniMap = nullptr;
    KySmartPointer<KyDisplayNodeProxy<KyGameLoadingScreen>> m_loadingScreenNode;
    class MenuManagerDisplayNodeProxy;
    KySmartPointer<MenuManagerDisplayNodeProxy> m_menuNode;
    KyGameRemoteData* m_remoteData = nullptr;
    KyMetricsManager* m_metrics = nullptr;
    IKyMetricsGameLink* m_metricsLink = nullptr;
    KyGamePerformance* m_performance = nullptr;
    KyAchievementManager* m_achievements = nullptr;
    PauseRequest m_pauseRequest;
    int32_t m_levelType = 0;
    bool m_quitAtFrontEnd = false;
    bool m_startMissionAtFrontEnd = false;
    bool m_startTutorialAtFrontEnd = false;
    bool m_offerBuildModeAtFrontEnd = false;
    bool m_startCheckpointAtFrontEnd = false;
    bool m_startBonusAtFrontEnd = false;
    char m_startBossAtFrontEnd[kBossNameLength] = {};
    char m_startLevelAtFrontEnd[kLevelFileLength] = {};
    uint32_t m_quitAfterLevelFrames = 0;
    uint32_t m_levelFramesPlayed = 0;
    uint32_t m_playFramesCounted = 0;
    bool m_requireStartupContent = false;
    int32_t m_audioHold = 0;
    float m_audioFade = 1.0f;
    double m_tickStartSeconds = 0.0;
    static inline TickPartObserver s_tickPartObserver = nullptr;
    int32_t m_returnReason = -1;
    bool m_userErrorsArmed = false;
    bool m_invitePending = false;
    KyNetInviteInfo m_pendingInvite;
    KyCallbackList<> m_firstDelegates;
    KyCallbackList<> m_secondDelegates;
    KyGameUserBase* m_inviteUser = nullptr;
    void* m_invitePlatformUser = nullptr;
    KyFlashEngineFilterFactory* m_filterFactory = nullptr;
    uint8_t m_displayModeSwitchPending = 0;  // set by the window thread (atomic builtins)
    bool m_initialized = false;
    uint64_t m_ticks = 0;
    uint64_t m_renders = 0;

    // --- Game users, input, audio and video ---
    KyGameUserManagerBase* m_gameUsers = nullptr;       // the one in use (published to the game services)
    KyGameUserManagerBase* m_ownedGameUsers = nullptr;  // when this manager made it
    KyGameSessionManagerBase* m_sessionManager = nullptr;       // the one in use
    KyGameSessionManager* m_ownedSessionManager = nullptr;      // when this manager made it
    KyNetworkPauseSync* m_networkPauseSync = nullptr;
    KyGameUserJoinMonitor* m_joinMonitor = nullptr;
    KyGameJoinProfiles* m_joinProfiles = nullptr;  // the monitor's profile side
    KyGameJoinMonitorHost* m_joinHost = nullptr;   // and its menus, texts and screen
    KyLeaderboardManager* m_leaderboards = nullptr;
    KyGameRichPresenceManager* m_richPresence = nullptr;
    KyGameUserProfileManager* m_profiles = nullptr;
    // Texts from players (labels, chat) pass the platform's text filter through these.
    KyStringValidator* m_stringValidator = nullptr;
    KyTextChat* m_textChat = nullptr;
    KyStoryActionManager* m_story = nullptr;
    KyStringFilterJobs* m_filterJobs = nullptr;
    KyGameStringValidator* m_gameStringValidator = nullptr;
    KyGameUserLabelProfiles* m_labelProfiles = nullptr;
    KyGameUserProfileMonitor* m_profileMonitor = nullptr;
    KySoundTrackManager* m_soundTracks = nullptr;
    KySubtitleManager* m_subtitles = nullptr;
    KyGameLEDLink* m_led = nullptr;
    uint32_t m_pauseReasons = 0;
    uint32_t m_pauseBlock = 0;
    bool m_ledEnabled = false;
    uint32_t m_tradeshowBossObjective = 0;
    char m_tradeshowBossName[64] = {};
    KyGameErrorHandler* m_errorHandler = nullptr;
    KyNotificationQueue* m_notifications = nullptr;
    // --- Frame extras ---
    bool m_quitPending = false;
    uint8_t m_sessionFlag = 0;
    int64_t m_lastTickClock = 0;  // 0: no reading yet
    int32_t m_silhouetteClearState = -1;
    float m_screenBox[4] = {};
    bool m_screenBoxApplied = false;
    float m_watermarkCountdown = 0.0f;
    float m_watermarkX = 0.0f;
    float m_watermarkY = 0.0f;
    // --- Entity messages ---
    KyEntityMessageReceiver<KyGameManager>* m_receiver = nullptr;
    bool m_levelRunning = false;
    static inline uint32_t s_fixedSeed = 0;
};
