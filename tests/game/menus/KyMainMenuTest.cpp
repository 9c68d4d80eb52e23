// The main menu over the shipped clips and video: its four choices, where
// each leads, the quit question, Back, the background video and the
// pointer's areas.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyLocalizedText.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyLeaderboardMenuItem.h"
#include "game/menus/KyMainMenu.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/engine/ui/KyVideoTestSupport.h"

namespace
{
// The game's side as the menu sees it.
struct MainMenuTestHost : IKyMainMenuHost
{
    int32_t GetPlayMode() const override { return playMode; }
    bool IsLoadingScreenShowing() const override { return loading; }
    void HideLoadingScreen() override { ++hides; }
    void QuitGame() override { ++quits; }
    void ResetForDirectPlay() override { ++resets; }
    void SetPastTitleScreen() override { ++pastTitle; }

    int32_t playMode = 0;
    bool loading = false;
    int hides = 0;
    int quits = 0;
    int resets = 0;
    int pastTitle = 0;
};

class MainMenuTest : public KyMenuTest::VideoFixture
{
protected:
    void SetUp() override
    {
        VideoFixture::SetUp();
        // The main menu's screen and its four choices hold many clips.
        KyMenuAnimData::InitPools(4096);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
        KyVideoManager* videos = KyVideoManager::GetInstance();
        ASSERT_TRUE(videos->Initialize(nullptr));
        ASSERT_TRUE(videos->AddVideoMetadata("video_mainmenu_01", "video\\video_mainmenu_01.bk2", false));
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyMediumMenu", new KyEmptyMenu(nullptr, nullptr), 1));
        for (const char* page : {"ContiguousMenu", "PlayerStagingMenu", "InitialInteractiveMenu"})
            ASSERT_TRUE(m_menus->RegisterMenu(page, new KyEmptyMenu(nullptr, nullptr), 0));
        ASSERT_TRUE(m_menus->RegisterMenu("OptionsMenu", new KyEmptyMenu(nullptr, nullptr), 1));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_menu = new KyMainMenu(nullptr, nullptr, m_menus, nullptr, nullptr, nullptr, nullptr, &m_host);
        ASSERT_TRUE(m_menus->RegisterMenu("MainMenu", m_menu, 0));
    }
    void TearDown() override
    {
        m_menus->SetCamera(nullptr);
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMenuAnimData::ReleaseClips();
        KyMenuTestFonts::Release();
        VideoFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    void Open()
    {
        m_menus->PushMenu("MainMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("MainMenu"));
    }
    void Tick(float dt)
    {
        KyVideoManager::GetInstance()->Update(dt);
        m_menus->Tick(dt);
    }
    KyMenuItemInternalButton* Button(int32_t choice) const { return m_menu->GetChoice(choice).m_button; }
    // Chooses by pad: the focus starts on local play; up and down move it.
    void Choose(int32_t choice)
    {
        const int32_t kUp = 0, kDown = 1;
        for (int32_t step = 0; step < 8 && !Button(choice)->IsFocusedBy(0); ++step)
        {
            int32_t at = -1;
            for (int32_t i = 0; i < 4; ++i)
                at = Button(i)->IsFocusedBy(0) ? i : at;
            m_menu->OnNavigate(0, at > choice ? kUp : kDown);
        }
        ASSERT_TRUE(Button(choice)->IsFocusedBy(0)) << choice;
        ASSERT_TRUE(m_menu->OnAcceptSelection(0));
        for (int32_t i = 0; i < 30; ++i)
            Tick(0.02f);
    }

    MainMenuTestHost m_host;
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyMainMenu* m_menu = nullptr;
};
}  // namespace

TEST_F(MainMenuTest, FourChoicesInTheirOrderWithTheirLabelsAndTheFocusOnLocalPlay)
{
    Open();
    ASSERT_EQ(m_menu->GetChoiceCount(), 4);
    const char* names[] = {"online", "play", "options", "quit"};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(m_menu->GetChoice(i).m_name.CStr(), names[i]);
        ASSERT_NE(Button(i), nullptr);
        EXPECT_TRUE(Button(i)->GetClipRef().IsValid()) << "the choice's bar drives the button: " << names[i];
        // The choice's icon shows its own sign.
        KyMovieClipObject* image = m_menu->GetChoice(i).m_image->GetClip();
        ASSERT_NE(image, nullptr) << "mmenu.butt0 ships";
        EXPECT_TRUE(image->GetChildByName("icon").HasFrameLabel(names[i]));
    }
    EXPECT_TRUE(Button(KyMainMenu::kChoicePlay)->IsFocusedBy(0));
    EXPECT_EQ(m_host.pastTitle, 1) << "the players are past the first screen";
    EXPECT_EQ(KyMainMenu::kColourNormal, 0x333333FFu);
    EXPECT_EQ(KyMainMenu::kColourFocused, 0xFFFF00FFu);
}

TEST_F(MainMenuTest, ThePlayModeDecidesWhetherOnlinePlayIsOfferedOrTheMenuIsSkipped)
{
    m_host.playMode = 2;
    Open();
    EXPECT_FALSE(Button(KyMainMenu::kChoiceOnline)->IsEnabled()) << "no online play in play mode 2";
    EXPECT_TRUE(Button(KyMainMenu::kChoicePlay)->IsEnabled());
    m_menus->RemoveMenu("MainMenu");

    m_host.playMode = 0;
    Open();
    EXPECT_TRUE(Button(KyMainMenu::kChoiceOnline)->IsEnabled());
    Tick(0.02f);
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));
    m_menus->RemoveMenu("MainMenu");

    // Play mode 1: on to local play on the first tick the screen is in view.
    m_host.playMode = 1;
    Open();
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));
    Tick(0.02f);
    EXPECT_TRUE(m_menus->IsMenuActive("PlayerStagingMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("MainMenu"));
    EXPECT_EQ(m_host.resets, 1);
}

TEST_F(MainMenuTest, EachChoiceLeadsWhereItSays)
{
    Open();
    Choose(KyMainMenu::kChoiceOptions);
    EXPECT_TRUE(m_menus->IsMenuActive("OptionsMenu"));
    m_menus->RemoveMenu("OptionsMenu");

    Choose(KyMainMenu::kChoicePlay);
    EXPECT_TRUE(m_menus->IsMenuActive("PlayerStagingMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("MainMenu"));
    m_menus->RemoveMenu("PlayerStagingMenu");

    // Without the staging screen the play choices do nothing.
    Open();
    m_menus->UnRegisterMenu("PlayerStagingMenu");
    Choose(KyMainMenu::kChoiceOnline);
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));
}

// Online opens the online popup over the main menu; only the popup's success
// (a session hosted or joined) leads on to the staging screen.
TEST_F(MainMenuTest, OnlineOpensTheOnlinePopupAndOnlyItsSuccessLeadsToTheStagingScreen)
{
    auto* popup = new KyOnlinePopupMenu(nullptr, nullptr, m_menus, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_menus->RegisterMenu("OnlinePopupMenu", popup, 0));
    Open();
    Choose(KyMainMenu::kChoiceOnline);
    ASSERT_TRUE(m_menus->IsMenuActive("OnlinePopupMenu"));
    EXPECT_NE(popup->GetShownButton(KyOnlinePopupMenu::kHostPublic), nullptr) << "the popup offers its choices";
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerStagingMenu"));
    // Backed out with nothing run: the main menu stays.
    EXPECT_TRUE(popup->OnBack(0));
    EXPECT_FALSE(m_menus->IsMenuActive("OnlinePopupMenu"));
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerStagingMenu"));

    // The popup closing with success (its closed event's result 0): the
    // staging screen opens once the popup has gone.
    Choose(KyMainMenu::kChoiceOnline);
    ASSERT_TRUE(m_menus->IsMenuActive("OnlinePopupMenu"));
    popup->m_onClosed.Invoke(0, KyOnlinePopupMenu::kResultSuccess);
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerStagingMenu"));
    m_menus->RemoveMenu("OnlinePopupMenu");
    Tick(0.02f);
    EXPECT_TRUE(m_menus->IsMenuActive("PlayerStagingMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("MainMenu"));
    // The main menu listens to one showing only: a later success of the
    // popup opened elsewhere leads nowhere from here.
    m_menus->RemoveMenu("PlayerStagingMenu");
    Open();
    popup->m_onClosed.Invoke(0, KyOnlinePopupMenu::kResultSuccess);
    Tick(0.02f);
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerStagingMenu"));
}

TEST_F(MainMenuTest, QuitAsksYesOrNoAndOnlyYesQuits)
{
    Open();
    Choose(KyMainMenu::kChoiceQuit);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_EQ(m_prompt->GetButtonMode(), 1) << "yes and no";
    ASSERT_GE(m_prompt->GetLineCount(), 2);
    // The main menu's own question (nothing is lost here), not the one of a
    // game under way.
    const char* said = KyGetLocalizedText("ksiConfirmExit2");
    EXPECT_STREQ(m_prompt->GetLine(1), said != nullptr ? said : "ksiConfirmExit2");
    m_prompt->AnswerPrompt(2);
    EXPECT_EQ(m_host.quits, 0);
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));

    m_menu->ShowExitConfirmPrompt();
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    EXPECT_EQ(m_host.quits, 1);

    // A prompt that cannot show is logged.
    m_menus->UnRegisterMenu("PromptMenu");
    m_prompt = nullptr;
    m_menu->ShowExitConfirmPrompt();
    EXPECT_EQ(m_log.Count("Unable to display prompt"), 1);
}

TEST_F(MainMenuTest, BackIsRefusedUnderTheLoadingScreenAndOtherwiseReturnsToTheFirstScreen)
{
    m_host.loading = true;
    Open();
    EXPECT_EQ(m_host.hides, 1) << "the loading screen starts its way out";
    EXPECT_FALSE(m_menu->OnBack(0));
    EXPECT_TRUE(m_menus->IsMenuActive("MainMenu"));
    m_host.loading = false;
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_FALSE(m_menus->IsMenuActive("MainMenu"));
    EXPECT_TRUE(m_menus->IsMenuActive("InitialInteractiveMenu"));
}

TEST_F(MainMenuTest, TheVideoLoopsBehindTheScreenAtTheVideosShapeAndStopsWhenTheScreenGoes)
{
    Open();
    KyMenuItemVideo* video = m_menu->GetVideo();
    ASSERT_NE(video, nullptr);
    Tick(0.02f);
    EXPECT_EQ(video->GetPlaybackState(), 0) << "video_mainmenu_01 ships and plays";
    EXPECT_TRUE(video->IsLooping());
    EXPECT_EQ(video->GetDepth(), -1);
    // 768 x 1080 scaled to the view's height.
    EXPECT_FLOAT_EQ(video->GetVideoHeight(), 720.0f);
    EXPECT_FLOAT_EQ(video->GetVideoWidth(), 512.0f);
    // Well past the video's own length it still plays: it loops.
    for (int i = 0; i < 40; ++i)
        Tick(0.1f);
    EXPECT_EQ(video->GetPlaybackState(), 0);
    m_menus->RemoveMenu("MainMenu");
    EXPECT_EQ(video->GetPlaybackState(), -1) << "stopped";
}

TEST_F(MainMenuTest, TheLeaderboardsAreSetUpOnEntryAndStoppedOnExit)
{
    Open();
    const char* headers[] = {"ksiLeaderboard0Header", "ksiLeaderboard1Header"};
    for (int32_t i = 0; i < 2; ++i)
    {
        KyLeaderboardMenuItem* board = m_menu->GetLeaderboard(i);
        ASSERT_NE(board, nullptr);
        EXPECT_STREQ(board->GetHeaderKey(), headers[i]);
    }
    Tick(0.02f);
    Tick(0.02f);
    // No leaderboard manager here (offline): the query fails, and each
    // table shows its header and that the scores need the online service.
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(m_menu->GetLeaderboard(i)->GetStateName(), "QueryFailed");
        EXPECT_TRUE(m_menu->GetLeaderboard(i)->IsShowingMustBeOnline()) << i;
    }
    m_menus->RemoveMenu("MainMenu");
    EXPECT_STREQ(m_menu->GetLeaderboard(0)->GetStateName(), "");
    EXPECT_STREQ(m_menu->GetLeaderboard(1)->GetStateName(), "");
}

