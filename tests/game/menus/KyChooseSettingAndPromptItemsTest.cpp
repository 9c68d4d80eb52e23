// The per-user widgets a joining user answers: the save-slot prompt, the
// permadeath and difficulty choosers, and the countdown item, with the
// shipped menu clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
struct PromptAnswers
{
    std::vector<int32_t> answers;
    static void OnClosed(void* self, int32_t, int32_t answer)
    {
        static_cast<PromptAnswers*>(self)->answers.push_back(answer);
    }
};

class JoinWidgetsTest : public KyGlyphDataFixture
{
protected:
    void TearDown() override
    {
        for (auto& item : m_items)
            item->Destroy();
        m_items.clear();
        KyGlyphDataFixture::TearDown();
    }
    template <class T>
    T* Keep(T* item)
    {
        m_items.push_back(item);
        return item;
    }
    KyChooseSlotPromptMenuItem* ShowPrompt(const KyChooseSlotPromptSettings& settings, std::vector<const char*> lines,
                                           bool localise = false)
    {
        auto* prompt = Keep(new KyChooseSlotPromptMenuItem(&m_seats.m_users));
        prompt->SetSettings(settings);
        prompt->Show(0, int32_t(lines.size()), lines.data(), localise, &m_answers, &PromptAnswers::OnClosed, false);
        return prompt;
    }

    KyProfileTestUsers m_seats{1};
    PromptAnswers m_answers;
    std::vector<KySmartPointer<KyMenuItem>> m_items;
};
}  // namespace

TEST_F(JoinWidgetsTest, ThePromptsDefaultsAndItsLinesAnchors)
{
    const KyChooseSlotPromptSettings defaults;
    EXPECT_EQ(defaults.textColor, 0xDD83FFFFu);
    EXPECT_EQ(defaults.acceptLabelId, 4);
    EXPECT_EQ(defaults.backLabelId, 6);
    EXPECT_TRUE(defaults.showAccept && defaults.showBack);
    EXPECT_FALSE(defaults.holdToAccept);

    // Below four lines they sit at "body%u", from four on at "body5_%u".
    const struct
    {
        std::vector<const char*> lines;
        std::vector<std::string> anchors;
    } kCases[] = {{{"one", "two", "three"}, {"body0", "body1", "body2"}},
                  {{"a", "b", "c", "d"}, {"body5_0", "body5_1", "body5_2", "body5_3"}}};
    for (const auto& row : kCases)
    {
        KyChooseSlotPromptMenuItem* prompt = ShowPrompt(defaults, row.lines);
        ASSERT_EQ(prompt->GetLineCount(), int32_t(row.anchors.size()));
        for (int32_t i = 0; i < prompt->GetLineCount(); ++i)
        {
            EXPECT_EQ(prompt->GetLineAnchor(i), row.anchors[size_t(i)]);
            EXPECT_STREQ(prompt->GetLine(i), row.lines[size_t(i)]);
        }
    }
    // A key without a text is shown empty; an empty key is left out.
    KyChooseSlotPromptMenuItem* prompt = ShowPrompt(defaults, {"ksiNoSuchKeyAnywhere", "", nullptr}, true);
    ASSERT_EQ(prompt->GetLineCount(), 1);
    EXPECT_STREQ(prompt->GetLine(0), "");
}

