// The options rows on the shipped "options.button" clip: the list, the toggle,
// the slider and the key-binding row, each case a script of inputs and the
// calls the row made.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/KyHash.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemSlider.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/options/KyBindingButtonMenuItem.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
// A mouse whose buttons and wheel the cases set.
class ScriptedMouse : public KyMouseInputDevice
{
public:
    // With polling left empty, no real mouse state replaces what Press and Wheel have put in, so a
    // row's Tick sees exactly what the case scripted.
    void Poll(bool) override {}
    void SetPosition(float, float) override {}
    void SetViewPosition(float, float) override {}
    void ShowNativeCursor(bool) override {}
    void ApplyCursorClipMode(int32_t) override {}
    void Press(int32_t button, bool down) { m_mouseData.SetButton(button, down); }
    void Wheel(float notches) { m_mouseData.SetWheel(notches); }
};

// Listeners in the form the widgets take, a static function plus a self pointer. They all append
// to one string, so a single comparison checks which calls came, with what values and in what
// order.
struct Calls
{
    std::string log;
    static void Index(void* self, int32_t index) { static_cast<Calls*>(self)->log += "index " + std::to_string(index) + ";"; }
    static void Accepted(void* self, int32_t) { static_cast<Calls*>(self)->log += "accept;"; }
    static void Value(void* self, float value)
    {
        // Logged as a whole percentage. The cast cuts off the fraction, so adding 0.5 first rounds
        // to the nearest number, and a float just under 1 still reads as 100.
        static_cast<Calls*>(self)->log += "value " + std::to_string(int(value * 100.0f + 0.5f)) + ";";
    }
    static void Finished(void* self, float value)
    {
        static_cast<Calls*>(self)->log += "finished " + std::to_string(int(value * 100.0f + 0.5f)) + ";";
    }
    static void Binding(void* self, const KyControlBindingSlot& slot, int32_t flag)
    {
        static_cast<Calls*>(self)->log +=
            "bound " + std::to_string(slot.m_kind) + "," + std::to_string(slot.m_code) + " flag " + std::to_string(flag) + ";";
    }
};

constexpr uint32_t kJump = KyHash::Compute("Jump");

// A case builds one widget through the Make functions, sends it inputs and reads the shared log or
// the binding table. The widgets hold plain pointers to m_calls and to the fixture itself, so
// m_item remembers the widget and it is destroyed while both still exist.
class OptionsWidgetsTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuManager::GetInstance();
        KyControlBindingRow jump(kJump);
        jump.AddTarget(kJump);
        jump.SetKey(0, 'X');
        jump.SetKey(1, 'Y');
        // Column0 and the cases reach this row as m_rows[0], so it has to stay the first one in
        // the table.
        m_table.AppendRow(jump);
    }
    void TearDown() override
    {
        // The widget goes before the base fixture takes down its own data. A case that has already
        // destroyed its widget leaves m_item null.
        if (m_item != nullptr)
            m_item->Destroy();
        m_item = nullptr;
        KyGlyphDataFixture::TearDown();
    }

