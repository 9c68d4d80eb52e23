// The two small popups of the online menu: the list of found sessions and
// the join-code entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyEmptyMenu.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
// Fixture for both popups, registered with the menu manager under the names the tests push and
// remove them by. What the popups report goes through the static listeners below into m_chosen,
// m_entered and m_cancelled, so a test drives a popup and then reads these members. Both popups
// count into the same m_cancelled.
class OnlinePopupsTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The test font has 'A' and 'B': the box takes the characters it can draw.
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_sessions = new KyChooseSessionPopupMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("ChooseSessionPopupMenu", m_sessions, 0));
        // The listeners are static functions, so the fixture is passed along as the context and
        // cast back inside them.
        m_sessions->GetChosenEvent().Add(&Chosen, this);
        m_sessions->GetCancelledEvent().Add(&Cancelled, this);
        m_joinCode = new KyJoinCodePopupMenu(nullptr, nullptr, m_menus, &m_preferences);
        ASSERT_TRUE(m_menus->RegisterMenu("JoinCodePopupMenu", m_joinCode, 0));
    }
    void TearDown() override
    {
        // The menus go first and the test font after them, the reverse of SetUp. The fixture
        // deletes neither popup itself, having handed both to the manager.
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMenuTestFonts::Release();
        KyGlyphDataFixture::TearDown();
    }
    void OpenJoinCode()
    {
        // Runs again for each showing. The first join-code test opens the popup three times and
        // still expects one cancel, so additions from earlier showings must not pile up.
        m_joinCode->GetAcceptListeners().Add(&Entered, this);
        m_joinCode->GetCancelListeners().Add(&Cancelled, this);
        m_menus->PushMenu("JoinCodePopupMenu");
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_menus->IsMenuActive("JoinCodePopupMenu"));
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c != '\0'; ++c)
        {
            // The box takes its input as a string, so each byte is wrapped with a terminator. This
            // suits single-byte characters only.
            const char character[2] = {*c, '\0'};
            bool handled = false;
            // The handled flag is not looked at; a refused character shows in the box's text
            // instead.
            m_joinCode->GetInput()->OnCharacter(character, &handled);
        }
    }
    static void Chosen(void* self, int32_t index) { static_cast<OnlinePopupsTest*>(self)->m_chosen.push_back(index); }
    static void Cancelled(void* self) { ++static_cast<OnlinePopupsTest*>(self)->m_cancelled; }
    static void Entered(void* self, const char* text) { static_cast<OnlinePopupsTest*>(self)->m_entered.push_back(text); }

    KyMenuManager* m_menus = nullptr;
    KyGamePreferencesManager m_preferences;
    KyChooseSessionPopupMenu* m_sessions = nullptr;
    KyJoinCodePopupMenu* m_joinCode = nullptr;
    std::vector<int32_t> m_chosen;
    std::vector<std::string> m_entered;
    int m_cancelled = 0;
};
}  // namespace

