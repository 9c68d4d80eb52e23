// The first screen over the shipped clips: its title, the press-a-button
// line on the logo's anchor, the start-up sequence's waits, and the
// invitation's status box.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
namespace States = KyInitialInteractiveMenuStates;

// The game's side without a game: no loading screen, join monitor or data.
struct FirstScreenTestHost : IKyInitialInteractiveHost
{
    int32_t GetPlayMode() const override { return 0; }
    bool IsLoadingScreenShowing() const override { return false; }
    void ShowLoadingScreen(Covered covered, void* object) override { covered(object, 0); }
    void ForgetLoadingScreenListener(Covered, void*) override {}
    void HideLoadingScreen() override {}
    KyGameUserJoinMonitor* GetJoinMonitor() const override { return nullptr; }
    int32_t SeatPersonOfDevice(KyInputDevice*) override { return -1; }
    bool IsSeatedUserSettled(int32_t) const override { return true; }
    IKyGameSessionManager* GetOverridePackageSession() const override { return nullptr; }
    KyGameRemoteData* GetRemoteData() const override { return nullptr; }
    KyArmoryLibrary* GetArmoryLibrary() const override { return armory; }
    KySoundTrackManager* GetSoundTrackManager() const override { return nullptr; }
    KyArmoryLibrary* armory = nullptr;
};

class InitialInteractiveMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_menu = new KyInitialInteractiveMenu(nullptr, nullptr, m_menus, &m_session);
        m_menu->SetHost(&m_host);
        ASSERT_TRUE(m_menus->RegisterMenu("InitialInteractiveMenu", m_menu, 0));
        m_menus->PushMenu("EmptyLowMenu");
        m_menus->PushMenu("InitialInteractiveMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("InitialInteractiveMenu"));
    }
    void TearDown() override
    {
        KyMenuManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
    }
    void Tick(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt)
            m_menus->Tick(dt);
    }
    std::string State() const { return m_menu->GetStateName() != nullptr ? m_menu->GetStateName() : ""; }

    FirstScreenTestHost m_host;
    KyGameUserManager m_users;
    KyGameSessionManager m_session{&m_users, nullptr};
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyInitialInteractiveMenu* m_menu = nullptr;
};
}  // namespace

TEST_F(InitialInteractiveMenuTest, TheTitleHoldsItsLastFrameWithThePressLineOnItsAnchor)
{
    Tick(0.1f);
    KyMovieClipObject* logo = m_menu->GetLogo()->GetClip();
    ASSERT_NE(logo, nullptr) << "ui_logo ships";
    EXPECT_FLOAT_EQ(m_menu->GetLogo()->GetPosition().x, 640.0f);
    EXPECT_FLOAT_EQ(m_menu->GetLogo()->GetPosition().y, 360.0f);
    EXPECT_FLOAT_EQ(m_menu->GetPressButtonGlyph()->GetPosition().y, 660.0f);
    const KyScreenFontRenderDelegate* text = m_menu->GetPressButtonsText();
    KyMovieClipRef anchor = logo->GetChildByName("pressbuttons");
    ASSERT_TRUE(anchor.IsValid());
    EXPECT_EQ(text->GetOwnerClip(), anchor.GetClip());
    EXPECT_EQ(text->GetTextKey(), KyHash("ksiInitialInteractiveScreenPressButtons"));
    EXPECT_EQ(text->GetColor(), KyInitialInteractiveMenu::kPressButtonsColour);
    // The title animation plays once and holds its last frame.
    logo->GotoAndPlay(logo->GetFrameCount());
    Tick(0.05f);
    EXPECT_FALSE(logo->IsPlaying());
    EXPECT_EQ(logo->GetCurrentFrame(), logo->GetFrameCount());
    KyMovieClipRef holiday = logo->GetChildByName("logo").FindByPath("logoanimation.logotexture.marrowfall.holiday");
    ASSERT_TRUE(holiday.IsValid());
    EXPECT_TRUE(holiday.IsVisible());
}

