#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/options/KyOptionsMenuBase.h"

class KyCreditsMenuItem;
class KyMenuItemVideo;
class KyMenuItemView;

// The credits page ("CreditsMenu"): the scrolling credits with the middleware
// notice and its video logo, started again whenever they have run through and
// whenever a page opened over this one closes. Back leaves as on any page.
class KyOptionsCreditsMenu : public KyOptionsMenuBase
{
public:
    // The credits and the notices scroll between these screen heights, below
    // the title and above the back button's strip.
    static constexpr float kBandTop = 110.0f;
    static constexpr float kBandBottomMargin = 70.0f;

    KyOptionsCreditsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);
    ~KyOptionsCreditsMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnSuspend(const char* coveringState) override;
    void OnResume(const char* uncoveredFrom) override;

    KyCreditsMenuItem* GetCredits() const { return m_credits.Get(); }

private:
    KySmartPointer<KyCreditsMenuItem> m_credits;
};

// The attributions page ("AttributionsMenu"): the notices of the libraries
// and fonts in use, drawn with the screen font centred on the screen and
// rising from the bottom of the screen at 50 pixels a second, the video logo
// under the first; once the last has left the top they rise again from the
// bottom. They show only in the credits' band (below the title, above the
// back button).
class KyOptionsAttributionsMenu : public KyOptionsMenuBase
{
public:
    static constexpr float kTextScale = 0.55f;
    static constexpr float kScrollRate = 50.0f;

    KyOptionsAttributionsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                              const KyOptionsServices& services);
    ~KyOptionsAttributionsMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    KyMenuItemView* GetScrollView() const { return m_scrollView.Get(); }
    KyMenuItemVideo* GetLogo() const { return m_logo.Get(); }
    float GetTotalHeight() const { return m_totalHeight; }
    float GetTextHeight(int32_t index) const { return m_textHeights[index]; }
    float GetTextSpacing(int32_t index) const { return m_textSpacings[index]; }
    // How many texts the last Render drew (texts wholly outside the band are skipped).
    int32_t GetDrawnTextCount() const { return m_drawnTexts; }

private:
    void ReleaseLogo();
    void RestartScroll();

    KySmartPointer<KyMenuItemView> m_scrollView;
    KySmartPointer<KyMenuItemVideo> m_logo;
    float m_totalHeight = 0.0f;
    float m_elapsed = 0.0f;
    float m_textHeights[16] = {};
    float m_textSpacings[16] = {};
    int32_t m_drawnTexts = 0;
};
