// The controller and key bindings pages over the seated user's own record:
// the pad picture per family, the layout's button labels, rebinding with
// its conflicts, the factory bindings and back during a capture.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyBindingButtonMenuItem.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "game/menus/options/KyOptionsControlsPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
// Fixture for the two controls pages. The tests act on a page's widgets and then read the user's
// record through Own(), so a passing check means that the change went past the widget into the
// stored controls.
class OptionsControlsPagesTest : public KyOptionsTest::PagesFixture
{
public:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // User 0 is put in control before a page opens, and the tests send their input as that
        // user.
        m_menus->SetControllingUserIndex(0);
    }
    // Makes a page, opens it under the name and returns it for inspection. The test does not
    // delete it.
    template <class Page>
    Page* OpenPage(const char* name)
    {
        auto* page = new Page(&m_gameUsers, nullptr, m_services);
        Open(name, page);
        return page;
    }
    const KyControlBindingSlot& Slot(const char* action, int32_t column)
    {
        // Stands in for a missing row, so that a lookup does not follow a null pointer. It is
        // static because the function returns a reference.
        static const KyControlBindingSlot kNone;
        const KyControlBindingRow* row = Own()->m_controls.FindRowForAction(KyHash::Compute(action));
        return row != nullptr ? *row->GetSlot(column) : kNone;
    }
    // Focus on the row of the page's table (0-12) with the column chosen, then accept.
    void CaptureOn(KyOptionsKeyBindingsMenu* page, int32_t row, int32_t column)
    {
        // Rows count from 0, so Jump in row 5 is index 4. The focus has to be set first: accepting
        // acts on the focused row, and its selected column decides which slot is captured.
        page->GetList()->FocusItem(page->GetRow(row), 0);
        page->GetRow(row)->SelectColumn(column);
        ASSERT_TRUE(page->OnAcceptSelection(0));
        ASSERT_TRUE(page->IsCapturing());
    }
};
}  // namespace

TEST_F(OptionsControlsPagesTest, ThePictureFollowsThePadFamilyAndFallsBackToGeneric)
{
    auto* page = OpenPage<KyOptionsControllerSettingsMenu>("ControllerSettingsMenu");
    const KyMovieClipObject* picture = page->m_picture->GetClip();
    ASSERT_NE(picture, nullptr) << "the pad picture ships";
    // Indexed by the pad model, 0 to 12. Models 3 and 4 share the ps4 picture.
    const char* const kLabels[] = {"xbox360",        "xbox",      "xboxonex", "ps4",   "ps4",  "ps5",    "steam",
                                   "generic",        "switchhandheld", "switchpro", "joycons", "minus", "plus"};
    for (int32_t model = 0; model <= 12; ++model)
    {
        EXPECT_STREQ(KyOptionsControllerSettingsMenu::PictureLabelForPad(model, picture), kLabels[model]) << model;
        // The label must also exist in the shipped clip, otherwise the picture would have no frame
        // to go to.
        EXPECT_TRUE(picture->HasFrameLabel(kLabels[model])) << kLabels[model];
    }
    // One past each end of the table: unknown models get the generic picture instead of an index
    // out of range.
    EXPECT_STREQ(KyOptionsControllerSettingsMenu::PictureLabelForPad(13, picture), "generic");
    EXPECT_STREQ(KyOptionsControllerSettingsMenu::PictureLabelForPad(-1, picture), "generic");
    // A picture without the Switch frames shows the generic pad for them.
    EXPECT_STREQ(KyOptionsControllerSettingsMenu::PictureLabelForPad(11, nullptr), "generic");
}

TEST_F(OptionsControlsPagesTest, TheAlternateLayoutMovesJumpToTheLeftBumperAndReachesTheRecord)
{
    auto* page = OpenPage<KyOptionsControllerSettingsMenu>("ControllerSettingsMenu");
    using Page = KyOptionsControllerSettingsMenu;
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelA)), "Jump");
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelX)), "Shoot");
    // The choice reaches the record at once, without leaving the page, and the labels are
    // rewritten to match.
    page->m_layout->SelectNext();
    EXPECT_EQ(Own()->m_controls.m_padLayout, 1);
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelLeftBumper)), "Jump");
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelRightBumper)), "Shoot");
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelA)), "Keep shooting");
    // The factory controls put layout 0, vibration on and automatic shooting off back.
    Own()->m_controls.m_rumble = 0;
    // Both values are moved away from their factory setting first, so the checks below can't pass
    // on values that never changed.
    Own()->m_controls.m_allowAutoShoot = 1;
    page->m_factory->GetAcceptedListeners().Invoke(0);
    EXPECT_EQ(Own()->m_controls.m_padLayout, 0);
    EXPECT_EQ(Own()->m_controls.m_rumble, 1);
    EXPECT_EQ(Own()->m_controls.m_allowAutoShoot, 0);
    // The selector has to follow the record back, or the page would show layout 1 over a stored 0.
    EXPECT_EQ(page->m_layout->GetSelectedIndex(), 0);
    EXPECT_EQ(std::string(page->GetButtonLabelText(Page::kLabelA)), "Jump");
}

TEST_F(OptionsControlsPagesTest, TogglesWriteTheUsersControlsAndBackCommitsThem)
{
    auto* page = OpenPage<KyOptionsControllerSettingsMenu>("ControllerSettingsMenu");
    ASSERT_TRUE(page->m_vibration->GetValue());
    page->m_vibration->SetValue(false);
    // SetValue changes the toggle; the record is checked once the accept listeners have run for
    // user 0.
    page->m_vibration->GetAcceptedListeners().Invoke(0);
    EXPECT_EQ(Own()->m_controls.m_rumble, 0);
    page->m_autoShoot->SetValue(true);
    page->m_autoShoot->GetAcceptedListeners().Invoke(0);
    EXPECT_EQ(Own()->m_controls.m_allowAutoShoot, 1);
    // Counted after the toggles, so that the increase can only come from going back.
    const int before = m_userSets;
    page->OnBack(0);
    EXPECT_GT(m_userSets, before) << "the changed record is stored for the user";
    EXPECT_FALSE(m_menus->IsMenuOnTop("ControllerSettingsMenu"));
}