public:
    template <class T>
    T* Make(T* item)
    {
        // Only the latest widget is remembered, so a second Make without a Destroy in between
        // would lose track of the first.
        m_item = item;
        return item;
    }
    // The table source of the key row. It hands out a pointer to the fixture's own table, so
    // bindings made by the row can be read from m_table.
    static KyControlBindingTable* Table(void* self) { return &static_cast<OptionsWidgetsTest*>(self)->m_table; }
    KyKeyBindingMenuItem* MakeRow()
    {
        auto* row = Make(new KyKeyBindingMenuItem(KyHash::Compute("ksiJump"), kJump));
        row->SetTableSource(&Table, this);
        row->SetBindingChanged(&Calls::Binding, &m_calls);
        // The columns get their key names through the table source, so the source has to be set
        // before this call.
        row->RefreshColumns();
        return row;
    }
    std::string Column0() const
    {
        // Reads the table and not the widget, which proves that a binding was stored as well as
        // reported. Key X reads "1,88".
        const KyControlBindingSlot& slot = m_table.m_rows[0].m_slots[0];
        return std::to_string(slot.m_kind) + "," + std::to_string(slot.m_code);
    }
    KyOptionsListMenuItem* MakeList(int32_t options)
    {
        auto* list = Make(new KyOptionsListMenuItem(KyHash::Compute("ksiSubtitles")));
        for (int32_t i = 0; i < options; ++i)
            list->AddOptionText(("option " + std::to_string(i)).c_str());
        // Added after the options, so the log holds only what the case does later. A case that
        // asks for 0 options can watch the adding itself.
        list->GetValueChangedListeners().Add(&Calls::Index, &m_calls);
        return list;
    }
    KyOptionsSliderMenuItem* MakeSlider(bool continuous)
    {
        auto* slider = Make(new KyOptionsSliderMenuItem(KyHash::Compute("ksiMusicVol"), true));
        // With false the slider holds its value back during the drag and reports it at the
        // release, as the drag case below shows.
        slider->SetReportsContinuously(continuous);
        slider->GetValueChangedListeners().Add(&Calls::Value, &m_calls);
        slider->GetChangeFinishedListeners().Add(&Calls::Finished, &m_calls);
        return slider;
    }
    // Phase 0 starts the drag, 1 moves it and 2 releases it.
    static KyInputEvent Drag(uint8_t phase, float x, float y)
    {
        KyInputEvent event;
        event.m_type = KyInputEvent::kTypeLongPress;
        event.m_phase = phase;
        event.m_x = x;
        event.m_y = y;
        return event;
    }
    // Drag events are given in world coordinates, so the position of a part inside its row would
    // not do.
    static Math::KyVector3 WorldOf(KyOptionsButtonMenuItem* item, const char* path)
    {
        Math::KyVector3 at;
        item->GetRowChild(path).GetWorldPosition(at);
        return at;
    }

    KyControlBindingTable m_table;
    Calls m_calls;
    KyMenuItem* m_item = nullptr;
};
}  // namespace

