// The options hub: its nine entries open their pages, the players entry
// follows the session's remote players, and the whole tree closes at once.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyOptionsMenu.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
// A page with one button that writes its name into a log when it leaves.
class LoggingPage : public KyOptionsMenuBase
{
public:
    // The base gets a null second argument, and the log is a borrowed string, so the string has to
    // outlive the page.
    LoggingPage(KyGameUserManagerBase* users, const KyOptionsServices& services, const char* name, std::string* log)
        : KyOptionsMenuBase(users, nullptr, services), m_name(name), m_log(log)
    {
        AddButton("ksiCredits", "default");
    }
    // The name goes into the log before the base class handles the exit, so the log keeps the
    // order in which pages leave. Each name ends in a semicolon, which lets a whole sequence be
    // compared as one string.
    void OnExit(const char* next) override
    {
        *m_log += m_name + ";";
        KyOptionsMenuBase::OnExit(next);
    }
    std::string m_name;
    std::string* m_log;
};

class OptionsHubTest : public KyOptionsTest::PagesFixture
{
public:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // The pages share one log. The hub is a plain KyOptionsMenu and writes nothing there, so
        // its own closing has to be checked through the menu manager.
        for (const KyOptionsMenu::Entry& entry : KyOptionsMenu::kEntries)
            m_menus->RegisterMenu(entry.m_menu, new LoggingPage(&m_gameUsers, m_services, entry.m_menu, &m_exits), 1);
        m_menus->RegisterMenu("PlayerMenu", new LoggingPage(&m_gameUsers, m_services, "PlayerMenu", &m_exits), 1);
        m_hub = new KyOptionsMenu(&m_gameUsers, nullptr, m_services);
        Open("OptionsMenu", m_hub);
    }
    // Focuses the entry as user 0, accepts it and then runs at least three ticks of 1/60 s, so the
    // page is up when the test looks.
    void Accept(int32_t entry)
    {
        m_hub->GetList()->FocusItem(m_hub->GetEntry(entry), 0);
        m_hub->GetEntry(entry)->OnAcceptSelection(0);
        Tick(0.05f);
    }
    KyOptionsMenu* m_hub = nullptr;
    std::string m_exits;
    // Seated only when a test pushes it into m_seats, which keeps just the pointer. It shares
    // local slot 0 with m_user, so a lookup by slot finds m_user first, while index 1 reaches this
    // one.
    KyOptionsTest::SeatedUser m_remote;
};
}  // namespace

TEST_F(OptionsHubTest, EachEntryOpensItsPage)
{
    // Without a remote network player the players entry is disabled and its page could not be
    // opened by the loop.
    m_remote.hasNetworkPlayer = true;
    m_remote.networkPlayerIsLocal = false;
    m_remote.onlineId = 500;
    m_seats.m_users.push_back(&m_remote);
    Tick(0.05f);
    for (int32_t i = 0; i < KyOptionsMenu::kEntryCount; ++i)
    {
        Accept(i);
        EXPECT_TRUE(m_menus->IsMenuOnTop(KyOptionsMenu::kEntries[i].m_menu)) << KyOptionsMenu::kEntries[i].m_menu;
        m_menus->PopMenu(KyOptionsMenu::kEntries[i].m_menu);
        Tick(0.05f);
        EXPECT_TRUE(m_menus->IsMenuOnTop("OptionsMenu"));
    }
}

TEST_F(OptionsHubTest, ThePlayersEntryIsEnabledOnlyWithRemotePlayersAndGivesUpTheFocus)
{
    // The middle row shows that a network player alone is not enough: one that is local leaves the
    // entry disabled.
    const struct
    {
        bool hasNetworkPlayer;
        bool local;
        bool enabled;
    } kCases[] = {{false, true, false}, {true, true, false}, {true, false, true}};
    m_seats.m_users.push_back(&m_remote);
    for (const auto& row : kCases)
    {
        m_remote.hasNetworkPlayer = row.hasNetworkPlayer;
        m_remote.networkPlayerIsLocal = row.local;
        Tick(0.05f);
        EXPECT_EQ(m_hub->GetPlayersEntry()->IsEnabled(), row.enabled) << row.hasNetworkPlayer << row.local;
    }
    // The last remote player leaves while the entry has the focus: it moves up to the streamer entry.
    m_hub->GetList()->FocusItem(m_hub->GetPlayersEntry(), 0);
    m_remote.hasNetworkPlayer = false;
    Tick(0.05f);
    EXPECT_FALSE(m_hub->GetPlayersEntry()->IsEnabled());
    EXPECT_EQ(m_hub->GetList()->GetFocusedItem(0), m_hub->GetEntry(5));
}

TEST_F(OptionsHubTest, ClosingTheTreeRemovesThePlayerPageFirstThenThePagesAndTheHub)
{
    m_menus->PushMenu("PlayersMenu");
    Tick(0.05f);
    m_menus->PushMenu("PlayerMenu");
    Tick(0.05f);
    // Drops whatever the pushes wrote, so the log holds only the exits caused by CloseAllPages.
    m_exits.clear();
    KyOptionsMenu::CloseAllPages(m_menus);
    Tick(0.05f);
    EXPECT_EQ(m_exits, "PlayerMenu;PlayersMenu;");
    EXPECT_FALSE(m_menus->IsMenuActive("OptionsMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("PlayersMenu"));
    EXPECT_FALSE(m_menus->IsMenuActive("PlayerMenu"));
}
