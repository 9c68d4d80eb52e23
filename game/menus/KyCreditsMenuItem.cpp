/*
 * Lays the credits out once as a table of text blocks and then scrolls them by moving one child
 * view. Configure fills the table with offsets that count down from zero, Tick turns elapsed time
 * into a scroll position and places the view from it, and Render draws each block at its stored
 * offset from the view's world height. Scrolling therefore never touches the layout. The logo is a
 * real child of the view and travels with it, while the text is drawn by hand after the children.
 */
#include "game/menus/KyCreditsMenuItem.h"

#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyAttributionTexts.h"
#include "game/menus/KyCreditsMenuItemDefs.h"

KY_DEFINE_TYPE_RECORD(KyCreditsMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr int32_t kCreditsFont = 0;
constexpr uint32_t kCreditsColour = 0xFFFFFFFFu;
constexpr int32_t kCreditsAlignCentre = 2;

// Without an engine the width is 0, which gives every entry x 0.
float CreditsDisplayWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr ? float(engine->GetGameViewWidth()) : 0.0f;
}
}  // namespace

KyCreditsMenuItem::KyCreditsMenuItem(float width, float height, bool withNotice)
    : m_width(width), m_height(height), m_withNotice(withNotice)
{
    m_view = new KyMenuItemView(width, height);
    AddChild(m_view.Get(), 0);
    ResetScroll();
}

KyCreditsMenuItem::~KyCreditsMenuItem() = default;

void KyCreditsMenuItem::Configure()
{
    // The logo must exist before ConfigureEntries runs, because the notice is laid out only when
    // there is a logo to put under it. A second Configure keeps the logo already made.
    if (m_withNotice && m_logo == nullptr)
    {
        m_logo = new KyMenuItemVideo(kLogoWidth, kLogoHeight, kLogoVideo, nullptr);
        m_logo->SetPosition(0.0f, 0.0f);
        m_logo->SetScale(1.0f, 1.0f);
        m_logo->RegisterCallback(1.0f, 1);
    }
    ConfigureEntries();
    ResetScroll();
}

KyCreditsEntry* KyCreditsMenuItem::AddEntry(const char* text, float x, float y)
{
    // A null result means that nothing was added, and the caller then leaves its y where it was,
    // so a missing text takes no space.
    if (m_entryCount >= kMaxEntries || text == nullptr || text[0] == '\0')
        return nullptr;
    // Only a text that begins with "ksi" is looked up; without a translation the key itself is
    // shown. The entry keeps just the pointer, so the string has to outlive it.
    if (std::strncmp(text, "ksi", 3) == 0)
        if (const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance())
            if (const char* localised = strings->GetString(text))
                text = localised;
    float width = 0.0f;
    float height = 0.0f;
    if (!KyMenuUtils::MeasureText(kCreditsFont, text, uint32_t(std::strlen(text)), 1.0f, 1.0f, width, height))
        return nullptr;
    KyCreditsEntry& entry = m_entries[m_entryCount++];
    // The block as drawn (centred on its middle), not its glyphs' extent: a
    // heading and the columns under it then never share a line.
    entry = KyCreditsEntry{text, x, y, BlockHeight(kCreditsFont, text, 1.0f), 0.0f};
    return &entry;
}

float KyCreditsMenuItem::BlockHeight(int32_t font, const char* text, float scale)
{
    if (text == nullptr)
        return 0.0f;
    // Counts line feeds plus one: "game design team\nlevel design team\n" holds two feeds and is
    // three line heights tall at scale 1.
    int32_t lines = 1;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\n')
            ++lines;
    return float(lines) * scale * KyMenuUtils::GetFontLineHeight(font);
}

