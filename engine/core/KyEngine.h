#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"

class KyRenderer;
class KyJobThreadManager;
struct KyDisplayChangeRequest;
struct KyEngineParams;

// Services that live above the engine (users, online) but that the engine
// creates, updates and destroys at fixed points of its life. The game
// registers them before the engine is created.
class IKyEngineServices
{
public:
    virtual ~IKyEngineServices() = default;
    // Creates the platform user manager and the network uploader.
    virtual void CreateEngineServices() = 0;
    virtual void UpdatePlatformUsers(float dt) = 0;
    // The online platform's callback pump.
    virtual void RunOnlineCallbacks() = 0;
    // Destroys what CreateEngineServices made.
    virtual void DestroyEngineServices() = 0;
    // True while a remote-play session is running (frames are then not paced by the display).
    virtual bool IsRemotePlayActive() = 0;
};

// Engine state flag bits.
enum KyEngineFlags : uint8_t
{
    kEngineGameViewFixed = 1 << 0,
    kEngineInactive = 1 << 1,
    kEngineRefreshPacingAllowed = 1 << 2,
    kEngineRenderOnGameThread = 1 << 4,
};

// The platform-neutral engine object: parameters, frame loop, time-step modes,
// per-frame manager updates, rendering and the quit and device-busy flags.
class KyEngine
{
public:
    using InitCallback = void (*)();
    using ShutdownCallback = void (*)();
    using TickCallback = void (*)(float dt);
    using RenderCallback = void (*)(KyRenderer* renderer, float dt);
    using MouseButtonHook = void (*)(uint32_t message, uint32_t buttons, float x, float y);
    using DisplayChangedHook = void (*)();

    static constexpr float kFixedStep = 1.0f / 60.0f;
    static constexpr float kAnimationStep = 1.0f / 30.0f;
    static constexpr float kDefaultMasterVolume = 0.46415892f;

    KyEngine();
    virtual ~KyEngine();

    KyEngine(const KyEngine&) = delete;
    KyEngine& operator=(const KyEngine&) = delete;

    // Virtual operations, in slot order.
    virtual void Update(float dt);
    virtual void Render(float dt);
    virtual void RequestDisplayChange(const KyDisplayChangeRequest& request) = 0;
    virtual void OnStarted() {}
    virtual void Shutdown();
    virtual void MessagePump() = 0;
    virtual void GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    virtual bool IsFrameRateLockedToRefresh();
    // The frame rate the loop keeps to when no cap is set and no display
    // refresh paces the frames (0: none, the loop only yields).
    virtual uint32_t GetUnpacedFrameRate() { return 0; }

    bool Initialize_Eng(KyEngineParams& params);
    void ApplyResourceFolders(const KyEngineParams& params);
    // Runs the frame loop on the calling thread, which becomes the game thread
    // until the loop ends.
    void Run();
    // Game thread only (checked in dev builds), as are Update and RunFrame.
    void Tick(float dt);
    void FixedTick(float dt);
    void EndRun();
    // One frame drawn by the first-frame callback and presented (nothing
    // without the callback or a renderer).
    void RenderFirstFrame();

    // One pass of the frame loop; dt is this frame's dt and receives the next one.
    // Returns false when quit was requested during the message pump.
    bool RunFrame(float& dt);

    void RequestQuit();
    bool IsQuitRequested();
    void SetDeviceBusy(bool busy);
    bool IsDeviceBusy();
    void SetInactive(bool inactive);
    bool IsInactive() const { return (m_flags & kEngineInactive) != 0; }
    // True while the game is paused because the window lost focus: the message
    // pump sets and clears it together with the audio and video focus pause.
    bool IsWindowFocusPaused() const { return m_windowFocusPaused; }
    void SetWindowFocusPaused(bool paused) { m_windowFocusPaused = paused; }
    void SetRenderOnGameThread(bool enabled);

    // The engine object, set by the platform engine's creation.
    static KyEngine* GetInstance() { return s_instance; }

    static float GetDefaultMasterVolume() { return kDefaultMasterVolume; }
    static float GetPixelToWorld() { return s_pixelToWorld; }
    // The size of a world unit in the pixels of a world-unit clip; 0 or less
    // draws such clips at one pixel a unit. The engine's start sets it from
    // its parameters.
    static void SetPixelsPerWorldUnit(float pixels) { s_pixelToWorld = pixels > 0.0f ? 1.0f / pixels : 1.0f; }
    static void SetCommandLine(const char* text);
    static const char* GetCommandLine();
    // The program's exit status: 0 unless the game ends because something it
    // cannot run without failed (any thread; the last value set stands).
    static void SetExitStatus(int status);
    static int GetExitStatus();

