// The options page base on a small page of its own: what reaches the user's
// record on back, the tooltip's delay, when the list scrolls, the reset
// question and back during a press.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnline.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
// Gore on a toggle and the effects volume on a slider, both into the live record.
class ProbePage : public KyOptionsMenuBase
{
public:
    ProbePage(KyGameUserManagerBase* users, const KyOptionsServices& services, int32_t extraRows)
        : KyOptionsMenuBase(users, nullptr, services)
    {
        m_gore = AddToggle("ksiGore", "default");
        m_gore->GetAcceptedListeners().Add(
            [](void* self, int32_t) {
                auto* page = static_cast<ProbePage*>(self);
                page->GetGamePreferences()->m_gore = page->m_gore->GetValue() ? 1 : 0;
            },
            this);
        for (int32_t i = 0; i < extraRows; ++i)
            AddButton("ksiCredits", "default");
        AddResetToDefaultsButton("default");
    }
    void OnEnter(const char* previous) override
    {
        m_gore->SetValue(GetGamePreferences()->m_gore != 0);
        KyOptionsMenuBase::OnEnter(previous);
    }
    void ResetToDefaults() override { ++m_resets; }

    KyOptionsToggleButtonMenuItem* m_gore = nullptr;
    int m_resets = 0;
};

class OptionsMenuBaseTest : public KyOptionsTest::PagesFixture
{
public:
    ProbePage* OpenProbe(int32_t extraRows = 0)
    {
        m_page = new ProbePage(&m_gameUsers, m_services, extraRows);
        Open("ProbeMenu", m_page);
        return m_page;
    }
    ProbePage* m_page = nullptr;
};
}  // namespace

TEST_F(OptionsMenuBaseTest, BackCommitsOnlyWhatChangedIntoTheUsersOwnRecord)
{
    const struct
    {
        const char* name;
        void (*change)(OptionsMenuBaseTest&);
        int userSets;
        int liveCalls;
        bool goreChanged;
        float ownSfx;
    } kCases[] = {
        {"nothing changed", [](OptionsMenuBaseTest&) {}, 0, 0, false, 1.0f},
        {"a change and its revert",
         [](OptionsMenuBaseTest& t) {
             t.Live().m_sfxVolume = 0.25f;
             t.Live().m_sfxVolume = 1.0f;
         },
         0, 0, false, 1.0f},
        {"the effects volume",
         [](OptionsMenuBaseTest& t) { t.Live().m_sfxVolume = 0.25f; }, 1, 1, false, 0.25f},
        {"gore through its toggle",
         [](OptionsMenuBaseTest& t) {
             t.m_page->m_gore->OnAcceptSelection(0);
             t.Tick(0.3f);
         },
         1, 1, true, 1.0f},
    };
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.name);
        // The user's own music differs from the live one: only changed bytes may reach the record.
        Own()->m_musicVolume = 0.3f;
        Own()->m_sfxVolume = 1.0f;
        Live() = KyGamePreferences();
        OpenProbe();
        m_liveCalls.clear();
        m_userSets = 0;
        row.change(*this);
        EXPECT_TRUE(m_page->OnBack(0));
        EXPECT_EQ(m_userSets, row.userSets);
        // A commit stores the record (the manager merges again and tells the
        // listeners), then tells them itself with the gore change flagged.
        ASSERT_EQ(m_liveCalls.empty(), row.liveCalls == 0);
        if (row.liveCalls > 0)
        {
            EXPECT_EQ(m_liveCalls.back().record, &Live()) << "listeners hear the live record";
            EXPECT_EQ(m_liveCalls.back().goreChanged, row.goreChanged);
        }
        EXPECT_FALSE(m_preferences.HasGoreChanged());
        EXPECT_FLOAT_EQ(Own()->m_sfxVolume, row.ownSfx);
        EXPECT_FLOAT_EQ(Own()->m_musicVolume, 0.3f);
        m_menus->Tick(1.0f / 60.0f);
        EXPECT_FALSE(m_page->IsActive());
        m_menus->UnRegisterMenu("ProbeMenu");
    }
}

TEST_F(OptionsMenuBaseTest, TheTooltipShowsHalfASecondAfterTheFocusSettles)
{
    OpenProbe();
    ASSERT_EQ(m_page->GetList()->GetFocusedItem(0), m_page->m_gore);
    Tick(0.4f);
    EXPECT_EQ(m_page->GetTooltipText(), nullptr);
    Tick(0.15f);
    ASSERT_NE(m_page->GetTooltipText(), nullptr);
    EXPECT_STREQ(m_page->GetTooltipText(), "Show blood and gore.");
    // The reset row has no tooltip: moving there hides the box.
    m_page->OnNavigate(0, 1);
    Tick(0.6f);
    EXPECT_EQ(m_page->GetTooltipText(), nullptr);
}

