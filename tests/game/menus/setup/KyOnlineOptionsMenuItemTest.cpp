// A user's online options on the staging screen, over the game's session
// manager and a scripted network system, with the shipped menu clips: the
// buttons of the offline page and of the session page by kind, host and
// privacy, the events they fire, the invite button at a full session and the
// player card of a user without a profile.
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"

#include <iterator>
#include <string>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameUser.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/online/KySessionOperationTestSupport.h"

namespace
{
// Builds the options item over a real session manager and a fake network, then reads back which
// buttons a page holds and which events they fire. SetUp hooks a listener to each of the item's
// events, and the listeners append their names to one shared list, so a test can compare the order
// of firing. HostSession changes the session's state but leaves a built page as it is; Show
// invalidates and rebuilds the page, so a test changes the session first and shows the page after.
class OnlineOptionsTest : public KySessionOperationFixture
{
protected:
    void SetUp() override
    {
        KySessionOperationFixture::SetUp();
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        // Starts from an empty resource list, so that the clips come from this scan of the data
        // folder and not from what an earlier test left.
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        m_item = new KyOnlineOptionsMenuItem(&m_users, &m_session);
        using M = KyOnlineOptionsMenuItem;
        const struct
        {
            // A pointer to a member of the item, so one loop can hook up all the event lists by
            // name.
            M::Events M::*list;
            const char* name;
        } kLists[] = {{&M::m_onBack, "back"},
                      {&M::m_onHostPrivate, "host private"},
                      {&M::m_onHostPublic, "host public"},
                      {&M::m_onSearch, "search"},
                      {&M::m_onSearchJoinCode, "join code"},
                      {&M::m_onGoOffline, "go offline"},
                      {&M::m_onOpenToPublic, "open to public"},
                      {&M::m_onMakePrivate, "make private"},
                      {&M::m_onInvite, "invite"}};
        // Each event list is given the address of an element of this vector. Without the reserve,
        // a later push_back could move the elements and leave the earlier addresses dangling.
        m_listeners.reserve(std::size(kLists));
        for (const auto& list : kLists)
        {
            m_listeners.push_back({this, list.name});
            (m_item.Get()->*(list.list)).Add(&Listener::Fired, &m_listeners.back());
        }
    }
    void TearDown() override
    {
        // The item goes first, while the managers it was built on still stand. Pending entities
        // are released before the entity manager itself is destroyed.
        m_item->Destroy();
        m_item = nullptr;
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
        KySessionOperationFixture::TearDown();
    }
    std::vector<std::string> Keys() const
    {
        // Empty slots are skipped, so the result is the buttons' text keys in slot order. An index
        // into it equals the slot number as long as no slot before it is empty.
        std::vector<std::string> keys;
        for (int32_t i = 0; i < KyOnlineOptionsMenuItem::kButtonSlots; ++i)
            if (const char* key = m_item->GetButtonTextKey(i))
                keys.push_back(key);
        return keys;
    }
    // Host of a session of that kind, private or public.
    void HostSession(uint32_t kind, bool isPrivate)
    {
        m_local->m_host = true;
        m_net.m_hostPlayer = m_local.get();
        m_net.m_inSession = kind;
        // The users' host flag is worked out from the network players, so this has to follow the
        // changes to the local player above.
        m_users.RecomputeHostFlag();
        KyGameSessionSettingsRecord settings;
        settings.m_private = isPrivate;
        // Privacy reaches the session through the match making's apply list, the way applied
        // settings are announced, and not through a setter on the session.
        m_matchMaking->GetApplySettingsList().Invoke(&settings);
    }
    // Accept, then the frames in which the pressed button plays its press
    // and fires.
    void Press()
    {
        EXPECT_TRUE(m_item->OnAcceptSelection(0));
        // 30 frames of 0.05 s give the press 1.5 s to play out. The event is not expected from the
        // accept call itself, so m_fired is read after these ticks.
        for (int i = 0; i < 30; ++i)
            m_item->Tick(0.05f);
    }
    void Show(int32_t page)
    {
        m_item->SetUser(0, false);
        // SetPage keeps a page that is already built, so without this a second Show in the same
        // test would go on showing the buttons of the old session state.
        m_item->InvalidatePage();
        m_item->SetPage(page);
        m_item->Tick(0.016f);
    }