TEST_F(OptionsControlsPagesTest, AKeyTakenFromAnotherActionLeavesItThere)
{
    auto* page = OpenPage<KyOptionsKeyBindingsMenu>("KeyBindindsMenu");
    // The conflict below rests on this: 68 is the code of D, and Shoot has to hold it before Jump
    // takes it.
    ASSERT_EQ(Slot("Shoot", 0).m_code, 68);
    // Jump (row 5) takes D, which Shoot holds in its first column.
    CaptureOn(page, 4, 0);
    bool consumed = false;
    page->GetRow(4)->OnRawKey(68, &consumed);
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(page->IsCapturing());
    EXPECT_EQ(Slot("Jump", 0).m_kind, KyControlBindingSlot::kKindKey);
    EXPECT_EQ(Slot("Jump", 0).m_code, 68);
    EXPECT_EQ(Slot("Shoot", 0).m_kind, KyControlBindingSlot::kKindEmpty) << "the other action lets it go";
    EXPECT_EQ(Slot("Shoot", 1).m_kind, KyControlBindingSlot::kKindMouseButton) << "its other column stays";
    // The same row's other column lets it go too.
    CaptureOn(page, 4, 1);
    // Jump's first column holds D from the step before, so the key moves within the row and is not
    // bound twice. The consumed flag may be left out.
    page->GetRow(4)->OnRawKey(68, nullptr);
    EXPECT_EQ(Slot("Jump", 1).m_code, 68);
    EXPECT_EQ(Slot("Jump", 0).m_kind, KyControlBindingSlot::kKindEmpty);
    // A refused key binds nothing.
    CaptureOn(page, 5, 0);
    // Shoot's first column was emptied above and has to stay empty. The refused key still ends the
    // capture.
    page->GetRow(5)->OnRawKey(0x5B, nullptr);  // the system key
    EXPECT_EQ(Slot("Shoot", 0).m_kind, KyControlBindingSlot::kKindEmpty);
    EXPECT_FALSE(page->IsCapturing());
}

TEST_F(OptionsControlsPagesTest, BackWhileCapturingStaysAndFactoryBindingsAreTheThirteenShipped)
{
    auto* page = OpenPage<KyOptionsKeyBindingsMenu>("KeyBindindsMenu");
    CaptureOn(page, 0, 0);
    // Back is handled but neither closes the page nor ends the capture. The W that follows is
    // bound, which shows that the row was still listening.
    EXPECT_TRUE(page->OnBack(0));
    EXPECT_TRUE(m_menus->IsMenuOnTop("KeyBindindsMenu"));
    EXPECT_TRUE(page->IsCapturing());
    page->GetRow(0)->OnRawKey('W', nullptr);
    EXPECT_EQ(Slot("MoveUp", 0).m_code, 'W');
    // Moving down keeps the column.
    page->GetRow(0)->SelectColumn(1);
    // The second column is chosen first, as column 0 could also come from a fresh row's default.
    page->OnNavigate(0, 1);
    EXPECT_EQ(page->GetList()->GetFocusedItem(0), page->GetRow(1));
    EXPECT_EQ(page->GetRow(1)->GetSelectedColumn(), 1);

    // With the table cut to two rows, the factory bindings have to restore the missing ones too,
    // not just overwrite those that are left.
    Own()->m_controls.m_rowCount = 2;
    page->m_factory->GetAcceptedListeners().Invoke(0);
    ASSERT_EQ(Own()->m_controls.m_rowCount, 13u);
    // Spot checks as action, column, kind and code. Kind 1 is a key and kind 2 a mouse button,
    // where code 0 is the left and 2 the right one. MoveUp must be back at 38 after the W bound
    // above.
    const struct
    {
        const char* action;
        int32_t column;
        int32_t kind;
        int32_t code;
    } kFactory[] = {{"MoveUp", 0, 1, 38},  {"Jump", 0, 1, 32},   {"Shoot", 0, 1, 68},        {"Shoot", 1, 2, 0},
                    {"Grenade", 1, 2, 2},  {"Interact", 0, 1, 13}, {"Interact", 1, 1, 108}, {"MenuPushToTalk", 0, 1, 86}};
    for (const auto& row : kFactory)
    {
        EXPECT_EQ(Slot(row.action, row.column).m_kind, row.kind) << row.action << " " << row.column;
        EXPECT_EQ(Slot(row.action, row.column).m_code, row.code) << row.action << " " << row.column;
    }
    // The record alone is not enough; the open page has to refresh its rows as well.
    EXPECT_EQ(page->GetRow(0)->GetColumn(0)->GetBinding().m_code, 38) << "the rows show the factory keys";
    // The mouse's buttons by the names the README's controls give them.
    ASSERT_EQ(page->GetRow(5)->GetColumn(1)->GetBinding().m_kind, KyControlBindingSlot::kKindMouseButton);
    EXPECT_STREQ(page->GetRow(5)->GetColumn(1)->GetShownText(), "Left button") << "Shoot";
    EXPECT_STREQ(page->GetRow(7)->GetColumn(1)->GetShownText(), "Right button") << "Grenade";
    // With no capture running, the same call as above now closes the page.
    EXPECT_TRUE(page->OnBack(0));
    EXPECT_FALSE(m_menus->IsMenuOnTop("KeyBindindsMenu"));
}
