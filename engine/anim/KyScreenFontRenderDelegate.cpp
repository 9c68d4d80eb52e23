#include "engine/anim/KyScreenFontRenderDelegate.h"

#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"

namespace
{
void RenderText(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
{
    static_cast<KyScreenFontRenderDelegate*>(object)->OnRender(renderer, context);
}
}  // namespace

KyScreenFontRenderDelegate::KyScreenFontRenderDelegate() { SetRenderCallback(this, &RenderText); }

KyScreenFontRenderDelegate::~KyScreenFontRenderDelegate() { Detach(); }

void KyScreenFontRenderDelegate::SetStyle(int32_t fontIndex, uint32_t color, float scale, int32_t alignment,
                                          uint32_t outlineColor, float outlineWidth)
{
    m_fontIndex = fontIndex;
    m_color = color;
    m_scaleX = scale;
    m_scaleY = scale;
    m_alignment = alignment;
    m_outlineColor = outlineColor;
    m_outlineWidth = outlineWidth;
}

void KyScreenFontRenderDelegate::SetText(const char* text, bool isKey)
{
    if (isKey)
    {
        SetTextKey(KyHash(text));
        return;
    }
    m_literal = text != nullptr ? text : "";
    m_textKey = KyHash();
}

void KyScreenFontRenderDelegate::SetTextKey(KyHash key)
{
    m_textKey = key;
    m_literal = "";
}

void KyScreenFontRenderDelegate::SetOutline(uint32_t color, float width)
{
    m_outlineColor = color;
    m_outlineWidth = width;
}

void KyScreenFontRenderDelegate::SetUniformScale(float scale)
{
    m_scaleX = scale;
    m_scaleY = scale;
}

void KyScreenFontRenderDelegate::SetScaleXY(float scaleX, float scaleY)
{
    m_scaleX = scaleX;
    m_scaleY = scaleY;
}

const char* KyScreenFontRenderDelegate::ResolveText(KyHash key, const KyStringFixed<64>& literal)
{
    if (key.IsValid())
        return KyLocalizationManager::GetInstance()->GetString(key.GetValue());
    return literal.CStr();
}

bool KyScreenFontRenderDelegate::MeasureWidth(int32_t fontIndex, const char* text, float scaleX, float scaleY,
                                              float& width)
{
    if (text == nullptr)
        return false;
    // Short texts measure through the manager's stack buffer, longer ones whole.
    const KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    KyScreenFontBounds bounds;
    const size_t bytes = std::strlen(text);
    const bool measured = bytes < size_t(KyScreenFontMgr::kMeasureTextChars)
                              ? fonts->GetTextWidth(fontIndex, text, scaleX, scaleY, false, bounds)
                              : fonts->GetTextWidth(fontIndex, text, uint32_t(bytes), scaleX, scaleY, false, bounds);
    if (measured)
        width = bounds.m_width;
    return measured;
}

float KyScreenFontRenderDelegate::FitScaleToWidth(int32_t fontIndex, const char* text, float scale, float maxWidth)
{
    float width = 0.0f;
    if (MeasureWidth(fontIndex, text, scale, scale, width) && width > 0.0f && maxWidth < width)
        return scale * maxWidth / width;
    return scale;
}

const char* KyScreenFontRenderDelegate::ResolveText() const { return ResolveText(m_textKey, m_literal); }

uint32_t KyScreenFontRenderDelegate::GetTransformedColor(const KyRenderContext& context) const
{
    const KyColorTransform& transform = context.GetColorTransform();
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel)
    {
        const int shift = 24 - 8 * channel;  // red in the top byte
        const float c = float((m_color >> shift) & 0xFFu) / 255.0f;
        float value = (c * transform.m_multiply[channel] + transform.m_add[channel]) * 255.0f;
        value = value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value);
        result |= uint32_t(value) << shift;
    }
    return result;
}

Math::KyMatrix44 KyScreenFontRenderDelegate::GetTextMatrix(const KyRenderContext& context) const
{
    return m_transform * context.GetTransformMatrix();
}

void KyScreenFontRenderDelegate::BeginDraw(KyRenderContext& context, DrawState& state) const
{
    // A push on a full stack changes nothing: pop only what went on, so that
    // the entries of the code around the clip stay in force.
    const int32_t depth = context.GetWorldMatrixDepth();
    context.PushWorldMatrix(GetTextMatrix(context));
    state.m_matrixPushed = context.GetWorldMatrixDepth() > depth;
    state.m_softnessPushed = context.PushTextSoftness(m_softness);
    if (m_outlineWidth > 0.0f)
    {
        KyTextEffect effect;
        effect.m_outlineColor = m_outlineColor;
        effect.m_outlineWidth = m_outlineWidth;
        state.m_outlinePushed = context.PushTextEffect(effect);
    }
    state.m_savedCallback = KyScreenFont::GetInlineGlyphCallback();
    if (m_glyphCallback.m_object != nullptr || m_glyphCallback.m_function != nullptr)
        KyScreenFont::SetInlineGlyphCallback(m_glyphCallback);
}

void KyScreenFontRenderDelegate::EndDraw(KyRenderContext& context, const DrawState& state) const
{
    KyScreenFont::SetInlineGlyphCallback(state.m_savedCallback);
    if (state.m_outlinePushed)
        context.PopTextEffect();
    if (state.m_softnessPushed)
        context.PopTextSoftness();
    if (state.m_matrixPushed)
        context.PopWorldMatrix();
}

void KyScreenFontRenderDelegate::OnRender(KyRenderer* renderer, KyRenderContext* context)
{
    KY_ASSERT_GAME_THREAD();
    if (context == nullptr)
        return;
    KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    const char* text = ResolveText();
    if (text == nullptr)
        return;
    const uint32_t color = GetTransformedColor(*context);
    // The glyph callback goes in before the fitting measures the text, so that
    // inline glyphs count with the widths they are drawn at.
    DrawState state;
    BeginDraw(*context, state);
    float scaleX = m_scaleX;
    float scaleY = m_scaleY;
    if (m_maxWidth > 0.0f)
    {
        const float fitted = FitScaleToWidth(m_fontIndex, text, m_scaleX, m_maxWidth);
        scaleX = fitted;
        if (m_scaleX - fitted > 0.0f && m_fitVerticalShare > 0.0f)
            scaleY = m_scaleY * (1.0f - (1.0f - fitted / m_scaleX) * m_fitVerticalShare);
    }
    fonts->DrawFontTextUtf8(renderer, context, 0.0f, 0.0f, scaleX, scaleY, m_fontIndex, color, text, m_alignment);
    EndDraw(*context, state);
}
