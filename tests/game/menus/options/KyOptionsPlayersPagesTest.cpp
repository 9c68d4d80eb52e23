// The players page lists the players of the other machines from the game's
// own user seats; the player page mutes one of them and keeps the mute in the
// system preferences, read back from the saved text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyOptionsPlayersPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/online/KyGameUser.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Both pages are registered with the menu manager, and a test puts fake network players on the
// seats of the same user manager the pages read. From then on control runs through Tick: a seat is
// changed, time passes, and the rows, the mute toggle and the preferences are read back. The seats
// hold plain pointers to players that m_netPlayers owns, so the seats have to be emptied before
// this class goes away.
class OptionsPlayersPagesTest : public KyOptionsTest::PagesFixture
{
public:
    void SetUp() override
    {
        PagesFixture::SetUp();
        m_players = new KyOptionsPlayersMenu(&m_gameUsers, nullptr, m_services);
        m_player = new KyOptionsPlayerMenu(&m_gameUsers, nullptr, m_services);
        m_menus->RegisterMenu("PlayersMenu", m_players, 1);
        m_menus->RegisterMenu("PlayerMenu", m_player, 1);
    }
    void TearDown() override
    {
        // The users come from the base fixture but point at players owned here, so they let go of
        // them before the base starts its own teardown.
        Unseat();
        PagesFixture::TearDown();
    }
    void Unseat()
    {
        // A seat number can have a local and a remote user, and Seat may have filled either. The
        // lookups can return null, which is skipped.
        for (int32_t i = 0; i < m_gameUsers.GetCreatedUserCount(); ++i)
            for (KyGameUser* user : {m_gameUsers.GetLocalGameUserIncludingOnHold(i), m_gameUsers.GetRemoteGameUser(i)})
                if (user != nullptr)
                {
                    user->SetNetworkPlayer(nullptr);
                    user->SetSessionPlayerIndex(-1);
                }
    }
    // A network player on the local seat (local) or the remote seat of that
    // number, holding the session index.
    KyFakeNetPlayer& Seat(bool local, int32_t seat, int32_t sessionIndex, uint64_t onlineId, const char* name)
    {
        // The second argument stays distinct between the two sides: local seat 1 gives 11, remote
        // seat 1 gives 111.
        m_netPlayers.emplace_back(new KyFakeNetPlayer(&m_sent, 10 + uint64_t(seat) + (local ? 0 : 100), local, false, name));
        // The vector owns pointers rather than players, so the returned reference and the pointer
        // stored in the user stay valid when a later Seat call makes the vector grow.
        KyFakeNetPlayer& player = *m_netPlayers.back();
        player.m_onlineId = onlineId;
        KyGameUser* user = local ? m_gameUsers.GetLocalGameUserIncludingOnHold(seat) : m_gameUsers.GetRemoteGameUser(seat);
        // There is no null check here: the seat number has to be one the user manager already has
        // a user for.
        user->SetSessionPlayerIndex(sessionIndex);
        user->SetNetworkPlayer(&player);
        return player;
    }
    // Reads the ids from the top row down and skips hidden rows, so the result shows the order on
    // screen and an offline page gives an empty vector.
    std::vector<uint64_t> ListedIds() const
    {
        std::vector<uint64_t> ids;
        for (int32_t i = 0; i < KyOptionsPlayersMenu::kRowCount; ++i)
            if (m_players->GetRow(i).m_button->IsVisible())
                ids.push_back(m_players->GetRow(i).m_onlineId);
        return ids;
    }
    void OpenPlayers()
    {
        m_menus->PushMenu("PlayersMenu");
        Tick(0.05f);
    }
    // Accepts the row as the controlling user would and lets the press run out.
    void Select(KyOptionsMenuBase* page, KyOptionsButtonMenuItem* item)
    {
        // The focus moves first, so that the accept lands on the focused row, as it would with a
        // real press.
        page->GetList()->FocusItem(item, 0);
        item->OnAcceptSelection(0);
        Tick(0.1f);
    }

    KyOptionsPlayersMenu* m_players = nullptr;
    KyOptionsPlayerMenu* m_player = nullptr;
    // The fake players are given the address of this vector. Members are destroyed in reverse
    // order, so standing before m_netPlayers it outlives them.
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_netPlayers;
};

// The arguments of one Seat call. The player's name is not stored, since the test builds it from
// the online id.
struct SeatRow
{
    bool local;
    int32_t seat;
    int32_t sessionIndex;
    uint64_t onlineId;
};
}  // namespace