    // The game's callbacks.
    static void SetInitCallback(InitCallback cb) { s_initCallback = cb; }
    static void SetShutdownCallback(ShutdownCallback cb) { s_shutdownCallback = cb; }
    static void SetTickCallback(TickCallback cb) { s_tickCallback = cb; }
    static void SetRenderCallback(RenderCallback cb) { s_renderCallback = cb; }
    // Drawn once, on the window thread, the moment the window opens and
    // before the game thread runs: the window shows it while the rest of the
    // start-up (the game's own set-up among it) takes its seconds.
    static void SetFirstFrameCallback(RenderCallback cb) { s_firstFrameCallback = cb; }
    static void SetMouseButtonHook(MouseButtonHook cb) { s_mouseButtonHook = cb; }
    static MouseButtonHook GetMouseButtonHook() { return s_mouseButtonHook; }
    static void SetDisplayChangedHook(DisplayChangedHook cb) { s_displayChangedHook = cb; }
    // The job workers Run starts beside the game thread: 0 to
    // KyJobThreadManager::kMaxContexts - 1, or -1 (the default) for one per
    // processor past the first, up to the most. Set before Run.
    static void SetJobWorkerCount(int32_t workers) { s_jobWorkers = workers; }
    static int32_t GetJobWorkerCount() { return s_jobWorkers; }
    static DisplayChangedHook GetDisplayChangedHook() { return s_displayChangedHook; }
    static void SetServices(IKyEngineServices* services) { s_services = services; }
    static IKyEngineServices* GetServices() { return s_services; }

    // Engine locks; created by start-up before anything else.
    static void CreateLocks();
    static KyCriticalSection* GetQuitLock() { return s_quitLock; }
    static KyCriticalSection* GetRenderLock() { return s_renderLock; }

    // Listener lists.
    KyCallbackList<>& GetDeactivatedListeners() { return m_deactivatedListeners; }
    KyCallbackList<>& GetActivatedListeners() { return m_activatedListeners; }
    KyCallbackList<>& GetAltEnterListeners() { return m_altEnterListeners; }
    KyCallbackList<>& GetWindowCloseListeners() { return m_windowCloseListeners; }
    KyCallbackList<bool>& GetDisplayChangeFinishedListeners() { return m_displayChangeFinishedListeners; }

    // Stops the frame loop after the given number of frames (0: no limit).
    void SetFrameLimit(uint64_t frames) { m_frameLimit = frames; }
    // Every frame counts one fixed step of time, however long it took, so that
    // a scripted run repeats frame for frame (the pacing stays).
    void SetFixedFrameStep(bool fixed) { m_fixedFrameStep = fixed; }
    // With it, a frame is drawn and presented only when it was asked for
    // (KeepFrames); every other frame updates and ticks as ever and draws
    // nothing. For scripted runs that keep a few frames' images and need no
    // others: the run's events and frames stay the same.
    void SetDrawKeptFramesOnly(bool only) { m_drawKeptFramesOnly = only; }
    bool IsDrawingKeptFramesOnly() const { return m_drawKeptFramesOnly; }
    // Game thread, during a frame's update: this frame and the count - 1
    // after it are drawn (an ask for fewer frames than one still pending
    // shortens nothing). Without SetDrawKeptFramesOnly every frame is drawn
    // anyway.
    void KeepFrames(uint32_t count);
    // Under SetDrawKeptFramesOnly: asked once every frame, after its update,
    // whether that frame is to be drawn as well when nobody kept it (a
    // recorder of what some frames draw, that counts the frames it skips).
    // Null: only the kept frames are drawn.
    using FrameDrawQuery = bool (*)();
    void SetFrameDrawQuery(FrameDrawQuery query) { m_frameDrawQuery = query; }
    // The frames drawn by the frame loop so far (RunFrame; not the first frames).
    uint64_t GetDrawnFrameCount() const { return m_drawnFrameCount; }
    uint64_t GetFrameCount() const { return m_frameCount; }

    KyRenderer* GetRenderer() const { return m_renderer; }
    void SetRenderer(KyRenderer* renderer) { m_renderer = renderer; }
    KyJobThreadManager* GetJobSystem() const { return m_jobSystem; }

