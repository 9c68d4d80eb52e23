#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyDisplayNodeObject.h"

class KyLayerManager;
class KyMenuItem;

// Draws one screen layer of the layer manager inside a menu's item tree: the
// layer is hidden from the layer manager's own pass and drawn by a node that
// the menu places among its items. The menus that show the game scene behind
// their items (player setup, post-level, mission synopsis) hold one by value.
class KyMenuLayerRenderer
{
public:
    // The node in the menu's tree that draws layer 1 of its layer manager.
    class LayerRenderer : public KyDisplayNodeObject
    {
    public:
        explicit LayerRenderer(KyLayerManager* layers) : m_layers(layers) {}
        void Render(KyRenderer* renderer, KyRenderContext* context) override;
        KyLayerManager* GetLayerManager() const { return m_layers; }

    private:
        KyLayerManager* m_layers;
    };

    KyMenuLayerRenderer() = default;
    KyMenuLayerRenderer(const KyMenuLayerRenderer&) = delete;
    KyMenuLayerRenderer& operator=(const KyMenuLayerRenderer&) = delete;

    // False when attached already, without a layer manager, a parent or the
    // layer. Otherwise hides the layer, resets an orthographic layer camera
    // to (0, 0) at zoom 1 and adds the drawing node under the parent.
    bool Attach(KyLayerManager* layers, int32_t layerIndex, KyMenuItem* parent, int32_t depth);
    // Takes the node out of the tree and shows the layer again; false when not attached.
    bool Detach();
    bool IsAttached() const { return m_attached; }
    LayerRenderer* GetNode() const { return m_node.Get(); }

private:
    bool m_attached = false;
    int32_t m_layerIndex = 0;
    KySmartPointer<LayerRenderer> m_node;
};
