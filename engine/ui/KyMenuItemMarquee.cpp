/*
 * Slides a child view sideways behind a clip rectangle, driven by a small state machine that
 * Update advances on each tick. Measure derives the start and target offsets from the content,
 * Update moves m_current between them and writes it to the container's x, and Render draws the
 * container apart from the other children so that it can be clipped. Restart forces a new
 * measurement and is needed after a change to the content. The label class has no motion of its
 * own: it forwards to a marquee whose content is a single label.
 */
#include "engine/ui/KyMenuItemMarquee.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemMarquee, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyMenuItemMarqueeLabel, KyMenuItem::GetStaticType())

namespace
{
const char* const kMarqueeStencilNames[3] = {"ChatStencilStateWriteStencil", "ChatStencilStateTestStencil",
                                               "ChatStencilStateClearStencil"};

uint32_t KyMarqueePackColour(const float* rgba)
{
    uint32_t packed = 0;
    for (int32_t i = 0; i < 4; ++i)
        packed = (packed << 8) | uint32_t(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    return packed;
}
}  // namespace

KyMenuItemMarquee::KyMenuItemMarquee(float width, float height, int32_t clipMode) : m_clipMode(clipMode)
{
    // The rectangle is centred on the item's origin: a width of 200 spans -100 to 100.
    m_clip.m_left = -width * 0.5f;
    m_clip.m_top = -height * 0.5f;
    m_clip.m_right = width * 0.5f;
    m_clip.m_bottom = height * 0.5f;
    m_clip.m_valid = true;
    KyMenuItem::SetWidth(width);
    SetHeight(height);
    m_container = KyMenuItemFactory::CreateView(width, height, 0.0f, 0.0f, false);
    AddChild(m_container, 0);
}

// Earlier items stay in the container, so several items are measured and slide as one block.
void KyMenuItemMarquee::SetContent(KyMenuItem* item)
{
    if (m_container != nullptr && item != nullptr)
        m_container->AddItem(item);
    Restart();
}

// The zero-length update measures and places the content at once instead of on the next tick. With
// an empty container the state stays at kStateMeasure until there is something to measure.
void KyMenuItemMarquee::Restart()
{
    m_state = kStateMeasure;
    Update(0.0f);
}

// The clip edges move at once, while the slide offsets are worked out again at the next Measure.
void KyMenuItemMarquee::SetWidth(float width)
{
    KyMenuItem::SetWidth(width);
    m_clip.m_left = -width * 0.5f;
    m_clip.m_right = width * 0.5f;
}

// RenderScissor reads the box and intersects it with the marquee's own rectangle, so it can narrow
// the visible area but not widen it.
void KyMenuItemMarquee::SetCustomClip(bool enable, const Math::KyAABB& box)
{
    m_customClipEnabled = enable;
    m_customClip = enable ? box : Math::KyAABB();
}

void KyMenuItemMarquee::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    Update(dt);
}