    int32_t GetTimeStepOverride() const { return m_timeStepOverride; }
    void SetTimeStepOverride(int32_t mode) { m_timeStepOverride = mode; }
    uint32_t GetTimeStepMode() const { return m_timeStepMode; }
    void SetTimeStepMode(uint32_t mode) { m_timeStepMode = mode; }
    uint32_t GetFrameRateCap() const { return m_frameRateCap; }
    void SetFrameRateCap(uint32_t cap) { m_frameRateCap = cap; }
    uint8_t GetFlags() const { return m_flags; }
    float GetAccumulator() const { return m_accumulator; }
    float GetAnimationPhase() const { return m_animationPhase; }
    float GetLastFrameDt() const { return m_lastFrameDt; }
    // The ticks that this frame's update will run for `dt`, asked before it
    // runs: 0 to 2 on the fixed steps (by the accumulated time), one on the
    // variable step. Mode 2 (as many ticks as 0.1 s holds) answers one.
    uint32_t TicksForFrame(float dt) const;
    // The time step a frame runs: the override when one is set, else the mode.
    int32_t ActiveTimeStepMode() const
    {
        return m_timeStepOverride != -1 ? m_timeStepOverride : int32_t(m_timeStepMode);
    }
    uint32_t GetDroppedSteps() const { return m_droppedSteps; }
    uint32_t GetCatchUpShare() const { return m_catchUpShare; }
    uint32_t GetShortFrameCount() const { return m_shortFrameCount; }
    uint64_t GetTotalMilliseconds() const { return m_totalMilliseconds; }
    // The largest texture the device takes (1024 until the device reports it).
    uint32_t GetMaxTextureWidth() const { return m_maxTextureWidth; }
    uint32_t GetMaxTextureHeight() const { return m_maxTextureHeight; }
    uint32_t GetGameViewWidth() const { return m_gameViewWidth; }
    uint32_t GetGameViewHeight() const { return m_gameViewHeight; }
    uint64_t GetSecondsSinceStart() const { return m_secondsSinceStart; }
    uint64_t GetMillisecondsSinceStart() const { return m_millisecondsSinceStart; }
    void SetInterpolation(bool enabled) { m_interpolation = enabled ? 1 : 0; }

protected:
    // A frame like Render's, drawn by the given callback in place of the game's.
    void RenderWith(RenderCallback callback, float dt);

    static inline KyEngine* s_instance = nullptr;

    KyCallbackList<> m_deactivatedListeners;
    KyCallbackList<> m_activatedListeners;
    KyCallbackList<> m_altEnterListeners;
    KyCallbackList<> m_windowCloseListeners;
    KyCallbackList<bool> m_displayChangeFinishedListeners;

    int32_t m_timeStepOverride = -1;
    KyRenderer* m_renderer = nullptr;
    KyJobThreadManager* m_jobSystem = nullptr;
    uint32_t m_gameViewWidth = 640;
    uint32_t m_gameViewHeight = 480;
    uint32_t m_maxTextureWidth = 1024;
    uint32_t m_maxTextureHeight = 1024;
    uint32_t m_ticksThisFrame = 0;
    uint32_t m_timeStepMode = 0;
    float m_lastFrameDt = 0.0f;
    float m_lastRenderTime = 0.0f;
    float m_accumulator = 0.0f;
    float m_animationPhase = 0.0f;
    uint32_t m_frameRateCap = 0;
    uint8_t m_tickParity = 0;
    uint8_t m_interpolation = 1;
    uint32_t m_shortFrameCount = 0;
    uint32_t m_droppedSteps = 0;
    uint32_t m_catchUpShare = 0;
    float m_millisecondCarry = 0.0f;
    uint64_t m_totalMilliseconds = 0;
    uint8_t m_flags = kEngineRefreshPacingAllowed | kEngineRenderOnGameThread;
    bool m_windowFocusPaused = false;
    uint64_t m_secondsSinceStart = 0;
    uint64_t m_millisecondsSinceStart = 0;
    uint32_t m_applicationId = 0;

    // Called after a quit was requested, on the requesting thread, so that
    // threads waiting for work of their own can notice it at once.
    virtual void OnQuitRequested() {}

    uint64_t m_frameLimit = 0;
    bool m_fixedFrameStep = false;
    uint64_t m_frameCount = 0;
    bool m_drawKeptFramesOnly = false;
    // Frames still to draw under SetDrawKeptFramesOnly, this one included.
    uint32_t m_framesToKeep = 0;
    FrameDrawQuery m_frameDrawQuery = nullptr;
    uint64_t m_drawnFrameCount = 0;

    // Guarded by the quit lock.
    uint8_t m_quitRequested = 0;
    uint8_t m_deviceBusy = 0;

private:
    // The serial ports found at start-up and the data folders scanned
    // (defined in KyEngine.cpp, so that this header needs no standard containers).
    struct Impl;
    Impl* m_impl;

    static inline float s_pixelToWorld = 1.0f;
    static inline InitCallback s_initCallback = nullptr;
    static inline ShutdownCallback s_shutdownCallback = nullptr;
    static inline TickCallback s_tickCallback = nullptr;
    static inline RenderCallback s_renderCallback = nullptr;
    static inline RenderCallback s_firstFrameCallback = nullptr;
    static inline MouseButtonHook s_mouseButtonHook = nullptr;
    static inline DisplayChangedHook s_displayChangedHook = nullptr;
    static inline int32_t s_jobWorkers = -1;
    static inline IKyEngineServices* s_services = nullptr;
    static inline KyCriticalSection* s_quitLock = nullptr;
    static inline KyCriticalSection* s_renderLock = nullptr;
};
