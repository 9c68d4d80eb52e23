#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"

// A text render delegate that draws several texts on consecutive lines: line
// 0 is the base delegate's text, lines 1 .. count - 1 its extra lines, each a
// literal or a localisation key. Line i is centred vertically at i x the line
// height below the clip's origin. With a maximum width, the widest line sets
// one horizontal scale for all of them; the vertical scale stays.
//
// At most kMaxDrawnLines lines are drawn; the game builds these with 2 or 3.
class KyMultiLineScreenFontRenderDelegate : public KyScreenFontRenderDelegate
{
public:
    static constexpr uint32_t kMaxDrawnLines = 8;

    explicit KyMultiLineScreenFontRenderDelegate(uint32_t lineCount);
    ~KyMultiLineScreenFontRenderDelegate() override;

    // False, changing nothing, for a line of the line count or beyond.
    bool SetLineText(uint32_t line, const char* text, bool isKey);
    bool SetLineTextKey(uint32_t line, KyHash key);
    // Every line becomes an empty literal without a key.
    void ClearLines();
    // Below 0: the font's line height.
    void SetLineHeight(float height) { m_lineHeight = height; }
    float GetLineHeight() const { return m_lineHeight; }
    uint32_t GetLineCount() const { return uint32_t(m_extraLines.size()) + 1; }
    // The text of a line as drawing resolves it (null for a missing key or line).
    const char* ResolveLine(uint32_t line) const;

    // Draws the lines; the delegate's render callback.
    void OnRender(KyRenderer* renderer, KyRenderContext* context);

private:
    struct Line
    {
        KyStringFixed<64> m_literal;
        KyHash m_textKey;
        KyScreenFontTextCache m_textCache;  // of the text drawn last
    };

    // The cache of a line below the line count.
    KyScreenFontTextCache& LineCache(uint32_t line);

    float m_lineHeight = -1.0f;
    std::vector<Line> m_extraLines;
};