TEST_F(OptionsWidgetsTest, EachRowAnswersItsInputsAsTheOptionsPagesExpect)
{
    using Case = std::function<std::string(OptionsWidgetsTest&)>;
    // Each case returns the log, often with some final state added to it, and that string is
    // compared as a whole with the expected one.
    const struct
    {
        const char* name;
        Case run;
        const char* expected;
    } kCases[] = {
        {"a three-option list wraps both ways, one call a step",
         [](OptionsWidgetsTest& t) {
             auto* list = t.MakeList(3);
             // The list starts on index 0. Direction 2 steps back and wraps to 2, then three steps
             // in direction 3 go to 0, 1 and 2.
             list->OnNavigate(0, 2);
             list->OnNavigate(0, 3);
             list->OnNavigate(0, 3);
             list->OnNavigate(0, 3);
             return t.m_calls.log + list->GetShownText();
         },
         "index 2;index 0;index 1;index 2;option 2"},
        {"the same or an out-of-range index calls nothing",
         [](OptionsWidgetsTest& t) {
             auto* list = t.MakeList(3);
             list->SetSelectedIndex(0);
             // Valid indices are 0 to 2. An index outside them is ignored, not moved to the
             // nearest valid one: for 3 that would have logged "index 2".
             list->SetSelectedIndex(3);
             list->SetSelectedIndex(-1);
             list->SetSelectedIndex(1);
             return t.m_calls.log;
         },
         "index 1;"},
        {"the first option is selected silently, later ones keep the index",
         [](OptionsWidgetsTest& t) {
             auto* list = t.MakeList(0);
             // An empty list has no selection and reports -1. The first option added moves that to
             // 0 without a call.
             const int32_t before = list->GetSelectedIndex();
             list->AddOptionText("first");
             // A null text must not disturb the selection or the text that is shown.
             list->AddOptionText(nullptr);
             return std::to_string(before) + " " + std::to_string(list->GetSelectedIndex()) + " " +
                    list->GetShownText() + t.m_calls.log;
         },
         "-1 0 first"},
        {"two accepts within the press flip a toggle once; its listeners read the flipped value",
         [](OptionsWidgetsTest& t) {
             auto* toggle = t.Make(new KyOptionsToggleButtonMenuItem());
             toggle->GetAcceptedListeners().Add(&Calls::Accepted, &t.m_calls);
             toggle->OnAcceptSelection(0);
             toggle->Tick(0.1f);
             // The press that began 0.1 seconds ago is still running, so this accept returns
             // false. Had it been taken, the toggle would have flipped back to off.
             const bool second = toggle->OnAcceptSelection(0);
             toggle->Tick(0.2f);
             return t.m_calls.log + (second ? "second taken " : "second refused ") + (toggle->GetValue() ? "on" : "off");
         },
         "accept;second refused on"},
        {"a knob dragged past max stops at max; the release reports the value, then the end",
         [](OptionsWidgetsTest& t) {
             auto* slider = t.MakeSlider(false);
             slider->SetValue(0.5f);
             const Math::KyVector3 knob = WorldOf(slider, "setting.knob");
             const Math::KyVector3 max = WorldOf(slider, "setting.max");
             slider->OnGestureLongPress(0, Drag(0, knob.x, knob.y));
             // The pointer goes 200 units past the end of the track. The value must stop at 1,
             // logged as 100, and the move itself logs nothing because this slider does not report
             // continuously.
             slider->OnGestureLongPress(0, Drag(1, max.x + 200.0f, knob.y));
             slider->OnGestureLongPress(0, Drag(2, max.x + 200.0f, knob.y));
             return t.m_calls.log;
         },
         "value 100;finished 100;"},
        {"a track without width leaves the value where it was",
         [](OptionsWidgetsTest& t) {
             auto* slider = t.MakeSlider(true);
             slider->SetValue(0.25f);
             // With both ends at the same x the track has length zero, and no position along it
             // can be worked out. The value must stay at 0.25, and even a continuous slider has no
             // change to report.
             slider->GetRowChild("setting.max").SetX(slider->GetRowChild("setting.min").GetX());
             slider->DragTo(100000.0f);
             return std::to_string(int(slider->GetValue() * 100.0f)) + t.m_calls.log;
         },
         "25"},
        {"key row: A binds key 65",
         [](OptionsWidgetsTest& t) {
             auto* row = t.MakeRow();
             row->BeginCapture(0);
             bool consumed = false;
             // The capture takes the key, marks it as consumed and ends. Kind 1 is a key, and 'A'
             // has the code 65.
             row->OnRawKey('A', &consumed);
             return t.m_calls.log + t.Column0() + (consumed && !row->IsCapturing() ? " ended" : " running");
         },
         "bound 1,65 flag 0;1,65 ended"},
        {"key row: Escape and F2 end the capture unbound but still call back",
         [](OptionsWidgetsTest& t) {
             auto* row = t.MakeRow();
             // 27 is Escape and 113 is F2. Neither is stored, so the callback carries the old
             // binding both times: kind 1, code 88, the letter X.
             for (uint32_t key : {27u, 113u})
             {
                 row->BeginCapture(0);
                 // The consumed pointer is optional, and a caller that does not need the answer
                 // passes null.
                 row->OnRawKey(key, nullptr);
             }
             return t.m_calls.log + t.Column0();
         },
         "bound 1,88 flag 0;bound 1,88 flag 0;1,88"},
        {"key row: mouse button 0 binds {2, 0} with flag 1, the wheel down {3, -1}",
         [](OptionsWidgetsTest& t) {
             // The row is never handed this mouse, but it has to exist before the row ticks.
             ScriptedMouse mouse;
             auto* row = t.MakeRow();
             row->BeginCapture(0);
             mouse.Press(0, true);
             // Keys are passed in through OnRawKey, whereas the capture looks at mouse buttons and
             // the wheel in Tick.
             row->Tick(1.0f / 60.0f);
             const std::string afterButton = t.Column0();
             // The button is released before the second capture, which leaves the wheel as the
             // only input to bind.
             mouse.Press(0, false);
             row->BeginCapture(0);
             mouse.Wheel(-1.0f);
             row->Tick(1.0f / 60.0f);
             return t.m_calls.log + afterButton + " " + t.Column0();
         },
         "bound 2,0 flag 1;bound 3,-1 flag 0;2,0 3,-1"},
    };
    for (const auto& row : kCases)
    {
        m_calls.log.clear();
        // Earlier cases leave another key or a mouse input in this slot. The Escape and F2 case
        // counts on finding X, so the slot is put back before each case.
        m_table.m_rows[0].SetKey(0, 'X');
        EXPECT_EQ(row.run(*this), row.expected) << row.name;
        if (m_item != nullptr)
            m_item->Destroy();
        // Cleared so that neither the next case nor TearDown destroys the same widget again.
        m_item = nullptr;
    }
}

