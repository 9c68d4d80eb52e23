// The controller prompt over the shipped prompt panel: its kinds, presses
// held back until the panel has grown, the drop of a user and how it closes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputDeviceData.h"
#include "tests/engine/input/InputTestFakes.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
class EstablishControllerTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_platform = std::make_unique<PlatformUser>();
        m_user.SetPlatformUser(m_platform.get());
        m_user.m_local = true;
        m_users.m_users[0] = &m_user;
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyHighMenu", new KyEmptyMenu(nullptr, nullptr), 2));
        m_menu = new KyGameMenuEstablishController(&m_users, nullptr, m_menus, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu("ErrorControllerRemovedMenu", m_menu, 2));
        m_menu->GetCloseCallbacks().Add(&Closed, this);
    }
    void TearDown() override
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_users.m_users[0] = nullptr;
        m_user.DetachPlatformUser();
        m_platform.reset();
        KyGlyphDataFixture::TearDown();
    }
    void Open(int32_t flag)
    {
        m_menu->Setup(&m_user, nullptr, flag, this);
        m_menus->PushMenu("ErrorControllerRemovedMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
    }
    void EndIntro()
    {
        KyMovieClipObject* clip = m_menu->GetPanel()->GetClip();
        ASSERT_NE(clip, nullptr) << "ui.prompt.large ships";
        clip->GotoAndStop(clip->GetFrameCount(), false);
    }
    void Frames(int count, float dt = 0.05f)
    {
        for (int i = 0; i < count; ++i)
            m_menus->Tick(dt);
    }
    static void Closed(void* self) { ++static_cast<EstablishControllerTest*>(self)->m_closed; }

    KyGameUserManagerBase m_users;
    KyGameUser m_user;
    std::unique_ptr<PlatformUser> m_platform;
    KyMenuManager* m_menus = nullptr;
    KyGameMenuEstablishController* m_menu = nullptr;
    int m_closed = 0;
};
}  // namespace

TEST_F(EstablishControllerTest, PressesDuringThePanelsIntroAreIgnoredAndBackTogglesTheDropQuestion)
{
    Open(0);
    EXPECT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindEstablish);
    EXPECT_STREQ(m_menu->GetLine(1), "ksiErrorEstablishController2");
    EXPECT_FALSE(m_menu->IsIntroDone());
    EXPECT_FALSE(m_menu->OnBack(0)) << "the panel is still growing";
    EXPECT_FALSE(m_menu->OnAcceptSelection(0));
    EndIntro();
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindConfirmDrop);
    EXPECT_STREQ(m_menu->GetLine(0), "ksiEstablishControllerConfirmDropUser1");
    EndIntro();
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindEstablish);
    EXPECT_EQ(m_closed, 0);
}

TEST_F(EstablishControllerTest, AConfirmedDropReleasesTheUserAndThePanelSlidesAway)
{
    Open(0);
    EndIntro();
    ASSERT_TRUE(m_menu->OnBack(0));
    EndIntro();
    const float y = m_menu->GetPanel()->GetPosition().y;
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_EQ(m_user.GetPlatformUser(), nullptr) << "the user is dropped";
    EXPECT_TRUE(m_menu->IsClosing());
    m_menus->Tick(0.05f);
    EXPECT_GT(m_menu->GetPanel()->GetPosition().y, y) << "sliding down";
    EXPECT_EQ(m_closed, 0);
    Frames(4);
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
}

TEST_F(EstablishControllerTest, AKeyboardUserNamedAloneCanKeepTheKeyboard)
{
    Open(1);
    EXPECT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindKeyboardAddsPad);
    EXPECT_STREQ(m_menu->GetLine(0), "ksiUnknownUser") << "the first line is the user's name alone";
    EXPECT_STREQ(m_menu->GetLine(1), "ksiErrorKeyboardUserAddGamePad2");
    EndIntro();
    EXPECT_TRUE(m_menu->OnBack(0));
    Frames(5);
    EXPECT_EQ(m_closed, 1);
    EXPECT_NE(m_user.GetPlatformUser(), nullptr) << "kept, not dropped";
    EXPECT_FALSE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
}