TEST_F(OnlinePopupsTest, TheSessionListShowsTheNamesOfOneShowingAndReportsThePickedRow)
{
    const std::string longName(100, 'n');
    // The middle name has 100 characters for a field of 64, which leaves 63 and the terminator.
    // The short names on both sides pass through whole.
    m_sessions->SetSessions(std::vector<KyStringFixed<64>>{KyStringFixed<64>("first game"),
                                                           KyStringFixed<64>(longName.c_str()),
                                                           KyStringFixed<64>("third")});
    m_menus->PushMenu("ChooseSessionPopupMenu");
    KyMenuItemListBox* list = m_sessions->GetListBox();
    ASSERT_NE(list, nullptr);
    // Fatal on a mismatch, because the rows are fetched by index and cast right after.
    ASSERT_EQ(list->GetItemCount(), 3u);
    EXPECT_STREQ(static_cast<KyMenuItemTextListBoxItem*>(list->GetItemAt(0))->GetText(), "first game");
    EXPECT_EQ(std::string(static_cast<KyMenuItemTextListBoxItem*>(list->GetItemAt(1))->GetText()).size(), 63u)
        << "a found session's name is cut to its field before it is drawn";
    EXPECT_TRUE(m_sessions->OnNavigate(0, 1));
    EXPECT_TRUE(m_sessions->OnAcceptSelection(0));
    ASSERT_EQ(m_chosen.size(), 1u);
    // Compared with the list's own selection rather than a fixed row, so the test does not depend
    // on which row is selected first.
    EXPECT_EQ(m_chosen[0], list->GetSelectedIndex());
    EXPECT_GE(m_chosen[0], 0);
    EXPECT_TRUE(m_menus->IsMenuActive("ChooseSessionPopupMenu")) << "the opener removes it";

    // Going back only reports the cancel. As with accepting, the menu has to be removed by whoever
    // opened it, here the test.
    EXPECT_TRUE(m_sessions->OnBack(0));
    EXPECT_EQ(m_cancelled, 1);
    m_menus->RemoveMenu("ChooseSessionPopupMenu");
    EXPECT_EQ(m_sessions->GetListBox(), nullptr);

    // The next showing starts without the last one's names: nothing to pick.
    m_menus->PushMenu("ChooseSessionPopupMenu");
    ASSERT_NE(m_sessions->GetListBox(), nullptr);
    EXPECT_EQ(m_sessions->GetListBox()->GetItemCount(), 0u);
    EXPECT_TRUE(m_sessions->OnAcceptSelection(0));
    // Accepting an empty list still reports, with -1 for no row. The entry left by the first
    // showing is expected to be 0 or more, so it can't pass for this one.
    EXPECT_EQ(m_chosen.back(), -1);
}

TEST_F(OnlinePopupsTest, TheJoinCodeBoxTakesSixCharactersAndStartsEmptyEveryTime)
{
    OpenJoinCode();
    Type("ABABABA");
    EXPECT_STREQ(m_joinCode->GetInput()->GetText(), "ABABAB") << "the seventh character is refused";
    EXPECT_EQ(m_joinCode->GetInput()->GetShownText(), "ABABAB") << "hidejoincode off: shown as typed";
    EXPECT_TRUE(m_joinCode->OnAcceptSelection(0));
    // Comparing the whole vector also proves that accepting reported once.
    EXPECT_EQ(m_entered, std::vector<std::string>{"ABABAB"});
    EXPECT_FALSE(m_menus->IsMenuActive("JoinCodePopupMenu")) << "it removes itself under its own name";

    // A short code is handed on as it is; the opener decides.
    OpenJoinCode();
    // The same popup object is shown again, so the six characters of the last showing must have
    // been dropped.
    EXPECT_STREQ(m_joinCode->GetInput()->GetText(), "");
    Type("BA");
    EXPECT_TRUE(m_joinCode->OnAcceptSelection(0));
    EXPECT_EQ(m_entered.back(), "BA");

    OpenJoinCode();
    EXPECT_TRUE(m_joinCode->OnBack(0));
    EXPECT_EQ(m_cancelled, 1);
    EXPECT_FALSE(m_menus->IsMenuActive("JoinCodePopupMenu"));
}

TEST_F(OnlinePopupsTest, HideJoinCodeMasksTheBox)
{
    // Set before the popup opens; the second half of the test turns it off and opens the same
    // popup again.
    m_preferences.GetSharedPreferences().m_hideJoinCode = 1;
    OpenJoinCode();
    Type("ABA");
    EXPECT_STREQ(m_joinCode->GetInput()->GetText(), "ABA");
    EXPECT_EQ(m_joinCode->GetInput()->GetShownText().find("ABA"), std::string::npos);
    // The mask keeps the length, one shown character for each typed one, while GetText still gives
    // the real code.
    EXPECT_EQ(m_joinCode->GetInput()->GetShownText().size(), 3u);
    // Closes the popup, so that the next opening is a new showing under the changed preference.
    m_joinCode->OnBack(0);

    m_preferences.GetSharedPreferences().m_hideJoinCode = 0;
    OpenJoinCode();
    Type("ABA");
    EXPECT_EQ(m_joinCode->GetInput()->GetShownText(), "ABA");
}
