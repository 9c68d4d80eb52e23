#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyRenderTarget.h"

class KyPostProcessManager;
class KyRenderer;

// The game's side of the post-process chain: the colour and blur parameters
// the game sets (from the global settings' "post" values and from game
// state), written into the renderer's chain, and the blurred first layer:
// layer 0 drawn into a quarter-size target and reaching "postprocess.main"
// only as a blurred image, by the blur amount in screen pixels.
//
// The game's layer manager calls BeginBlurredLayer and EndBlurredLayer around
// layer 0, after KyPostProcessManager::BeginLayers. Game thread only.
//
// Not built yet: foreground blur (entities of layer 1 in front of a depth
// marker drawn blurred over the scene), which needs the layer manager and the
// entities' foreground-blur component.
class KyGamePostProcessManager
{
public:
    // Told when the blur amount crosses 0 (the game sends
    // "SetForegroundBlurEnabled" to its subscribers).
    using BlurEnabledListener = void (*)(void* userData, bool enabled);

    explicit KyGamePostProcessManager(KyRenderer* renderer);
    ~KyGamePostProcessManager();

    KyGamePostProcessManager(const KyGamePostProcessManager&) = delete;
    KyGamePostProcessManager& operator=(const KyGamePostProcessManager&) = delete;

    // Each setter writes the parameters into the chain.
    void SetSaturation(float saturation);
    void SetPixelation(float blockSize);
    void SetBlurParams(float blend, float size);
    void SetEnabled(bool enabled);
    void SetBlurAmount(float amount);
    // The values the game moves on every tick.
    void SetEffectValues(float saturationFactor, float blurBlendFloor, float blurSizeFloor);
    void SetBlurEnabledListener(BlurEnabledListener listener, void* userData);

    // Writes saturation x saturation factor, the blur (raised to its floors
    // while the blend floor is above 0), the pixelation and the neutral
    // combine values into the chain; nothing without a chain.
    void ApplyParams();

    void BeginBlurredLayer(KyRenderer* renderer);
    void EndBlurredLayer(KyRenderer* renderer);

    bool CreateQuarterTarget();
    void ReleaseQuarterTarget() { m_quarterTarget = nullptr; }
    KySmartPointer<KyRenderTarget> GetQuarterTarget() const { return m_quarterTarget; }

    float GetSaturation() const { return m_saturation; }
    float GetBlurAmount() const { return m_blurAmount; }
    bool IsEnabled() const { return m_enabled; }
    bool HasBegun() const { return m_began; }

private:
    static void OnDeviceLost(void* self);
    static void OnDeviceRestored(void* self);
    KyPostProcessManager* Chain() const;

    KyRenderer* m_renderer;
    float m_saturation = 1.0f;
    float m_combineB = 1.0f;
    float m_pixelation = 1.0f;
    float m_blurAmount = 0.0f;
    bool m_enabled = true;
    bool m_began = false;
    float m_blurBlend = 0.0f;
    float m_blurSize = 0.0f;
    float m_saturationFactor = 1.0f;
    float m_blurBlendFloor = 0.0f;
    float m_blurSizeFloor = 1.0f;
    KySmartPointer<KyRenderTarget> m_quarterTarget;
    BlurEnabledListener m_blurEnabledListener = nullptr;
    void* m_blurEnabledUser = nullptr;
};
