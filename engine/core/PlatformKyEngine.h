#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <vector>

#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineParams.h"
#include "platform/window/PlatformWindow.h"

class PlatformEngineSysMsgQueue;
class PlatformGfxSystem;
struct PlatformSysMsg;

// Window state bits.
enum PlatformWindowState : uint32_t
{
    kWindowClassRegistered = 1u << 0,
    kWindowCursorShown = 1u << 1,
    kWindowCursorInClient = 1u << 2,
    kWindowCursorCentreLock = 1u << 3,
    kWindowFullscreen = 1u << 4,
    kWindowWindowMode = 1u << 5,
    kWindowMaximised = 1u << 7,
    kWindowVerticalSync = 1u << 8,
    kWindowTransparent = 1u << 9,
    kWindowDoNotBlockWhenLost = 1u << 10,
    kWindowOverlayActive = 1u << 11,
};

// Mouse button bytes, in the order GetMouseButton takes them.
enum PlatformMouseButton : uint32_t
{
    kMouseButtonLeft = 0,
    kMouseButtonMiddle,
    kMouseButtonRight,
    kMouseButtonExtra1,
    kMouseButtonExtra2,
    kMouseButtonCount,
};

// The engine on this platform: the window (SDL2, or none when headless), the
// system message queue that carries window input to the game thread, the
// display changes and device resets the game thread asks for, the cursor and
// the clipboard.
//
// Threads: the window thread (the main thread, the one that created the window)
// pumps window events, posts system messages and applies display changes and
// cursor requests; the game thread drains the queue in MessagePump, renders and
// posts requests. Listeners of the ten input lists run on the game thread; the
// Alt+Enter and display-change-finished listeners run on the window thread.
class PlatformKyEngine : public KyEngine
{
public:
    static constexpr uint32_t kSysMsgPoolSize = 128;
    // The window thread's pass: window messages, cursor state and display
    // changes are looked at this often (about once per 60 Hz frame).
    static constexpr uint32_t kWindowPassIntervalMs = 16;
    // The window that exclusive full screen falls back to when it cannot be had.
    static constexpr int32_t kFallbackWindowWidth = 1280;
    static constexpr int32_t kFallbackWindowHeight = 720;

    // ApplyDisplayChange results.
    enum DisplayChangeResult : int32_t
    {
        kDisplayChangeRefused = 0,
        kDisplayChangeApplied = 1,
        kDisplayChangeResetFailed = 2,
    };

    using RawKeyListeners = KyCallbackList<uint32_t, uint32_t, uint32_t>;     // make code, flags, virtual key
    using CharacterListeners = KyCallbackList<const char*, uint32_t, uint32_t>;  // UTF-8, code unit, key data
    using PointListeners = KyCallbackList<float, float>;
    using WheelListeners = KyCallbackList<float>;
    using FlagListeners = KyCallbackList<bool>;
    using EventListeners = KyCallbackList<>;

    // Creates the single engine instance; null on failure (nothing is left behind).
    static PlatformKyEngine* Create(KyEngineParams& params);
    // Tears down the engine made by Create.
    static void Destroy();
    static PlatformKyEngine* GetPlatformInstance() { return static_cast<PlatformKyEngine*>(s_instance); }

    // Run without a window or display (chosen before Create).
    static void SetHeadless(bool headless) { s_headless = headless; }
    static bool IsHeadless() { return s_headless; }
    // For tests: the next exclusive full-screen device creation fails as a
    // driver's would.
    static void FailNextExclusiveDevice(bool fail) { s_failExclusiveDevice = fail; }
    // For tests: the next graphics device is made by this system (the engine
    // takes it over) instead of the one the engine would choose.
    static void SetNextGfxSystem(PlatformGfxSystem* system) { s_nextGfxSystem = system; }
    // For tests: how long the window thread rests between passes when nothing
    // wakes it (kWindowPassIntervalMs by default).
    static void SetWindowPassInterval(uint32_t milliseconds) { s_windowPassIntervalMs = milliseconds; }