TEST_F(MainMenuTest, ThePointerTakesAChoiceOnlyInsideItsMouseboxAndOnlyWithAMenuCamera)
{
    Open();
    for (int32_t i = 0; i < 20; ++i)
        Tick(0.05f);
    m_menu->LayoutChoices();
    KyMenuItemImage* image = m_menu->GetChoice(KyMainMenu::kChoicePlay).m_image;
    KyBounds2D box;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(image->GetClip()->GetChildByName("mousebox"), box));
    const Math::KyVector2 inside{0.5f * (box.m_left + box.m_right), 0.5f * (box.m_top + box.m_bottom)};
    EXPECT_FALSE(Button(KyMainMenu::kChoicePlay)->ContainsPoint(inside)) << "no camera: no pointer area";

    KyCameraOrthographic camera;
    ASSERT_TRUE(m_menus->SetCamera(&camera));
    m_menu->LayoutChoices();
    EXPECT_TRUE(Button(KyMainMenu::kChoicePlay)->ContainsPoint(inside));
    EXPECT_TRUE(Button(KyMainMenu::kChoicePlay)->ContainsPoint({box.m_right - 2.0f, inside.y}))
        << "the mousebox reaches past the bar";
    EXPECT_FALSE(Button(KyMainMenu::kChoicePlay)->ContainsPoint({box.m_right + 2.0f, inside.y}));
    EXPECT_FALSE(Button(KyMainMenu::kChoicePlay)->ContainsPoint({inside.x, box.m_bottom + 2.0f}));
}

