#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KySingleton.h"

class KyCollisionMaterialLibrary;
class KyFlashEngineFilterFactory;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGameParticles;
class KyGamePostProcessManager;
class KyGamePreferencesManager;
struct KyGamePreferences;
class KyRenderer;

// The game's central object. Placeholder: owns the preferences manager (its
// user and session events, the muted players each tick, the system file saved
// at shutdown; it has no host for users and voice yet), seeds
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

    // The four entry points the engine calls.
    static void OnInit();
    static void OnShutdown();
    static void OnTick(float dt);
    static void OnRender(KyRenderer* renderer, float dt);

private:
    static void OnWindowClose(void* self);
    // Before any entity exists: sizes the entity reference table, declares the
    // network id ranges and registers the component types.
    void InitializeEntitySystem();
    // Text and post-processing: the language table, the screen font loads and
    // the game post-process manager on the engine's renderer and the layers.
    void InitializePresentation();
    void ShutdownPresentation();
    // Once the start-up loads are done: the global settings' "post" values.
    void ApplyPostSettings();
    // At the end of every tick: the post-process effect values (there are no
    // game states to move them yet) and the foreground-blur layer nodes.
    void UpdatePostProcessEffects();

    // --- Engine, animation and display-tree services ---
    // The Alt+Enter listener, the menu relays' services, the animation
    // filter factory and the animation mesh shader rows; undone at shutdown.
    void InitializeEngineServices();
    void ShutdownEngineServices();
    // The particles follow the shared gore preference.
    void ConnectGorePreference();
    void DisconnectGorePreference();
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
    static void OnSharedPreferencesChanged(void* self, const KyGamePreferences* record);

    KyGamePreferencesManager* m_preferences;
    // The collision materials the collision component reads; from
    // initialisation to shutdown.
    KyCollisionMaterialLibrary* m_collisionMaterials = nullptr;
    KyGameLayerManager* m_layers = nullptr;
    KyGameCameraManager* m_cameras = nullptr;  // no cameras yet: layers tick without them
    KyGameParticles* m_particles = nullptr;    // on the layers, from initialisation to shutdown
    KyGamePostProcessManager* m_postProcess = nullptr;
    bool m_postSettingsApplied = false;
    KyFlashEngineFilterFactory* m_filterFactory = nullptr;
    std::atomic<uint8_t> m_displayModeSwitchPending{0};
    bool m_initialized = false;
    uint64_t m_ticks = 0;
    uint64_t m_renders = 0;
};
