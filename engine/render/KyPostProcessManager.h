#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyRenderTarget.h"

class KyCameraOrthographic;
class KyPostProcessGaussianBlurPass;
class KyPostProcessPass;
class KyPostProcessPixelationPass;
class KyRenderContext;
class KyRenderer;
class KyTexture;

// The renderer's post-process chain. Between BeginLayers and EndLayers the
// game-world layers are drawn into the offscreen target "postprocess.main";
// EndLayers resolves it, runs the passes in ascending key order (pixelation 0,
// Gaussian blur 20) and composites the result with the final-combine shader,
// which also applies the game's colour parameters. With FXAA (antialiasing
// kind 2) the whole frame goes into "postprocess.main2" between BeginFrame and
// EndFrame, and an FXAA pass writes it to the back buffer.
//
// When the combine and the passes would leave the image as it is, the layers
// are drawn straight into the back buffer instead (see PassesImageThrough).
//
// Enabled is the request; active is latched from it at each BeginFrame and
// BeginLayers. With the chain inactive the layers draw straight to the target
// in force. Anything missing (target, camera, main render context) is skipped
// silently: the frame is then drawn without post-processing. Game thread only.
class KyPostProcessManager
{
public:
    static constexpr const char* kDepthStateDisabled = "kPostProcessDepthStateDisabled";
    static constexpr const char* kStencilStateDisabled = "kPostProcessStencilStateDisabled";
    static constexpr uint32_t kPixelationKey = 0;
    static constexpr uint32_t kGaussianBlurKey = 20;
    static constexpr uint32_t kFinalCombineShader = 6;
    static constexpr uint32_t kFxaaShader = 7;
    static constexpr uint32_t kDefaultTextureSize = 32;

    struct PassEntry
    {
        KyPostProcessPass* m_pass = nullptr;
        uint32_t m_key = 0;
    };

    // The chain's parameters, set by the game's post-process manager.
    struct Params
    {
        float m_saturation = 1.0f;
        float m_combineB = 1.0f;
        float m_combineC = 1.0f;
        float m_combineD = 0.5f;
        float m_blurBlend = 0.0f;
        float m_blurSize = 1.0f;
        float m_pixelation = 1.0f;
        float m_combineE = 1.0f;
        float m_combineF = 1.0f;
        float m_combineG = 1.0f;
    };

    explicit KyPostProcessManager(KyRenderer* renderer);
    ~KyPostProcessManager();

    KyPostProcessManager(const KyPostProcessManager&) = delete;
    KyPostProcessManager& operator=(const KyPostProcessManager&) = delete;

    // When the renderer has made its shaders: registers the chain's render
    // states (once per renderer), makes the targets, camera, default texture
    // and the two passes. False (not initialised) when something cannot be made.
    bool Initialize();
    void OnDeviceLost();
    void OnDeviceReset();

    // Adds a pass (not owned) after those of lower or equal key.
    bool AddPass(KyPostProcessPass* pass, uint32_t key);
    bool RemovePass(KyPostProcessPass* pass);

    void BeginFrame(KyRenderer* renderer);
    void EndFrame(KyRenderer* renderer);
    void BeginLayers(KyRenderer* renderer);
    void EndLayers(KyRenderer* renderer);
    // True when the final combine and every pass would give the layers'
    // image back unchanged (their parameters at rest), without FXAA and with
    // the back buffer as every context's target: BeginLayers then has the
    // layers drawn straight into the back buffer (under the main target's
    // depth-stencil surface) and EndLayers neither copies nor combines.
    bool PassesImageThrough(KyRenderer* renderer) const;
    // Between BeginLayers and EndLayers: the layers go straight to the back buffer.
    bool IsDrawnOnBackBuffer() const { return m_drawnOnBackBuffer; }
    void ApplyFxaa(KyRenderer* renderer, float a, float b, float c);

    KySmartPointer<KyRenderTarget> GetMainTarget() const { return m_main; }
    KySmartPointer<KyRenderTarget> GetMainTarget2() const { return m_main2; }
    KySmartPointer<KyRenderTarget> GetOffscreenTargetA() const { return m_offscreenA; }
    KySmartPointer<KyRenderTarget> GetOffscreenTargetB() const { return m_offscreenB; }
    // Null until the camera is ready.
    KyCameraOrthographic* GetCamera() const;
    int32_t GetDepthStateIndex() const { return m_depthStateIndex; }
    int32_t GetStencilStateIndex() const { return m_stencilStateIndex; }
    KyTexture* GetDefaultTexture() const { return m_defaultTexture.Get(); }
    const std::vector<PassEntry>& GetPasses() const { return m_passes; }

    Params& GetParams() { return m_params; }
    const Params& GetParams() const { return m_params; }

    bool IsInitialized() const { return m_initialized; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsActive() const { return m_active; }
    bool HasBegun() const { return m_began; }

private:
    bool CreateRenderTargets();
    void ReleaseRenderTargets();
    bool SetUpCamera();
    bool CreateDefaultTexture();
    void DeletePasses();
    // The renderer's main render context, or null.
    KyRenderContext* MainContext(KyRenderer* renderer) const;

    KyRenderer* m_renderer;
    bool m_initialized = false;
    bool m_enabled = false;
    bool m_active = false;
    bool m_began = false;
    bool m_drawnOnBackBuffer = false;
    KySmartPointer<KyRenderTarget> m_main;
    KySmartPointer<KyRenderTarget> m_main2;
    KySmartPointer<KyRenderTarget> m_offscreenA;
    KySmartPointer<KyRenderTarget> m_offscreenB;
    Params m_params;
    std::unique_ptr<KyCameraOrthographic> m_camera;
    bool m_cameraReady = false;
    std::vector<PassEntry> m_passes;
    std::unique_ptr<KyPostProcessPixelationPass> m_pixelationPass;
    std::unique_ptr<KyPostProcessGaussianBlurPass> m_gaussianBlurPass;
    int32_t m_depthStateIndex = -1;
    int32_t m_stencilStateIndex = -1;
    KySmartPointer<KyTexture> m_defaultTexture;
};