    struct Listener
    {
        OnlineOptionsTest* test;
        const char* name;
        // The event hands back the pointer registered with it, here the Listener, which leads to
        // the test and to the name to record.
        static void Fired(void* self, KyOnlineOptionsMenuItem* item)
        {
            auto* listener = static_cast<Listener*>(self);
            listener->test->m_fired.push_back(listener->name);
            listener->test->m_firedBy = item;
        }
    };
    KySmartPointer<KyOnlineOptionsMenuItem> m_item;
    std::vector<Listener> m_listeners;
    std::vector<std::string> m_fired;
    KyOnlineOptionsMenuItem* m_firedBy = nullptr;
};
}  // namespace

TEST_F(OnlineOptionsTest, OfflineTheFourWaysOnlineEachFireTheirEventWithTheItem)
{
    Show(KyOnlineOptionsMenuItem::kPageOffline);
    // On each page checked in these tests the panel frame equals the number of buttons: four here,
    // one to three on the session page.
    EXPECT_EQ(m_item->GetPanelFrame(), 4);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ksiHostPrivate", "ksiHostPublic", "ksiSearch", "ksiSearchJoinCode"}));
    EXPECT_EQ(m_item->GetInviteButtonIndex(), -1);
    // The focus starts on the first button; down and accept press the next.
    ASSERT_EQ(m_item->GetFocusedSlot(), 0);
    Press();
    const std::vector<std::string> order = {"host private", "host public", "search", "join code"};
    for (size_t i = 1; i < order.size(); ++i)
    {
        EXPECT_TRUE(m_item->OnNavigate(0, 1));
        EXPECT_EQ(m_item->GetFocusedSlot(), int32_t(i));
        Press();
    }
    EXPECT_EQ(m_fired, order);
    EXPECT_EQ(m_firedBy, m_item.Get());
    // Back fires within the call, with no ticks to wait for, unlike the buttons.
    EXPECT_TRUE(m_item->OnBack(0));
    EXPECT_EQ(m_fired.back(), "back");

    // The built page stays, also when the session changes meanwhile; only an
    // invalidated page is built again.
    HostSession(1, true);
    m_item->SetPage(KyOnlineOptionsMenuItem::kPageOffline);
    EXPECT_EQ(Keys().size(), 4u);
    m_item->InvalidatePage();
    m_item->SetPage(KyOnlineOptionsMenuItem::kPageSession);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ksiGoOffline", "ksiOpenToPublic", "ksiInvite"}));
}

TEST_F(OnlineOptionsTest, TheSessionPageOffersWhatTheSessionAndTheMachineAllow)
{
    const struct
    {
        // Kind 0 stands for no session and kind 3 for the limited one, which has no invite button.
        uint32_t kind;
        bool host;
        bool isPrivate;
        int32_t frame;
        std::vector<std::string> keys;
    } kCases[] = {
        {0, true, false, 2, {"ksiGoOffline", "ksiInvite"}},                     // no session: no visibility
        {3, true, true, 1, {"ksiGoOffline"}},                                   // a limited session
        {1, false, true, 2, {"ksiGoOffline", "ksiInvite"}},                     // a client
        {1, true, true, 3, {"ksiGoOffline", "ksiOpenToPublic", "ksiInvite"}},  // the host, private
        {1, true, false, 3, {"ksiGoOffline", "ksiMakePrivate", "ksiInvite"}},  // the host, public
    };
    for (const auto& row : kCases)
    {
        HostSession(row.kind, row.isPrivate);
        if (!row.host)
        {
            // HostSession has just made this machine the host; a client row takes that back and
            // seats a remote host instead. The assert below confirms that the users' flag
            // followed.
            m_local->m_host = false;
            SeatRemote(0, true);
        }
        ASSERT_EQ(m_users.IsHost(), row.host);
        Show(KyOnlineOptionsMenuItem::kPageSession);
        EXPECT_EQ(Keys(), row.keys) << row.kind << " host " << row.host << " private " << row.isPrivate;
        EXPECT_EQ(m_item->GetPanelFrame(), row.frame) << row.kind;
        // Invite is the last button where there is one: index 2 of three keys, index 1 of two, and
        // -1 for kind 3.
        EXPECT_EQ(m_item->GetInviteButtonIndex(), row.kind == 3 ? -1 : int32_t(row.keys.size()) - 1);
        // The remote host leaves again.
        m_users.GetRemoteGameUser(0)->SetNetworkPlayer(nullptr);
    }
    // Each button fires its own event.
    HostSession(1, false);
    Show(KyOnlineOptionsMenuItem::kPageSession);
    m_fired.clear();
    // Press comes before the step down, so the three presses land on slots 0, 1 and 2.
    for (int32_t i = 0; i < 3; ++i)
    {
        Press();
        m_item->OnNavigate(0, 1);
    }
    EXPECT_EQ(m_fired, (std::vector<std::string>{"go offline", "make private", "invite"}));
}