TEST_F(EstablishControllerTest, AUserWithoutAPlatformUserClosesThePromptWithoutAPress)
{
    Open(0);
    m_menus->Tick(0.05f);
    EXPECT_EQ(m_closed, 0);
    m_user.SetPlatformUser(nullptr);
    Frames(2);
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
}

TEST_F(EstablishControllerTest, WithTheKeyboardAloneTheGlyphsStayOnTheKeyboardFamily)
{
    Open(0);
    for (int i = 0; i < 5; ++i)
    {
        Frames(5, 0.25f);
        EXPECT_EQ(m_menu->GetGlyphInputType(), KyGameMenuEstablishController::kGlyphsKeyboard) << i;
    }
}

// With a connected pad involved (here the device the prompt was given) the
// glyphs show the pad's and the keyboard's buttons in turn, a second each;
// once the pad is gone they stay on the keyboard's.
TEST_F(EstablishControllerTest, WithAPadTheGlyphFamiliesAlternateEverySecond)
{
    KyTestInputDevice<KyGamePadInputDeviceData> pad;
    m_menu->Setup(&m_user, &pad, 0, this);
    m_menus->PushMenu("ErrorControllerRemovedMenu");
    ASSERT_TRUE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
    // The first tick refreshes the families at once.
    m_menus->Tick(0.25f);
    uint8_t seen = m_menu->GetGlyphInputType();
    for (int second = 0; second < 4; ++second)
    {
        // Within the second the family holds.
        for (int frame = 0; frame < 3; ++frame)
        {
            m_menus->Tick(0.25f);
            EXPECT_EQ(m_menu->GetGlyphInputType(), seen) << second << " " << frame;
        }
        m_menus->Tick(0.25f);
        EXPECT_NE(m_menu->GetGlyphInputType(), seen) << "the family turns after a second: " << second;
        seen = m_menu->GetGlyphInputType();
    }
    pad.SetConnected(false);
    Frames(4, 0.25f);
    Frames(8, 0.25f);
    EXPECT_EQ(m_menu->GetGlyphInputType(), KyGameMenuEstablishController::kGlyphsKeyboard);
    m_menu->ResetSetup();
    m_menus->RemoveMenu("ErrorControllerRemovedMenu");
}

// A keyboard user's Back (kind 2) keeps the keyboard: the pad the prompt was
// about leaves the user's menu and play pads ("menu", "DuvevGamePad"), other
// pads keep their device, and the prompt closes.
TEST_F(EstablishControllerTest, AKeyboardUsersBackTakesThePadOffTheMenuAndPlayPads)
{
    KyTestInputDevice<KyGamePadInputDeviceData> pad;
    const char* kPads[] = {"menu", "DuvevGamePad", "chat"};
    for (const char* name : kPads)
    {
        auto* gamePad = new KyBaseGamePad();
        ASSERT_TRUE(m_user.AddGamePad(name, gamePad));
        gamePad->SetLastDevice(&pad);
    }
    m_menu->Setup(&m_user, &pad, 1, this);
    m_menus->PushMenu("ErrorControllerRemovedMenu");
    ASSERT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindKeyboardAddsPad);
    EndIntro();
    ASSERT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_user.FindGamePad("menu")->GetLastDevice(), nullptr);
    EXPECT_EQ(m_user.FindGamePad("DuvevGamePad")->GetLastDevice(), nullptr);
    EXPECT_EQ(m_user.FindGamePad("chat")->GetLastDevice(), &pad) << "only the two pads named let go";
    Frames(5);
    EXPECT_EQ(m_closed, 1);
    EXPECT_NE(m_user.GetPlatformUser(), nullptr) << "the keyboard user plays on";
    for (const char* name : kPads)
        m_user.FindGamePad(name)->SetLastDevice(nullptr);
}

