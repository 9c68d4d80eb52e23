/*
 * Turns a clip's render callback into one drawn text. Setters only change stored fields; at draw
 * time OnRender picks the string, gets its UTF-16 form from m_textCache, and computes the colour.
 * BeginDraw and EndDraw bracket the measuring and the drawing, because both must run under the
 * same inline-glyph callback. Measuring and drawing each prefer the cached UTF-16 form and fall
 * back to the UTF-8 text when there is none. The context's stacks and the process-wide glyph
 * callback are shared with other drawing, so each push is recorded in DrawState and undone from
 * it.
 */
#include "engine/anim/KyScreenFontRenderDelegate.h"

#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyScreenFont.h"

namespace
{
// The object must be the exact pointer the constructor registered: the cast back from void* is
// unchecked, so a pointer to another type or base would be misread.
void RenderText(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
{
    static_cast<KyScreenFontRenderDelegate*>(object)->OnRender(renderer, context);
}

// The horizontal scale at which a text of the measured width fits maxWidth.
float ScreenFontScaleToFit(bool measured, float width, float scale, float maxWidth)
{
    // Assumes width grows linearly with the scale: width 200 at scale 0.8 with maxWidth 150 gives
    // 0.8 * 150 / 200 = 0.6. The width > 0 test keeps the division valid, and text that already
    // fits is never enlarged.
    if (measured && width > 0.0f && maxWidth < width)
        return scale * maxWidth / width;
    return scale;
}
}  // namespace

KyScreenFontRenderDelegate::KyScreenFontRenderDelegate() { SetRenderCallback(this, &RenderText); }

// Runs while the members still exist, since the registered callback holds a raw pointer to this
// object.
KyScreenFontRenderDelegate::~KyScreenFontRenderDelegate() { Detach(); }

// Overwrites both scales, the alignment and the outline together, so finer setters such as
// SetScaleXY or SetOutline must come after it. The text, maximum width, vertical share, softness
// and transform keep their values.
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
    // A valid key wins in ResolveText, so a key left from an earlier call would hide the new
    // literal.
    m_textKey = KyHash();
}

void KyScreenFontRenderDelegate::SetTextKey(KyHash key)
{
    m_textKey = key;
    // Without this, an invalid key would bring the previous literal back, since ResolveText falls
    // through to it.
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

// A valid key never falls back to the literal: a null from the dictionary is passed on, and
// OnRender then draws nothing.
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
    // This counts bytes, not characters, so text with multi-byte characters moves to the
    // explicit-length overload at fewer characters.
    const size_t bytes = std::strlen(text);
    const bool measured = bytes < size_t(KyScreenFontMgr::kMeasureTextChars)
                              ? fonts->GetTextWidth(fontIndex, text, scaleX, scaleY, false, bounds)
                              : fonts->GetTextWidth(fontIndex, text, uint32_t(bytes), scaleX, scaleY, false, bounds);
    if (measured)
        width = bounds.m_width;
    return measured;
}

bool KyScreenFontRenderDelegate::MeasureWidth(int32_t fontIndex, const char* text, const char16_t* converted,
                                              float scaleX, float scaleY, float& width)
{
    if (converted == nullptr)
        return MeasureWidth(fontIndex, text, scaleX, scaleY, width);
    KyScreenFontBounds bounds;
    // On failure width is left as the caller set it, so callers must look at the result before
    // using it.
    if (!KyScreenFontMgr::GetInstance()->GetTextWidthUtf16(fontIndex, converted, scaleX, scaleY, false, bounds))
        return false;
    width = bounds.m_width;
    return true;
}

// The cache lookup takes only the font and the scales, not the text. The cache must therefore
// still hold the text that converted came from, or the width of another string would be returned.
bool KyScreenFontRenderDelegate::MeasureWidth(int32_t fontIndex, const KyScreenFont* font, const char* text,
                                              KyScreenFontTextCache& cache, const char16_t* converted, float scaleX,
                                              float scaleY, float& width)
{
    if (converted == nullptr)
        return MeasureWidth(fontIndex, text, scaleX, scaleY, width);
    if (font == nullptr)
        return MeasureWidth(fontIndex, text, converted, scaleX, scaleY, width);
    // Keyed by the font itself, not only its index, so that a width never
    // outlives the font it was measured with.
    if (cache.FindWidth(font, scaleX, scaleY, width))
        return true;
    KyScreenFontBounds bounds;
    // Only a successful measurement is kept; a failed one is tried again at the next draw.
    if (!font->MeasureText(converted, scaleX, scaleY, false, bounds))
        return false;
    width = bounds.m_width;
    cache.KeepWidth(font, scaleX, scaleY, width);
    return true;
}

