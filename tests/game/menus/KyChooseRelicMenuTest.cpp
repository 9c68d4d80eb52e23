// The relic choice through the real screen, its setup panels and their
// chooser on the shipped card: the chooser's slots and lines, the users who
// get a panel, choosing and the host's leave (offline its own 158 at once),
// the 30 s countdown committing the highlighted relic, the cursors of
// message 159 and who may send 158 and 159.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyPlayerSetupChooseRelicMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
using RelicChooser = KyPlayerSetupChooseRelicMenuItem;

// The id is the hash of the name, computed as the fixture computes m_jetpack and its siblings, so
// a test can name a relic by either. "jetpack" becomes display name "relic_jetpack"; an empty
// video string makes a relic that has no video to play.
KyRelicData OfferedRelic(const char* name, const char* video)
{
    KyRelicData relic;
    relic.m_name = name;
    relic.m_displayName = (std::string("relic_") + name).c_str();
    relic.m_video = video;
    relic.m_id = KyHash::Compute(name);
    return relic;
}

// Holds the design data, three users and the registered menu. The menu manager gets the menu on
// registration, so m_menu is just a pointer for the tests to look through and the fixture doesn't
// delete it.
class KyChooseRelicMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", KyChooseRelicMenu::kAnimFile);
        // The singleton points at a member of this fixture, so TearDown has to set it back to null
        // before the fixture is gone. The relics and their pool are filled in before the menu is
        // built.
        KyGameDesignData::SetInstance(&m_design);
        m_design.GetRelicLibrary()->SetRelics(
            {OfferedRelic("jetpack", "relic_jetpack.bk2"), OfferedRelic("stomper", "relic_stomper.bk2"), OfferedRelic("medic", "")});
        m_design.GetRelicLibrary()->SetPools({{m_jetpack, m_stomper, m_medic}});
        m_users = std::make_unique<KyProfileTestUsers>(3);
        m_menu = new KyChooseRelicMenu(&m_users->m_users, nullptr);
        // A fatal assertion in SetUp skips the test body, yet gtest still runs TearDown, so the
        // steps there must also cope with a menu that was not registered.
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(KyChooseRelicMenu::kMenuName, m_menu, 0));
        // The lambda captures nothing and gets the fixture through the context pointer. Counting
        // the events, and not just noting one, lets the tests catch a screen that reports its end
        // twice.
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<KyChooseRelicMenuTest*>(self)->m_exits; }, this);
    }
    void TearDown() override
    {
        // The menu was built on the users' list, so it is unregistered, and the manager ticked
        // once with no time passing, while users and design data still exist. Releasing the users
        // first would leave the menu with a dangling pointer during that tick.
        KyMenuManager::GetInstance()->UnRegisterMenu(KyChooseRelicMenu::kMenuName);
        KyMenuManager::GetInstance()->Tick(0.0f);
        m_users.reset();
        KyGameDesignData::SetInstance(nullptr);
        KyGlyphDataFixture::TearDown();
    }
    // Users 0 and 1 have a relic to choose, user 2 has none.
    void Enter()
    {
        // Session player numbers are made equal to user indices, so the player number in a network
        // message names the user of the same index: a 1 in the cursor message means user 1.
        for (int32_t i = 0; i < 3; ++i)
            m_users->User(i)->SetSessionPlayerIndex(i);
        m_users->m_profiles[0]->m_pendingRelicChoice = 1;
        m_users->m_profiles[1]->m_pendingRelicChoice = 1;
        KyMenuManager::GetInstance()->PushMenu(KyChooseRelicMenu::kMenuName);
        Run(0.5f);
    }
    // Ticks in whole steps: Run(0.5f) gives two ticks of 0.25 s, and a length that is no multiple
    // is rounded up, so 0.3 s also gives two. The small tolerance keeps rounding in the running
    // sum from adding an extra tick.
    void Run(float seconds, float step = 0.25f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            KyMenuManager::GetInstance()->Tick(step);
    }
    // Null when the user has no panel or the panel yields no choose-relic state, so a test asserts
    // on the result before it looks into the chooser. The pointer belongs to the state and is not
    // kept here.
    RelicChooser* ChooserOf(int32_t user) const
    {
        KyPlayerSetupMenuItem* panel = m_menu->GetPanel(user);
        auto* state = panel != nullptr ? panel->GetState<KyPlayerSetupMenuItem::ChooseRelicState>(
                                             KyPlayerSetupMenuItem::kStateChooseRelic)
                                       : nullptr;
        return state != nullptr ? state->GetChooser() : nullptr;
    }
    // The panel itself must exist, because it is not checked; a hidden one such as user 2's will
    // do. A null state name becomes an empty string so that the result can be compared and
    // printed.
    std::string StateOf(int32_t user) const
    {
        const char* name = m_menu->GetPanel(user)->GetStateName();
        return name != nullptr ? name : "";
    }

    KyGameDesignData m_design;
    const uint32_t m_jetpack = KyHash::Compute("jetpack");
    const uint32_t m_stomper = KyHash::Compute("stomper");
    const uint32_t m_medic = KyHash::Compute("medic");
    std::unique_ptr<KyProfileTestUsers> m_users;
    KyChooseRelicMenu* m_menu = nullptr;
    int32_t m_exits = 0;
};

