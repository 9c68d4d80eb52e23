/*
 * Drives the glyph, label, button and button-help widgets through their public calls and checks
 * what they would show, with no real pad, mouse or renderer behind them. Glyph tests fill a table
 * of bindings per user, which KyButtonHelp reads through the lookup function the fixture installs.
 * Time passes by calling OnPostTick or Tick directly, so a change can be pinned to an exact tick
 * or fraction of a second. A completed button press ends in a listener that records the acting
 * user in the fixture, which is how a test tells it from a dropped one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::MenuFixture;

// The game's binding lookup as the tests set it: per user, a list of bindings.
std::vector<KyButtonHelpBinding> g_widgetBindings[10];

// The bounds are tested before the index is cast to size_t, so a negative index is refused instead
// of wrapping to a huge one. A refusal leaves out as it was. A list of two bindings answers
// indices 0 and 1 and refuses 2.
bool KyMenuWidgetLookup(uint32_t, int32_t user, int32_t index, int32_t, KyButtonHelpBinding& out)
{
    if (user < 0 || user >= 10 || index < 0 || index >= int32_t(g_widgetBindings[user].size()))
        return false;
    out = g_widgetBindings[user][size_t(index)];
    return true;
}

// Fields other than these three keep the defaults of KyButtonHelpBinding. Keyboard and mouse
// bindings in these tests pass -1 as the pad type.
KyButtonHelpBinding KyMenuWidgetBinding(int32_t family, int32_t padType, int32_t value)
{
    KyButtonHelpBinding binding;
    binding.m_family = family;
    binding.m_padType = padType;
    binding.m_value = value;
    return binding;
}

class KyMenuWidgetTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The table is global and outlives a test, so bindings left by the one before have to be
        // dropped here.
        for (std::vector<KyButtonHelpBinding>& list : g_widgetBindings)
            list.clear();
        KyButtonHelp::SetBindingLookup(&KyMenuWidgetLookup);
    }
    void TearDown() override
    {
        // The lookup is set through a static call and would stay in place after the test, so it is
        // taken back before the base fixture goes down.
        KyButtonHelp::SetBindingLookup(nullptr);
        MenuFixture::TearDown();
    }
    // Static because a listener is added as a plain function plus an object pointer; self is the
    // fixture that the tests hand to Add as this.
    static void Accepted(void* self, int32_t user) { static_cast<KyMenuWidgetTest*>(self)->m_accepted.push_back(user); }
    std::vector<int32_t> m_accepted;
};

// A menu for the button-help item to live in.
class KyMenuWidgetTestMenu : public KyMenuBase
{
public:
    KyMenuWidgetTestMenu() : KyMenuBase(nullptr, nullptr, 100.0f, 100.0f) {}
};
}  // namespace

TEST(KyButtonHelpLabelsTest, FamiliesByPadTypeAndFaceButtonsSwapped)
{
    const char* families[] = {"xbox360", "xboxone", "xboxone", "ps3", "ps4", "ps4", "steam", "generic",
                              "switch",  "switch",  "switch",  "switch", "switch", "generic"};
    for (int32_t type = 0; type < 14; ++type)
        EXPECT_STREQ(KyButtonHelp::GetPadTypeLabel(type), families[type]) << type;
    EXPECT_STREQ(KyButtonHelp::GetPadTypeLabel(-1), "generic");
    // The same mask changes its name with the pad type: 0x2000 is "a" on type 1 but "b" on type 9,
    // because the switch family trades a with b and x with y. A mask of two bits, such as 0x0003,
    // matches no single button and gives an empty string.
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x2000, 1), "a");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x2000, 9), "b");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x8000, 9), "a");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x1000, 12), "x");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x4000, 8), "y");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x4000, 7), "x");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x0400, 9), "lt");
    EXPECT_STREQ(KyButtonHelp::GetPadButtonLabel(0x0003, 1), "");
}

// The pads' frames are one blank cap for every button: the cap prints the
// name on the button's face for the pad's kind, and a glyph bound to a pad
// button carries it as its key text.
TEST_F(KyMenuWidgetTest, APadButtonsCapPrintsTheNameOnItsFace)
{
    // Unlike the labels, which pick frames, these are the printed letters: 0x2000 prints "A" on
    // type 0, "B" on type 9 and "X" on type 4. An unknown type of -1 prints the same as type 0.
    const struct
    {
        int32_t m_padType;
        int32_t m_mask;
        const char* m_text;
    } kCases[] = {
        {0, 0x2000, "A"},  {1, 0x8000, "B"},   {2, 0x4000, "X"},  {7, 0x1000, "Y"},  {-1, 0x2000, "A"},
        {9, 0x2000, "B"},  {12, 0x1000, "X"},  {0, 0x0100, "LB"}, {1, 0x0800, "RT"}, {0, 0x0010, "Start"},
        {4, 0x2000, "X"},  {5, 0x8000, "O"},   {3, 0x0100, "L1"}, {4, 0x0400, "L2"}, {0, 0x0003, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.m_padType) + " " + std::to_string(c.m_mask));
        EXPECT_STREQ(KyButtonHelp::GetPadButtonText(uint32_t(c.m_mask), c.m_padType), c.m_text);
        // The assignment replaces the whole list, so each case sees exactly one binding.
        g_widgetBindings[0] = {KyMenuWidgetBinding(KyButtonHelpBinding::kPadButton, c.m_padType, c.m_mask)};
        KyButtonHelp* glyph = new KyButtonHelp();
        glyph->AddShownUser(0);
        // UpdateGlyph settles on the binding and ApplyBindingFrames then fills the key text, so
        // the text is read last. For the mask 0x0003 both calls still succeed and just the text is
        // empty.
        ASSERT_TRUE(glyph->UpdateGlyph());
        ASSERT_TRUE(glyph->ApplyBindingFrames());
        EXPECT_STREQ(glyph->GetKeyText(), c.m_text);
        glyph->Destroy();
    }
    // A glyph forced to a pad's accept button (no device known) prints it too.
    KyButtonHelp* forced = new KyButtonHelp();
    // No user is shown here, so the glyph comes from the forced values and not from the lookup
    // table.
    forced->ForceGlyph(KyButtonHelpBinding::kPadButton, -1, 0x2000);
    ASSERT_TRUE(forced->UpdateGlyph());
    ASSERT_TRUE(forced->ApplyBindingFrames());
    EXPECT_STREQ(forced->GetKeyText(), "A");
    forced->Destroy();
}

// Both users bind the same mask, but on pad types 1 and 9, so the labels "a" and "b" tell which
// user the glyph is really drawn for.
TEST_F(KyMenuWidgetTest, TwoShownUsersAlternateEvery90Ticks)
{
    g_widgetBindings[0] = {KyMenuWidgetBinding(KyButtonHelpBinding::kPadButton, 1, 0x2000)};
    g_widgetBindings[1] = {KyMenuWidgetBinding(KyButtonHelpBinding::kPadButton, 9, 0x2000)};
    KyButtonHelp* glyph = new KyButtonHelp();
    glyph->AddShownUser(0);
    glyph->AddShownUser(1);
    std::vector<int32_t> changes;  // the ticks at which the shown user changed
    int32_t last = glyph->GetCurrentUser();
    for (int32_t tick = 1; tick <= 270; ++tick)
    {
        glyph->OnPostTick();
        if (glyph->GetCurrentUser() != last)
        {
            changes.push_back(tick);
            last = glyph->GetCurrentUser();
        }
    }
    // Comparing the whole list also rules out extra changes between the marks. Three changes end
    // on user 0, and the 90 further ticks below bring up user 1.
    EXPECT_EQ(changes, (std::vector<int32_t>{90, 180, 270}));
    ASSERT_EQ(glyph->GetCurrentUser(), 0);
    ASSERT_TRUE(glyph->HasGlyph());
    ASSERT_TRUE(glyph->ApplyBindingFrames());
    EXPECT_STREQ(glyph->GetFamilyLabel(), "xboxone");
    EXPECT_STREQ(glyph->GetDeviceLabel(), "a");
    for (int32_t tick = 0; tick < 90; ++tick)
        glyph->OnPostTick();
    ASSERT_EQ(glyph->GetCurrentUser(), 1);
    ASSERT_TRUE(glyph->ApplyBindingFrames());
    EXPECT_STREQ(glyph->GetFamilyLabel(), "switch");
    EXPECT_STREQ(glyph->GetDeviceLabel(), "b");
    glyph->Destroy();
}

TEST_F(KyMenuWidgetTest, GlyphSkipsAUserTheFamilyMaskRefusesAndCyclesBindings)
{
    g_widgetBindings[2] = {KyMenuWidgetBinding(KyButtonHelpBinding::kKeyboardKey, -1, 13)};
    g_widgetBindings[3] = {KyMenuWidgetBinding(KyButtonHelpBinding::kPadButton, 0, 0x1000),
                           KyMenuWidgetBinding(KyButtonHelpBinding::kMouseButton, -1, 3)};
    KyButtonHelp* glyph = new KyButtonHelp();
    // User 2 has nothing but a keyboard key, which a pad-only mask turns away, so the glyph must
    // settle on user 3 and the pad button that comes first in that list.
    glyph->SetFamilyMask(KyButtonHelp::kFamilyPad);
    glyph->AddShownUser(3);
    glyph->AddShownUser(2);
    EXPECT_TRUE(glyph->UpdateGlyph());
    EXPECT_EQ(glyph->GetCurrentUser(), 3);

    // Cycling through user 3's bindings: the pad button, then the mouse button.
    glyph->SetFamilyMask(KyButtonHelp::kFamilyAll);
    // The wider mask lets the mouse binding in, and with user 2 gone the 90 ticks below step
    // through user 3's two bindings instead of moving between users.
    glyph->RemoveShownUser(2);
    glyph->SetStateFlag(KyButtonHelp::kStateCycleBindings, true);
    for (int32_t tick = 0; tick < 90; ++tick)
        glyph->OnPostTick();
    EXPECT_EQ(glyph->GetBindingIndex(), 1);
    ASSERT_TRUE(glyph->ApplyBindingFrames());
    EXPECT_STREQ(glyph->GetFamilyLabel(), "mouse");
    EXPECT_STREQ(glyph->GetDeviceLabel(), "move");
    // The printed mouse number is one above the bound value: 3 shows as "4".
    EXPECT_STREQ(glyph->GetKeyText(), "4");
    // Users outside 0-9 are ignored.
    glyph->AddShownUser(10);
    glyph->AddShownUser(-1);
    // Shown users are kept as one bit each, so user 3 alone reads as 8; the calls with 10 and -1
    // must not set a bit.
    EXPECT_EQ(glyph->GetShownUsers(), 1u << 3);
    glyph->Destroy();
}

TEST(KyMenuItemLabelTest, SqueezeScalesTheWiderTextDown)
{
    float x = 0.0f;
    float y = 0.0f;
    // Text 300 wide in a space of 200 is scaled to 200 / 300 = 2/3 across. The 0.5 passes half of
    // that shrink on to the height: 1 - 0.5 * (1 - 2/3) = 5/6.
    KyMenuItemLabel::ComputeDrawScale(300.0f, 200.0f, 0.5f, 1.0f, 1.0f, x, y);
    EXPECT_FLOAT_EQ(x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(y, 5.0f / 6.0f);
    // The base scales multiply the same factors: 2 * 2/3 = 4/3 and 3 * 5/6 = 2.5.
    KyMenuItemLabel::ComputeDrawScale(300.0f, 200.0f, 0.5f, 2.0f, 3.0f, x, y);
    EXPECT_FLOAT_EQ(x, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(y, 2.5f);
    // Text that already fits is not stretched: 150 in 200 keeps a scale of 1.
    KyMenuItemLabel::ComputeDrawScale(150.0f, 200.0f, 0.5f, 1.0f, 1.0f, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A width limit of 0 means no limit, so nothing is squeezed and no division by it shows up in
    // the result. With a factor of 0 below, the height keeps its full scale even though the text
    // is too wide.
    KyMenuItemLabel::ComputeDrawScale(300.0f, 0.0f, 0.5f, 1.0f, 1.0f, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    KyMenuItemLabel::ComputeDrawScale(300.0f, 200.0f, 0.0f, 1.0f, 1.0f, x, y);
    EXPECT_FLOAT_EQ(y, 1.0f);
}

TEST_F(KyMenuWidgetTest, LabelRawTextWinsOverTheTextId)
{
    KyMenuItemLabel* label = KyMenuItemFactory::CreateLabel(KyHash("SOME_TEXT").GetValue(), 0.0f, 0.0f, false);
    label->SetText("raw");
    EXPECT_STREQ(label->GetText(), "raw");
    label->SetText("");
    // GetText may return null once the raw text is emptied, and a std::string must not be built
    // from null, so null is turned into an empty string first. The check asks just that "raw" is
    // gone, not which text the id yields.
    EXPECT_NE(label->GetText() == nullptr ? std::string() : std::string(label->GetText()), "raw");
    label->Destroy();
}

TEST_F(KyMenuWidgetTest, AnAcceptedButtonPressesForAQuarterSecondAndRefusesASecondAccept)
{
    KyMenuItemButton* button = KyMenuItemFactory::CreateButton("", 0, 0.0f, 0.0f, false);
    button->GetAcceptedListeners().Add(&Accepted, this);
    button->SetButtonFlag(KyMenuItemButton::kButtonHasFocusedFrame, true);
    button->TryAddFocusUser(2, 1);
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStateFocused);
    // Accepting starts the press but does not call the listeners; they run when the press time is
    // over. Until then a second accept is refused and navigation reports itself as handled.
    ASSERT_TRUE(button->OnAcceptSelection(2));
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStatePressed);
    EXPECT_FALSE(button->OnAcceptSelection(1));
    EXPECT_TRUE(button->OnNavigate(2, 1)) << "navigation is swallowed while pressed";
    // Four steps of 0.05 make 0.20 seconds, still short of a quarter. The step of 0.06 brings it
    // to 0.26, which ends the press and calls the listener once with user 2.
    for (int i = 0; i < 4; ++i)
        button->Tick(0.05f);
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStatePressed);
    EXPECT_TRUE(m_accepted.empty());
    button->Tick(0.06f);
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStateFocused);
    EXPECT_EQ(m_accepted, (std::vector<int32_t>{2}));
    EXPECT_FALSE(button->OnNavigate(2, 1));

    // Focus moving away during a press ends it without the listeners.
    ASSERT_TRUE(button->OnAcceptSelection(2));
    button->TryRemoveFocusUser(2);
    // Half a second is well past the press time, so a press that was still running would have
    // called the listener and made the count 2.
    button->Tick(0.5f);
    EXPECT_EQ(m_accepted.size(), 1u);
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStateNormal);
    button->Destroy();
}

TEST_F(KyMenuWidgetTest, ACompleteOnReleaseButtonWaitsForTheActingUser)
{
    KyMenuItemButton* button = KyMenuItemFactory::CreateButton("", 0, 0.0f, 0.0f, false);
    button->GetAcceptedListeners().Add(&Accepted, this);
    button->SetButtonFlag(KyMenuItemButton::kButtonCompletesOnRelease, true);
    button->OnAcceptSelection(1);
    // Half a second would end an ordinary press. Here it does not, and neither does a release by
    // user 0, because user 1 started the press; the listener runs after user 1 lets go.
    button->Tick(0.5f);
    button->OnHoldSelectReleased(0);
    button->Tick(0.1f);
    EXPECT_TRUE(m_accepted.empty());
    button->OnHoldSelectReleased(1);
    button->Tick(0.1f);
    EXPECT_EQ(m_accepted, (std::vector<int32_t>{1}));
    button->Destroy();
}

TEST_F(KyMenuWidgetTest, AButtonWithoutListenersIsNeverHit)
{
    KyMenuItemButton* button = KyMenuItemFactory::CreateButton("", 0, 0.0f, 0.0f, false);
    button->SetWidth(100.0f);
    button->SetHeight(40.0f);
    EXPECT_FALSE(button->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    button->GetAcceptedListeners().Add(&Accepted, this);
    EXPECT_TRUE(button->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    // With a width of 100 the button reaches 50 to either side of its position, so a point at 60
    // misses. The box is centred on the position, not hung from its corner.
    EXPECT_FALSE(button->HitTestPointer(Math::KyVector2(60.0f, 0.0f)));
    button->SetEnabled(false);
    EXPECT_EQ(button->GetVisualState(), KyMenuItemButton::kStateDisabled);
    EXPECT_FALSE(button->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    button->Destroy();
}

TEST_F(KyMenuWidgetTest, AButtonHelpOfAMenuNotOnTopIsNotDrawn)
{
    // User 0 gets a binding and is shown below, so that the glyph has something to draw and the
    // menu order alone decides the outcome.
    g_widgetBindings[0] = {KyMenuWidgetBinding(KyButtonHelpBinding::kPadButton, 1, 0x2000)};
    KyMenuManager* manager = KyMenuManager::GetInstance();
    KyMenuWidgetTestMenu* low = new KyMenuWidgetTestMenu();
    KyMenuWidgetTestMenu* other = new KyMenuWidgetTestMenu();
    ASSERT_TRUE(manager->RegisterMenu("EmptyLowMenu", new KyMenuWidgetTestMenu(), 0));
    ASSERT_TRUE(manager->RegisterMenu("HelpMenu", low, 0));
    ASSERT_TRUE(manager->RegisterMenu("OtherMenu", other, 0));
    KyMenuItemButtonHelp* help = KyMenuItemFactory::CreateButtonHelp(1, 0, nullptr, nullptr, 0.0f, 0.0f, false);
    help->GetGlyph()->AddShownUser(0);
    low->AddItem(help);
    manager->PushMenu("HelpMenu");
    // Rendering with null pointers is enough here, as the test looks at WasDrawn and not at any
    // output.
    help->Render(nullptr, nullptr);
    EXPECT_TRUE(help->WasDrawn());
    manager->PushMenu("OtherMenu");
    help->Render(nullptr, nullptr);
    EXPECT_FALSE(help->WasDrawn());
    help->SetOnlyWhenMenuOnTop(false);
    help->Render(nullptr, nullptr);
    EXPECT_TRUE(help->WasDrawn());

    EXPECT_FLOAT_EQ(help->GetLabel()->GetPosition().x, 45.0f);
    // Alignment 0 mirrors the label to the other side of the glyph, from 45 to -45.
    help->SetLabelAlignment(0);
    EXPECT_FLOAT_EQ(help->GetLabel()->GetPosition().x, -45.0f);
    EXPECT_FLOAT_EQ(help->GetLabel()->GetFontValueB(), 0.7f);
}