TEST_F(InitialInteractiveMenuTest, TheSequenceWaitsHalfASecondThenForAPlayerWithoutAnInvitation)
{
    Tick(0.3f);
    EXPECT_EQ(State(), States::kDelayBeforeSignIn);
    EXPECT_TRUE(m_menu->GetPressButtonGlyph()->IsVisible());
    Tick(0.4f);
    EXPECT_EQ(State(), States::kWaitingForSignIn) << "no invitation: no download, no wait for its data";
    EXPECT_FALSE(m_menu->GetInviteStatusItem()->IsVisible());
    // Nobody seated: it waits as long as it takes.
    Tick(30.0f, 0.1f);
    EXPECT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_menus->IsMenuOnTop("InitialInteractiveMenu"));
}

TEST_F(InitialInteractiveMenuTest, LeavingTheTitleFreezesItsSequenceAndAReturnStartsItOver)
{
    Tick(1.0f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    m_menus->RemoveMenu("InitialInteractiveMenu");
    Tick(0.1f);
    EXPECT_FALSE(m_menu->IsScreenActive());
    m_menus->PushMenu("InitialInteractiveMenu");
    Tick(0.1f);
    EXPECT_TRUE(m_menu->IsScreenActive());
    EXPECT_EQ(State(), States::kDelayBeforeSignIn);
}

// The session layer cannot read an invitation's session data: the title
// leaves a pending invitation to the online popup's join (which checks the
// session itself) and waits for a player with the invitation kept.
TEST_F(InitialInteractiveMenuTest, APendingInvitationIsKeptForTheOnlinePopupsJoin)
{
    m_menus->RemoveMenu("InitialInteractiveMenu");
    Tick(0.1f);
    KyNetInviteInfo invite;
    invite.lobbyId = 77;
    m_session.NotifyInviteReceived(invite);
    m_menus->PushMenu("InitialInteractiveMenu");
    Tick(1.0f);
    EXPECT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_session.HasInvite()) << "not dropped";
    EXPECT_FALSE(m_menus->IsMenuActive("PromptMenu")) << "no error on a path that has not failed";
    EXPECT_FALSE(m_menu->GetInviteStatusItem()->IsVisible());
    m_session.ClearHasInvite();
}

namespace
{
class InviteStatusMenuItemTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_item = new KyInviteStatusMenuItem();
    }
    void TearDown() override
    {
        m_item->Destroy();
        m_item = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipRef Box() const
    {
        return m_item->GetBox()->GetClip()->FindDescendantBySecondName("ui.prompt.largebox.anim");
    }
    KyHash KeyOn(int32_t anchor) const
    {
        const KyScreenFontRenderDelegate* line = m_item->GetLineOn(anchor);
        return line != nullptr ? line->GetTextKey() : KyHash();
    }
    KyInviteStatusMenuItem* m_item = nullptr;
};
}  // namespace

TEST_F(InviteStatusMenuItemTest, GettingThenWaitingChangesTheLinesAndFrameWithoutReopeningTheBox)
{
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_EQ(m_item->GetState(), KyInviteStatusMenuItem::kStateHidden);
    ASSERT_TRUE(m_item->ShowGettingInvite());
    EXPECT_TRUE(m_item->IsVisible());
    EXPECT_EQ(Box().GetCurrentFrame(), 10);
    EXPECT_EQ(Box().GetChild("voteside1").GetCurrentFrame(), 4);
    EXPECT_EQ(KeyOn(2), KyHash("ksiInviteStatusGetting1"));
    EXPECT_EQ(KeyOn(4), KyHash("ksiInviteStatusGetting3"));
    EXPECT_FALSE(m_item->GetOkGlyph()->IsVisible());

    KyMovieClipObject* clip = m_item->GetBox()->GetClip();
    clip->GotoAndStop(clip->GetFrameCount(), false);
    ASSERT_TRUE(m_item->ShowWaiting("Alex"));
    EXPECT_EQ(clip->GetCurrentFrame(), clip->GetFrameCount()) << "from getting, the box does not open again";
    EXPECT_EQ(Box().GetCurrentFrame(), 9);
    EXPECT_EQ(KeyOn(1), KyHash("ksiInviteStatusWaiting1"));
    ASSERT_NE(m_item->GetLineOn(2), nullptr);
    EXPECT_STREQ(m_item->GetLineOn(2)->GetLiteralText(), "Alex") << "the name in the second line";
    EXPECT_EQ(KeyOn(4), KyHash("ksiInviteStatusWaiting4"));
    EXPECT_TRUE(m_item->GetOkGlyph()->IsVisible());
    EXPECT_TRUE(m_item->GetCancelGlyph()->IsVisible());

    // From hidden the box opens from its first frame.
    m_item->Hide();
    EXPECT_EQ(m_item->GetLineOn(1), nullptr) << "hidden, no text is drawn";
    clip->GotoAndStop(clip->GetFrameCount(), false);
    m_item->ShowWaiting("Alex");
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
}

