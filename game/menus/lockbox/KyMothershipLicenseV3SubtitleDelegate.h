#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"

// The licence screen's subtitle under its title ("setup.subtitle"): up to
// kMaxLines lines one line spacing apart, each a "ksi" localisation key
// (drawn localised when the dictionary has it) or a literal, shrunk line by
// line to the fit width when one is set. One line may be highlighted (the
// effect the countdown shows). Game thread only.
class KyMothershipLicenseV3MenuItem::SubtitleDelegate : public KyScreenFontRenderDelegate
{
public:
    static constexpr int32_t kMaxLines = KyMothershipLicenseV3MenuItem::kMaxSubtitleLines;

    SubtitleDelegate();
    ~SubtitleDelegate() override;

    // Lines beyond kMaxLines are left out.
    void SetLines(const std::vector<KyStringFixed<64>>& lines);
    int32_t GetLineCount() const { return m_count; }
    const char* GetLine(int32_t line) const { return line >= 0 && line < m_count ? m_lines[line].CStr() : nullptr; }
    // What the line draws: its localised text, else the line itself.
    const char* ResolveLine(int32_t line) const;
    void SetHighlightColor(uint32_t color) { m_highlightColor = color; }
    uint32_t GetHighlightColor() const { return m_highlightColor; }
    // -1: none.
    void SetHighlightedLine(int32_t line) { m_highlightedLine = line; }
    int32_t GetHighlightedLine() const { return m_highlightedLine; }
    void SetLineSpacing(float spacing) { m_lineSpacing = spacing; }
    float GetLineSpacing() const { return m_lineSpacing; }

    // Draws the lines; the delegate's render callback.
    void OnRender(KyRenderer* renderer, KyRenderContext* context);

private:
    KyStringFixed<64> m_lines[kMaxLines];
    KyScreenFontTextCache m_caches[kMaxLines];
    int32_t m_count = 0;
    uint32_t m_highlightColor = kDefaultColor;
    int32_t m_highlightedLine = -1;
    float m_lineSpacing = 16.0f;
};