// The press that answers the prompt is read from the menus' shared pad, which
// sees every controller (its menu device is only ever one nobody holds): a
// free one becomes the user's in place of its pad, the user's own pad goes on
// with it, another user's pad is refused and the prompt stays. (The user is
// signed in: a guest holding a pad goes on at any press.)
TEST_F(EstablishControllerTest, APressOnAFreePadOrTheUsersOwnIsTakenAndOnAnotherUsersPadRefused)
{
    char folder[] = "/tmp/ky_establish_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(PlatformSteamManager::Initialize(folder));
    // Two seated users the menus' pad knows as the holders of their pads.
    m_users.CreateUsers(2, [](bool) -> KyGameUserBase* { return new KyGameUser(); });
    auto* me = static_cast<KyGameUser*>(m_users.GetLocalUser(0));
    auto* other = static_cast<KyGameUser*>(m_users.GetLocalUser(1));
    m_users.m_users[0] = me;
    m_users.m_users[1] = other;
    m_menus->SetUserList(&m_users);
    using Pad = KyTestInputDevice<KyGamePadInputDeviceData>;
    struct Case
    {
        const char* m_name;
        int m_presser;  // 0 the user's pad, 1 the other user's, 2 a free one
        bool m_taken;
    };
    const Case kCases[] = {{"own pad", 0, true}, {"another user's pad", 1, false}, {"free pad", 2, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        Pad mine, theirs, free;
        PlatformUser signedIn, otherPlatform;
        ASSERT_FALSE(signedIn.IsGuest());
        me->SetPlatformUser(&signedIn);
        other->SetPlatformUser(&otherPlatform);
        signedIn.AddInputDevice(&mine);
        otherPlatform.AddInputDevice(&theirs);
        m_closed = 0;
        m_menu->Setup(me, nullptr, 0, this);
        m_menus->PushMenu("ErrorControllerRemovedMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
        EndIntro();
        Pad* pads[] = {&mine, &theirs, &free};
        KyInputDevice* devices[] = {&mine, &theirs, &free};
        pads[c.m_presser]->m_state.m_buttons = kPadButtonFaceBottom;
        ASSERT_TRUE(KyMenuTest::UpdateSharedPad(m_menus, devices, 3, 0.05f));
        EXPECT_EQ(m_menus->GetLastMenuInputDevice(), c.m_presser == 2 ? &free : nullptr);
        EXPECT_EQ(m_menus->GetLastPressInputDevice(), pads[c.m_presser]);
        EXPECT_EQ(m_menu->OnAcceptSelection(0), c.m_taken);
        EXPECT_EQ(m_menu->IsClosing(), c.m_taken);
        ASSERT_EQ(signedIn.GetNumInputDevices(), 1);
        EXPECT_EQ(signedIn.GetInputDevice(0), c.m_presser == 2 ? &free : &mine) << "a free pad replaces the user's";
        EXPECT_EQ(otherPlatform.GetNumInputDevices(), 1) << "the other user keeps its pad";
        pads[c.m_presser]->m_state.m_buttons = 0;
        KyMenuTest::UpdateSharedPad(m_menus, devices, 3, 0.05f);
        Frames(5);
        EXPECT_EQ(m_closed, c.m_taken ? 1 : 0);
        EXPECT_EQ(m_menus->IsMenuActive("ErrorControllerRemovedMenu"), !c.m_taken);
        m_menus->RemoveMenu("ErrorControllerRemovedMenu");
        me->DetachPlatformUser();
        other->DetachPlatformUser();
    }
    m_menu->ResetSetup();
    m_menus->SetUserList(nullptr);
    m_users.ReleaseUsers();
    m_users.m_users[0] = &m_user;
    PlatformSteamManager::Shutdown();
    std::filesystem::remove_all(folder);
}
