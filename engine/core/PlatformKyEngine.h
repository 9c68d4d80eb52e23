#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"

class PlatformEngineSysMsgQueue;
class PlatformWindow;
struct PlatformSysMsg;
struct PlatformWindowEvent;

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

// The engine on this platform: the window (SDL2, or none when headless), the
// system message queue between the window thread and the game thread, and the
// renderer.
class PlatformKyEngine : public KyEngine
{
public:
    static constexpr uint32_t kSysMsgPoolSize = 128;

    // Creates the single engine instance; null on failure (nothing is left behind).
    static PlatformKyEngine* Create(KyEngineParams& params);
    // Tears down the engine made by Create.
    static void Destroy();
    static PlatformKyEngine* GetPlatformInstance() { return static_cast<PlatformKyEngine*>(s_instance); }

    // Run without a window or display (chosen before Create).
    static void SetHeadless(bool headless) { s_headless = headless; }
    static bool IsHeadless() { return s_headless; }

    // A modal error box with the caption "Error" over the engine window, or a
    // line on the standard error when no box can be shown.
    static void ShowErrorMessage(const char* text);

    // Window thread.
    void RunWindowLoop();
    void PumpWindowMessages();

    // Posting from the window thread (any thread may post).
    bool PostMessage(uint32_t type, const void* payload, uint32_t payloadSize);
    void PostActivation(bool active, bool minimised, bool desktopLocked);
    void PostCursorInClient(bool inside);

    void RequestDisplayChange(const KyDisplayChangeRequest& request) override;
    void Shutdown() override;
    void MessagePump() override;
    void GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool IsFrameRateLockedToRefresh() override;

    bool IsReady() const { return m_ready.load() != 0; }
    bool IsActive() const { return m_active.load() != 0; }
    uint32_t GetWindowState() const { return m_windowState; }
    uint32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    PlatformWindow* GetWindow() const { return m_window; }
    void GetDesktopSize(uint32_t& width, uint32_t& height) const;

    ~PlatformKyEngine() override;

protected:
    PlatformKyEngine();

    bool Initialize(KyEngineParams& params);
    bool VerifyParams(const KyEngineParams& params);
    bool CreateD3DWindow(KyEngineParams& params);
    bool BuildWindow(KyEngineParams& params);
    bool InitializeRenderer(KyEngineParams& params);
    void KillD3DWindow();
    void AllocateSysMsgQueue();
    void FreeSysMsgQueue();
    void HandleWindowEvent(const PlatformWindowEvent& event);
    void HandleMessage(const PlatformSysMsg& message);

    static inline bool s_headless = false;

    KyCriticalSection m_queueLock;
    PlatformEngineSysMsgQueue* m_sysMsgQueue = nullptr;
    PlatformWindow* m_window = nullptr;
    bool m_videoInitialised = false;
    uint32_t m_windowState = kWindowCursorShown | kWindowCursorInClient | kWindowWindowMode;
    uint32_t m_antialiasingMode = 0;
    uint32_t m_antialiasingLevel = 0;
    std::atomic<uint8_t> m_ready{0};
    std::atomic<uint8_t> m_active{0};
    KyStringFixed<64> m_windowClassName;
    uint32_t m_backBufferWidth = 0;
    uint32_t m_backBufferHeight = 0;
    uint32_t m_desktopWidth = 0;
    uint32_t m_desktopHeight = 0;
    uint8_t m_swallowNextClick = 0;

    KyCriticalSection m_displayChangeLock;
    KyDisplayChangeRequest m_pendingRequest;
    bool m_requestPending = false;
};