TEST_F(OptionsPlayersPagesTest, TheListHoldsRemotePlayersOnceInSessionOrder)
{
    const struct
    {
        const char* what;
        std::vector<SeatRow> seats;
        // The expected ids from the top row down. In the third case seats 0, 1 and 2 hold session
        // indices 3, 1 and 2, so the order must be 601, 602, 603 and not the order of the seats.
        // An id held by two users, 700, fills one row, and a player with id 0 gets none.
        std::vector<uint64_t> listed;
    } kCases[] = {
        {"offline", {}, {}},
        {"only this machine's players", {{true, 0, 0, 500}, {true, 1, 1, 501}}, {}},
        {"remote by session index, local left out",
         {{true, 0, 0, 500}, {false, 0, 3, 603}, {false, 1, 1, 601}, {false, 2, 2, 602}},
         {601, 602, 603}},
        {"the same online id on two users", {{false, 0, 1, 700}, {false, 1, 2, 700}, {false, 2, 3, 701}}, {700, 701}},
        {"a player without an online id", {{false, 0, 0, 0}, {false, 1, 1, 801}}, {801}},
        {"every index remote", {{false, 3, 0, 900}, {false, 2, 1, 901}, {false, 1, 2, 902}, {false, 0, 3, 903}},
         {900, 901, 902, 903}},
    };
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.what);
        // The name carries the id, 601 becoming "P601", so the label check below notices a name
        // that ended up on another player's row.
        for (const SeatRow& seat : row.seats)
            Seat(seat.local, seat.seat, seat.sessionIndex, seat.onlineId, ("P" + std::to_string(seat.onlineId)).c_str());
        OpenPlayers();
        EXPECT_EQ(ListedIds(), row.listed);
        // Visible rows fill the page from the top without gaps, so row i has to belong to expected
        // id i.
        for (size_t i = 0; i < row.listed.size(); ++i)
        {
            const KyOptionsPlayersMenu::Row& listed = m_players->GetRow(int32_t(i));
            EXPECT_TRUE(listed.m_button->IsEnabled());
            EXPECT_TRUE(listed.m_name->IsVisible());
            EXPECT_EQ(std::string(listed.m_name->GetLabel()->GetText()), "P" + std::to_string(row.listed[i]));
        }
        // An empty list has no player row that could hold the focus.
        if (!row.listed.empty())
        {
            EXPECT_EQ(m_players->GetList()->GetFocusedItem(0), m_players->GetRow(0).m_button);
        }
        // The page closes before the seats are emptied. An open page would see its players leave
        // and keep disabled rows for them, and the next case needs seats without leftovers.
        m_menus->PopMenu("PlayersMenu");
        Tick(0.05f);
        Unseat();
    }
}

TEST_F(OptionsPlayersPagesTest, APlayerWhoLeavesKeepsADisabledRowAndGivesUpTheFocus)
{
    Seat(false, 0, 1, 601, "Ann");
    // The same user object that Bob is seated on in the next line.
    KyGameUser* leaving = m_gameUsers.GetRemoteGameUser(1);
    Seat(false, 1, 2, 602, "Bob");
    OpenPlayers();
    m_players->GetList()->FocusItem(m_players->GetRow(1).m_button, 0);
    // Just the network player goes, while the session index stays 2, so the missing player alone
    // must disable the row.
    leaving->SetNetworkPlayer(nullptr);
    Tick(0.05f);
    const KyOptionsPlayersMenu::Row& row = m_players->GetRow(1);
    // The user has no player to ask any more, so the id and the name must come from what the row
    // kept.
    EXPECT_EQ(row.m_onlineId, 602u);
    EXPECT_TRUE(row.m_button->IsVisible());
    EXPECT_FALSE(row.m_button->IsEnabled());
    EXPECT_EQ(std::string(row.m_name->GetLabel()->GetText()), "Bob");
    EXPECT_EQ(m_players->GetList()->GetFocusedItem(0), m_players->GetRow(0).m_button);
}