    // Where a window of width x height goes: (0, 0) in full screen; the saved
    // position when it is given and lies on the virtual screen (16 pixels of
    // slack on each side); otherwise centred on the work area (45% from the top),
    // at 0 on an axis where it does not fit.
    static void ChooseWindowPosition(int32_t savedX, int32_t savedY, int32_t width, int32_t height, bool fullscreen,
                                     const PlatformRect& virtualScreen, const PlatformRect& workArea, int32_t& x,
                                     int32_t& y);

    // A modal error box with the caption "Error" over the engine window, or a
    // line on the standard error when no box can be shown.
    static void ShowErrorMessage(const char* text);
    static void ShowErrorMessage(const char16_t* text);

    // Window thread: passes until quit; a quit wakes it at once.
    void RunWindowLoop();
    void PumpWindowMessages();
    // The window procedure: one translated window event (tests feed events here).
    void HandleWindowEvent(const PlatformWindowEvent& event);
    int32_t ApplyDisplayChange(int32_t width, int32_t height, bool fullscreen, bool windowMode, bool maximised,
                               int32_t refreshRate, bool verticalSync, uint32_t antialiasingMode,
                               uint32_t antialiasingLevel);
    void SetCursorVisible(bool visible);

    // Posting (window thread and the overlay callback; any thread may post).
    // False when the queue is gone or its pool is exhausted: the event is dropped.
    bool PostMessage(uint32_t type, const void* payload, uint32_t payloadSize);
    void PostActivation(bool active, bool minimised, bool desktopLocked);
    void PostCursorInClient(bool inside);
    // The overlay's activation callback.
    void PostOverlayActivated(bool active);

    // Game thread (asserted in dev builds), as are MessagePump and Render.
    // RequestCursorVisible also serves creation and teardown on the window
    // thread, before and after the game thread runs.
    void HandleUpdateMouseSysMsg(const PlatformSysMsg& message);
    // Cursor requests, applied by the window thread on its next pass.
    void RequestCursorVisible(bool visible);
    // 0 free, 1 confined to the client area while the cursor is inside it,
    // 2 held at the window centre.
    void SetCursorClipMode(uint32_t mode);
    // Client pixels; applied only while the cursor is inside the client area
    // and the window is active.
    void SetCursorPosition(float x, float y);
    void RequestDeviceReset() { m_deviceResetPending = 1; }

    // Window coordinates to game-view coordinates through the renderer's
    // letterbox and safe-area margins; unchanged (with an error) when they
    // cannot be converted.
    void ConvertDeviceToGameView(float x, float y, float& outX, float& outY);
    bool CopyTextToClipboard(const char* text);
    KyStringFixed<64> GetClipboardText();

    void Render(float dt) override;
    void RequestDisplayChange(const KyDisplayChangeRequest& request) override;
    void Shutdown() override;
    void MessagePump() override;
    void GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool IsFrameRateLockedToRefresh() override;
    // Without a cap and without a display refresh that paces them (headless,
    // a window that is inactive or whose display has no vertical sync, as under
    // a virtual X server) the frames keep to the game's tick rate instead of
    // spinning a core.
    uint32_t GetUnpacedFrameRate() override { return kUnpacedFrameRate; }
    static constexpr uint32_t kUnpacedFrameRate = 60;
    // Ends the window thread's rest before its pass is due (any thread).
    void WakeWindowThread();

    bool GetDisplayModes(std::vector<PlatformDisplayMode>& modes) const;
    void GetDesktopSize(uint32_t& width, uint32_t& height) const;

