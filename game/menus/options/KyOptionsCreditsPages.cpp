/*
 * Shows two endlessly scrolling text pages. The credits page leaves layout and scrolling to a
 * credits item and restarts it when it finishes. The attributions page does its own work: OnEnter
 * measures the texts and creates the logo video, Tick moves a scroll view up by elapsed time, and
 * Render draws the logo and the visible texts from that view's position. Both keep to the same
 * band between header and footer, and both release the logo when the page exits or is destroyed.
 */
#include "game/menus/options/KyOptionsCreditsPages.h"

#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyAttributionTexts.h"
#include "game/menus/KyCreditsMenuItem.h"

namespace
{
// Measuring and drawing must use the same font, or the stored block heights would not fit the
// drawn texts.
constexpr int32_t kNoticeFont = 0;
constexpr uint32_t kNoticeColour = 0xFFFFFFFFu;
constexpr int32_t kNoticeAlignCentre = 2;

// The engine's view in pixels; the options pages' own size without an engine.
float PageViewWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                                : KyOptionsMenuBase::kViewWidth;
}

float PageViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight())
                                                                 : KyOptionsMenuBase::kViewHeight;
}
}  // namespace

// --- credits -----------------------------------------------------------------

KyOptionsCreditsMenu::KyOptionsCreditsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                           const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    const float width = PageViewWidth();
    const float height = PageViewHeight();
    m_credits = new KyCreditsMenuItem(width, height, true);
    m_credits->SetPosition(width * 0.5f, height * 0.5f);
    // Limits drawing to the band between the top offset and the bottom margin, which the
    // attributions page uses too.
    m_credits->SetDrawBand(kBandTop, height - kBandBottomMargin);
    AddItem(m_credits.Get());
    GetRootView()->SetInterpolationAllowed(true);
    SetHeaderVisible(false);
}

// Covers a page that is destroyed without having gone through OnExit.
KyOptionsCreditsMenu::~KyOptionsCreditsMenu()
{
    if (m_credits != nullptr)
        m_credits->ReleaseLogo();
}

void KyOptionsCreditsMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiCredits");
    m_credits->Configure();
}

void KyOptionsCreditsMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    // Starts the credits again from the beginning, so the page runs until the user leaves it.
    if (m_credits->IsFinished())
        m_credits->ResetScroll();
}

void KyOptionsCreditsMenu::OnSuspend(const char* coveringState) { KyOptionsMenuBase::OnSuspend(coveringState); }

// After another state has covered the page, the credits start over instead of continuing from
// where they were.
void KyOptionsCreditsMenu::OnResume(const char* uncoveredFrom)
{
    m_credits->ResetScroll();
    KyOptionsMenuBase::OnResume(uncoveredFrom);
}

void KyOptionsCreditsMenu::OnExit(const char* nextState)
{
    m_credits->ReleaseLogo();
    KyOptionsMenuBase::OnExit(nextState);
}

// --- attributions ------------------------------------------------------------

KyOptionsAttributionsMenu::KyOptionsAttributionsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                     const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    GetRootView()->SetInterpolationAllowed(true);
    m_scrollView = new KyMenuItemView(GetRootView()->GetWidth(), GetRootView()->GetHeight());
    // Centred, so that the widest line reads whole.
    m_scrollView->SetPosition(PageViewWidth() * 0.5f, PageViewHeight() * 0.5f);
    m_scrollView->SetInterpolationAllowed(true);
    AddItem(m_scrollView.Get());
    SetHeaderVisible(false);
}

KyOptionsAttributionsMenu::~KyOptionsAttributionsMenu() { ReleaseLogo(); }

// Called from OnEnter, OnExit, OnDestroy and the destructor, in whatever combination occurs: the
// null test makes every call after the first do nothing. The logo is taken off its parent before
// it is destroyed, so the scroll view keeps no dead child.
void KyOptionsAttributionsMenu::ReleaseLogo()
{
    if (m_logo == nullptr)
        return;
    if (m_logo->GetParent() != nullptr)
        m_logo->GetParent()->RemoveChild(m_logo.Get());
    m_logo->Destroy();
    m_logo = nullptr;
}

void KyOptionsAttributionsMenu::RestartScroll()
{
    m_elapsed = 0.0f;
    // Starts with the first text's top at the lower edge of the view, so the content rises into
    // the band from below.
    m_scrollView->SetPosition(m_scrollView->GetPosition().x, PageViewHeight());
    // Without this, the jump from the end back to the start could be drawn as a fast movement
    // between the two positions.
    m_scrollView->ResetInterpolation();
}

void KyOptionsAttributionsMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    // A new video is made on each entry, so one left from an earlier entry must go first.
    ReleaseLogo();
    m_logo = new KyMenuItemVideo(KyCreditsMenuItem::kLogoWidth, KyCreditsMenuItem::kLogoHeight,
                                 KyCreditsMenuItem::kLogoVideo, nullptr);
    m_logo->SetPosition(-KyCreditsMenuItem::kLogoWidth * 0.5f, 0.0f);
    m_logo->SetScale(1.0f, 1.0f);
    m_logo->SetItemFlag(KyMenuItem::kItemFocusable, false);
    m_logo->RegisterCallback(1.0f, 1);
    SetTitle("ksiAttribution");
    m_totalHeight = 0.0f;
    const float line = KyMenuUtils::GetFontLineHeight(kNoticeFont);
    for (int32_t i = 0; i < KyAttributionTexts::kTextCount; ++i)
    {
        const char* text = KyAttributionTexts::kTexts[i];
        float width = 0.0f;
        float height = 0.0f;
        // Only the success of the measurement is used; the height comes from BlockHeight below. A
        // text that fails adds nothing to m_totalHeight.
        if (!KyMenuUtils::MeasureText(kNoticeFont, text, uint32_t(std::strlen(text)), kTextScale, kTextScale, width,
                                      height))
            continue;  // keeps what it had
        // The block as drawn, so that no text reaches into the next.
        m_textHeights[i] = KyCreditsMenuItem::BlockHeight(kNoticeFont, text, kTextScale);
        if (i == 0)
        {
            // The logo plays just under the first text, centred as the texts are.
            m_logo->SetPosition(-KyCreditsMenuItem::kLogoWidth * 0.5f, m_textHeights[0] + m_totalHeight);
            if (m_logo->GetParent() == nullptr)
                m_scrollView->AddChild(m_logo.Get(), 0);
            // Leaves room for the logo and one and a half lines. With a first block of 100, a
            // scaled line of 20 and a logo of 200, the logo starts at 100 and the second text at
            // 100 + 230 = 330.
            m_textSpacings[0] = 1.5f * kTextScale * line + KyCreditsMenuItem::kLogoHeight;
        }
        else
        {
            m_textSpacings[i] = 0.0f;
        }
        m_totalHeight += m_textHeights[i] + m_textSpacings[i];
    }
    RestartScroll();
}

void KyOptionsAttributionsMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    m_elapsed += dt;
    // Computed from the total elapsed time and not by adding to the last position, so rounding
    // does not build up over a long scroll.
    m_scrollView->SetPosition(m_scrollView->GetPosition().x, PageViewHeight() - m_elapsed * kScrollRate);
    // The end is reached when the whole content has passed the top of the view. With a view of 720
    // and a content height of 2000, the scroll covers 2720 before it restarts.
    if (m_scrollView->GetPosition().y < -m_totalHeight)
        RestartScroll();
}

void KyOptionsAttributionsMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The scroll view (the logo) draws inside the band, with the texts.
    const bool shown = m_scrollView->IsVisible();
    // Hidden during the base call so that the logo is not drawn outside the band there, then
    // restored and rendered under the scissor below.
    m_scrollView->SetVisible(false);
    KyOptionsMenuBase::Render(renderer, context);
    m_scrollView->SetVisible(shown);
    m_drawnTexts = 0;
    if (context == nullptr || !shown)
        return;
    const float top = KyOptionsCreditsMenu::kBandTop;
    const float bottom = PageViewHeight() - KyOptionsCreditsMenu::kBandBottomMargin;
    KyMenuUtils::PushWorldRectScissor(context, 0.0f, top, PageViewWidth(), bottom);
    m_scrollView->Render(renderer, context);
    const Math::KyVector3& at = m_scrollView->GetWorldPosition();
    float y = at.y;
    for (int32_t i = 0; i < KyAttributionTexts::kTextCount; ++i)
    {
        // Keeps a text if any part of it is inside the band; the scissor cuts off the rest. A text
        // from 90 to 190 with the band's top at 100 is still drawn.
        if (y < bottom && y + m_textHeights[i] > top)
        {
            KyMenuUtils::DrawText(renderer, context, at.x, y + m_textHeights[i] * 0.5f, kTextScale, kTextScale,
                                  kNoticeFont, kNoticeColour, KyAttributionTexts::kTexts[i], kNoticeAlignCentre);
            ++m_drawnTexts;
        }
        // Advances for skipped texts too, since each position is the sum of all heights and
        // spacings before it.
        y += m_textHeights[i] + m_textSpacings[i];
    }
    // Pairs with PushWorldRectScissor above. A new early return between the two would leave the
    // scissor active for later drawing.
    context->PopScissorState();
}

void KyOptionsAttributionsMenu::OnExit(const char* nextState)
{
    ReleaseLogo();
    KyOptionsMenuBase::OnExit(nextState);
}

void KyOptionsAttributionsMenu::OnDestroy() { ReleaseLogo(); }
