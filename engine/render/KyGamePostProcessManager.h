#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/resource/KyReferenceId.h"

class KyDisplayNodeObject;
class KyEntity;
class KyLayerManager;
class KyPostProcessManager;
class KyRenderContext;
class KyRenderer;

// The game's side of the post-process chain: the colour and blur parameters
// the game sets (from the global settings' "post" values and from game
// state), written into the renderer's chain, and the blurred first layer:
// layer 0 drawn into a quarter-size target and reaching "postprocess.main"
// only as a blurred image, by the blur amount in screen pixels.
//
// Foreground blur: while the blur amount is above 0, the entities of layer 1
// that stand in front of a marker node (depth 800) and carry a foreground-blur
// component are hidden in their normal drawing and drawn blurred instead: the
// components list their entities every tick, EndBlurredLayer draws the listed
// ones into the quarter target and blurs them into "postprocess.offscreena",
// and a renderer node on top of layer 1 lays that image over the scene.
//
// The game's layer manager calls BeginBlurredLayer and EndBlurredLayer around
// layer 0, after KyPostProcessManager::BeginLayers. Game thread only, except
// AddForegroundBlurEntity (any thread of a parallel layer tick).
class KyGamePostProcessManager
{
public:
    // Told when the blur amount crosses 0 (the game sends
    // "SetForegroundBlurEnabled" to its subscribers).
    using BlurEnabledListener = void (*)(void* userData, bool enabled);

    // What foreground blur needs of entities, which live above the renderer:
    // the game installs it (SetForegroundBlurEntities).
    class ForegroundBlurEntities
    {
    public:
        virtual ~ForegroundBlurEntities() = default;
        // The entity in a handle's table slot as a display node; null when the
        // slot is empty.
        virtual KyDisplayNodeObject* Resolve(uint32_t handleId) = 0;
        // Sets or clears the drawing-for-blur flag of the entity's first
        // foreground-blur component; false (nothing changed) when it has none.
        virtual bool SetDrawingForBlur(KyDisplayNodeObject* entity, bool drawing) = 0;
        // Gives the entity a foreground-blur component belonging to the manager,
        // with its blur enabled or not, and post-initialises it; false when the
        // node is no entity or the component cannot be made.
        virtual bool AttachComponent(KyGamePostProcessManager& manager, KyDisplayNodeObject* entity,
                                     bool enabled) = 0;
    };

    class ForegroundBlurRenderer;

    // The layer whose entities may be blurred, and the marker's depth in it:
    // entities deeper than the marker are in the foreground.
    static constexpr int32_t kForegroundLayer = 1;
    static constexpr int32_t kMarkerDepth = 800;
    static constexpr int32_t kRendererDepth = 0x7FFFFFFF;
    static constexpr uint32_t kMaxForegroundBlurEntities = 32;

    explicit KyGamePostProcessManager(KyRenderer* renderer, KyLayerManager* layers = nullptr);
    ~KyGamePostProcessManager();

    KyGamePostProcessManager(const KyGamePostProcessManager&) = delete;
    KyGamePostProcessManager& operator=(const KyGamePostProcessManager&) = delete;

    // Each setter writes the parameters into the chain.
    void SetSaturation(float saturation);
    void SetPixelation(float blockSize);
    void SetBlurParams(float blend, float size);
    void SetEnabled(bool enabled);
    void SetBlurAmount(float amount);
    // The pause screen's dimming and blur floors (the game states move them;
    // nothing does while the game runs without game states).
    void SetEffectValues(float saturationFactor, float blurBlendFloor, float blurSizeFloor);
    void SetBlurEnabledListener(BlurEnabledListener listener, void* userData);

    // Writes saturation x saturation factor, the blur (raised to its floors
    // while the blend floor is above 0), the pixelation and the neutral
    // combine values into the chain; nothing without a chain.
    void ApplyParams();

    void BeginBlurredLayer(KyRenderer* renderer);
    // Blurs the first layer into the main target, then draws the foreground
    // entities blurred into "postprocess.offscreena".
    void EndBlurredLayer(KyRenderer* renderer);

    // When enabled, puts the marker node and the renderer node into layer 1
    // (creating them when missing); otherwise takes them out and releases them.
    // At the end of every game tick.
    void UpdateLayerNodes();

    void SetForegroundBlurEntities(ForegroundBlurEntities* entities) { m_entities = entities; }
    // Gives an entity deeper than the marker a foreground-blur component,
    // enabled while the blur amount is above 0; false for a null node, a depth
    // of 800 or less, no installed entity side, or a failed creation.
    bool AttachForegroundBlurComponent(KyDisplayNodeObject* entity);
    // Lists an entity for this frame's foreground blur; past the 32nd entity
    // of a frame the handle is dropped. Safe from several threads at once.
    void AddForegroundBlurEntity(const KyReferenceId<KyEntity*>& handle);
    // Empties the list (each game tick, before the layers tick).
    void ClearForegroundBlurEntities() { m_foregroundCount.exchange(0); }
    // Registrations since the last clear, dropped ones included.
    uint32_t GetForegroundBlurRegistrationCount() const { return m_foregroundCount.load(); }
    // Draws the listed entities (up to 32, in ascending depth) into the quarter
    // target with their components' drawing-for-blur flag set and blurs them
    // by one screen pixel into "postprocess.offscreena"; the renderer node is
    // shown only when something was drawn.
    void DrawForegroundBlurEntities(KyRenderer* renderer, KyRenderContext* context);

    KyDisplayNodeObject* GetMarkerNode() const { return m_markerNode.Get(); }
    KyDisplayNodeObject* GetRendererNode() const;
    KyRenderer* GetRenderer() const { return m_renderer; }

    bool CreateQuarterTarget();
    void ReleaseQuarterTarget() { m_quarterTarget = nullptr; }
    KySmartPointer<KyRenderTarget> GetQuarterTarget() const { return m_quarterTarget; }

    float GetSaturation() const { return m_saturation; }
    float GetBlurBlend() const { return m_blurBlend; }
    float GetBlurSize() const { return m_blurSize; }
    float GetPixelation() const { return m_pixelation; }
    float GetBlurAmount() const { return m_blurAmount; }
    float GetSaturationFactor() const { return m_saturationFactor; }
    float GetBlurBlendFloor() const { return m_blurBlendFloor; }
    float GetBlurSizeFloor() const { return m_blurSizeFloor; }
    bool IsEnabled() const { return m_enabled; }
    bool HasBegun() const { return m_began; }

private:
    static void OnDeviceLost(void* self);
    static void OnDeviceRestored(void* self);
    KyPostProcessManager* Chain() const;
    // The horizontal and vertical blur of the quarter target into B and then
    // A, sampling step (in A's pixels) apart.
    void BlurQuarterIntoA(KyRenderer* renderer, KyRenderContext* context, float step);
    void ReleaseLayerNodes();

    KyRenderer* m_renderer;
    KyLayerManager* m_layers;
    ForegroundBlurEntities* m_entities = nullptr;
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
    KySmartPointer<KyDisplayNodeObject> m_markerNode;
    KySmartPointer<ForegroundBlurRenderer> m_rendererNode;
    // Handle ids (table slots) of this frame's foreground entities; a slot is
    // written only by the registration that claimed it with the atomic add.
    uint32_t m_foregroundIds[kMaxForegroundBlurEntities] = {};
    std::atomic<uint32_t> m_foregroundCount{0};
};