// Every choice's label is drawn at most 215 wide: a longer text (a long
// translation) is squeezed to fit, the shipped texts as well.
TEST_F(MainMenuTest, EveryChoicesLabelIsDrawnAtMost215Wide)
{
    // The buttons' labels are in font 2: the test font serves as fonts 1 and 2 too.
    for (int32_t index = 1; index <= KyMenuItemButton::kDefaultLabelFont; ++index)
    {
        const std::vector<uint8_t> bytes = KyMenuTestFonts::Writer().Build();
        std::unique_ptr<KyScreenFont> font(new KyScreenFont());
        ASSERT_TRUE(font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())));
        ASSERT_EQ(KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)), index);
    }
    Open();
    Tick(0.02f);
    for (int32_t i = 0; i < 4; ++i)
    {
        KyMenuItemLabel* label = Button(i)->GetLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetMaxWidth(), 215.0f);
        EXPECT_LE(label->GetDrawnWidth(), 215.0f + 1e-3f) << i;
        // The test font has only A, B and the space.
        label->SetText("ABABABAB ABABABAB ABAB");
        label->Refresh();
        ASSERT_GT(label->GetTextWidth() * label->GetWorldScale().x, 215.0f)
            << "the text is wider than the bar";
        EXPECT_NEAR(label->GetDrawnWidth(), 215.0f, 1e-2f) << i;
    }
}