// The row keeps its body's bounds between pointer tests: after every change
// that moves or redraws the body they must still be the clip's own.
TEST_F(OptionsWidgetsTest, TheHitAreaFollowsTheRowWhenItMovesScrollsAndChangesItsLook)
{
    KySmartPointer<KyMenuItemViewGrid> view(new KyMenuItemViewGrid(1280.0f, 720.0f));
    auto* toggle = new KyOptionsToggleButtonMenuItem();
    view->AddItem(toggle);
    view->Tick(1.0f / 60.0f);
    // The steps build on each other: when the list is scrolled the row is still at its new
    // position, and the last step scales a row that has been moved, scrolled and restyled.
    const struct
    {
        const char* name;
        std::function<void()> change;
    } kSteps[] = {
        {"as built", [] {}},
        {"row moved", [&] { toggle->SetPosition(300.0f, 410.0f); }},
        {"list scrolled", [&] { view->SetPosition(0.0f, -250.0f); }},
        {"focused look", [&] { toggle->SetVisualState(KyMenuItemButton::kStateFocused); }},
        {"value shown", [&] { toggle->SetValue(true); }},
        {"list scaled", [&] { view->SetScale(0.5f, 0.5f); }},
    };
    for (const auto& step : kSteps)
    {
        step.change();
        // The bounds are compared after a tick, once the view has had a frame to take in the
        // change.
        view->Tick(1.0f / 60.0f);
        KyBounds2D kept;
        KyBounds2D fresh;
        ASSERT_TRUE(toggle->GetBounds(kept)) << step.name;
        // Measured from the clip at this moment, while the toggle may answer from the bounds it
        // keeps. A change that failed to refresh those would show as a difference here.
        ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(toggle->GetRowChild("button1"), fresh)) << step.name;
        EXPECT_FLOAT_EQ(kept.m_left, fresh.m_left) << step.name;
        EXPECT_FLOAT_EQ(kept.m_right, fresh.m_right) << step.name;
        EXPECT_FLOAT_EQ(kept.m_top, fresh.m_top) << step.name;
        EXPECT_FLOAT_EQ(kept.m_bottom, fresh.m_bottom) << step.name;
        const Math::KyVector2 middle((fresh.m_left + fresh.m_right) * 0.5f, (fresh.m_top + fresh.m_bottom) * 0.5f);
        EXPECT_TRUE(toggle->ContainsPoint(middle)) << step.name;
        // One unit beyond the right edge must miss, so bounds that have merely grown too large do
        // not pass.
        EXPECT_FALSE(toggle->ContainsPoint(Math::KyVector2(fresh.m_right + 1.0f, middle.y))) << step.name;
    }
    view->Destroy();
}

