/*
 * Checks how the render delegate draws a display node and how it holds on to it. A recording node
 * notes the palette depth and scissor state of the context while it is being drawn, and the tests
 * compare these with the context afterwards. Draw's result is true when nothing was drawn and
 * false when the node was. The second test follows the reference count through setting, replacing,
 * clearing and destruction.
 */
#include "engine/ui/KyDisplayNodeRenderDelegate.h"

#include <gtest/gtest.h>

#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"

namespace
{
// A node that records what was in force when it was drawn.
class KyDelegateTestNode : public KyDisplayNodeObject
{
public:
    void Render(KyRenderer*, KyRenderContext* context) override
    {
        ++m_draws;
        m_paletteDepth = context->GetPaletteCount();
        m_scissorEnabled = context->GetScissorState().m_enable;
    }
    int m_draws = 0;
    uint32_t m_paletteDepth = 0;
    // Starts at 9, which is neither on nor off, so the check for 0 can't pass unless a draw really
    // recorded the state.
    uint8_t m_scissorEnabled = 9;
};

TEST(KyDisplayNodeRenderDelegateTest, DrawsAVisibleNodeUnderItsPaletteOnly)
{
    KyRenderer renderer;
    KyNullRenderContext context;
    KySmartPointer<KyDelegateTestNode> node(new KyDelegateTestNode());
    KyDisplayNodeRenderDelegate owned;
    KyDisplayNodeRenderDelegate* delegate = &owned;
    EXPECT_TRUE(delegate->Draw(&renderer, &context));  // no node
    delegate->SetDisplayNode(node.Get());
    EXPECT_FALSE(delegate->Draw(&renderer, &context));
    EXPECT_EQ(node->m_draws, 1);
    // One palette is in force during the draw and none after it, so the delegate has to pop what
    // it pushed.
    EXPECT_EQ(node->m_paletteDepth, 1u);
    EXPECT_EQ(node->m_scissorEnabled, 0);
    EXPECT_EQ(context.GetPaletteCount(), 0u);

    node->SetVisible(false);
    EXPECT_TRUE(delegate->Draw(&renderer, &context));
    // A missing renderer is accepted here while the node is hidden, and the draw count stays at 1.
    EXPECT_TRUE(delegate->Draw(nullptr, &context));
    EXPECT_EQ(node->m_draws, 1);
    node->SetVisible(true);
    EXPECT_FALSE(delegate->Draw(&renderer, &context));
    EXPECT_EQ(node->m_draws, 2);
}

TEST(KyDisplayNodeRenderDelegateTest, HoldsExactlyOneReference)
{
    KySmartPointer<KyDelegateTestNode> node(new KyDelegateTestNode());
    // The count is read rather than assumed, because the smart pointer above already holds the
    // node.
    const int32_t base = node->GetRefCount();
    {
        KyDisplayNodeRenderDelegate delegate;
        delegate.SetDisplayNode(node.Get());
        // Setting the same node again must not add a second reference; the count stays at base +
        // 1.
        delegate.SetDisplayNode(node.Get());
        EXPECT_EQ(node->GetRefCount(), base + 1);
        delegate.SetDisplayNode(nullptr);
        EXPECT_EQ(node->GetRefCount(), base);
        // Sets the node once more so that the destructor has a reference to give back.
        delegate.SetDisplayNode(node.Get());
    }  // destroying the delegate lets the node go
    EXPECT_EQ(node->GetRefCount(), base);
}
}  // namespace
