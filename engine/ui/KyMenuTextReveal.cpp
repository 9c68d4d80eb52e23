/*
 * Paces a block of lines by elapsed time and keeps the text shown so far for each. AddLine fills
 * two parallel arrays, the lines and their shown texts; SetupTiming turns the summed counts into a
 * total time, and Update spreads one budget of visible characters over the lines in order.
 * SetupTiming must follow the last AddLine, since lines added later are not in the total.
 */
#include "engine/ui/KyMenuTextReveal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/KyMenuUtils.h"

void KyMenuTextReveal::AddLine(const char* text, uint32_t count)
{
    Line line;
    line.m_text = text != nullptr ? text : "";
    line.m_visible = KyMenuUtils::CountVisibleCharacters(line.m_text.CStr());
    line.m_count = count != 0 ? count : uint32_t(line.m_visible);
    float height = 0.0f;
    KyMenuUtils::MeasureText(0, line.m_text.CStr(), uint32_t(line.m_text.Length()), 1.0f, 1.0f, line.m_width, height);
    m_maxWidth = std::max(m_maxWidth, line.m_width);
    m_lines.push_back(std::move(line));
    m_shown.emplace_back();
}

void KyMenuTextReveal::SetupTiming()
{
    m_elapsed = 0.0f;
    uint32_t total = 0;
    for (const Line& line : m_lines)
        total += line.m_count;
    m_totalTime = float(total) / kCharactersPerSecond;
    m_timed = true;
}

bool KyMenuTextReveal::Update(float dt)
{
    m_elapsed += dt;
    if (m_revealing && m_elapsed < m_totalTime)
    {
        if (!m_timed)
            return false;
        int64_t visibleSum = 0;
        int64_t countSum = 0;
        for (const Line& line : m_lines)
        {
            visibleSum += line.m_visible;
            countSum += line.m_count;
        }
        float fraction = m_elapsed / m_totalTime;
        // Counts above the visible text stretch the total time, so the fraction is scaled up to
        // keep the pace: 30 visible characters with counts of 60 get 3 seconds, yet at 1.5 seconds
        // 0.5 becomes 1 and all 30 show.
        if (visibleSum < countSum && visibleSum > 0)
            fraction *= float(countSum) / float(visibleSum);
        int64_t remaining = int64_t(std::floor(float(visibleSum) * std::clamp(fraction, 0.0f, 1.0f) + 0.5f));
        std::vector<char> cut;
        for (size_t i = 0; i < m_lines.size() && remaining > 0; ++i)
        {
            const Line& line = m_lines[i];
            if (remaining < line.m_visible)
            {
                // A cut copy is never longer than the line itself.
                cut.resize(size_t(line.m_text.Length()) + 1);
                KyMenuUtils::TruncateVisibleCharacters(cut.data(), cut.size(), line.m_text.CStr(),
                                                       int32_t(remaining));
                m_shown[i] = cut.data();
            }
            else
            {
                m_shown[i] = line.m_text;
            }
            // Drops below zero after a cut line, which ends the loop; lines behind it keep their
            // shown text, empty since AddLine.
            remaining -= line.m_visible;
        }
        return false;
    }
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_shown[i] = m_lines[i].m_text;
    return true;
}

void KyMenuTextReveal::Clear()
{
    m_lines.clear();
    m_shown.clear();
    m_maxWidth = 0.0f;
    m_totalTime = 0.0f;
    m_elapsed = 0.0f;
    m_timed = false;
    m_revealing = false;
}