TEST_F(KyChooseRelicMenuTest, TheChooserWrapsOverItsChoicesAndExplainsTheOffer)
{
    KySmartPointer<RelicChooser> chooser = new RelicChooser(&m_users->m_users, m_design.GetRelicLibrary());
    ASSERT_NE(chooser->GetCard()->GetClip(), nullptr) << "ui.relicchooser ships";
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 3);
    chooser->SetUser(0);
    chooser->SetRelicIds({m_jetpack, m_stomper});
    // Two relics and three hats would make five choices, but the card has four slots, relic0 to
    // relic3. The relics go first and two hats fill the rest.
    chooser->SetBonusItems({hat, hat, hat});
    EXPECT_EQ(chooser->GetChoiceCount(), 4) << "bonus items only fill the slots the relics leave";
    chooser->SetBonusItems({hat});
    ASSERT_EQ(chooser->GetChoiceCount(), 3);
    // Traced over three choices from index 0: direction 3 goes to 1, 2 and round to 0, direction 2
    // goes back round to 2, and directions 0 and 1 leave it at 2. The last two still return true,
    // so the input is consumed without effect.
    const struct
    {
        int32_t direction;
        int32_t selected;
    } moves[] = {{3, 1}, {3, 2}, {3, 0}, {2, 2}, {0, 2}, {1, 2}};
    for (const auto& move : moves)
    {
        EXPECT_TRUE(chooser->OnNavigate(0, move.direction));
        EXPECT_EQ(chooser->GetSelectionIndex(), move.selected) << "after direction " << move.direction;
    }
    // Index 2 lies behind the two relics at 0 and 1, so the selection is the hat, and the relic id
    // must be the "no relic" value and not the last relic's.
    ASSERT_NE(chooser->GetSelectedBonusItem(), nullptr);
    EXPECT_EQ(chooser->GetSelectedRelicId(), RelicChooser::kNoRelic);
    EXPECT_STREQ(chooser->GetPromptKey(), "ksiChooseBonusPrompt");
    KyMovieClipObject* card = chooser->GetCard()->GetClip();
    EXPECT_EQ(card->GetChildByPath("relic2").GetCurrentFrame(), 2) << "the highlighted slot";
    EXPECT_EQ(card->GetChildByPath("relic2").GetChild("icon").GetCurrentFrame(), 2) << "a hat";
    EXPECT_EQ(card->GetChildByPath("relic3").GetChild("icon").GetCurrentFrame(), 5) << "an empty socket";

    chooser->SetRelicIds({});
    EXPECT_STREQ(chooser->GetLine0Key(), "ksiChooseAReward");
    EXPECT_STREQ(chooser->GetPromptKey(), "ksiAllMutationsUnlocked");
    chooser->SetBonusItems({});
    chooser->SetRelicIds({m_jetpack});
    EXPECT_STREQ(chooser->GetLine0Key(), "ksiMutationUnlocked");
    EXPECT_STREQ(chooser->GetPromptKey(), "ksiChooseRelicPrompt");
    EXPECT_TRUE(chooser->IsLine2Shown()) << "a player with fewer than two relics is told of the grenade";
    chooser->Destroy();
}