void KyMenuItemMarquee::Measure()
{
    float minLeft = FLT_MAX;
    float maxRight = FLT_MIN;
    for (KyDisplayNodeObject* node = m_container->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
    {
        // Display nodes that are not menu items do not count towards the content's width.
        KyMenuItem* item = AsItem(node);
        if (item == nullptr)
            continue;
        item->UpdateTransform();
        const float x = item->GetPosition().x;
        const float half = item->GetHalfWidth();
        minLeft = std::min(minLeft, x - half);
        maxRight = std::max(maxRight, x + half);
    }
    const float right = maxRight + m_margin;
    const float left = minLeft - m_margin;
    const float contentWidth = right - left;
    const float clipWidth = m_clip.m_right - m_clip.m_left;
    float start = 0.0f;
    if (m_ticker)
    {
        // The content enters from beyond the right edge and leaves past the left one. With a clip
        // of -50 to 50 and content of -104 to 104, it runs from 154 to -154.
        start = m_clip.m_right - left;
        m_target = m_clip.m_left - right;
    }
    else if (clipWidth < contentWidth)
    {
        // For content centred on the container, the start lines up the left edges and the target
        // the right edges. Content 208 wide in a clip of 100 goes from 54 to -54.
        start = contentWidth * 0.5f - clipWidth * 0.5f;
        m_target = -(contentWidth - clipWidth) * 0.5f;
    }
    else
    {
        // Content that fits stands still: alignment 1 puts it at the left, 2 at the right and any
        // other value in the centre. Content 60 wide in a clip of 100 gets -20, 20 or 0. Target
        // and start are equal, so the slide state ends on its first update.
        start = m_alignment == 1 ? contentWidth * 0.5f - clipWidth * 0.5f
                : m_alignment == 2 ? clipWidth * 0.5f - contentWidth * 0.5f
                                   : 0.0f;
        m_target = start;
    }
    m_current = start;
}

void KyMenuItemMarquee::Update(float dt)
{
    m_timer += dt;
    if (m_container == nullptr || m_container->GetChildCount() == 0)
        return;
    if (m_state == kStateMeasure)
    {
        Measure();
        m_state = kStatePauseStart;
        m_timer = 0.0f;
    }
    if (m_state == kStatePauseStart && m_timer >= kStartPause)
    {
        m_state = kStateSlide;
        m_timer = 0.0f;
    }
    // Tested separately from the pause above, so the first step is taken in the same update that
    // ends the pause.
    if (m_state == kStateSlide)
    {
        // One unit a tick, whatever the tick's length.
        const float difference = m_target - m_current;
        // Snapping to the target from one unit or less makes the equality test below hold even for
        // fractional offsets. From 54 to -54 takes 108 updates.
        if (std::fabs(difference) > 1.0f)
            m_current += difference > 0.0f ? 1.0f : -1.0f;
        else
            m_current = m_target;
        if (m_current == m_target)
        {
            m_state = kStatePauseEnd;
            m_timer = 0.0f;
        }
    }
    else if (m_state == kStatePauseEnd && m_timer >= kEndPause)
    {
        // The content keeps its end position until the next update, when Measure puts it back at
        // the start and picks up any change in its size.
        m_state = kStateMeasure;
        m_timer = 0.0f;
    }
    m_container->SetPosition(m_current, m_container->GetPosition().y);
}

void KyMenuItemMarquee::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_container == nullptr)
    {
        KyMenuItem::Render(renderer, context);
        return;
    }
    const bool shown = m_container->IsVisible();
    // Hidden while the base class renders, or the container would also be drawn there without
    // clipping. Its own visibility is put back before the clipped draw.
    m_container->SetVisible(false);
    KyMenuItem::Render(renderer, context);
    m_container->SetVisible(shown);
    if (!shown || context == nullptr)
        return;
    // Any other clip mode leaves the content undrawn.
    if (m_clipMode == 0)
        RenderScissor(renderer, context);
    else if (m_clipMode == 1)
        RenderStencil(renderer, context);
}

void KyMenuItemMarquee::RenderScissor(KyRenderer* renderer, KyRenderContext* context)
{
    const Math::KyVector3 a = LocalToWorld({m_clip.m_left, m_clip.m_top, 0.0f});
    const Math::KyVector3 b = LocalToWorld({m_clip.m_right, m_clip.m_bottom, 0.0f});
    // Taking the minimum and maximum keeps the box ordered when the transform mirrors the item.
    float x0 = std::min(a.x, b.x);
    float y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x, b.x);
    float y1 = std::max(a.y, b.y);
    if (m_customClipEnabled)
    {
        x0 = std::max(x0, m_customClip.m_minX);
        y0 = std::max(y0, m_customClip.m_minY);
        x1 = std::min(x1, m_customClip.m_maxX);
        y1 = std::min(y1, m_customClip.m_maxY);
    }
    KyMenuUtils::PushWorldRectScissor(context, x0, y0, x1, y1);
    if (m_background[3] > 0.0f)
        KyRenderUtils::DrawRect(context, x0, y0, x1 - x0, y1 - y0, KyMarqueePackColour(m_background));
    m_container->Render(renderer, context);
    context->PopScissorState();
}

