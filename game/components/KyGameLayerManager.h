#pragma once

#include <cstdint>

#include "engine/render/KyLayerManager.h"

class IKyLayerCameras;
class KyGamePostProcessManager;
class KyGameUserManagerBase;

// The game's seven screen layers: three world layers drawn with gameplay
// camera 0 and ticked on the job threads when they hold many nodes, the HUD
// with camera 2, and the menu, loading-screen and debug layers in screen space.
// The world layers are drawn inside the renderer's post-process chain, the
// first of them as the game post-process manager's blurred layer; layers 3-6
// are drawn over the finished image.
class KyGameLayerManager : public KyLayerManager
{
public:
    static constexpr int32_t kLayerCount = 7;
    static constexpr int32_t kLayerBelowDefault = 0;
    static constexpr int32_t kLayerDefault = 1;
    static constexpr int32_t kLayerAboveDefault = 2;
    static constexpr int32_t kLayerHud = 3;
    static constexpr int32_t kLayerMenu = 4;
    static constexpr int32_t kLayerLoadingScreen = 5;
    static constexpr int32_t kLayerDebugOverlay = 6;
    // Layers 0 to kWorldLayerCount - 1 tick in parallel outside serial sections.
    static constexpr int32_t kWorldLayerCount = 3;
    static constexpr int32_t kMultipassSlots = 24;

    explicit KyGameLayerManager(KyGameUserManagerBase* users);
    // Removes its tick hooks from every layer.
    ~KyGameLayerManager() override;

    // Creates the seven layers, their camera slots, the default layer's
    // multipass collection, the parallel flags and the world-tick hooks.
    void Initialize();

    // The index of a layer name (exact, case-sensitive); "firstpostprocesslayer"
    // is 0, "lastpostprocesslayer" 2, anything else the default layer 1.
    static int32_t ParseLayerName(const char* name);
    // The gameplay camera slot a layer renders with; -1 for none and for an
    // index of 7 or more.
    int32_t GetLayerCameraSlot(int32_t index) const;

    // Gives each layer its camera and ticks the layers in index order; nothing
    // without a camera manager.
    void TickLayers(const IKyLayerCameras* cameras, float dt);

    // A counted hold of the world layers (a level being built): while held
    // TickLayers leaves layers 0-2 alone. A resume without a hold does nothing.
    void Suspend() { ++m_suspendCount; }
    void Resume()
    {
        if (m_suspendCount > 0)
            --m_suspendCount;
    }
    bool IsSuspended() const { return m_suspendCount > 0; }

    // No layer ticks in parallel between the outermost Begin and its End.
    void BeginSerialSection();
    void EndSerialSection();
    int32_t GetSerialSectionDepth() const { return m_serialSections; }

    // As the base, with the world layers inside the renderer's post-process
    // chain (BeginLayers before layer 0, EndLayers after layer 2) and layer 0
    // between the game post-process manager's BeginBlurredLayer and
    // EndBlurredLayer.
    void Render(KyRenderer* renderer) override;
    // The game post-process manager that brackets layer 0 (null: none).
    void SetPostProcessManager(KyGamePostProcessManager* postProcess) { m_postProcess = postProcess; }

    // Tick hooks of the world layers (user data: the manager).
    static void OnWorldTickBegin(void* self);
    static void OnWorldTickEnd(void* self);

protected:
    // Sends "InformPreRenderLayers" to its subscribers with the renderer and
    // the render context.
    void OnLayersBegin(KyRenderer* renderer, KyRenderContext* context) override;

private:
    KyGameUserManagerBase* m_users;
    KyGamePostProcessManager* m_postProcess = nullptr;
    int32_t m_cameraSlots[kLayerCount];
    int32_t m_serialSections = 0;
    int32_t m_suspendCount = 0;
};