// The cache's length decides which drawing path is taken, so cache and converted must belong to
// the same text as the UTF-8 argument.
void KyScreenFontRenderDelegate::DrawCachedText(KyRenderer* renderer, KyRenderContext* context, KyScreenFont* font,
                                                float y, float scaleX, float scaleY, uint32_t color, const char* text,
                                                const KyScreenFontTextCache& cache, const char16_t* converted) const
{
    if (text == nullptr)
        return;
    KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    // The UTF-8 drawing cuts its text at kCutTextChars - 1 characters; a
    // shorter text converts to exactly the cached form. Without a font the
    // manager's drawing by index answers (and logs) as it would.
    if (converted != nullptr && cache.GetLength() < KyScreenFontMgr::kCutTextChars - 1)
    {
        if (font != nullptr)
            KyScreenFontMgr::DrawFontText(renderer, context, 0.0f, y, scaleX, scaleY, font, color, converted,
                                          m_alignment);
        else
            fonts->DrawFontText(renderer, context, 0.0f, y, scaleX, scaleY, m_fontIndex, color, converted,
                                m_alignment);
    }
    else
    {
        fonts->DrawFontTextUtf8(renderer, context, 0.0f, y, scaleX, scaleY, m_fontIndex, color, text, m_alignment);
    }
}

KyScreenFont* KyScreenFontRenderDelegate::FindFont() const
{
    return KyScreenFontMgr::GetInstance()->GetFont(m_fontIndex);
}

// Unlike m_maxWidth in OnRender, a maxWidth of 0 does not mean "no limit" here: measurable text of
// positive width would get scale 0.
float KyScreenFontRenderDelegate::FitScaleToWidth(int32_t fontIndex, const char* text, float scale, float maxWidth)
{
    float width = 0.0f;
    const bool measured = MeasureWidth(fontIndex, text, scale, scale, width);
    return ScreenFontScaleToFit(measured, width, scale, maxWidth);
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
        // The add term is in units of a full channel, so 0.2 adds 51. For example, a byte of 255
        // with multiply 0.5 and add 0 gives 127.5, stored as 127 because the conversion truncates.
        float value = (c * transform.m_multiply[channel] + transform.m_add[channel]) * 255.0f;
        // Without the clamp a value such as 300 would carry into the neighbouring channel's bits,
        // and converting a negative float to unsigned is undefined.
        value = value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value);
        result |= uint32_t(value) << shift;
    }
    return result;
}

Math::KyMatrix44 KyScreenFontRenderDelegate::GetTextMatrix(const KyRenderContext& context) const
{
    // The operand order matters, as matrix products do not commute: swapping them would apply the
    // delegate's transform after the clip's.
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
    // With no outline width the flag stays false, so an effect pushed by surrounding code stays in
    // force and EndDraw does not pop it.
    if (m_outlineWidth > 0.0f)
    {
        KyTextEffect effect;
        effect.m_outlineColor = m_outlineColor;
        effect.m_outlineWidth = m_outlineWidth;
        state.m_outlinePushed = context.PushTextEffect(effect);
    }
    // Saved even when no callback is installed below, because EndDraw restores it unconditionally.
    state.m_savedCallback = KyScreenFont::GetInlineGlyphCallback();
    if (m_glyphCallback.m_object != nullptr || m_glyphCallback.m_function != nullptr)
        KyScreenFont::SetInlineGlyphCallback(m_glyphCallback);
}

// Must get the same DrawState that BeginDraw filled, once per BeginDraw. A default state would pop
// nothing and replace the caller's glyph callback with an empty one.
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

// All early returns come before BeginDraw; a return added between it and EndDraw would leave the
// pushes and the glyph callback in place for later drawing.
void KyScreenFontRenderDelegate::OnRender(KyRenderer* renderer, KyRenderContext* context)
{
    KY_ASSERT_GAME_THREAD();
    if (context == nullptr)
        return;
    const char* text = ResolveText();
    if (text == nullptr)
        return;
    const char16_t* converted = m_textCache.Get(text);
    const uint32_t color = GetTransformedColor(*context);
    // The glyph callback goes in before the fitting measures the text, so that
    // inline glyphs count with the widths they are drawn at.
    DrawState state;
    BeginDraw(*context, state);
    KyScreenFont* font = FindFont();
    float scaleX = m_scaleX;
    float scaleY = m_scaleY;
    // Without a positive limit nothing is measured and the stored scales are used as they are.
    if (m_maxWidth > 0.0f)
    {
        float width = 0.0f;
        const bool measured =
            MeasureWidth(m_fontIndex, font, text, m_textCache, converted, m_scaleX, m_scaleX, width);
        const float fitted = ScreenFontScaleToFit(measured, width, m_scaleX, m_maxWidth);
        scaleX = fitted;
        // Vertical shrink is the given share of the horizontal one: m_scaleX 1, fitted 0.5 and
        // share 0.5 give m_scaleY * (1 - 0.5 * 0.5), or 0.75 of the height. The first test also
        // keeps a zero m_scaleX out of the division.
        if (m_scaleX - fitted > 0.0f && m_fitVerticalShare > 0.0f)
            scaleY = m_scaleY * (1.0f - (1.0f - fitted / m_scaleX) * m_fitVerticalShare);
    }
    DrawCachedText(renderer, context, font, 0.0f, scaleX, scaleY, color, text, m_textCache, converted);
    EndDraw(*context, state);
}
