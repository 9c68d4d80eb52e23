// The credits list and the two pages that only show text: the credits page
// with the scrolling list and the attributions page with the libraries'
// notices, each looping until the player leaves.
#include <gtest/gtest.h>

#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/KyAttributionTexts.h"
#include "game/menus/KyCreditsMenuItem.h"
#include "game/menus/KyCreditsMenuItemDefs.h"
#include "game/menus/options/KyOptionsCreditsPages.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
constexpr float kCreditsFrame = 1.0f / 60.0f;

class CreditsPagesTest : public KyOptionsTest::PagesFixture
{
public:
    void SetUp() override
    {
        PagesFixture::SetUp();
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    }
    void TearDown() override
    {
        PagesFixture::TearDown();
        KyMenuTestFonts::Release();
    }
    // Seconds until the item reports the end of its list (-1 when it never does).
    static float SecondsToFinish(KyCreditsMenuItem& item, float limit)
    {
        for (float t = 0.0f; t < limit; t += kCreditsFrame)
        {
            item.Tick(kCreditsFrame);
            if (item.IsFinished())
                return t;
        }
        return -1.0f;
    }
};
}  // namespace

TEST_F(CreditsPagesTest, TheListLaysOutEverySectionAndRisesAtFiftyUnitsASecondTimesItsSpeed)
{
    KySmartPointer<KyCreditsMenuItem> slow(new KyCreditsMenuItem(1280.0f, 720.0f, false));
    KySmartPointer<KyCreditsMenuItem> fast(new KyCreditsMenuItem(1280.0f, 720.0f, false));
    slow->Configure();
    fast->Configure();
    fast->SetScrollSpeed(2.0f);
    // Every heading and every column of the table, nothing else (no notice).
    int32_t expected = 0;
    for (const KyCreditsMenuItemDefs::Section& section : KyCreditsMenuItemDefs::kSections)
        expected += 1 + section.m_columnCount;
    EXPECT_EQ(slow->GetEntryCount(), expected);
    EXPECT_EQ(slow->GetLogo(), nullptr);
    // Headings come before their columns, each section below the last.
    EXPECT_LT(slow->GetEntry(0).m_y, slow->GetEntry(1).m_y);
    EXPECT_EQ(slow->GetEntry(1).m_y, slow->GetEntry(2).m_y);
    EXPECT_GT(slow->GetTotalHeight(), 0.0f);
    // Each block is as tall as it is drawn (a line height a line, the empty
    // one after a closing line feed too), and the next row starts below it:
    // a heading never shares a line with the names under it.
    for (int32_t i = 0; i < slow->GetEntryCount(); ++i)
    {
        const KyCreditsEntry& entry = slow->GetEntry(i);
        int32_t lines = 1;
        for (const char* p = entry.m_text; *p != '\0'; ++p)
            lines += *p == '\n' ? 1 : 0;
        EXPECT_FLOAT_EQ(entry.m_height, 32.0f * float(lines)) << entry.m_text;
        for (int32_t j = i + 1; j < slow->GetEntryCount(); ++j)
        {
            if (slow->GetEntry(j).m_y != entry.m_y)
            {
                EXPECT_GE(slow->GetEntry(j).m_y, entry.m_y + entry.m_height) << entry.m_text << " / "
                                                                              << slow->GetEntry(j).m_text;
            }
        }
    }

    // It starts with its first line at the lower edge and rises 50 a second.
    EXPECT_FLOAT_EQ(slow->GetView()->GetPosition().y, 360.0f);
    slow->Tick(1.0f);
    EXPECT_FLOAT_EQ(slow->GetView()->GetPosition().y, 310.0f);
    slow->ResetScroll();
    const float slowEnd = SecondsToFinish(*slow, 600.0f);
    const float fastEnd = SecondsToFinish(*fast, 600.0f);
    ASSERT_GT(slowEnd, 0.0f);
    EXPECT_NEAR(fastEnd, slowEnd * 0.5f, 2.0f * kCreditsFrame);
    EXPECT_NEAR(slowEnd, (slow->GetTotalHeight() + 720.0f) / 50.0f, 2.0f * kCreditsFrame);

    // Held, it keeps its place.
    slow->ResetScroll();
    slow->SetHeld(true);
    slow->Tick(3.0f);
    EXPECT_FLOAT_EQ(slow->GetView()->GetPosition().y, 360.0f);
    slow->Destroy();
    fast->Destroy();
}