void KyCreditsMenuItem::ConfigureEntries()
{
    // Cleared before the check below, so a failed run leaves an empty list of height 0 instead of
    // the previous layout.
    for (KyCreditsEntry& entry : m_entries)
        entry = KyCreditsEntry{};
    m_entryCount = 0;
    m_totalHeight = 0.0f;
    if (KyLocalizationManager::PeekInstance() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCreditsMenuItem::ConfigureEntries", "Localization manager is invalid");
        return;
    }
    const float displayWidth = CreditsDisplayWidth();
    float y = 0.0f;
    for (const KyCreditsMenuItemDefs::Section& section : KyCreditsMenuItemDefs::kSections)
    {
        if (const KyCreditsEntry* heading = AddEntry(section.m_heading, displayWidth * 0.5f, y))
            y += heading->m_height + heading->m_extraHeight;
        // Clamped to the three slots of m_columns. With a view width of 1280, three columns stand
        // at 320, 640 and 960.
        const int32_t columns = section.m_columnCount < 0 ? 0 : section.m_columnCount > 3 ? 3 : section.m_columnCount;
        float rowHeight = 0.0f;
        for (int32_t i = 0; i < columns; ++i)
        {
            const float x = displayWidth / float(columns + 1) * float(i + 1);
            if (const KyCreditsEntry* column = AddEntry(section.m_columns[i], x, y))
                if (column->m_height + column->m_extraHeight > rowHeight)
                    rowHeight = column->m_height + column->m_extraHeight;
        }
        // The tallest column sets the row. In the first section the programming column has four
        // line feeds, so the next heading starts five line heights further down.
        y += rowHeight;
    }
    if (m_withNotice && m_logo != nullptr && m_entryCount > 0)
        if (KyCreditsEntry* notice = AddEntry(KyAttributionTexts::kMiddlewareNotice, displayWidth * 0.5f, y))
        {
            m_logo->SetPosition(-kLogoWidth * 0.5f, notice->m_y + notice->m_height);
            if (m_logo->GetParent() == nullptr)
                m_view->AddChild(m_logo.Get(), 0);
            // The logo and one and a half lines of space count towards the total height, so the
            // scroll does not end while the logo is still passing.
            notice->m_extraHeight = 1.5f * KyMenuUtils::GetFontLineHeight(kCreditsFont) + kLogoHeight;
            y = notice->m_y + notice->m_height + notice->m_extraHeight;
        }
    m_totalHeight = y;
}

// With a height of 720 the view starts at 360; at scroll position 2 it stands at 360 - 100 = 260.
void KyCreditsMenuItem::PlaceView() { m_view->SetPosition(0.0f, m_height * 0.5f - m_scrollPosition * kScrollRate); }

void KyCreditsMenuItem::ResetScroll()
{
    m_scrollPosition = 0.0f;
    PlaceView();
    m_view->ResetInterpolation();
    KyMenuItem::Tick(0.0f);
}

void KyCreditsMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (!m_held)
        m_scrollPosition += dt * m_scrollSpeed;
    // Tests where the last placement left the view. Once it is past the end it stays there, so
    // IsFinished remains true until ResetScroll.
    if (m_view->GetPosition().y >= -m_totalHeight - m_height * 0.5f)
        PlaceView();
}

bool KyCreditsMenuItem::IsFinished() { return -m_totalHeight - m_height * 0.5f > m_view->GetPosition().y; }

void KyCreditsMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (context == nullptr)
    {
        KyMenuItem::Render(renderer, context);
        return;
    }
    if (m_banded)
        KyMenuUtils::PushWorldRectScissor(context, 0.0f, m_bandTop, CreditsDisplayWidth(), m_bandBottom);
    KyMenuItem::Render(renderer, context);
    const float viewY = m_view->GetWorldPosition().y;
    for (const KyCreditsEntry& entry : m_entries)
    {
        if (entry.m_text == nullptr)
            continue;
        const float top = viewY + entry.m_y;
        // Skips blocks wholly outside the band; one that straddles an edge is still drawn and cut
        // by the scissor.
        if (m_banded && (top >= m_bandBottom || top + entry.m_height <= m_bandTop))
            continue;
        KyMenuUtils::DrawText(renderer, context, entry.m_x, top + entry.m_height * 0.5f, 1.0f, 1.0f, kCreditsFont,
                              kCreditsColour, entry.m_text, kCreditsAlignCentre);
    }
    // Must mirror the condition of the push above, or the scissor stack is left unbalanced.
    if (m_banded)
        context->PopScissorState();
}

void KyCreditsMenuItem::ReleaseLogo()
{
    if (m_logo == nullptr)
        return;
    if (m_logo->GetParent() != nullptr)
        m_view->RemoveChild(m_logo.Get());
    m_logo->Destroy();
    m_logo = nullptr;
}

void KyCreditsMenuItem::Destroy()
{
    // The logo goes first because ReleaseLogo detaches it through m_view.
    ReleaseLogo();
    if (m_view != nullptr)
    {
        RemoveChild(m_view.Get());
        m_view->Destroy();
        m_view = nullptr;
    }
    KyMenuItem::Destroy();
}