TEST_F(OptionsPlayersPagesTest, AMuteChosenOnThePlayerPageIsSavedAsAMutedUserAndReadBack)
{
    Seat(true, 0, 0, 500, "Me");
    KyFakeNetPlayer& bob = Seat(false, 0, 1, 602, "Bob");
    OpenPlayers();
    // Bob is in row 0 although his session index is 1, because the local player takes no row.
    Select(m_players, m_players->GetRow(0).m_button);
    ASSERT_TRUE(m_menus->IsMenuOnTop("PlayerMenu"));
    EXPECT_EQ(m_player->GetPlayerId(), 602u);
    EXPECT_EQ(std::string(m_player->GetBanner()->GetLabel()->GetText()), "Bob");
    EXPECT_TRUE(m_player->GetViewProfileButton()->IsEnabled());

    // Mute, then a tap on the toggle that already shows "muted" unmutes:
    // the toggle always ends on the player's state.
    m_player->GetList()->FocusItem(m_player->GetMuteToggle(), 0);
    // Longer than the half second the tooltip waits after the focus has settled.
    Tick(0.6f);
    ASSERT_NE(m_player->GetTooltipText(), nullptr);
    EXPECT_STREQ(m_player->GetTooltipText(), "Stop hearing this player's voice.");
    // Three accepts from the unmuted state give muted, unmuted, muted. The odd count leaves Bob
    // muted for the save further down.
    for (bool expected : {true, false, true})
    {
        m_player->GetMuteToggle()->OnAcceptSelection(0);
        // The press has to run out before the next round, because a toggle refuses an accept while
        // its press is still going.
        Tick(0.5f);
        EXPECT_EQ(bob.IsMuted(), expected);
        EXPECT_EQ(m_player->GetMuteToggle()->GetValue(), expected);
        EXPECT_EQ(m_preferences.GetSystemPreferences().m_mutedUsers.count(602u), expected ? 1u : 0u);
    }
    EXPECT_TRUE(m_player->HasMuteChanged());
    // Going back clears the page's player and its changed flag, but not the muted set, which is
    // saved after the page has closed.
    EXPECT_TRUE(m_player->OnBack(0));
    Tick(0.05f);
    EXPECT_TRUE(m_menus->IsMenuOnTop("PlayersMenu"));
    EXPECT_EQ(m_player->GetPlayerId(), 0u);
    EXPECT_FALSE(m_player->HasMuteChanged());

    KyStringFixed<0> text;
    ASSERT_TRUE(m_preferences.SaveSystemPreferencesXMLToString(text));
    EXPECT_NE(std::string(text.CStr()).find("\"muteduser\" value=\"602\""), std::string::npos) << text.CStr();
    // A second manager that has seen nothing but the text, so the mute can reach it in no other
    // way.
    KyGamePreferencesManager reader;
    ASSERT_TRUE(reader.LoadSystemPreferencesXMLFromBuffer(text.CStr(), int32_t(text.Length())));
    EXPECT_EQ(reader.GetSystemPreferences().m_mutedUsers.count(602u), 1u);
}

TEST_F(OptionsPlayersPagesTest, ResetUnmutesAndThePageClosesWhenItsPlayerLeaves)
{
    KyFakeNetPlayer& bob = Seat(false, 0, 1, 602, "Bob");
    // The mute lives in two places, the network player and the saved set. Both are set by hand, as
    // after an earlier session, and the reset must clear both.
    bob.m_muted = true;
    m_preferences.GetSystemPreferences().m_mutedUsers.insert(602u);
    OpenPlayers();
    Select(m_players, m_players->GetRow(0).m_button);
    ASSERT_TRUE(m_menus->IsMenuOnTop("PlayerMenu"));
    EXPECT_TRUE(m_player->GetMuteToggle()->GetValue());
    m_player->ResetToDefaults();
    EXPECT_FALSE(bob.IsMuted());
    EXPECT_FALSE(m_player->GetMuteToggle()->GetValue());
    EXPECT_EQ(m_preferences.GetSystemPreferences().m_mutedUsers.count(602u), 0u);
    EXPECT_TRUE(m_player->HasMuteChanged());

    m_gameUsers.GetRemoteGameUser(0)->SetNetworkPlayer(nullptr);
    Tick(0.05f);
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerMenu"));
    EXPECT_EQ(m_player->GetPlayerId(), 0u);
    // A gone player's mute toggle changes nothing.
    m_player->SetPlayerId(602u);
    // The id is set again but no seated player has it, so there is nobody to mute. Neither the
    // changed flag nor the saved set may take the request.
    m_player->SetMuted(true);
    EXPECT_FALSE(m_player->HasMuteChanged());
    EXPECT_EQ(m_preferences.GetSystemPreferences().m_mutedUsers.count(602u), 0u);
}
