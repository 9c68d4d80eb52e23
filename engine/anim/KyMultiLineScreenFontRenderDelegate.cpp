#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"

#include "engine/core/KyAssert.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"

namespace
{
void RenderLines(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
{
    static_cast<KyMultiLineScreenFontRenderDelegate*>(object)->OnRender(renderer, context);
}
}  // namespace

KyMultiLineScreenFontRenderDelegate::KyMultiLineScreenFontRenderDelegate(uint32_t lineCount)
{
    if (lineCount > 1)
        m_extraLines.resize(lineCount - 1);
    SetRenderCallback(this, &RenderLines);
}

// Detaches in the destructor body, while the extra lines still exist.
KyMultiLineScreenFontRenderDelegate::~KyMultiLineScreenFontRenderDelegate() { Detach(); }

bool KyMultiLineScreenFontRenderDelegate::SetLineText(uint32_t line, const char* text, bool isKey)
{
    if (isKey)
        return SetLineTextKey(line, KyHash(text));
    if (line >= GetLineCount())
        return false;
    if (line == 0)
    {
        SetText(text, false);
        return true;
    }
    Line& entry = m_extraLines[line - 1];
    entry.m_literal = text != nullptr ? text : "";
    // A line holds either a literal or a key: setting one clears the other.
    entry.m_textKey = KyHash();
    return true;
}

bool KyMultiLineScreenFontRenderDelegate::SetLineTextKey(uint32_t line, KyHash key)
{
    if (line >= GetLineCount())
        return false;
    if (line == 0)
    {
        SetTextKey(key);
        return true;
    }
    Line& entry = m_extraLines[line - 1];
    entry.m_textKey = key;
    entry.m_literal = "";
    return true;
}

void KyMultiLineScreenFontRenderDelegate::ClearLines()
{
    SetText("", false);
    for (Line& entry : m_extraLines)
    {
        entry.m_literal = "";
        entry.m_textKey = KyHash();
    }
}

// Does no range check, so the caller must keep the line below GetLineCount().
KyScreenFontTextCache& KyMultiLineScreenFontRenderDelegate::LineCache(uint32_t line)
{
    return line == 0 ? m_textCache : m_extraLines[line - 1].m_textCache;
}

const char* KyMultiLineScreenFontRenderDelegate::ResolveLine(uint32_t line) const
{
    if (line == 0)
        return KyScreenFontRenderDelegate::ResolveText();
    if (line >= GetLineCount())
        return nullptr;
    const Line& entry = m_extraLines[line - 1];
    return KyScreenFontRenderDelegate::ResolveText(entry.m_textKey, entry.m_literal);
}

void KyMultiLineScreenFontRenderDelegate::OnRender(KyRenderer* renderer, KyRenderContext* context)
{
    KY_ASSERT_GAME_THREAD();
    if (context == nullptr)
        return;
    // One lookup of the font for all the lines of this draw.
    KyScreenFont* font = FindFont();
    const uint32_t color = GetTransformedColor(*context);
    DrawState state;
    BeginDraw(*context, state);

    const char* lines[kMaxDrawnLines];
    const char16_t* converted[kMaxDrawnLines];
    // Bounds both arrays above; lines beyond the limit keep their text but are not drawn.
    const uint32_t count = GetLineCount() < kMaxDrawnLines ? GetLineCount() : kMaxDrawnLines;
    for (uint32_t i = 0; i < count; ++i)
    {
        lines[i] = ResolveLine(i);
        converted[i] = LineCache(i).Get(lines[i]);
    }

    float scaleX = m_scaleX;
    if (m_maxWidth > 0.0f)
    {
        float widest = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
        {
            float width = 0.0f;
            if (MeasureWidth(m_fontIndex, font, lines[i], LineCache(i), converted[i], m_scaleX, m_scaleY, width) &&
                width > widest)
                widest = width;
        }
        // Only ever narrows: a maximum of 100 with a widest line of 250 at scale 1 gives 0.4.
        // Widths are measured at m_scaleX, hence its place in the product. A line that cannot be
        // measured does not count.
        if (widest > m_maxWidth)
            scaleX = m_maxWidth * m_scaleX / widest;
    }
    const float fontLineHeight = font != nullptr ? float(font->GetLineHeight()) : 0.0f;
    // A height of 0 is a real setting that puts the lines on top of each other; only a negative
    // one asks the font. Without a font that gives 0.
    const float lineHeight = m_lineHeight >= 0.0f ? m_lineHeight : fontLineHeight;
    for (uint32_t i = 0; i < count; ++i)
        DrawCachedText(renderer, context, font, float(i) * lineHeight, scaleX, m_scaleY, color, lines[i], LineCache(i),
                       converted[i]);
    // Closes BeginDraw with the same state; a return added between the two would skip it.
    EndDraw(*context, state);
}