// A tooltip longer than its box wraps at spaces into at most two lines, and
// one that two lines cannot hold shrinks until they do: it reads whole.
TEST_F(OptionsMenuBaseTest, ALongTooltipWrapsIntoTwoLinesAndShrinksToItsBox)
{
    // The test font: 'A' 22, 'B' 20 and the space 10 wide, so "AB" is 42.
    ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    const struct
    {
        const char* text;
        float width;
        int32_t lines;
        const char* expected;
    } kCases[] = {
        {"AB AB AB AB", 120.0f, 2, "AB AB\nAB AB"},
        {"AB AB AB AB AB AB", 100.0f, 2, "AB AB\nAB AB AB AB"},  // the last line takes the rest
        {"AB AB AB", 100.0f, 3, "AB AB\nAB"},
        {"AB AB", 200.0f, 2, "AB AB"},                 // fits: unchanged
        {"ABABABABAB", 50.0f, 2, "ABABABABAB"},        // one word keeps its line
        {"AB ABABABABAB AB", 60.0f, 3, "AB\nABABABABAB\nAB"},
        {"", 100.0f, 2, ""},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(KyOptionsMenuBase::WrapText(c.text, c.width, 1.0f, c.lines).CStr(), c.expected)
            << c.text << " in " << c.width;

    KySmartPointer<KyMenuItemLabel> label(new KyMenuItemLabel(0));
    const auto fits = [&](const char* text, float width) {
        const float scale = KyOptionsMenuBase::FitTooltipText(label.Get(), text, width);
        int32_t lines = 1;
        for (const char* p = label->GetText(); *p != '\0'; ++p)
            lines += *p == '\n' ? 1 : 0;
        EXPECT_LE(lines, KyOptionsMenuBase::kTooltipLines) << text;
        EXPECT_LE(label->GetTextWidth() * label->GetScale().x, width + 0.01f) << text;
        return scale;
    };
    EXPECT_FLOAT_EQ(fits("AB AB", 200.0f), KyOptionsMenuBase::kTooltipScale) << "a short tip keeps its size";
    EXPECT_FLOAT_EQ(fits("AB AB AB AB", 80.0f), KyOptionsMenuBase::kTooltipScale) << "two lines hold it";
    const float smaller = fits("AB AB AB AB AB AB", 80.0f);
    EXPECT_LT(smaller, KyOptionsMenuBase::kTooltipScale) << "three lines' worth shrinks";
    EXPECT_GT(smaller, 0.3f);
    label->Destroy();
    KyMenuTestFonts::Release();
}

TEST_F(OptionsMenuBaseTest, TheHeaderNamesTheControllingUsersAccountButNobodyInTheTradeShowMode)
{
    ASSERT_TRUE(PlatformOnline::Init(::testing::TempDir().append("/ky_options_header").c_str()));
    PlatformOnline::SetPersonaName("Ada");
    PlatformUser account;
    KyGameUser* user = m_gameUsers.GetLocalGameUserIncludingOnHold(0);
    ASSERT_NE(user, nullptr);
    user->SetPlatformUser(&account);
    OpenProbe();
    EXPECT_STREQ(m_page->GetNameLabel()->GetText(), "Ada");
    // A later name reaches the header on the next tick.
    PlatformOnline::SetPersonaName("Bea");
    PlatformUser renamed;
    user->SetPlatformUser(&renamed);
    Tick(0.05f);
    EXPECT_STREQ(m_page->GetNameLabel()->GetText(), "Bea");
    m_seats.m_playMode = 1;
    Tick(0.05f);
    EXPECT_EQ(m_page->GetNameLabel()->GetText(), nullptr);
    user->SetPlatformUser(nullptr);
    PlatformOnline::Shutdown();
}

TEST_F(OptionsMenuBaseTest, TheListScrollsOnlyWhenItsContentReachesMostOfTheScreen)
{
    // Rows until content + 88.55 reaches 0.85 of the 720-pixel screen.
    auto* probe = new KyOptionsButtonMenuItem();
    const float row = probe->GetHeight();
    const float reset = row + 20.0f;
    const int32_t fitting = int32_t((0.85f * 720.0f - KyOptionsMenuBase::kListTop - reset) / row) - 1;
    probe->Destroy();
    for (const int32_t extra : {fitting - 1, fitting + 1})
    {
        OpenProbe(extra);
        const float content = float(extra + 1) * row + reset;
        EXPECT_EQ(m_page->IsScrollable(), content + KyOptionsMenuBase::kListTop >= 0.85f * 720.0f) << extra;
        m_page->OnBack(0);
        m_menus->Tick(1.0f / 60.0f);
        m_menus->UnRegisterMenu("ProbeMenu");
    }
}

TEST_F(OptionsMenuBaseTest, OnlyAYesToTheResetQuestionResetsAndBackWaitsForAPress)
{
    OpenProbe();
    for (const int32_t answer : {1, 2, 0})
    {
        KyOptionsMenuBase* page = m_page;
        page->GetList()->FocusItem(page->GetList()->GetFocusListEntry(1), 0);
        page->GetList()->GetFocusListEntry(1)->OnAcceptSelection(0);
        Tick(0.3f);
        ASSERT_TRUE(m_menus->IsMenuActive(KyOptionsMenuBase::kPromptMenuName)) << answer;
        m_prompt->AnswerPrompt(answer);
        Tick(0.05f);
    }
    EXPECT_EQ(m_page->m_resets, 1);
    // While the toggle's press runs, back is refused and the page stays.
    m_page->m_gore->OnAcceptSelection(0);
    EXPECT_FALSE(m_page->OnBack(0));
    EXPECT_TRUE(m_page->IsActive());
    Tick(0.3f);
    EXPECT_TRUE(m_page->OnBack(0));
}