TEST_F(KyChooseRelicMenuTest, TheHighlightedRelicsVideoPlaysAndGoesWithTheHighlight)
{
    KySmartPointer<RelicChooser> chooser = new RelicChooser(&m_users->m_users, m_design.GetRelicLibrary());
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 3);
    // Four choices cover the cases in order: two relics with a video, "medic" whose video name is
    // empty, and an id that the library does not hold. The later steps walk through them from left
    // to right.
    chooser->SetRelicIds({m_jetpack, m_stomper, m_medic, KyHash::Compute("unknown")});
    // This pointer is good just until the highlight moves, since another relic replaces the video.
    // That is why its size and name are read before the first OnNavigate.
    KyMenuItemVideo* first = chooser->GetVideo();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(chooser->GetVideoRelicId(), m_jetpack);
    EXPECT_FLOAT_EQ(first->GetWidth(), RelicChooser::kVideoWidth);
    EXPECT_FLOAT_EQ(first->GetHeight(), RelicChooser::kVideoHeight);
    EXPECT_STREQ(first->GetVideoName(), "relic_jetpack.bk2") << "the video list knows the relic's video by its bare id";
    chooser->OnNavigate(0, 3);
    EXPECT_EQ(chooser->GetVideoRelicId(), m_stomper) << "another relic replaces the video";
    chooser->OnNavigate(0, 3);
    EXPECT_EQ(chooser->GetVideo(), nullptr) << "a relic without a video shows none";
    chooser->OnNavigate(0, 3);
    EXPECT_EQ(chooser->GetVideo(), nullptr) << "a relic the library lacks shows none";
    EXPECT_EQ(chooser->GetCard()->GetClip()->GetChildByPath("relic3").GetChild("icon").GetCurrentFrame(), 5);
    // Selecting by id jumps from index 3 straight back to the jetpack and must bring its video
    // back. The "no relic" value matches no choice and is refused.
    EXPECT_TRUE(chooser->SelectRelic(m_jetpack));
    EXPECT_NE(chooser->GetVideo(), nullptr);
    EXPECT_FALSE(chooser->SelectRelic(RelicChooser::kNoRelic));
    chooser->Destroy();
}

