#pragma once

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyRenderContext.h"

// Lets a movie clip draw any display node (a label, a menu item, an entity)
// at the delegate's place among the clip's members, under the clip's
// transform. The owner attaches the delegate to a clip, hands it the node and
// may swap or remove the node without touching the clip; on teardown it sets
// no node and detaches the delegate before destroying it.
class KyDisplayNodeRenderDelegate : public KyFlashRenderDelegate
{
public:
    KyDisplayNodeRenderDelegate() = default;
    ~KyDisplayNodeRenderDelegate() override;

    // Holds one reference to the node; null detaches it.
    void SetDisplayNode(KyDisplayNodeObject* node);
    KyDisplayNodeObject* GetDisplayNode() const { return m_node.Get(); }
    // A scissor (screen coordinates) applied while the node draws; a
    // disabled one cuts nothing.
    void SetScissor(const KyScissorState& scissor) { m_scissor = scissor; }
    const KyScissorState& GetScissor() const { return m_scissor; }
    // True (nothing drawn) without a renderer, context or visible node.
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override;

private:
    KySmartPointer<KyDisplayNodeObject> m_node;
    KyPalettePair m_palette;
    KyScissorState m_scissor;
};
