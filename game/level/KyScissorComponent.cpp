/*
 * Brackets the drawing of an entity with a scissor state: each pre-render hook pushes one and the
 * matching post-render hook pops it. Both sides test the same context and rectangle validity, so
 * the rectangle must not change between valid and invalid within a bracket, or the context's stack
 * loses its balance.
 */
#include "game/level/KyScissorComponent.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/render/KyRenderContext.h"
#include "game/actors/KyGameEntityUtils.h"

KY_DEFINE_TYPE_RECORD(KyScissorComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyScissorComponent::Create() { return new (std::nothrow) KyScissorComponent(); }

KyComponentBase* KyScissorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyScissorComponent::Push(KyRenderContext* context)
{
    if (context == nullptr || !m_rect.m_valid)
        return;
    Math::KyVector3 first, second;
    KyGameEntityUtils::ProjectToScreen(first, Math::KyVector3(m_rect.m_left, m_rect.m_top, 0.0f));
    KyGameEntityUtils::ProjectToScreen(second, Math::KyVector3(m_rect.m_right, m_rect.m_bottom, 0.0f));
    KyScissorState state;
    state.m_enable = 1;
    state.m_x = int32_t(first.x);
    state.m_y = int32_t(first.y);
    // The size is cut to whole pixels from the float difference, not from the rounded corners:
    // corners at x 10.6 and 20.4 give x 10 and width 9.
    state.m_width = int32_t(second.x - first.x);
    state.m_height = int32_t(second.y - first.y);
    context->PushScissorState(state);
}

void KyScissorComponent::Pop(KyRenderContext* context)
{
    if (context != nullptr && m_rect.m_valid)
        context->PopScissorState();
}

void KyScissorComponent::PreRender(KyRenderer*, KyRenderContext* context) { Push(context); }
void KyScissorComponent::PostRender(KyRenderer*, KyRenderContext* context) { Pop(context); }
void KyScissorComponent::PreRenderPass(KyRenderer*, KyRenderContext* context, int32_t, int32_t) { Push(context); }
void KyScissorComponent::PostRenderPass(KyRenderer*, KyRenderContext* context, int32_t, int32_t) { Pop(context); }