TEST_F(JoinWidgetsTest, ThePromptsGuardsDelaysAndHold)
{
    KyChooseSlotPromptSettings settings;
    KyChooseSlotPromptMenuItem* prompt = ShowPrompt(settings, {"Sure?"});
    // Back within 0.1 s is consumed and ignored; accept is not time-guarded.
    EXPECT_TRUE(prompt->OnBack(0));
    EXPECT_TRUE(m_answers.answers.empty());
    prompt->Tick(0.05f);
    EXPECT_TRUE(prompt->OnBack(0));
    EXPECT_TRUE(m_answers.answers.empty());
    prompt->Tick(0.06f);
    EXPECT_TRUE(prompt->OnBack(0));
    EXPECT_EQ(m_answers.answers, (std::vector<int32_t>{1}));
    EXPECT_FALSE(prompt->IsShowing());

    // An accept delay of 2 s: half alpha and disabled, presses consumed unanswered.
    settings.acceptDelay = 2.0f;
    prompt = ShowPrompt(settings, {"Sure?"});
    prompt->Tick(0.5f);
    EXPECT_FLOAT_EQ(prompt->GetAcceptGlyph()->GetColorTransform().m_multiply[3], 0.5f);
    EXPECT_FALSE(prompt->GetAcceptGlyph()->IsEnabled());
    EXPECT_TRUE(prompt->OnAcceptSelection(0));
    EXPECT_EQ(m_answers.answers.size(), 1u);
    prompt->Tick(1.6f);
    EXPECT_FALSE(prompt->GetAcceptGlyph()->IsEnabled());  // the glyphs follow the time before the step
    prompt->Tick(0.016f);
    EXPECT_FLOAT_EQ(prompt->GetAcceptGlyph()->GetColorTransform().m_multiply[3], 1.0f);
    EXPECT_TRUE(prompt->GetAcceptGlyph()->IsEnabled());
    EXPECT_TRUE(prompt->OnAcceptSelection(0));
    EXPECT_EQ(m_answers.answers, (std::vector<int32_t>{1, 0}));

    // Hold to accept: a plain accept is not taken, the completed hold answers.
    settings = KyChooseSlotPromptSettings();
    settings.holdToAccept = true;
    prompt = ShowPrompt(settings, {"Hold"});
    EXPECT_FALSE(prompt->OnAcceptSelection(0));
    EXPECT_TRUE(prompt->IsShowing());
    EXPECT_TRUE(prompt->OnHoldSelectComplete(0));
    EXPECT_EQ(m_answers.answers, (std::vector<int32_t>{1, 0, 0}));

    // The prompt's user leaving backs it out.
    prompt = ShowPrompt(KyChooseSlotPromptSettings(), {"Gone"});
    prompt->Tick(0.2f);
    m_seats.User(0)->SetPlatformUser(nullptr);
    prompt->Tick(0.016f);
    EXPECT_EQ(m_answers.answers.back(), 1);
    EXPECT_FALSE(prompt->IsShowing());
    m_seats.User(0)->SetPlatformUser(&m_seats.m_platformUsers[0]);
}

// The glyphs stand at their card's places wherever the prompt is: inside a
// screen that lies off the origin (the staging screen's drop-out question
// stands at its panel's place on a screen at x 1280).
TEST_F(JoinWidgetsTest, ThePromptsGlyphsStandAtTheirCardsPlaces)
{
    KyChooseSlotPromptMenuItem* prompt = ShowPrompt(KyChooseSlotPromptSettings(), {"Drop out?"});
    KyMenuItem* screen = Keep(new KyMenuItem());
    screen->SetPosition(1280.0f, 0.0f);
    screen->AddChild(prompt, 0);
    prompt->SetPosition(160.0f, 360.0f);
    prompt->Tick(0.016f);
    ASSERT_NE(prompt->GetCard(), nullptr);
    KyMovieClipObject* card = prompt->GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    const struct
    {
        KyMenuItemButtonHelp* glyph;
        const char* anchor;
    } kGlyphs[] = {{prompt->GetAcceptGlyph(), "confirmation.prompt0"}, {prompt->GetBackGlyph(), "confirmation.prompt1"}};
    for (const auto& row : kGlyphs)
    {
        Math::KyVector3 at;
        const KyMovieClipRef place = card->GetChildByPath(row.anchor);
        ASSERT_TRUE(place.IsValid()) << row.anchor;
        place.GetWorldPosition(at);
        EXPECT_NEAR(row.glyph->GetWorldPosition().x, at.x, 0.01f) << row.anchor;
        EXPECT_NEAR(row.glyph->GetWorldPosition().y, at.y, 0.01f) << row.anchor;
    }
}

