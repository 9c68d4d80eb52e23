#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KySingleton.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"

class KyDropRateDataManager;
class KyEntity;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyPhysicsManager;
class KyFlashEngineFilterFactory;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGameParticles;
class KyGamePostProcessManager;
class KyGamePreferencesManager;
struct KyGamePreferences;
class KyRenderer;
// Game users, input, audio and video.
class KyGameLEDLink;
class KyGameOverridePackageLoader;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserJoinMonitor;
class KyGameUserManagerBase;
class KyLEDController;
class KySessionPauseTracker;
class KySoundTrackManager;
class KySubtitleManager;
struct KyGamePreferences;

// The game's central object. Placeholder: owns the preferences manager (its
// user and session events, the muted players each tick, the system file saved
// at shutdown; users and session come from a stand-in host), seeds
// the random generators from the clock, pauses the job workers, ends
// the program when the window is closed, sets up the entity system (the
// reference table's slots, the network id ranges and the component types),
// loads the language table, queues the screen font loads, owns the game
// post-process manager, and counts ticks and frames; game
// states and libraries come with the game-flow issue.
class KyGameManager : public KySingleton<KyGameManager>
{
public:
    // Entity reference table slots: the most entities alive at once.
    static constexpr uint32_t kEntityTableSlots = 65536;

    KyGameManager();
    virtual ~KyGameManager();

    void Initialize();
    void Shutdown();
    void Tick(float dt);
    void Render(KyRenderer* renderer);

    KyGamePreferencesManager* GetPreferencesManager() { return m_preferences; }
    KyGameLayerManager* GetLayerManager() { return m_layers; }
    KyGameParticles* GetParticles() { return m_particles; }
    KyGamePostProcessManager* GetPostProcessManager() { return m_postProcess; }
    KyFlashEngineFilterFactory* GetFilterFactory() { return m_filterFactory; }

    bool IsInitialized() const { return m_initialized; }
    uint64_t GetTickCount() const { return m_ticks; }
    uint64_t GetRenderCount() const { return m_renders; }

    // --- World: entities, physics and collision, design settings ---------
    // The gameplay cameras by player slot (the world layers draw with slot 0).
    KyGameCameraManager* GetCameraManager() { return m_cameras; }
    // The one physics world, from initialisation to shutdown.
    KyPhysicsManager* GetPhysicsManager() { return m_physics; }
    // While held (count above 0) the world does not step; every hold is
    // released once.
    void HoldPhysics() { ++m_physicsHold; }
    void ReleasePhysicsHold() { --m_physicsHold; }
    int32_t GetPhysicsHoldCount() const { return m_physicsHold; }
    // The game's play mode: -1 until one is chosen (nothing chooses one yet),
    // else 1 (trade show) or 2.
    int32_t GetPlayMode() const { return m_playMode; }
    // The drop rates of the design data; null until the design data is loaded.
    KyDropRateDataManager* GetDropRateDataManager() const;
    // Whether the start-up design loads have finished and their settings
    // have been applied.
    bool IsDesignDataLoaded() const { return m_designDataLoaded; }

    // The four entry points the engine calls.
    static void OnInit();
    static void OnShutdown();
    static void OnTick(float dt);
    static void OnRender(KyRenderer* renderer, float dt);

