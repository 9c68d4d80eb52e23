// The sponsor chooser a guest answers, with the shipped menu clips: one row
// per active user with a platform user, built once per showing, and its rows.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "game/menus/setup/KyChooseSponsorMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Drives the sponsor chooser through showing, hiding and navigation, and checks a single row on
// its own. The fixture names two platform users and makes the chooser with a pointer to the shared
// users; the tests then attach or detach a platform user and look at the rows the next showing
// builds. The chooser's list lasts from Show until Hide, so its rows have to be read between the
// two.
class ChooseSponsorTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        ASSERT_TRUE(m_seats.m_platformUsers[0].SetGuestName("Ana"));
        ASSERT_TRUE(m_seats.m_platformUsers[1].SetGuestName("Bo"));
        m_item = new KyChooseSponsorMenuItem(&m_seats.m_users);
    }
    void TearDown() override
    {
        // Hiding drops the list before the chooser is destroyed; the base fixture, set up first,
        // is torn down last.
        m_item->Hide();
        m_item->Destroy();
        m_item = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KyChooseSponsorListBoxItem* Row(uint32_t index) const
    {
        // Null for a row of another type. Call it while the chooser is shown, since the list
        // pointer is not checked here.
        return dynamic_cast<KyChooseSponsorListBoxItem*>(m_item->GetList()->GetItemAt(index));
    }

    KyProfileTestUsers m_seats{2};
    KySmartPointer<KyChooseSponsorMenuItem> m_item;
};
}  // namespace

TEST_F(ChooseSponsorTest, OnlyUsersWithAPlatformUserAreListedAndShowingTwiceBuildsThemOnce)
{
    // Without a list, navigation is taken and changes nothing.
    EXPECT_TRUE(m_item->OnNavigate(0, 1));
    EXPECT_EQ(m_item->GetSelectedSponsor(), -1);

    // The first local user has no platform user: one row, for the second.
    m_seats.User(0)->SetPlatformUser(nullptr);
    m_item->Show();
    // Rows added again by this second call would make the count below 2 instead of 1.
    m_item->Show();
    ASSERT_NE(m_item->GetList(), nullptr);
    ASSERT_EQ(m_item->GetList()->GetItemCount(), 1u);
    EXPECT_STREQ(Row(0)->GetText(), "Bo");
    // The slot counts users, not rows: row 0 carries slot 1 because user 0 was passed over.
    EXPECT_EQ(Row(0)->GetUserSlot(), 1);
    EXPECT_FLOAT_EQ(Row(0)->GetWidth(), 260.0f);
    EXPECT_FLOAT_EQ(Row(0)->GetHeight(), 36.0f);
    EXPECT_EQ(m_item->GetSelectedSponsor(), 1) << "the first row is selected";
    EXPECT_EQ(m_item->GetOkHelp()->GetGlyph()->GetAction(), KyInputActionNames::kMenuSelect);
    EXPECT_EQ(m_item->GetCancelHelp()->GetGlyph()->GetAction(), KyInputActionNames::kMenuBack);
    EXPECT_EQ(m_item->GetOkHelp()->GetParent(), nullptr) << "the prompts draw inside the card, not as children";

    // Shown again after hiding, the rows follow the users.
    m_seats.User(0)->SetPlatformUser(&m_seats.m_platformUsers[0]);
    m_item->Hide();
    EXPECT_EQ(m_item->GetList(), nullptr);
    m_item->Show();
    ASSERT_EQ(m_item->GetList()->GetItemCount(), 2u);
    EXPECT_EQ(m_item->GetSelectedSponsor(), 0);
    EXPECT_TRUE(m_item->OnNavigate(0, 1));
    m_item->Tick(0.016f);
    EXPECT_EQ(m_item->GetSelectedSponsor(), 1);
    EXPECT_STREQ(Row(1)->GetText(), "Bo");
    m_seats.User(0)->SetPlatformUser(nullptr);
}

TEST_F(ChooseSponsorTest, ARowIsYellowWhileHighlightedAndKnowsNoUserUntilSet)
{
    KySmartPointer<KyChooseSponsorListBoxItem> row = new KyChooseSponsorListBoxItem(260.0f, 36.0f);
    EXPECT_EQ(row->GetUserSlot(), -1);
    EXPECT_STREQ(row->GetText(), "");
    row->SetText("Marla");
    // The argument may be the row's own buffer, so a setter that cleared it before copying would
    // end up with an empty text.
    row->SetText(row->GetText());
    EXPECT_STREQ(row->GetText(), "Marla") << "its own text again keeps it";
    row->SetText(nullptr);
    EXPECT_STREQ(row->GetText(), "");
    // The bytes run red, green, blue, alpha: 0xFFFF00FF below is full red and green, no blue and
    // opaque, hence yellow.
    EXPECT_EQ(row->GetTextColour(), 0xFFFFFFFFu);
    row->SetSelected(true);
    EXPECT_EQ(row->GetTextColour(), 0xFFFF00FFu);
    row->Destroy();
}
