#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"

class KyDisplayNodeObject;
class KyLayer;
class KyRenderContext;
class KyRenderer;

// Creates and owns the screen layers, all children of one plain root node, and
// renders them in index order. Game code places a node by the layer's index.
class KyLayerManager
{
public:
    KyLayerManager();
    // Empties every layer (recursively) and the root.
    virtual ~KyLayerManager();

    KyLayerManager(const KyLayerManager&) = delete;
    KyLayerManager& operator=(const KyLayerManager&) = delete;

    // On the renderer's main render context: the root's colour, then each
    // layer between PreRenderLayer and PostRenderLayer. Nothing without a
    // render context.
    virtual void Render(KyRenderer* renderer);
    virtual void PreRenderLayer(int32_t index);
    virtual void PostRenderLayer(int32_t index);

    // Replaces the root and the layers by count new, empty layers.
    void CreateLayers(uint32_t count);
    // The layer, or null for an index at or above the count.
    KyLayer* GetLayer(int32_t index) const;
    virtual int32_t GetLayerCount() const { return int32_t(m_layerCount); }
    KyDisplayNodeObject* GetRoot() const;

    // The layer's AddChild; false (with an error) for a layer that does not exist.
    virtual bool AddToLayer(int32_t index, KyDisplayNodeObject* node, int32_t depth);
    // The layer's RemoveChild; an error for a layer that does not exist.
    virtual void RemoveFromLayer(int32_t index, KyDisplayNodeObject* node);
    // Forgets the previous transforms of every layer's subtree (each tick while
    // the game is paused).
    void ResetInterpolation();

    // How many world-layer ticks are under way (raised and lowered by the
    // game's tick hooks).
    int32_t GetWorldTickDepth() const { return m_worldTickDepth.load(); }

protected:
    // Called after the root's colour is in force and before the first layer.
    virtual void OnLayersBegin(KyRenderer* renderer, KyRenderContext* context);

    std::vector<KySmartPointer<KyLayer>> m_layers;
    KySmartPointer<KyDisplayNodeObject> m_root;
    uint32_t m_layerCount = 0;
    std::atomic<int32_t> m_worldTickDepth{0};

private:
    void DestroyLayers();
};