TEST_F(CreditsPagesTest, OnlyTheListWithTheNoticeEndsWithTheNoticeAndTheLogoUnderIt)
{
    KySmartPointer<KyCreditsMenuItem> item(new KyCreditsMenuItem(1280.0f, 720.0f, true));
    item->Configure();
    ASSERT_NE(item->GetLogo(), nullptr);
    EXPECT_EQ(item->GetLogo()->GetParent(), item->GetView());
    const KyCreditsEntry& notice = item->GetEntry(item->GetEntryCount() - 1);
    EXPECT_STREQ(notice.m_text, KyAttributionTexts::kMiddlewareNotice);
    EXPECT_FLOAT_EQ(item->GetLogo()->KyDisplayNodeObject::GetPosition().y, notice.m_y + notice.m_height);
    EXPECT_FLOAT_EQ(item->GetLogo()->KyDisplayNodeObject::GetPosition().x, -KyCreditsMenuItem::kLogoWidth * 0.5f);
    EXPECT_FLOAT_EQ(item->GetTotalHeight(), notice.m_y + notice.m_height + notice.m_extraHeight);
    EXPECT_GT(notice.m_extraHeight, KyCreditsMenuItem::kLogoHeight);
    item->ReleaseLogo();
    EXPECT_EQ(item->GetLogo(), nullptr);
    item->Destroy();
}

TEST_F(CreditsPagesTest, WithoutTextsTheListIsEmptyAndFinishedAtOnce)
{
    KyLocalizationManager::DestroyInstance();
    KySmartPointer<KyCreditsMenuItem> item(new KyCreditsMenuItem(1280.0f, 720.0f, true));
    item->Configure();
    EXPECT_EQ(item->GetEntryCount(), 0);
    EXPECT_FLOAT_EQ(item->GetTotalHeight(), 0.0f);
    item->Tick(kCreditsFrame);
    EXPECT_FALSE(item->IsFinished());  // still on its way past the upper edge
    EXPECT_GT(SecondsToFinish(*item, 20.0f), 0.0f);
    item->Destroy();
}

TEST_F(CreditsPagesTest, TheCreditsPageRunsTheListAgainWhenItEndsAndWhenUncovered)
{
    auto* page = new KyOptionsCreditsMenu(&m_gameUsers, nullptr, m_services);
    Open("CreditsMenu", page);
    KyCreditsMenuItem* credits = page->GetCredits();
    ASSERT_NE(credits, nullptr);
    ASSERT_GT(credits->GetEntryCount(), 0);
    ASSERT_NE(credits->GetLogo(), nullptr);
    // Run to the end: the page starts the list again instead of showing nothing.
    const float toEnd = (credits->GetTotalHeight() + 720.0f) / 50.0f;
    Tick(toEnd + 0.5f);
    EXPECT_LT(credits->GetScrollPosition(), 1.0f);
    EXPECT_FALSE(credits->IsFinished());

    // A page opened over it and closed again: the list starts from the bottom.
    Tick(2.0f);
    m_menus->PushMenu(KyOptionsMenuBase::kPromptMenuName);
    Tick(0.1f);
    m_menus->PopMenu(KyOptionsMenuBase::kPromptMenuName);
    Tick(kCreditsFrame);
    EXPECT_LT(credits->GetScrollPosition(), 0.1f);

    // Leaving stops the logo.
    m_menus->PopMenu("CreditsMenu");
    Tick(0.1f);
    EXPECT_EQ(credits->GetLogo(), nullptr);
}