TEST_F(KyChooseRelicMenuTest, UsersWithAPendingChoiceChooseAndTheHostLeavesOnceAllHaveChosen)
{
    // Both choosers play on this machine, which hosts.
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer here(&sent, 1, true, true), alsoHere(&sent, 1, true, false);
    m_users->User(0)->SetNetworkPlayer(&here);
    m_users->User(1)->SetNetworkPlayer(&alsoHere);
    Enter();
    ASSERT_TRUE(m_menu->IsActive());
    EXPECT_EQ(StateOf(0), "ChooseRelic");
    EXPECT_EQ(StateOf(1), "ChooseRelic");
    EXPECT_TRUE(m_menu->GetPanel(0)->IsVisible());
    EXPECT_FALSE(m_menu->GetPanel(2)->IsVisible()) << "no pending choice: no panel";
    EXPECT_EQ(m_menu->GetPanel(2)->GetUserIndex(), -1);
    ASSERT_NE(ChooserOf(0), nullptr);
    EXPECT_EQ(ChooserOf(0)->GetRelicIds().size(), 3u);

    EXPECT_LT(m_menu->GetCursorClock(), KyChooseRelicMenu::kCursorSeconds);
    EXPECT_TRUE(m_menu->OnNavigate(0, 3));
    EXPECT_FLOAT_EQ(m_menu->GetCursorClock(), KyChooseRelicMenu::kCursorSeconds)
        << "a moved cursor travels on the next tick";
    // Taken before the accept, so that the inventory check further down names the relic that was
    // highlighted at the moment of choosing.
    const uint32_t wanted = ChooserOf(0)->GetSelectedRelicId();
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    Run(0.25f);
    EXPECT_TRUE(m_menu->HasChosen(0));
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 1);
    EXPECT_TRUE(ChooserOf(0)->IsReadyButtonShown()) << "a chosen local user shows the ready mark";
    const KyReadyButtonMenuItem* ready = ChooserOf(0)->GetReadyButton();
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(ready->GetButtonClip().GetChild("button").IsValid()) << "the card's \"ready\" ships";
    EXPECT_TRUE(ready->IsShown());
    EXPECT_TRUE(ready->GetButtonClip().IsVisible());
    EXPECT_EQ(ready->GetButtonClip().GetCurrentFrame(), 2) << "ready: the green tick";
    EXPECT_EQ(ready->GetTextClip().GetClip(), ChooserOf(0)->GetCard()->GetClip()->GetChildByPath("continuetxt").GetClip());
    EXPECT_FALSE(ChooserOf(1)->GetReadyButton()->GetButtonClip().IsVisible()) << "not chosen yet";
    EXPECT_TRUE(m_users->m_profiles[0]->GetInventory().HasRelic(wanted));
    const int32_t before = ChooserOf(0)->GetSelectionIndex();
    EXPECT_TRUE(m_menu->OnNavigate(0, 3)) << "handled without effect once chosen";
    EXPECT_EQ(ChooserOf(0)->GetSelectionIndex(), before);
    // One of the two choosers is done, which is not enough to leave. User 2 has nothing to choose
    // and is not waited for: user 1's accept below is sufficient.
    EXPECT_EQ(m_exits, 0);

    EXPECT_TRUE(m_menu->OnAcceptSelection(1));
    Run(0.5f);
    EXPECT_EQ(m_exits, 1) << "everybody chose: offline the host's own 158 leaves at once";
    Run(0.5f);
    EXPECT_EQ(m_exits, 1);
    // The fake players are locals of this test while the users live on until TearDown, so the
    // pointers are cleared before the fakes go out of scope.
    m_users->User(0)->SetNetworkPlayer(nullptr);
    m_users->User(1)->SetNetworkPlayer(nullptr);
}

TEST_F(KyChooseRelicMenuTest, WhenTheCountdownRunsOutTheHighlightedRelicIsCommitted)
{
    // The countdown runs in a session: user 1 plays on another machine.
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer peer(&sent, 2, false, false);
    m_users->User(1)->SetNetworkPlayer(&peer);
    m_users->User(1)->m_local = false;
    Enter();
    ASSERT_EQ(StateOf(0), "ChooseRelic");
    ASSERT_NE(ChooserOf(0), nullptr);
    // Two moves bring the highlight from the first of the three relics to the last, so a commit
    // that fell back to the first choice would fail the inventory check.
    m_menu->OnNavigate(0, 3);
    m_menu->OnNavigate(0, 3);
    const uint32_t highlighted = ChooserOf(0)->GetSelectedRelicId();
    // Sets the remote user's ready flag directly, which starts the countdown although the local
    // user has chosen nothing.
    m_menu->GetReadyTimer()->SetReadyFlag(1, 1);
    // Stops at 29 s, which is 116 ticks, and the next run goes on to 31 s. With a second's margin
    // on both sides of the limit, the check does not depend on the exact tick at which the
    // countdown ends.
    Run(KyChooseRelicMenu::kReadySeconds - 1.0f);
    EXPECT_EQ(m_exits, 0);
    EXPECT_FALSE(m_users->m_profiles[0]->GetInventory().HasRelic(highlighted));
    Run(2.0f);
    EXPECT_EQ(m_exits, 1) << "30 s after the first user was ready the screen is left";
    EXPECT_TRUE(m_users->m_profiles[0]->GetInventory().HasRelic(highlighted))
        << "the user who did not choose keeps the highlighted relic";
    m_users->User(1)->SetNetworkPlayer(nullptr);
}