    bool IsReady() const { return m_ready.load() != 0; }
    bool IsActive() const { return m_active.load() != 0; }
    bool IsDeviceResetPending() const { return m_deviceResetPending.load() != 0; }
    bool IsDisplayChangePending();
    bool IsCursorVisibleRequested() const { return m_cursorVisibleRequest.load() != 0; }
    bool IsCursorClipUpdatePending() const { return m_clipUpdatePending.load() != 0; }
    uint32_t GetCursorClipMode() const { return m_cursorClipMode.load(); }
    uint32_t GetWindowState() const { return m_windowState.load(); }
    uint32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    uint32_t GetAntialiasingMode() const { return m_antialiasingMode; }
    uint32_t GetAntialiasingLevel() const { return m_antialiasingLevel; }
    float GetCursorX() const { return m_cursorX.load(); }
    float GetCursorY() const { return m_cursorY.load(); }
    bool GetMouseButton(uint32_t button) const { return button < kMouseButtonCount && m_mouseButtons[button] != 0; }
    // A press or release of the left or right button at the cursor, as a
    // button message from the window would bring it (a test script's mouse);
    // game thread.
    void ApplyScriptedMouseButton(uint32_t button, bool down);
    const char* GetLastCharacter() const { return m_lastCharacter; }
    PlatformWindow* GetWindow() const { return m_window; }

    // The ten input lists, invoked on the game thread.
    RawKeyListeners& GetRawKeyListeners() { return m_rawKeyListeners; }
    CharacterListeners& GetCharacterListeners() { return m_characterListeners; }
    PointListeners& GetMouseButtonListeners() { return m_mouseButtonListeners; }  // x, y
    PointListeners& GetMouseMoveListeners() { return m_mouseMoveListeners; }      // dx, dy
    WheelListeners& GetMouseWheelListeners() { return m_mouseWheelListeners; }    // notches, up positive
    FlagListeners& GetCursorInClientListeners() { return m_cursorInClientListeners; }
    FlagListeners& GetOverlayListeners() { return m_overlayListeners; }
    EventListeners& GetDeviceChangeListeners() { return m_deviceChangeListeners; }
    FlagListeners& GetActivationListeners() { return m_activationListeners; }
    EventListeners& GetFocusListeners() { return m_focusListeners; }

    ~PlatformKyEngine() override;

protected:
    PlatformKyEngine();

    bool Initialize(KyEngineParams& params);
    bool VerifyParams(const KyEngineParams& params);
    bool CreateD3DWindow(KyEngineParams& params);
    // Shows the window built hidden with the first frame drawn into it at once.
    void ShowWindowWithFirstFrame();
    bool BuildWindow(KyEngineParams& params);
    bool InitializeDimensions(KyEngineParams& params);
    bool CompleteWindowSetup(KyEngineParams& params);
    bool BuildD3D(KyEngineParams& params);
    bool InitializeRenderer(KyEngineParams& params);
    // The device's capabilities against what the engine needs; on a failure
    // the user is told, the device and the window go, and false.
    bool CheckDeviceCapabilities();
    void KillD3DWindow();
    void AllocateSysMsgQueue();
    void FreeSysMsgQueue();
    void HandleMessage(const PlatformSysMsg& message);
    // A key that went down and up within one drain of the queue (a quick tap
    // on a slow frame) would be down and up again before any tick read it:
    // its release, and what follows for that key, is held back until a tick
    // has ended. True when the message was held.
    bool HoldKeyTap(const PlatformSysMsg& message, uint64_t* downThisDrain);
    // The held key messages, once a tick has ended since they were held.
    void ReleaseHeldKeyTaps();
    void DeliverRawKey(uint16_t makeCode, uint16_t flags, uint32_t virtualKey);
    void HandleUpdateRawKeySysMsg(const PlatformSysMsg& message);
    void HandleMouseMoveSysMsg(const PlatformSysMsg& message);
    void HandleUpdateMouseWheelSysMsg(const PlatformSysMsg& message);
    void HandleCharacterInputSysMsg(const PlatformSysMsg& message);
    void HandleActivationSysMsg(const PlatformSysMsg& message);
    void HandleMouseEvent(const PlatformWindowEvent& event);
    void HandleSizeChanged(const PlatformWindowEvent& event);
    void HandlePaint();
    // After a frame: when the device is lost, drains the queue (only the game
    // thread does: its listeners must not run on the window thread) and asks the
    // window thread for a reset (not while minimised in exclusive full screen or
    // while a display change runs); true when a reset was asked for.
    bool RequestResetIfLost(bool drainQueue);
    void OnQuitRequested() override { WakeWindowThread(); }
    // Turns a quit asked for by a signal into the engine's quit.
    void TakeQuitSignal();
    // Rests until the next pass is due or something wakes the window thread.
    void WaitForNextWindowPass();
    void ApplyCursorState();
    void ApplyPendingDisplayChange();
    void SetStateBit(uint32_t bit, bool on);
    bool HasStateBit(uint32_t bit) const { return (m_windowState.load() & bit) != 0; }
    bool GetClientCentre(int32_t& x, int32_t& y) const;

