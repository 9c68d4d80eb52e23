/*
 * Draws a short stack of text lines, each resolved, fitted and coloured on its own. SetLines fills
 * a fixed array, the render callback leads into OnRender, and OnRender takes each line through
 * ResolveLine and its text cache before drawing it between BeginDraw and EndDraw.
 */
#include "game/menus/lockbox/KyMothershipLicenseV3SubtitleDelegate.h"

#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyRenderContext.h"

namespace
{
void RenderSubtitle(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
{
    static_cast<KyMothershipLicenseV3MenuItem::SubtitleDelegate*>(object)->OnRender(renderer, context);
}
}  // namespace

KyMothershipLicenseV3MenuItem::SubtitleDelegate::SubtitleDelegate() { SetRenderCallback(this, &RenderSubtitle); }

// The callback carries a bare pointer to this object, so the delegate is detached before its
// members go.
KyMothershipLicenseV3MenuItem::SubtitleDelegate::~SubtitleDelegate() { Detach(); }

void KyMothershipLicenseV3MenuItem::SubtitleDelegate::SetLines(const std::vector<KyStringFixed<64>>& lines)
{
    m_count = 0;
    for (const KyStringFixed<64>& line : lines)
        if (m_count < kMaxLines)
            m_lines[m_count++] = line;
}

const char* KyMothershipLicenseV3MenuItem::SubtitleDelegate::ResolveLine(int32_t line) const
{
    const char* text = GetLine(line);
    if (text == nullptr)
        return nullptr;
    // The dictionary is asked by the hash of the whole key. A bare "ksi" counts as a literal, and
    // a key without an entry is drawn as it stands.
    if (std::strlen(text) > 3 && std::strncmp(text, "ksi", 3) == 0)
        if (const char* localised = KyLocalizationManager::GetInstance()->GetString(KyHash(text).GetValue()))
            return localised;
    return text;
}

void KyMothershipLicenseV3MenuItem::SubtitleDelegate::OnRender(KyRenderer* renderer, KyRenderContext* context)
{
    KY_ASSERT_GAME_THREAD();
    if (context == nullptr || m_count == 0)
        return;
    KyScreenFont* font = FindFont();
    const uint32_t normal = GetTransformedColor(*context);
    // GetTransformedColor works from m_color, so the highlight colour is swapped in for one call
    // and the plain one put back.
    const uint32_t plain = m_color;
    m_color = m_highlightColor;
    const uint32_t highlight = GetTransformedColor(*context);
    m_color = plain;
    DrawState state;
    BeginDraw(*context, state);
    for (int32_t i = 0; i < m_count; ++i)
    {
        const char* text = ResolveLine(i);
        const char16_t* converted = m_caches[i].Get(text);
        const float scaleX = m_maxWidth > 0.0f ? FitScaleToWidth(m_fontIndex, text, m_scaleX, m_maxWidth) : m_scaleX;
        DrawCachedText(renderer, context, font, float(i) * m_lineSpacing, scaleX, m_scaleY,
                       i == m_highlightedLine ? highlight : normal, text, m_caches[i], converted);
    }
    EndDraw(*context, state);
}