TEST_F(OnlineOptionsTest, InviteDisablesAtFourUsersMovingTheFocusUpFirst)
{
    HostSession(1, true);
    Show(KyOnlineOptionsMenuItem::kPageSession);
    const int32_t invite = m_item->GetInviteButtonIndex();
    ASSERT_EQ(invite, 2);
    m_item->OnNavigate(0, 1);
    m_item->OnNavigate(0, 1);
    ASSERT_EQ(m_item->GetFocusedSlot(), invite);
    EXPECT_TRUE(m_item->GetButton(invite)->IsEnabled());
    // Three remote users and the local one make four, the count at which invite is disabled. The
    // button changes at the next tick, not when the users are seated.
    for (int32_t i = 0; i < 3; ++i)
        SeatRemote(i, false);
    ASSERT_EQ(m_users.GetNumSessionUsers(), 4);
    m_item->Tick(0.016f);
    EXPECT_FALSE(m_item->GetButton(invite)->IsEnabled());
    EXPECT_EQ(m_item->GetFocusedSlot(), invite - 1) << "the focus left the invite button before it was disabled";
    m_fired.clear();
    // The focus has moved from slot 2 to slot 1, so the accept presses "open to public", the
    // visibility button of a private session, and no invite is sent.
    Press();
    EXPECT_EQ(m_fired, (std::vector<std::string>{"open to public"}));
}

TEST_F(OnlineOptionsTest, AUserWithoutAProfileShowsTheDefaultCardAndNoUserReleasesThePage)
{
    Show(KyOnlineOptionsMenuItem::kPageOffline);
    KyMovieClipObject* card = m_item->GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetChildByPath("diff").GetCurrentFrame(), 2) << "difficulty 1";
    EXPECT_FALSE(card->GetChildByPath("permakeep").IsVisible()) << "no permadeath icon";
    // The digit 0 sits on the last frame and not the first, so the expected frame is read from the
    // clip's own length.
    EXPECT_EQ(card->GetChildByPath("lives").GetChild("ones").GetCurrentFrame(),
              card->GetChildByPath("lives").GetChild("ones").GetTotalFrames())
        << "0 hearts: the 0 on the digit's last frame";
    EXPECT_TRUE(card->GetChildByPath("lives").IsVisible()) << "the card shows its hearts";
    ASSERT_NE(m_item->GetNameLabel(), nullptr);
    // The name sits 62 units right of the card's "username".
    float x = 0.0f, y = 0.0f;
    card->GetChildByPath("username").GetPosition(x, y);
    EXPECT_FLOAT_EQ(m_item->GetNameLabel()->GetPosition().x, x + 62.0f);
    EXPECT_FLOAT_EQ(m_item->GetNameLabel()->GetPosition().y, y);

    // Index -1 means no user: card and buttons are released, and the name reads as an empty
    // string, not null. The card pointer taken above is not used past this point.
    m_item->SetUser(-1, false);
    EXPECT_EQ(m_item->GetCard(), nullptr);
    EXPECT_EQ(m_item->GetButton(0), nullptr);
    EXPECT_STREQ(m_item->GetUserName(), "");
}
