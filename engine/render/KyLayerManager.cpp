/*
 * Owns a root node and an array of layers, and draws the layers in index order. CreateLayers first
 * tears down any earlier set, then hangs each new layer under the root; the array gives access by
 * index, while the root supplies a colour shared by the whole set. Adding and removing nodes goes
 * through GetLayer, so a bad index is logged and changes nothing. DestroyLayers leaves the manager
 * empty, ready for another CreateLayers.
 */
#include "engine/render/KyLayerManager.h"

#include "engine/core/KyLog.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"

KyLayerManager::KyLayerManager() = default;

KyLayerManager::~KyLayerManager() { DestroyLayers(); }

void KyLayerManager::DestroyLayers()
{
    // Children hold their parents, so the links are cut before the references go.
    for (uint32_t i = 0; i < m_layerCount; ++i)
    {
        if (m_layers[i])
            m_layers[i]->RemoveAllChildren(true);
    }
    // The root is null until the first CreateLayers and again after each teardown, so a repeated
    // call does nothing here.
    if (m_root)
        m_root->RemoveAllChildren(true);
    // In index order, as the layers were made.
    for (uint32_t i = 0; i < m_layerCount; ++i)
        m_layers[i] = nullptr;
    delete[] m_layers;
    m_layers = nullptr;
    m_root = nullptr;
    m_layerCount = 0;
}

void KyLayerManager::CreateLayers(uint32_t count)
{
    DestroyLayers();
    m_root = new KyDisplayNodeObject();
    m_layers = count != 0 ? new KySmartPointer<KyLayer>[count] : nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        KySmartPointer<KyLayer> layer(new KyLayer(int32_t(i)));
        m_layers[i] = layer;
        m_root->AddChild(layer.Get(), 0);
        layer->SetScale(1.0f, 1.0f);
    }
    // Set last: until then GetLayer and the loops see no layers, and afterwards every slot below
    // the count is filled, which lets ResetInterpolation and Render skip null checks.
    m_layerCount = count;
}

KyLayer* KyLayerManager::GetLayer(int32_t index) const
{
    // With 3 layers, 0 to 2 pass while -1 and 3 give null; with none, every index does.
    if (index < 0 || uint32_t(index) >= m_layerCount)
        return nullptr;
    return m_layers[size_t(index)].Get();
}

KyDisplayNodeObject* KyLayerManager::GetRoot() const { return m_root.Get(); }

bool KyLayerManager::AddToLayer(int32_t index, KyDisplayNodeObject* node, int32_t depth)
{
    KyLayer* layer = GetLayer(index);
    if (layer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLayerManager::AddToLayer", "there is no layer %d", index);
        return false;
    }
    return layer->AddChild(node, depth);
}

void KyLayerManager::RemoveFromLayer(int32_t index, KyDisplayNodeObject* node)
{
    KyLayer* layer = GetLayer(index);
    if (layer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLayerManager::RemoveFromLayer", "there is no layer %d", index);
        return;
    }
    layer->RemoveChild(node);
}

void KyLayerManager::ResetInterpolation()
{
    for (uint32_t i = 0; i < m_layerCount; ++i)
        m_layers[i]->ResetInterpolation();
}

void KyLayerManager::PreRenderLayer(int32_t) {}

void KyLayerManager::PostRenderLayer(int32_t) {}

void KyLayerManager::OnLayersBegin(KyRenderer*, KyRenderContext*) {}

void KyLayerManager::Render(KyRenderer* renderer)
{
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    if (context == nullptr || !m_root)
        return;
    // The layers are rendered directly, not through the root's own Render, so its colour must be
    // pushed here. The result is kept so that the pop happens only after a push that took effect.
    const bool pushedRoot = context->PushColorTransform(m_root->GetColorTransform(), false);
    OnLayersBegin(renderer, context);
    // Each layer applies its own colour when it renders; pushing it here as
    // well would apply it twice.
    for (uint32_t i = 0; i < m_layerCount; ++i)
    {
        PreRenderLayer(int32_t(i));
        m_layers[i]->Render(renderer, context);
        PostRenderLayer(int32_t(i));
    }
    if (pushedRoot)
        context->PopColorTransform();
}