    static inline bool s_headless = false;
    static inline bool s_failExclusiveDevice = false;
    static inline uint32_t s_windowPassIntervalMs = kWindowPassIntervalMs;
    static inline PlatformGfxSystem* s_nextGfxSystem = nullptr;

    RawKeyListeners m_rawKeyListeners;
    CharacterListeners m_characterListeners;
    PointListeners m_mouseButtonListeners;
    PointListeners m_mouseMoveListeners;
    WheelListeners m_mouseWheelListeners;
    FlagListeners m_cursorInClientListeners;
    FlagListeners m_overlayListeners;
    EventListeners m_deviceChangeListeners;
    FlagListeners m_activationListeners;
    EventListeners m_focusListeners;

    std::atomic<uint32_t> m_windowState{kWindowCursorShown | kWindowCursorInClient | kWindowWindowMode};
    uint32_t m_antialiasingMode = 0;
    uint32_t m_antialiasingLevel = 0;
    std::atomic<uint8_t> m_ready{0};
    std::atomic<uint8_t> m_active{0};
    std::atomic<uint8_t> m_cursorVisibleRequest{1};
    std::atomic<uint8_t> m_clipUpdatePending{0};
    std::atomic<uint8_t> m_deviceResetPending{0};
    std::atomic<uint32_t> m_cursorClipMode{0};

    PlatformWindow* m_window = nullptr;
    bool m_videoInitialised = false;
    KyStringFixed<64> m_windowClassName;
    uint32_t m_backBufferWidth = 0;
    uint32_t m_backBufferHeight = 0;
    uint32_t m_desktopWidth = 0;
    uint32_t m_desktopHeight = 0;
    std::vector<PlatformDisplayMode> m_displayModes;
    uint32_t m_displayModeIndex = 0;

    // Window thread.
    bool m_hotKeyRegistered = false;
    std::mutex m_windowWakeLock;
    std::condition_variable m_windowWake;
    bool m_windowWakePending = false;  // guarded by m_windowWakeLock
    std::atomic<float> m_cursorX{0.0f};
    std::atomic<float> m_cursorY{0.0f};

    // Cursor position request from the game thread.
    KyCriticalSection m_cursorRequestLock;
    bool m_cursorWarpPending = false;
    int32_t m_cursorWarpX = 0;
    int32_t m_cursorWarpY = 0;

    // Game thread.
    uint8_t m_mouseButtons[kMouseButtonCount] = {};
    char m_lastCharacter[5] = {};
    uint16_t m_pendingHighSurrogate = 0;
    uint8_t m_swallowNextClick = 0;
    uint32_t m_swallowedButtons = 0;

    KyCriticalSection m_queueLock;
    PlatformEngineSysMsgQueue* m_sysMsgQueue = nullptr;
    struct HeldKeyTap
    {
        uint16_t m_makeCode = 0;
        uint16_t m_flags = 0;
        uint32_t m_virtualKey = 0;
    };
    static constexpr uint32_t kHeldKeyTapRoom = 32;
    HeldKeyTap m_heldKeyTaps[kHeldKeyTapRoom];
    uint32_t m_heldKeyTapCount = 0;
    // Keys (virtual key, +256 for the extended ones) with held messages.
    uint64_t m_heldKeyBits[8] = {};
    uint64_t m_heldKeyTapsAtTick = 0;

    // The one pending display change, guarded by the display-change lock.
    KyCriticalSection m_displayChangeLock;
    KyDisplayChangeRequest m_displayRequest;
    bool m_requestPending = false;
};
