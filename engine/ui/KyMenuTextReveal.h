#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// A typewriter effect over the lines of a text block: each Update gives the
// part of every line shown so far, at 20 visible characters a second.
// Markup codes (button glyphs, colours) are never cut: characters are counted
// and cut as visible characters. The owner adds the lines, sets the timing up,
// updates every frame and draws the shown texts.
class KyMenuTextReveal
{
public:
    static constexpr float kCharactersPerSecond = 20.0f;

    // count 0: the line's visible character count paces it.
    void AddLine(const char* text, uint32_t count);
    void SetupTiming();
    // True when every line is shown in full.
    bool Update(float dt);
    void Clear();

    void SetRevealing(bool revealing) { m_revealing = revealing; }
    bool IsRevealing() const { return m_revealing; }
    uint32_t GetLineCount() const { return uint32_t(m_lines.size()); }
    const char* GetShownText(uint32_t line) const { return line < m_shown.size() ? m_shown[line].CStr() : ""; }
    float GetMaxWidth() const { return m_maxWidth; }
    float GetTotalTime() const { return m_totalTime; }

private:
    struct Line
    {
        KyStringFixed<0> m_text;
        uint32_t m_count = 0;
        int32_t m_visible = 0;
        float m_width = 0.0f;
    };

    std::vector<Line> m_lines;
    std::vector<KyStringFixed<0>> m_shown;
    float m_maxWidth = 0.0f;
    float m_totalTime = 0.0f;
    float m_elapsed = 0.0f;
    bool m_timed = false;
    bool m_revealing = false;
};