TEST_F(CreditsPagesTest, TheAttributionsRiseFromTheBottomDrawOnlyWhatIsOnScreenAndLoop)
{
    auto* page = new KyOptionsAttributionsMenu(&m_gameUsers, nullptr, m_services);
    Open("AttributionsMenu", page);
    ASSERT_NE(page->GetLogo(), nullptr);
    KyMenuItemVideo* firstLogo = page->GetLogo();
    for (int32_t i = 0; i < KyAttributionTexts::kTextCount; ++i)
        EXPECT_GT(page->GetTextHeight(i), 0.0f) << i;
    // The logo sits under the first text and the first spacing makes room for it.
    EXPECT_FLOAT_EQ(page->GetLogo()->KyDisplayNodeObject::GetPosition().y, page->GetTextHeight(0));
    EXPECT_GT(page->GetTextSpacing(0), KyCreditsMenuItem::kLogoHeight);
    EXPECT_FLOAT_EQ(page->GetTextSpacing(1), 0.0f);

    // The texts stand centred on the screen, so that their widest lines read whole.
    EXPECT_FLOAT_EQ(page->GetScrollView()->GetPosition().x, 640.0f);
    for (int32_t i = 0; i < KyAttributionTexts::kTextCount; ++i)
        EXPECT_LE(KyMenuTestFonts::Measure(KyAttributionTexts::kTexts[i], KyOptionsAttributionsMenu::kTextScale).m_width,
                  1280.0f - 40.0f)
            << i;
    EXPECT_FLOAT_EQ(page->GetLogo()->KyDisplayNodeObject::GetPosition().x, -KyCreditsMenuItem::kLogoWidth * 0.5f);

    KyRenderer renderer;
    KyNullRenderContext context;
    // Just entered (one frame ticked): the texts wait below the band they show in.
    const float start = page->GetScrollView()->GetPosition().y;
    EXPECT_NEAR(start, 720.0f - 50.0f * kCreditsFrame, 0.01f);
    page->Render(&renderer, &context);
    EXPECT_EQ(page->GetDrawnTextCount(), 0);
    Tick(2.0f);
    EXPECT_NEAR(page->GetScrollView()->GetPosition().y, start - 100.0f, 1.0f);
    // Risen into the band, the first one shows, the others wait below it.
    page->Render(&renderer, &context);
    EXPECT_EQ(page->GetDrawnTextCount(), 1);
    // Once the first text with the logo has left the top it is no longer drawn.
    const float firstBlock = page->GetTextHeight(0) + page->GetTextSpacing(0);
    for (int i = 0; i < 10000 && page->GetScrollView()->GetPosition().y > -firstBlock - 1.0f; ++i)
        Tick(kCreditsFrame);
    page->Render(&renderer, &context);
    EXPECT_GE(page->GetDrawnTextCount(), 1);
    EXPECT_LT(page->GetDrawnTextCount(), KyAttributionTexts::kTextCount);

    // Once the last text has left the top the texts rise again from the bottom.
    Tick((page->GetTotalHeight() - firstBlock) / 50.0f + 0.2f);
    EXPECT_GT(page->GetScrollView()->GetPosition().y, 700.0f);

    // Leaving releases the logo; coming back lays out again with a new one.
    m_menus->PopMenu("AttributionsMenu");
    Tick(0.1f);
    EXPECT_EQ(page->GetLogo(), nullptr);
    m_menus->PushMenu("AttributionsMenu");
    Tick(kCreditsFrame);
    ASSERT_NE(page->GetLogo(), nullptr);
    EXPECT_NE(page->GetLogo(), firstLogo);
    EXPECT_NEAR(page->GetScrollView()->GetPosition().y, 720.0f - 50.0f * kCreditsFrame, 0.01f);
}
