#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyComponentBase.h"

// Clips the drawing of its entity ("scissor") to a world rectangle, projected
// to the screen through the game camera. Inert until a rectangle is set.
class KyScissorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "scissor";

    explicit KyScissorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PreRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    void PostRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;

    void SetRect(const KyBounds2D& rect) { m_rect = rect; }
    const KyBounds2D& GetRect() const { return m_rect; }

private:
    void Push(KyRenderContext* context);
    void Pop(KyRenderContext* context);

    KyBounds2D m_rect;
};
