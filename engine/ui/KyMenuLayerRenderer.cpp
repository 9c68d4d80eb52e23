/*
 * Hands a layer over from the layer manager's pass to a menu's item tree and back. Attach hides
 * the layer and adds a node to the tree, whose Render then does the drawing, and Detach undoes
 * both. The node keeps the layer manager as a plain pointer, so the manager must outlive the
 * attachment.
 */
#include "engine/ui/KyMenuLayerRenderer.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/ui/KyMenuItem.h"

namespace
{
// The layer the menus draw inside their own tree.
constexpr int32_t kMenuLayerRendererLayer = 1;
}  // namespace

bool KyMenuLayerRenderer::Attach(KyLayerManager* layers, int32_t layerIndex, KyMenuItem* parent, int32_t depth)
{
    if (m_attached || m_node || layers == nullptr || parent == nullptr)
        return false;
    // Still nothing has changed at this point, so a failed call leaves layer and camera as they
    // were.
    KyLayer* layer = layers->GetLayer(layerIndex);
    if (layer == nullptr)
        return false;
    layer->SetVisible(false);
    if (KyCameraOrthographic* camera = KyDynamicCast<KyCameraOrthographic>(layer->GetCamera()))
    {
        camera->SetDirty();
        camera->SetPosition(0.0f, 0.0f);
        camera->SetZoomRange(1.0f, 1.0f);
        camera->SetZoom(1.0f);
    }
    m_node = new LayerRenderer(layers);
    parent->AddChild(m_node.Get(), depth);
    m_layerIndex = layerIndex;
    m_attached = true;
    return true;
}

bool KyMenuLayerRenderer::Detach()
{
    if (!m_attached)
        return false;
    // Read before the node is released below, because only the node holds this pointer.
    KyLayerManager* layers = m_node ? m_node->GetLayerManager() : nullptr;
    if (m_node)
    {
        if (KyDisplayNodeObject* parent = m_node->GetParent())
            parent->RemoveChild(m_node.Get());
        m_node = nullptr;
    }
    if (KyLayer* layer = layers != nullptr ? layers->GetLayer(m_layerIndex) : nullptr)
        layer->SetVisible(true);
    m_attached = false;
    return true;
}

void KyMenuLayerRenderer::LayerRenderer::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyLayer* layer = m_layers != nullptr ? m_layers->GetLayer(kMenuLayerRendererLayer) : nullptr;
    if (layer == nullptr)
        return;
    // Shown just for this draw; restoring the earlier state keeps a hidden layer out of the
    // manager's own pass.
    const bool wasVisible = layer->IsVisible();
    layer->SetVisible(true);
    layer->Render(renderer, context);
    layer->SetVisible(wasVisible);
}