// Every row's name ends before its value area (or its end), and a value or a
// key name reads whole in its field: a longer text shrinks evenly instead of
// running into the next part or being cut.
TEST_F(OptionsWidgetsTest, EveryRowsTextsStayInsideTheirPlaces)
{
    // The test font ('A' 22, 'B' 20, the space 10 wide) as fonts 0 to 2: the
    // buttons' names are in font 2.
    ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    // Fonts get their index in the order they are loaded, so the slots up to the label font have
    // to be filled one after another. The check on the returned index confirms that.
    for (int32_t index = 1; index <= KyMenuItemButton::kDefaultLabelFont; ++index)
    {
        const std::vector<uint8_t> bytes = KyMenuTestFonts::Writer().Build();
        std::unique_ptr<KyScreenFont> font(new KyScreenFont());
        ASSERT_TRUE(font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())));
        ASSERT_EQ(KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)), index);
    }
    const std::string longName = "ABABABAB ABABABAB ABABABAB";  // 566 wide at scale 1
    KySmartPointer<KyMenuItemViewGrid> view(new KyMenuItemViewGrid(1280.0f, 720.0f));
    const struct
    {
        const char* name;
        std::function<KyOptionsButtonMenuItem*()> make;
        const char* valueArea;  // the part the name must end before ("" for the row's end)
    } kRows[] = {
        {"plain button", [] { return new KyOptionsButtonMenuItem(); }, ""},
        {"toggle", [] { return new KyOptionsToggleButtonMenuItem(); }, "setting"},
        {"list", [] { return new KyOptionsListMenuItem(KyHash::Compute("ksiSubtitles")); }, "setting"},
        {"slider", [] { return new KyOptionsSliderMenuItem(KyHash::Compute("ksiMusicVol"), true); }, "setting"},
    };
    for (const auto& row : kRows)
    {
        // A fresh widget for each kind of row, since the place its name must stay in is set by the
        // parts of its own clip.
        KyOptionsButtonMenuItem* widget = row.make();
        view->AddItem(widget);
        widget->GetLabel()->SetText(longName.c_str());
        // The text was set on the label directly, so the fit is asked for by hand, with 380 as the
        // widest the name may be.
        widget->FitLabel(380.0f);
        view->Tick(1.0f / 60.0f);
        KyBounds2D area;
        const bool hasArea = row.valueArea[0] != '\0';
        // A row with a value area is measured up to the left edge of that area. A plain button has
        // none, so the right edge of its body is the limit.
        ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(widget->GetRowChild(hasArea ? row.valueArea : "button1"), area))
            << row.name;
        KyMenuItemLabel* label = widget->GetLabel();
        const float start = label->GetWorldPosition().x;
        const float end = start + label->GetDrawnWidth();
        // A lower bound, because a label that drew nothing or had shrunk away would also stay
        // inside its place.
        EXPECT_GT(label->GetDrawnWidth(), 100.0f) << row.name << ": the name is shown";
        EXPECT_LT(end, hasArea ? area.m_left : area.m_right) << row.name << ": the name runs past its place";
        EXPECT_LE(label->GetMaxWidth(), 380.0f) << row.name;
        // Taken out of the view before it is destroyed, so the view is not left holding a dead
        // item and the next row is laid out alone.
        view->RemoveItem(widget);
        widget->Destroy();
    }

    // A list's value: shrunk to its field, so that its marquee has nothing to slide.
    auto* list = new KyOptionsListMenuItem(KyHash::Compute("ksiSubtitles"));
    view->AddItem(list);
    list->AddOptionText("AB");
    list->AddOptionText(longName.c_str());
    // Moves from "AB", selected as the first option, to the long text.
    list->SelectNext();
    view->Tick(1.0f / 60.0f);
    KyMenuItemLabel* value = list->GetValueLabel();
    EXPECT_LE(value->GetTextWidth() * value->GetScale().x, KyOptionsListMenuItem::kValueRoom + 0.01f);
    // Together with the check above, this leaves the width at most one unit short of the field, so
    // the text shrinks no more than it has to.
    EXPECT_GT(value->GetTextWidth() * value->GetScale().x, KyOptionsListMenuItem::kValueRoom - 1.0f);
    // The scale must be worked out anew for each value, or the short one would keep the size of
    // the long one before it.
    list->SelectPrevious();
    EXPECT_FLOAT_EQ(value->GetScale().x, 1.0f) << "a short value keeps its size";
    view->RemoveItem(list);
    list->Destroy();

    // A key row: its name ends before the first column, a long key name fits its column.
    KyKeyBindingMenuItem* keys = MakeRow();
    view->AddItem(keys);
    view->Tick(1.0f / 60.0f);
    keys->GetLabel()->SetText(longName.c_str());
    const float nameEnd = keys->GetLabel()->GetWorldPosition().x + keys->GetLabel()->GetDrawnWidth();
    // A column's position is its centre, so half the column width is taken off to get its left
    // edge.
    EXPECT_LT(nameEnd, keys->GetColumn(0)->GetWorldPosition().x - KyBindingButtonMenuItem::kWidth * 0.5f);
    // A long binding name: "Wheel down".
    m_table.m_rows[0].m_slots[0].m_kind = KyControlBindingSlot::kKindMouseWheel;
    m_table.m_rows[0].m_slots[0].m_code = -1;
    // The slot was changed in the table directly, behind the row's back, so the columns have to be
    // read again.
    keys->RefreshColumns();
    const KyMenuItemLabel* key = keys->GetColumn(0)->GetLabel();
    // Guards the check that follows: a name that fitted unscaled would pass it without any
    // shrinking.
    EXPECT_GT(key->GetTextWidth(), KyBindingButtonMenuItem::kWidth) << "the case needs a long key name";
    // The room for the name is the column width less a margin on both sides, and 0.01 allows for
    // float rounding.
    EXPECT_LE(key->GetTextWidth() * key->GetScale().x,
              KyBindingButtonMenuItem::kWidth - 2.0f * KyBindingButtonMenuItem::kMargin + 0.01f);
    view->RemoveItem(keys);
    // MakeRow stored this widget in m_item. Clearing it keeps TearDown from destroying the widget
    // a second time.
    m_item = nullptr;
    keys->Destroy();
    view->Destroy();
    // The fonts go last, after the widgets whose labels use them.
    KyMenuTestFonts::Release();
}
