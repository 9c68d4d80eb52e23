#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/render/KyRenderer.h"
#include "platform/gfx/PlatformGfxTypes.h"

class PlatformGfxDevice;
class PlatformRenderContext;
class PlatformShader;
struct KyEngineParams;

// The renderer on the process's graphics device (PlatformDirectX): it builds
// the shaders of the game's table and the render context, clears and presents
// each frame, letter-boxes the game into the back buffer (border colour
// around it, game colour inside the safe-area margins), runs the frame GPU
// timer, notices a lost device and runs the reset sequence.
//
// Threads: frames are drawn on the game thread, each holding the renderer
// lock (Lock/Unlock) from BeginFrame to SwapBuffers; resets run on the window
// thread under the engine's render lock and the renderer lock, and texture
// creation on worker threads takes the renderer lock as well, so a worker
// waits for the frame to be presented. Lock order: the engine's render lock,
// then the renderer lock, then the device (which serialises any other
// thread's calls itself). The game thread must not wait for a worker between
// BeginFrame and SwapBuffers.
//
// InitShaders initialises the post-process chain; device loss and reset take
// its targets down and build them again.
class PlatformRenderer : public KyRenderer
{
public:
    // Letterbox rectangle in back-buffer pixels.
    struct Rect
    {
        int32_t m_left = 0;
        int32_t m_top = 0;
        int32_t m_right = 0;
        int32_t m_bottom = 0;
    };

    PlatformRenderer();
    ~PlatformRenderer() override;

    // Builds shaders, render context and device state from the engine
    // parameters; leaves the renderer active. False (logged) without shaders.
    bool InitShaders(const KyEngineParams& params);

    // --- Frame ------------------------------------------------------------------
    void BeginFrame(float dt, float tickFactor, float animationFactor) override;
    // The frame end: presents, notices a lost device, then KyRenderer::EndFrame.
    void EndFrame(float dt) override { SwapBuffers(dt); }
    void SwapBuffers(float dt);
    // Writes the next presented frame, as it stands before it is presented, to
    // the file as a binary PPM image (tests and scripted looks; any thread). A
    // later request before that frame replaces the file name.
    void RequestFrameCapture(const char* path);

    // --- Device operations ---------------------------------------------------------
    // A new, empty device texture (PlatformTexture).
    KyTexture* CreateTexture() override;
    bool IsVerticalSyncEnabled() const override;
    uint32_t GetRefreshRate() const override;
    float GetPresentDuration() const override { return m_presentDuration; }
    Math::KyAABB GetLetterboxRect() const override;
    using KyRenderer::GetLetterboxRect;
    // Keeps at least half of the letterbox in each direction, within it.
    void SetSafeAreaMargins(const KySafeAreaMargins& margins) override;
    using KyRenderer::SetSafeAreaMargins;
    bool IsDeviceLost() const override { return m_deviceLost; }
    uint32_t GetSupportedMultisampleLevel(uint32_t level) const override;

    // Resets the device with PlatformDirectX's presentation parameters, under
    // the renderer lock. A failed reset leaves the renderer inactive and its
    // device lost, for the engine to try again.
    bool ResetDevice();
    using KyRenderer::ResetDevice;
    // Lets go of everything the device holds for us, then tells the listeners.
    void InvalidateDeviceObjects();
    // Activates the renderer, writes the default device state, keeps the back
    // buffer's surfaces and tells the listeners.
    void RestoreDeviceObjects();
    // 1: the alpha channel keeps the largest alpha written; other modes blend
    // alpha as colour.
    void SetAlphaBlendMode(uint32_t mode);
    uint32_t GetAlphaBlendMode() const { return m_alphaBlendMode; }
    // Makes the back buffer and its depth-stencil surface the targets again.
    void RestoreBackBuffer();
    // The device's back-buffer colour surface (0 before the device is made).
    PlatformGfxId GetBackBufferSurface() const { return m_savedBackBuffer; }

    PlatformShader* GetShader(uint32_t index) const;
    uint32_t GetShaderCount() const { return m_shaderCount; }

    void Lock() { m_lock.Enter(); }
    void Unlock() { m_lock.Leave(); }
    KyCriticalSection& GetLock() { return m_lock; }

    const PlatformGfxViewport& GetBackBufferViewport() const { return m_backBufferViewport; }
    const PlatformGfxViewport& GetGameViewport() const { return m_gameViewport; }
    const Rect& GetLetterbox() const { return m_letterbox; }
    uint32_t GetBorderClearColor() const { return m_borderClearColor; }
    uint32_t GetGameClearColor() const { return m_gameClearColor; }

    // The renderer made by the engine owns the process's graphics device and
    // destroys it with itself.
    void SetOwnsDevice(bool owns) { m_ownsDevice = owns; }
    // The device render context (made by InitShaders; null before).
    PlatformRenderContext* GetPlatformContext() const;


    // --- Switches for tests, driving the null device -----------------------------
    // As a failed present reports it: the device is lost, the renderer inactive.
    void SetDeviceLost(bool lost) override;
    void FailNextResets(uint32_t count) override;
    void SetMaxMultisampleLevel(uint32_t level) override { m_multisampleLimit = level; }

protected:
    bool ResetDeviceFor(const KyDisplayChangeRequest& request) override;
    void OnSafeAreaMarginsChanged() override;

private:
    static PlatformGfxDevice* Device();
    void ComputeLetterbox();
    void ComputeGameViewport();
    // The device state every frame starts from (the render context's).
    void ApplyDefaultDeviceState();
    void ReleaseSavedSurfaces(bool log);
    // The frame timer's and the section timers' queries.
    void ReleaseGpuTimerQueries();

    float m_presentDuration = 0.0f;
    // The file the next presented frame goes to (RequestFrameCapture); empty
    // when none is asked for. Under the renderer lock.
    char m_capturePath[512] = {};

    // Writes the back buffer to m_capturePath and empties it; under the renderer lock.
    void WriteFrameCaptureLocked(PlatformGfxDevice* device);
    bool m_deviceLost = false;
    // BeginFrame began a frame that SwapBuffers has not ended yet.
    bool m_frameBegun = false;
    PlatformGfxViewport m_backBufferViewport;
    PlatformGfxViewport m_gameViewport;
    Rect m_letterbox;
    uint32_t m_shaderCount = 0;
    PlatformShader* m_shaders = nullptr;  // owned array of m_shaderCount
    PlatformGfxId m_savedBackBuffer = 0;
    PlatformGfxId m_savedDepthStencil = 0;
    uint32_t m_borderClearColor = 0xFF000000u;
    uint32_t m_gameClearColor = 0xFF000000u;
    uint32_t m_alphaBlendMode = 0;
    KyCriticalSection m_lock;
    uint32_t m_multisampleLimit = 4;
    bool m_ownsDevice = false;
};