TEST_F(InviteStatusMenuItemTest, NamesAreBoundedAndAMissingNameHidesTheBox)
{
    m_item->ShowGettingInvite();
    EXPECT_FALSE(m_item->ShowWaiting(nullptr));
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_FALSE(m_item->ShowWaiting(""));
    const std::string longName(300, 'n');
    ASSERT_TRUE(m_item->ShowWaiting(longName.c_str()));
    EXPECT_EQ(std::string(m_item->GetName()).size(), 255u);
    m_item->ShowError();
    EXPECT_EQ(m_item->GetState(), KyInviteStatusMenuItem::kStateError);
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_STREQ(m_item->GetName(), "");
}

TEST_F(InviteStatusMenuItemTest, TheTapAreasFollowTheBoxAndTheGlyphsDecideNothing)
{
    m_item->ShowWaiting("Alex");
    m_item->Tick(0.0f);
    Math::KyVector3 yes, no;
    Box().GetChild("yeshitbox").GetWorldPosition(yes);
    Box().GetChild("nohitbox").GetWorldPosition(no);
    EXPECT_TRUE(m_item->IsInAcceptBox(Math::KyVector2(yes.x, yes.y)));
    EXPECT_FALSE(m_item->IsInCancelBox(Math::KyVector2(yes.x, yes.y)));
    EXPECT_TRUE(m_item->IsInCancelBox(Math::KyVector2(no.x, no.y)));
    EXPECT_FALSE(m_item->IsInAcceptBox(Math::KyVector2(0.0f, 0.0f)));
    m_item->ShowError();
    m_item->Tick(0.0f);
    EXPECT_FALSE(m_item->HitTestPointer(Math::KyVector2(yes.x, yes.y))) << "hidden, it takes no taps";
}

// The hat overrides load on the default queue with the armory flagged as
// reloading from before the job is queued until its completion on the game
// thread; then the sequence hands over.
TEST_F(InitialInteractiveMenuTest, TheArmoryReadsAsReloadingWhileTheHatOverridesLoad)
{
    KyGameDesignData design;
    KyArmoryLibrary* armory = design.GetArmoryLibrary();
    KyHatDataSerializer::SetHatsReloading(armory, false);
    m_host.armory = armory;
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    Tick(1.0f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    m_menu->ChangeState(States::kApplyHatsOverride);
    for (int frame = 0; frame < 10 && !creator->IsQueueBusy(creator->GetDefaultQueue()); ++frame)
        m_menus->Tick(1.0f / 60.0f);
    ASSERT_TRUE(creator->IsQueueBusy(creator->GetDefaultQueue())) << State();
    EXPECT_TRUE(KyHatDataSerializer::IsHatsReloading(armory)) << "flagged before the job completes";
    creator->WaitUntilIdle();
    EXPECT_FALSE(KyHatDataSerializer::IsHatsReloading(armory)) << "cleared once the job completed";
    Tick(0.1f);
    EXPECT_EQ(State(), States::kTransitionToNextMenu);
    m_host.armory = nullptr;
    KyAsyncResourceCreator::DestroyInstance();
}
