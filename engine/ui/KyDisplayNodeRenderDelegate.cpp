/*
 * Draws the held node between matching pushes and pops on the render context, so its palette and
 * scissor do not carry over to later drawing.
 */
#include "engine/ui/KyDisplayNodeRenderDelegate.h"

KyDisplayNodeRenderDelegate::~KyDisplayNodeRenderDelegate() { m_node = nullptr; }

void KyDisplayNodeRenderDelegate::SetDisplayNode(KyDisplayNodeObject* node)
{
    if (node == m_node.Get())
        return;
    m_node = node;
}

bool KyDisplayNodeRenderDelegate::Draw(KyRenderer* renderer, KyRenderContext* context)
{
    if (renderer == nullptr || context == nullptr || !m_node || !m_node->IsVisible())
        return true;
    context->PushPalette(m_palette.m_groupKey, m_palette.m_paletteKey);
    // The pop tests the same flag again, so m_enable must not change while the node renders.
    if (m_scissor.m_enable != 0)
        context->PushScissorState(m_scissor);
    m_node->Render(renderer, context);
    if (m_scissor.m_enable != 0)
        context->PopScissorState();
    context->PopPalette();
    return false;
}
