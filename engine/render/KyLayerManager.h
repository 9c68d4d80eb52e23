#pragma once

#include <cstdint>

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
    // A counter changed through the compiler's atomic operations, sequentially
    // consistent like an atomic<int32_t> (whose member names it keeps), so
    // that this header stays free of <atomic>.
    class AtomicDepth
    {
    public:
        int32_t load() const { return __atomic_load_n(&m_value, __ATOMIC_SEQ_CST); }
        // Both answer the value before the change.
        int32_t fetch_add(int32_t amount) { return __atomic_fetch_add(&m_value, amount, __ATOMIC_SEQ_CST); }
        int32_t fetch_sub(int32_t amount) { return __atomic_fetch_sub(&m_value, amount, __ATOMIC_SEQ_CST); }

    private:
        int32_t m_value = 0;
    };

    // Called after the root's colour is in force and before the first layer.
    virtual void OnLayersBegin(KyRenderer* renderer, KyRenderContext* context);

    // Owned array of m_layerCount layers.
    KySmartPointer<KyLayer>* m_layers = nullptr;
    KySmartPointer<KyDisplayNodeObject> m_root;
    uint32_t m_layerCount = 0;
    AtomicDepth m_worldTickDepth;

private:
    void DestroyLayers();
};
