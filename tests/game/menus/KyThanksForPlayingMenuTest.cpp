// The thanks-for-playing screen through the registered menu: the prompt and
// select wait 1 s, the host leaves when everybody confirmed (or the 5 s
// countdown ran out) and its closed listeners hear it once, a peer leaves only
// on the host's 134, and the completion code belongs to the first local user
// wearing hat 49.
#include "game/menus/KyThanksForPlayingMenu.h"
#include "game/menus/KyEmptyMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/KyCompletionCode.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "platform/online/PlatformOnline.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Shows the menu to two local users and drives it by hand: the manager handles pushing and
// removal, while the menu's own time passes in direct ticks of a fixed step. Enter sets the code
// switch and pushes, Run spends time, and the tests feed in presses or a transition message, then
// look at ready flags, visibility and m_closed. Whether this machine is the host is set through
// m_users before Enter. The last test checks the code builder without the fixture.
class KyThanksForPlayingMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", KyThanksForPlayingMenu::kAnimFile);
        m_users = std::make_unique<KyProfileTestUsers>(2);
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_menu = new KyThanksForPlayingMenu(&m_users->m_users, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu(KyThanksForPlayingMenu::kMenuName, m_menu, 0));
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<KyThanksForPlayingMenuTest*>(self)->m_closed; },
                                   this);
    }
    void TearDown() override
    {
        // The menu goes first, with one manager tick after it, because it was given the address of
        // the users that are freed next.
        m_menus->UnRegisterMenu(KyThanksForPlayingMenu::kMenuName);
        m_menus->Tick(0.0f);
        m_users.reset();
        KyGlyphDataFixture::TearDown();
    }
    // The code switch is set before the push so that it is in place when the menu is entered. The
    // tick of 0 s gives the manager a pass without using up any of the menu's first second.
    void Enter(bool showCode = false)
    {
        m_menu->SetShowCode(showCode);
        m_menus->PushMenu(KyThanksForPlayingMenu::kMenuName);
        m_menus->Tick(0.0f);
        ASSERT_TRUE(Shown());
    }
    void Run(float seconds, float step = 0.25f)
    {
        // The slack of 1e-4 keeps rounding in t from adding a step: 0.75 s makes three steps of
        // 0.25. A length between two steps is rounded up, so 0.6 s would make three as well.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            m_menu->Tick(step);
    }
    bool Shown() const { return m_menus->IsMenuActive(KyThanksForPlayingMenu::kMenuName); }
    // Equips a hat of that hat id on a user's profile.
    void Wear(int32_t user, uint32_t hatId)
    {
        KyGameUserProfile& profile = *m_users->m_profiles[user];
        KyInventoryItem item;
        item.InitHat(KyInventoryItem::kHat, hatId);
        item.SetUniqueId(static_cast<int32_t>(profile.GetInventory().NextItemId()));
        ASSERT_TRUE(KyInventoryUtils::AddItemToInventory(item, profile.GetInventory()));
        // The slot names the item by its unique id, not by its hat id, so the item needs its id
        // and its place in the inventory first. Wearing a second hat adds another item and moves
        // the slot to it.
        profile.GetEquippedItems().SetHatId(item.GetUniqueId());
    }

    std::unique_ptr<KyProfileTestUsers> m_users;
    KyMenuManager* m_menus = nullptr;
    KyThanksForPlayingMenu* m_menu = nullptr;
    // A count rather than a flag, so that a second call of the listener would show.
    int32_t m_closed = 0;
};

TEST_F(KyThanksForPlayingMenuTest, SelectWaitsOneSecondAndTheHostLeavesWhenEverybodyConfirmed)
{
    Enter();
    ASSERT_NE(m_menu->GetVideoItem(), nullptr);
    ASSERT_NE(m_menu->GetPicture(), nullptr);
    EXPECT_NE(m_menu->GetPicture()->GetClip(), nullptr) << "ui.thanksforplaying ships";
    ASSERT_NE(m_menu->GetConfirmPrompt(), nullptr);
    Run(0.75f);
    EXPECT_FALSE(m_menu->GetConfirmPrompt()->IsVisible()) << "hidden for the first second";
    // The early press still returns true, so only the ready flag tells that it did not count.
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 0) << "select is ignored before 1 s";
    // The fourth step brings the time to exactly 1.0 s, which is already enough for the prompt and
    // for select.
    Run(0.25f);
    EXPECT_TRUE(m_menu->GetConfirmPrompt()->IsVisible());
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 1);
    Run(1.0f);
    EXPECT_TRUE(Shown()) << "the second user has not confirmed";
    EXPECT_TRUE(m_menu->OnAcceptSelection(1));
    // This ends 2.5 s after the entry, short of the 5 s countdown, so it is the second
    // confirmation that closes the menu.
    Run(0.5f);
    EXPECT_FALSE(Shown()) << "everybody confirmed: without a loading screen the host leaves at once";
    EXPECT_EQ(m_closed, 1);
    m_menus->Tick(0.0f);
    EXPECT_EQ(m_closed, 1) << "the listeners hear it once";
}