void KyMenuItemMarquee::RenderStencil(KyRenderer* renderer, KyRenderContext* context)
{
    // The states are looked up by hashed name on each render; without a renderer they are -1.
    for (int32_t pass = 0; pass < 3; ++pass)
        m_stencil[pass] = renderer != nullptr ? renderer->GetStencilStateIndexById(KyHash::Compute(kMarqueeStencilNames[pass])) : -1;
    const Math::KyVector3 corners[4] = {LocalToWorld({m_clip.m_left, m_clip.m_top, 0.0f}),
                                        LocalToWorld({m_clip.m_right, m_clip.m_top, 0.0f}),
                                        LocalToWorld({m_clip.m_right, m_clip.m_bottom, 0.0f}),
                                        LocalToWorld({m_clip.m_left, m_clip.m_bottom, 0.0f})};
    const Math::KyVector2 uv(0.0f, 0.0f);
    const auto drawQuad = [&]() { context->DrawQuad(corners[0], corners[1], corners[2], corners[3], uv, uv, uv, uv); };
    // The background is drawn before a stencil state is pushed, so it lies under the content.
    if (m_background[3] > 0.0f)
    {
        KyColorTransform colour;
        std::memcpy(colour.m_multiply, m_background, sizeof(m_background));
        const bool pushed = context->PushColorTransform(colour, false);
        drawQuad();
        if (pushed)
            context->PopColorTransform();
    }
    // With the multipliers at zero, the quads of passes 0 and 2 change the stencil without
    // showing.
    KyColorTransform invisible;
    for (int32_t i = 0; i < 4; ++i)
        invisible.m_multiply[i] = 0.0f;
    // Pass 0 marks the stencil under the rectangle, pass 1 draws the content
    // where it is marked, pass 2 clears the mark again.
    for (int32_t pass = 0; pass < 3; ++pass)
    {
        context->PushStencilStateIndex(m_stencil[pass]);
        if (pass == 1)
        {
            m_container->Render(renderer, context);
        }
        else
        {
            const bool pushed = context->PushColorTransform(invisible, true);
            const bool shader = context->PushShader(1);
            drawQuad();
            context->FlushBatch();
            if (shader)
                context->PopShader();
            if (pushed)
                context->PopColorTransform();
        }
        // Batched draws must go out while this pass's stencil state is still on top of the stack.
        context->FlushBatch();
        context->PopStencilStateIndex();
    }
}

KyMenuItemMarqueeLabel::KyMenuItemMarqueeLabel(float width, float height, int32_t clipMode)
{
    m_marquee = new KyMenuItemMarquee(width, height, clipMode);
    AddChild(m_marquee, 0);
    m_label = KyMenuItemFactory::CreateLabel(0, 0.0f, 0.0f, false);
    m_label->SetAlignment(2);
    m_marquee->SetContent(m_label);
}

void KyMenuItemMarqueeLabel::SetText(const char* text)
{
    const char* value = text != nullptr ? text : "";
    if (std::strcmp(value, m_text.CStr()) == 0)
        return;
    m_text = value;
    if (m_label != nullptr)
        m_label->SetText(m_text.CStr());
    // Comes after the label has its new text, because Measure reads the label's width.
    Restart();
}

void KyMenuItemMarqueeLabel::SetLabelScale(float x, float y)
{
    if (m_label != nullptr)
    {
        m_label->SetScale(x, y);
        // The size must be refreshed before Restart, or the marquee would measure the old scale.
        m_label->UpdateSize();
    }
    Restart();
}

void KyMenuItemMarqueeLabel::SetRenderOverride(uint32_t colour, float size)
{
    if (m_label != nullptr)
        m_label->SetRenderOverride(colour, size);
}

// The marquee reads this in Measure, so resting content moves over at its next measurement.
void KyMenuItemMarqueeLabel::SetAlignment(int32_t alignment)
{
    if (m_marquee != nullptr)
        m_marquee->SetAlignment(alignment);
}

void KyMenuItemMarqueeLabel::SetWidth(float width)
{
    if (m_marquee != nullptr)
        m_marquee->SetWidth(width);
}

void KyMenuItemMarqueeLabel::SetCustomClip(bool enable, const Math::KyAABB& box)
{
    if (m_marquee != nullptr)
        m_marquee->SetCustomClip(enable, box);
}

void KyMenuItemMarqueeLabel::Restart()
{
    if (m_marquee != nullptr)
        m_marquee->Restart();
}