    // --- Game users, input, audio and video ---
    // Play mode 1: every local player shares one preferences record.
    void SetPlayMode(int32_t mode) { m_playMode = mode; }
    // The reasons the game is paused, one bit each; paused while any is set.
    void SetPauseReason(uint32_t bits, bool on)
    {
        m_pauseReasons = on ? (m_pauseReasons | bits) : (m_pauseReasons & ~bits);
    }
    uint32_t GetPauseReasons() const { return m_pauseReasons; }
    bool IsPaused() const { return m_pauseReasons != 0; }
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
    static void DefineSteamInputActionsCallback();
    // The play mode of a game manager, for the session manager.
    static int32_t PlayModeOf(const void* game);
    KyGameUserManagerBase* GetGameUserManager() const { return m_gameUsers; }
    // The session manager in use (published to the game services and the menus).
    KyGameSessionManagerBase* GetSessionManager() const { return m_sessionManager; }
    KySessionPauseTracker* GetSessionPauseTracker() const { return m_pauseTracker; }
    // Turns presses on free devices into local players; screens activate it.
    KyGameUserJoinMonitor* GetJoinMonitor() const { return m_joinMonitor; }
    KyLEDController* GetLEDController() const;
    KySoundTrackManager* GetSoundTrackManager() const { return m_soundTracks; }
    KySubtitleManager* GetSubtitleManager() const { return m_subtitles; }
    KyGameOverridePackageLoader* GetOverridePackageLoader() const { return m_overrideLoader; }
    bool AreKeyNamesSet() const { return m_keyNamesSet; }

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
    // Before any entity exists: sizes the entity reference table, declares the
    // network id ranges and registers the component types.
    void InitializeEntitySystem();
    // Text and post-processing: the language table, the screen font loads and
    // the game post-process manager on the engine's renderer and the layers.
    void InitializePresentation();
    void ShutdownPresentation();
    // Once the start-up loads are done (TickDesignDataLoad): the global
    // settings' "post" values.
    void ApplyPostSettings();
    // At the end of every tick: the foreground-blur layer nodes (the effect
    // values are moved by the game states, which do not run here yet).
    void UpdatePostProcessEffects();

    // --- World: entities, physics and collision, design settings ---------
    // The physics world with its collision listeners, published for the
    // collision interfaces.
    void InitializePhysics();
    void ShutdownPhysics();
    // Unregisters the component types and destroys the entity manager.
    void ShutdownEntitySystem();
    // Each tick until the start-up loads are done; then marks the design data
    // loaded and applies the global and "post" settings.
    void TickDesignDataLoad();
    // The global settings' physics and collision values.
    void ApplyGlobalSettings();
    // After the world layers' tick: the fixed physics steps of the frame; a
    // paused frame sends "PauseTick" instead.
    void TickWorldPhysics(float dt, bool paused);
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

    KyGamePreferencesManager* m_preferences;
    KyGameLayerManager* m_layers = nullptr;
    KyGameCameraManager* m_cameras = nullptr;  // no cameras yet: layers tick without them
    KyGameParticles* m_particles = nullptr;    // on the layers, from initialisation to shutdown
    KyGamePostProcessManager* m_postProcess = nullptr;
    // --- World: entities, physics and collision, design settings ---------
    KyPhysicsManager* m_physics = nullptr;
    KyPhysicsStepAccumulator m_physicsClock;
    int32_t m_physicsHold = 0;
    int32_t m_playMode = -1;  // no mode chosen yet
    bool m_designDataLoaded = false;
    KyFlashEngineFilterFactory* m_filterFactory = nullptr;
    std::atomic<uint8_t> m_displayModeSwitchPending{0};
    bool m_initialized = false;
    uint64_t m_ticks = 0;
    uint64_t m_renders = 0;

    // --- Game users, input, audio and video ---
    KyGameUserManagerBase* m_gameUsers = nullptr;       // the one in use (published to the game services)
    KyGameUserManagerBase* m_ownedGameUsers = nullptr;  // when this manager made it
    KyGameSessionManagerBase* m_sessionManager = nullptr;       // the one in use
    KyGameSessionManagerBase* m_ownedSessionManager = nullptr;  // when this manager made it
    KySessionPauseTracker* m_pauseTracker = nullptr;
    KyGameUserJoinMonitor* m_joinMonitor = nullptr;
    KySoundTrackManager* m_soundTracks = nullptr;
    KySubtitleManager* m_subtitles = nullptr;
    KyGameOverridePackageLoader* m_overrideLoader = nullptr;
    KyGameLEDLink* m_led = nullptr;
    uint32_t m_pauseReasons = 0;
    bool m_ledEnabled = false;
    bool m_keyNamesSet = false;
    // --- Entity messages ---
    KyEntityMessageReceiver<KyGameManager>* m_receiver = nullptr;
    bool m_levelRunning = false;
};
