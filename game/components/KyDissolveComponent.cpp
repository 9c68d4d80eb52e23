/*
 * Moves a level towards a requested target at a constant rate and, while the level is below 1,
 * draws the entity under a separate render type with the level passed to a shader. Request sets
 * target and rate, Tick advances the level, and PreRender and PostRender bracket each draw. Both
 * the direct call and the message end in Request.
 */
#include "game/components/KyDissolveComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShader.h"

namespace
{
constexpr uint32_t kDissolveMsgRequest = KyHash::Compute("RequestDissolve");
constexpr uint32_t kDissolveParams = KyHash::Compute("gDissolveParams");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDissolveComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDissolveComponent::Create() { return new (std::nothrow) KyDissolveComponent(); }

KyComponentBase* KyDissolveComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // The clone continues a running fade from the same level, rate and elapsed time. The pushed
    // flag is left out, as it belongs to a draw in progress on the source.
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyDissolveComponent*>(source);
        auto* to = static_cast<KyDissolveComponent*>(copy);
        to->m_target = from->m_target;
        to->m_current = from->m_current;
        to->m_rate = from->m_rate;
        to->m_elapsed = from->m_elapsed;
    }
    return copy;
}

void KyDissolveComponent::Request(float target, float duration)
{
    m_target = target;
    if (duration > 0.0f)
        m_rate = (m_target - m_current) / duration;
    else
    {
        m_current = m_target;
        m_rate = 0.0f;
    }
}

void KyDissolveComponent::Tick(float dt)
{
    // Time is counted before the early return, so the shader's elapsed value keeps running while
    // the level rests.
    m_elapsed += dt;
    if (m_current == m_target)
        return;
    if (m_current < m_target && m_rate > 0.0f)
    {
        m_current += m_rate * dt;
        // A step may overshoot, so the level is set to exactly the target; the equality test above
        // then ends the fade on later ticks.
        if (m_current >= m_target)
        {
            m_current = m_target;
            m_rate = 0.0f;
        }
    }
    else if (m_current > m_target && m_rate < 0.0f)
    {
        m_current += m_rate * dt;
        if (m_current <= m_target)
        {
            m_current = m_target;
            m_rate = 0.0f;
        }
    }
    else
    {
        // With a rate of zero, or one pointing away from the target, the level would never arrive,
        // so it jumps there.
        m_current = m_target;
        m_rate = 0.0f;
    }
}

int32_t KyDissolveComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kDissolveMsgRequest)
        return KyComponentBase::HandleMessage(message);
    Request(KyRequestDissolveMessageDefs::GetLevel(message), KyRequestDissolveMessageDefs::GetDuration(message));
    return kMsgResultHandled;
}

void KyDissolveComponent::PreRender(KyRenderer*, KyRenderContext* context)
{
    m_pushed = false;
    // Written as a negated comparison so that a NaN level also counts as whole and draws normally.
    if (context == nullptr || !(m_current < 1.0f))
        return;
    context->PushRenderType(kRenderType);
    m_pushed = true;
    // The shader is pushed only long enough to set its parameters and is popped at once, while the
    // render type stays pushed until PostRender. If the push fails, the entity still draws with
    // that render type.
    if (context->PushShader(kShaderSlot))
    {
        if (KyShader* shader = context->GetCurrentShader())
        {
            const float params[4] = {m_elapsed, m_current, 0.0f, 0.0f};
            shader->SetVector(kDissolveParams, params);
        }
        context->PopShader();
    }
}

void KyDissolveComponent::PostRender(KyRenderer*, KyRenderContext* context)
{
    if (context != nullptr && m_pushed)
        context->PopRenderType();
    m_pushed = false;
}