TEST_F(KyChooseRelicMenuTest, OnlyTheHostEndsTheScreenAndOnlyAUsersOwnMachineMovesItsCursor)
{
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    m_users->User(1)->SetNetworkPlayer(&peer);
    m_users->User(1)->m_local = false;
    Enter();
    ASSERT_EQ(StateOf(1), "ChooseRelic") << "a remote user's panel shows the choice too";
    // Byte 2 carries the message's size, byte 3 its type, byte 4 the session player and byte 5 the
    // index of the choice. The same buffer is sent again below with bytes 4 and 5 changed.
    uint8_t cursor[KyChooseRelicMenu::kCursorSize] = {0, 0, KyChooseRelicMenu::kCursorSize,
                                                      KyChooseRelicMenu::kMsgCursor, 1, 2};
    m_menu->OnCursorMessage(cursor, &host, nullptr);
    EXPECT_EQ(ChooserOf(1)->GetSelectionIndex(), 0) << "another machine cannot move the user";
    m_menu->OnCursorMessage(cursor, &peer, nullptr);
    EXPECT_EQ(ChooserOf(1)->GetSelectionIndex(), 2);
    cursor[4] = 0;
    cursor[5] = 1;
    m_menu->OnCursorMessage(cursor, &peer, nullptr);
    EXPECT_EQ(ChooserOf(0)->GetSelectionIndex(), 0) << "a local user's cursor stays here";
    // Player 7 matches none of the three users. No expectation follows, because the call just has
    // to return without reaching for a chooser.
    cursor[4] = 7;
    m_menu->OnCursorMessage(cursor, &peer, nullptr);

    uint8_t leave[KyChooseRelicMenu::kLeaveSize] = {0, 0, KyChooseRelicMenu::kLeaveSize,
                                                    KyChooseRelicMenu::kMsgLeave, 0};
    m_menu->OnLeaveMessage(leave, &peer, nullptr);
    // The tick gives a wrongly accepted leave the chance to show before the exit count is read.
    // The host's message below is checked without one, since it takes effect inside the handler.
    Run(0.25f);
    EXPECT_EQ(m_exits, 0) << "a peer that is not the host is not followed";
    EXPECT_FALSE(m_menu->HasChosen(0));
    m_menu->OnLeaveMessage(leave, &host, nullptr);
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(m_menu->HasChosen(0)) << "the local user's highlighted relic is committed";
    EXPECT_FALSE(m_menu->HasChosen(1)) << "the remote user's machine commits its own";
    m_users->User(1)->SetNetworkPlayer(nullptr);
}

TEST_F(KyChooseRelicMenuTest, ALeavingUsersPanelIsUnboundAtOnce)
{
    Enter();
    ASSERT_EQ(m_menu->GetPanel(1)->GetUserIndex(), 1);
    m_menu->OnUserLeaving(m_users->User(1));
    EXPECT_EQ(m_menu->GetPanel(1)->GetUserIndex(), -1);
    EXPECT_FALSE(m_menu->GetPanel(1)->IsVisible());
    EXPECT_EQ(m_menu->GetPanel(0)->GetUserIndex(), 0);
    // The user index and visibility change inside OnUserLeaving, before any tick. The panel's
    // state name is read after the next tick, and user 0's panel has to stay bound throughout.
    Run(0.25f);
    EXPECT_EQ(StateOf(1), "NoUser");
}
}  // namespace