TEST_F(JoinWidgetsTest, ThePermadeathChoosersBoxesGuardAndValues)
{
    auto* chooser = Keep(new KyChoosePermadeathMenuItem(&m_seats.m_users, nullptr));
    EXPECT_EQ(chooser->GetSelection(), 0);
    EXPECT_EQ(chooser->GetValue(), 1);
    // Taken but ignored within 0.05 s of its making.
    EXPECT_TRUE(chooser->OnAcceptSelection(0));
    EXPECT_TRUE(chooser->OnBack(0));
    EXPECT_EQ(chooser->GetResult(), KyChooseSettingMenuItem::kChoosing);
    // Up and down both toggle; an unlisted value changes nothing.
    EXPECT_TRUE(chooser->OnNavigate(0, 1));
    EXPECT_EQ(chooser->GetValue(), 0);
    EXPECT_TRUE(chooser->OnNavigate(0, 0));
    EXPECT_EQ(chooser->GetValue(), 1);
    const struct
    {
        int32_t value;
        int32_t box;
    } kValues[] = {{0, 1}, {-1, 1}, {7, 1}, {1, 0}, {2, 0}};
    for (const auto& row : kValues)
    {
        chooser->SetValue(row.value);
        EXPECT_EQ(chooser->GetSelection(), row.box) << row.value;
    }
    chooser->Tick(0.06f);
    EXPECT_TRUE(chooser->OnAcceptSelection(0));
    EXPECT_EQ(chooser->GetResult(), KyChooseSettingMenuItem::kAccepted);
    // The highlighted box's title is bright, the other's dimmed.
    ASSERT_NE(chooser->FindText("box0_title"), nullptr);
    EXPECT_EQ(chooser->FindText("box0_title")->GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(chooser->FindText("box1_title")->GetColor(), KyChooseSettingMenuItem::kDimmedColour);
    EXPECT_NE(chooser->FindText("box0_title")->GetOwnerClip(), nullptr);
}

TEST_F(JoinWidgetsTest, TheDifficultyChooserWrapsAndShowsTheProfile)
{
    auto* chooser = Keep(new KyChooseDifficultyCategoryMenuItem(&m_seats.m_users, nullptr));
    EXPECT_EQ(chooser->GetSelection(), 1);
    EXPECT_EQ(chooser->GetValue(), 1);
    // Up: (s + 2) mod 3; down: (s + 1) mod 3; the value is 2 - box.
    const struct
    {
        int32_t direction;
        int32_t box;
    } kMoves[] = {{0, 0}, {0, 2}, {0, 1}, {1, 2}, {1, 0}, {1, 1}};
    for (const auto& move : kMoves)
    {
        EXPECT_TRUE(chooser->OnNavigate(0, move.direction));
        EXPECT_EQ(chooser->GetSelection(), move.box);
        EXPECT_EQ(chooser->GetValue(), 2 - move.box);
    }
    chooser->SetValue(-1);
    EXPECT_EQ(chooser->GetSelection(), 1);
    chooser->SetValue(0);
    EXPECT_EQ(chooser->GetSelection(), 2);

    // Without a profile: level 1, difficulty of the box, relic "default_assault".
    chooser->SetLocalUser(1);
    EXPECT_EQ(chooser->GetShownLevel(), 1);
    EXPECT_STREQ(chooser->GetShownRelic(), "default_assault");
    auto* permadeath = Keep(new KyChoosePermadeathMenuItem(&m_seats.m_users, nullptr));
    permadeath->SetLocalUser(1);
    EXPECT_EQ(permadeath->GetShownDifficulty(), 1);
    // With one: its level and difficulty.
    m_seats.m_profiles[0]->m_lifetimeScoreLevel = 7;
    m_seats.m_profiles[0]->SetDifficultyCategory(2);
    permadeath->SetLocalUser(0);
    EXPECT_EQ(permadeath->GetShownLevel(), 7);
    EXPECT_EQ(permadeath->GetShownDifficulty(), 2);

    chooser->Tick(0.06f);
    EXPECT_TRUE(chooser->OnBack(0));
    EXPECT_EQ(chooser->GetResult(), KyChooseSettingMenuItem::kBackedOut);
    chooser->SetPermadeathMode(0);
    EXPECT_EQ(chooser->GetPermadeathMode(), 0);
}

TEST_F(JoinWidgetsTest, TheCountdownShowsOneMoreThanTheWholeSecondsLeft)
{
    auto* timer = Keep(new KyPlayerSetupTimerMenuItem());
    ASSERT_NE(timer->GetImage()->GetClip(), nullptr);
    // SetTime(0) leaves it unused and hidden.
    timer->SetTime(0.0f);
    timer->Tick(0.016f);
    EXPECT_FALSE(timer->IsActive());
    EXPECT_FALSE(timer->IsExpired());
    EXPECT_FALSE(timer->GetImage()->IsVisible());

    timer->SetTime(9.5f);
    timer->Tick(0.25f);
    EXPECT_FLOAT_EQ(timer->GetRemainingTime(), 9.25f);
    EXPECT_EQ(timer->GetShownNumber(), 10);
    EXPECT_TRUE(timer->GetImage()->IsVisible());
    KyMovieClipObject* clip = timer->GetImage()->GetClip();
    KyMovieClipRef tens = clip->GetChildByPath("tens");
    KyMovieClipRef ones = clip->GetChildByPath("ones");
    KyMovieClipRef sweep = clip->GetChildByPath("clock");
    EXPECT_EQ(tens.GetCurrentFrame(), 1);
    EXPECT_EQ(ones.GetCurrentFrame(), ones.GetTotalFrames());  // the 0
    EXPECT_EQ(sweep.GetCurrentFrame(), uint16_t(float(sweep.GetTotalFrames()) * 0.75f + 1.0f));

    // Paused: the count holds.
    timer->Pause();
    timer->Tick(1.0f);
    EXPECT_FLOAT_EQ(timer->GetRemainingTime(), 9.25f);
    timer->Resume();
    // A step longer than the rest ends at exactly 0: expired at once, showing 01.
    timer->Tick(30.0f);
    EXPECT_EQ(timer->GetRemainingTime(), 0.0f);
    EXPECT_TRUE(timer->IsExpired());
    EXPECT_EQ(timer->GetShownNumber(), 1);
    timer->Reset();
    timer->Tick(0.016f);
    EXPECT_FALSE(timer->IsActive());
    EXPECT_FALSE(timer->GetImage()->IsVisible());
}

// With hold to accept the prompt follows its user's held select on the menu
// pad: the glyph shows the progress and a completed hold answers once.
TEST_F(JoinWidgetsTest, AHeldSelectOnTheUsersPadAnswersAHoldToAcceptPrompt)
{
    KyBaseGamePad* pad = m_seats.User(0)->FindGamePad("menu");
    ASSERT_NE(pad, nullptr);
    auto* found = dynamic_cast<KyInputActionHold*>(pad->FindAction(KyInputActionNames::kMenuHoldSelect));
    ASSERT_NE(found, nullptr);
    KyInputActionHold& hold = *found;
    KyChooseSlotPromptSettings settings;
    settings.holdToAccept = true;
    KyChooseSlotPromptMenuItem* prompt = ShowPrompt(settings, {"Hold"});
    // Released: nothing.
    for (int32_t i = 0; i < 30; ++i)
    {
        hold.Update(0.05f, false);
        prompt->Tick(0.05f);
    }
    EXPECT_TRUE(m_answers.answers.empty());
    for (int32_t i = 0; i < 200 && prompt->IsShowing(); ++i)
    {
        hold.Update(0.05f, true);
        prompt->Tick(0.05f);
    }
    EXPECT_FALSE(prompt->IsShowing());
    EXPECT_EQ(m_answers.answers, (std::vector<int32_t>{0}));
    for (int32_t i = 0; i < 10; ++i)
    {
        hold.Update(0.05f, true);
        prompt->Tick(0.05f);
    }
    EXPECT_EQ(m_answers.answers.size(), 1u) << "answered once";
}