TEST_F(KyThanksForPlayingMenuTest, ThePeerLeavesOnlyOnTheHostsMessage)
{
    m_users->m_users.m_host = false;
    Enter();
    Run(1.0f);
    m_menu->OnAcceptSelection(0);
    m_menu->OnAcceptSelection(1);
    // Both users have confirmed and more than 5 s pass, so either reason that lets a host leave is
    // met here.
    Run(8.0f);
    EXPECT_TRUE(Shown()) << "a peer never leaves on its own";
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyThanksForPlayingMenu::kMsgTransition,
                                          KyGameSessionMessageDefs::kHeaderSize);
    // A message from another peer is accepted as handled but changes nothing; the return value
    // alone does not mean that the menu closed.
    EXPECT_TRUE(m_menu->OnTransitionMessage(message, &peer, nullptr));
    EXPECT_TRUE(Shown()) << "only the host's word counts";
    EXPECT_TRUE(m_menu->OnTransitionMessage(message, &host, nullptr));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_closed, 1);

    m_users->m_users.m_host = true;
    Enter();
    EXPECT_FALSE(m_menu->OnTransitionMessage(message, &host, nullptr)) << "the host refuses 134";
    EXPECT_TRUE(Shown());
}

TEST_F(KyThanksForPlayingMenuTest, TheCodeIsTheFirstLocalUsersWhoWearsHatFortyNine)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "ky_thanks_code").string();
    ASSERT_TRUE(PlatformOnline::Init(folder.c_str()));
    // Signed in now: a platform user made now carries the account's id; user
    // 0 keeps the guest made before (no id, so no code).
    PlatformUser signedIn;
    m_users->User(1)->SetPlatformUser(&signedIn);
    ASSERT_NE(signedIn.GetSteamId(), 0u);
    Wear(0, 12);
    Wear(1, KyThanksForPlayingMenu::kCodeHatId);

    Enter(false);
    EXPECT_STREQ(m_menu->GetCode(), "") << "the state did not ask for the code";
    m_menus->RemoveMenu(KyThanksForPlayingMenu::kMenuName);
    m_menus->Tick(0.0f);

    Enter(true);
    // Built by the shared helper from user 1, so the comparison checks whose code is shown, not
    // how its letters are made.
    const KyStringFixed<64> expected = KyGameMenuUtils::GetCompletionCode(m_users->User(1));
    // Two empty strings would pass the comparison below; the length rules that out.
    EXPECT_EQ(std::strlen(m_menu->GetCode()), KyCompletionCode::kLength);
    EXPECT_STREQ(m_menu->GetCode(), expected.CStr()) << "user 0's hat is another";
    EXPECT_FALSE(m_menu->IsCodeCopied()) << "no window, no clipboard";
    m_menus->RemoveMenu(KyThanksForPlayingMenu::kMenuName);
    m_menus->Tick(0.0f);

    // User 0 now wears the hat too. The search stops at the first wearer and does not go on to
    // user 1, who would have a code.
    Wear(0, KyThanksForPlayingMenu::kCodeHatId);
    Enter(true);
    EXPECT_STREQ(m_menu->GetCode(), "") << "both wear it: the first in user order, a guest without a code";
    m_menus->RemoveMenu(KyThanksForPlayingMenu::kMenuName);
    m_menus->Tick(0.0f);

    // signedIn lives on this test's stack, so the user gets the fixture's platform user back
    // before it goes.
    m_users->User(1)->SetPlatformUser(&m_users->m_platformUsers[1]);
    PlatformOnline::Shutdown();
    std::filesystem::remove_all(folder);
}

TEST(KyCompletionCodeTest, TwentyLettersThatFollowTheIdAndTheWord)
{
    const std::string a = KyCompletionCode::Build(76561198000000001ull, "word");
    EXPECT_EQ(a.size(), KyCompletionCode::kLength);
    EXPECT_EQ(a, KyCompletionCode::Build(76561198000000001ull, "word")) << "the same player, the same code";
    // Each of these two changes one input and keeps the other, so both must enter the code.
    EXPECT_NE(a, KyCompletionCode::Build(76561198000000002ull, "word"));
    EXPECT_NE(a, KyCompletionCode::Build(76561198000000001ull, "other"));
    EXPECT_EQ(a.find_first_of("01IO"), std::string::npos) << "no letters that read alike";
    // An id of 0 is the guest's case in the test above.
    EXPECT_EQ(KyCompletionCode::Build(0, "word"), "");
}
}  // namespace
