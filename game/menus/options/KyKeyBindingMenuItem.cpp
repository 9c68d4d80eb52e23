/*
 * Lets a user rebind one action by capturing the next input into one of two columns. BeginCapture
 * marks the selected column and adds a key-down filter; from then on keys arrive through OnRawKey,
 * while Tick polls the mouse buttons and the wheel. Both write the slot with SetSelectedBinding
 * and finish in EndCapture, which refreshes the columns and reports the slot. The selected column
 * must stay put during a capture, since the write, the waiting look and the report all go by
 * m_selected. Losing the focus drops the capture without a report.
 */
#include "game/menus/options/KyKeyBindingMenuItem.h"

#include "engine/core/KyHash.h"
#include "engine/input/KyInputDeviceData.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/options/KyBindingButtonMenuItem.h"
#include "game/menus/options/KyOptionsWidgets.h"

KY_DEFINE_TYPE_RECORD(KyKeyBindingMenuItem, KyMenuItem::GetStaticType())

namespace
{
// The virtual-key ranges a row binds; everything else (Escape, F2, the
// generic modifiers, the system, browser and media keys) is refused.
constexpr uint32_t kKeyRowBindable[][2] = {{8, 9},     {12, 13},   {20, 20},   {32, 40},   {44, 46},
                                           {48, 57},   {65, 90},   {96, 112},  {114, 135}, {144, 145},
                                           {160, 165}, {186, 192}, {219, 223}};
// The columns' centres lie this far to each side of the bindings anchor. At 120 wide, two centres
// 130 apart leave a gap of 10 between the columns.
constexpr float kKeyRowColumnOffset = 65.0f;
constexpr float kKeyRowLabelWidth = 380.0f;
constexpr float kKeyRowLabelGap = 10.0f;
// Each button takes one bit of the uint8_t masks used by the capture, so this can't go past 8
// without a wider type.
constexpr int32_t kKeyRowMouseButtons = 5;
}  // namespace

KyKeyBindingMenuItem::KyKeyBindingMenuItem(uint32_t labelKeyHash, uint32_t actionHash)
    : m_labelKeyHash(labelKeyHash), m_action(actionHash)
{
    m_clip = new KyMenuItemImage(KyOptionsButtonMenuItem::kClipName);
    AddChild(m_clip, 0);
    KyMovieClipObject* clip = m_clip->GetClip();
    if (clip != nullptr)
    {
        clip->GotoAndStopLabel("keybinding", false);
        clip->GetChildByName("tooltip").SetVisible(false);
        clip->GetChildByPath("button1.icon").GotoLabel("controller", true);
        const KyMovieClipRef body = clip->GetChildByName("button1");
        // The size follows the clip's body, with 8 added to the height; without a body the row is
        // 600 by 52.
        SetWidth(body.IsValid() ? body.GetWidth() : 600.0f);
        SetHeight((body.IsValid() ? body.GetHeight() : 44.0f) + 8.0f);
    }
    m_label = new KyMenuItemLabel(labelKeyHash);
    m_label->SetFontValueA(0.7f);
    m_label->SetAlignment(1);
    m_label->SetColorTransform(KyColorTransform::FromRGBA32(KyOptionsButtonMenuItem::kLabelColour));
    if (clip != nullptr)
    {
        const KyMovieClipRef body = clip->GetChildByName("button1");
        const KyMovieClipRef anchor = body.GetChild("label");
        if (anchor.IsValid())
            m_label->SetPosition(body.GetX() + anchor.GetX(), body.GetY() + anchor.GetY());
    }
    AddChild(m_label, 0);
    // Without this anchor the columns are laid around x 160, which puts them at 95 and 225.
    const KyMovieClipRef bindings = clip != nullptr ? clip->GetChildByPath("setting.bindings") : KyMovieClipRef();
    for (int32_t column = 0; column < 2; ++column)
    {
        m_columns[column] = new KyBindingButtonMenuItem(actionHash, column);
        const float x = (bindings.IsValid() ? bindings.GetX() : 160.0f) + (column == 0 ? -1.0f : 1.0f) * kKeyRowColumnOffset;
        m_columns[column]->SetPosition(x, bindings.IsValid() ? bindings.GetY() : 0.0f);
        AddChild(m_columns[column], 0);
    }
    // The name ends before the first column, shrinking evenly when longer.
    const float room = m_columns[0]->GetPosition().x - KyBindingButtonMenuItem::kWidth * 0.5f -
                       m_label->GetPosition().x - kKeyRowLabelGap;
    // The column's position is its centre, hence the half width taken off above. With the first
    // column at 95 and the label at 0, the room is 95 - 60 - 0 - 10 = 25. A room of zero or less
    // falls back to the full label width.
    m_label->SetMaxWidth(room > 0.0f && room < kKeyRowLabelWidth ? room : kKeyRowLabelWidth);
    m_label->SetSqueezeFactor(1.0f);
    SetItemFlag(kItemFocusable, true);
    SetItemFlag(kItemPointerSelectable, true);
    // No table source is set yet, so both columns start empty. SetTableSource does not refresh
    // them; RefreshColumns has to be called after it.
    RefreshColumns();
    // The body shows its idle look until the row takes the focus.
    ShowFocusLook();
}

void KyKeyBindingMenuItem::PlaceTooltip(KyMenuItem* box)
{
    // A null box is ignored. Without the tooltip anchor the box lands on the clip's own position.
    if (box == nullptr)
        return;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    const KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByName("tooltip") : KyMovieClipRef();
    const Math::KyVector3 at = m_clip != nullptr ? m_clip->GetPosition() : Math::KyVector3();
    box->SetPosition(at.x + (anchor.IsValid() ? anchor.GetX() : 0.0f), at.y + (anchor.IsValid() ? anchor.GetY() : 0.0f));
    AddChild(box, -100);
}

// The filter list holds this row's pointer, so a row destroyed during a capture has to take itself
// out.
KyKeyBindingMenuItem::~KyKeyBindingMenuItem() { Subscribe(false); }

bool KyKeyBindingMenuItem::IsBindableKey(uint32_t code)
{
    // Both ends of a range are included. Code 27 falls between {20, 20} and {32, 40} and is
    // refused, as is 113 between {96, 112} and {114, 135}.
    for (const auto& range : kKeyRowBindable)
        if (code >= range[0] && code <= range[1])
            return true;
    return false;
}

KyControlBindingTable* KyKeyBindingMenuItem::GetBindingTable() const
{
    // The source is asked on each call and the table is not kept, so a source that starts to give
    // another table takes effect at the next lookup.
    return m_tableSource != nullptr ? m_tableSource(m_tableData) : nullptr;
}

KyControlBindingRow* KyKeyBindingMenuItem::FindRow() const
{
    KyControlBindingTable* table = GetBindingTable();
    return table != nullptr ? table->FindRowForAction(m_action) : nullptr;
}

void KyKeyBindingMenuItem::RefreshColumns()
{
    const KyControlBindingRow* row = FindRow();
    // Without a table or a row for the action, both columns show the empty binding.
    for (int32_t column = 0; column < 2; ++column)
        m_columns[column]->SetBinding(row != nullptr ? *row->GetSlot(column) : KyControlBindingSlot());
}

void KyKeyBindingMenuItem::SelectColumn(int32_t column)
{
    // A column other than 1 selects the first one, which keeps the index inside the array.
    m_selected = column == 1 ? 1 : 0;
    m_columns[m_selected]->TryAddFocusUser(-1, 2);
    m_columns[1 - m_selected]->TryRemoveFocusUser(-1);
}

void KyKeyBindingMenuItem::Subscribe(bool on)
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    // The flag pairs each Add with one Remove, so repeated calls neither add the filter twice nor
    // remove it twice.
    if (on == m_subscribed || input == nullptr)
    {
        // With no input manager the flag can only stay or turn false: a failed subscribe is not
        // recorded, and an unsubscribe clears it.
        m_subscribed = on && m_subscribed;
        return;
    }
    if (on)
        input->m_keyDownFilters.Add(&OnKeyDownFilter, this);
    else
        input->m_keyDownFilters.Remove(&OnKeyDownFilter, this);
    m_subscribed = on;
}

void KyKeyBindingMenuItem::BeginCapture(int32_t user)
{
    // A second start is ignored, so the running capture keeps its user and its button mask.
    if (m_capturing)
        return;
    m_capturingUser = user;
    m_capturing = true;
    m_columns[m_selected]->SetWaiting(true);
    // A button already held when the capture starts is not a press.
    m_mouseButtonsBefore = 0;
    if (const KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance())
        for (int32_t button = 0; button < kKeyRowMouseButtons; ++button)
            if (mouse->GetMouseData().IsButtonDown(button))
                m_mouseButtonsBefore = uint8_t(m_mouseButtonsBefore | (1u << button));
    Subscribe(true);
}

void KyKeyBindingMenuItem::SetSelectedBinding(int32_t kind, int32_t code)
{
    // Writes straight into the table's row; without a row nothing happens. An empty slot has its
    // code set to 0 whatever code was passed.
    if (KyControlBindingRow* row = FindRow())
        if (KyControlBindingSlot* slot = row->GetSlot(m_selected))
        {
            slot->m_kind = kind;
            slot->m_code = kind == KyControlBindingSlot::kKindEmpty ? 0 : code;
        }
}

// The capturing flag falls only after the callback. A callback that calls ClearMatchingBinding on
// this row thus still finds it capturing, and the slot just bound is spared. Without a row the
// callback is not run.
void KyKeyBindingMenuItem::EndCapture(int32_t flag)
{
    Subscribe(false);
    m_columns[m_selected]->SetWaiting(false);
    RefreshColumns();
    const KyControlBindingRow* row = FindRow();
    if (m_changed != nullptr && row != nullptr)
        m_changed(m_changedData, *row->GetSlot(m_selected), flag);
    m_capturing = false;
}

void KyKeyBindingMenuItem::AbandonCapture()
{
    if (!m_capturing)
        return;
    // The table was not written yet, so the old binding stands once the waiting look is gone.
    Subscribe(false);
    m_columns[m_selected]->SetWaiting(false);
    m_capturing = false;
}

void KyKeyBindingMenuItem::OnKeyDownFilter(void* self, uint32_t code, bool* consumed)
{
    static_cast<KyKeyBindingMenuItem*>(self)->OnRawKey(code, consumed);
}

void KyKeyBindingMenuItem::OnRawKey(uint32_t code, bool* consumed)
{
    if (!m_capturing)
        return;
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // A refused key, or no controlling user, skips the write but still ends the capture below and
    // consumes the key. The callback then gets the binding the slot already had.
    if (IsBindableKey(code) && menus != nullptr && menus->GetControllingUserIndex() != -1)
        SetSelectedBinding(KyControlBindingSlot::kKindKey, int32_t(code));
    EndCapture(0);
    if (consumed != nullptr)
        *consumed = true;
}

void KyKeyBindingMenuItem::Tick(float dt)
{
    // The mouse is polled only while capturing; the base tick at the end runs either way.
    const KyMouseInputDevice* mouse = m_capturing ? KyMouseInputDevice::PeekInstance() : nullptr;
    if (mouse != nullptr)
    {
        const KyMouseInputDeviceData& data = mouse->GetMouseData();
        const bool hasRow = FindRow() != nullptr;
        uint8_t down = 0;
        for (int32_t button = 0; button < kKeyRowMouseButtons; ++button)
            if (data.IsButtonDown(button))
                down = uint8_t(down | (1u << button));
        // Only buttons that went down since the last look count. With the left held before (00001)
        // and the right now down too (00101), pressed is 00100. Storing the new mask lets a button
        // that was released count when it is pressed again.
        const uint8_t pressed = uint8_t(down & ~m_mouseButtonsBefore);
        m_mouseButtonsBefore = down;
        for (int32_t button = 0; hasRow && button < kKeyRowMouseButtons; ++button)
            if ((pressed & (1u << button)) != 0)
            {
                // EndCapture cleared the flag, so a second button of the same tick raises it
                // again. Buttons 0 and 1 together run the callback twice, and the slot ends with
                // button 1.
                m_capturing = true;
                SetSelectedBinding(KyControlBindingSlot::kKindMouseButton, button);
                // The callback gets flag 1 for the left button alone; the other ways to end a
                // capture pass 0.
                EndCapture(button == 0 ? 1 : 0);
            }
        // A button bound above has already ended the capture, so the wheel is then left out.
        // Without a row the wheel still ends the capture, though nothing is written.
        if (m_capturing && data.GetWheel() != 0.0f)
        {
            if (hasRow)
                SetSelectedBinding(KyControlBindingSlot::kKindMouseWheel, data.GetWheel() > 0.0f ? 1 : -1);
            EndCapture(0);
        }
    }
    KyMenuItem::Tick(dt);
}

int32_t KyKeyBindingMenuItem::ColumnAt(const KyInputEvent& event)
{
    // The event is in screen coordinates, while the columns are tested in menu space.
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
    for (int32_t column = 0; column < 2; ++column)
        if (m_columns[column]->ContainsPoint(point))
            return column;
    return -1;
}

bool KyKeyBindingMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    // Moves are swallowed during a capture, so the pointer can't change the column that is about
    // to be bound.
    if (m_capturing)
        return true;
    const int32_t column = ColumnAt(event);
    if (column < 0)
        return false;
    if (IsFocused() && column == m_selected)
        return true;
    // The row takes the focus before the column is picked. A move within the column already
    // selected returned earlier and does neither.
    if (!IsFocused())
        if (KyMenuBase* menu = GetMenu())
            menu->EnableUserAndFocus(this, user);
    SelectColumn(column);
    return true;
}

bool KyKeyBindingMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // A tap during a capture is swallowed here, as Tick reads the buttons itself. A tap on a row
    // without the focus is swallowed too and starts nothing.
    if (m_capturing || !IsFocused())
        return true;
    const int32_t column = ColumnAt(event);
    if (column < 0)
        return false;
    // The column is picked first because BeginCapture marks the selected one as waiting.
    SelectColumn(column);
    BeginCapture(user);
    return true;
}

bool KyKeyBindingMenuItem::OnBack(int32_t)
{
    // Back during a capture (the menu manager's guarded back) ends it unbound.
    if (!m_capturing)
        return false;
    EndCapture(0);
    return true;
}

bool KyKeyBindingMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    if (!IsFocused())
        return false;
    // Direction 2 leads to the first column and 3 to the second. Other directions, or a step to
    // the column already selected, return false and change nothing.
    const int32_t target = direction == 2 ? 0 : direction == 3 ? 1 : -1;
    if (target < 0 || target == m_selected)
        return false;
    m_columns[m_selected]->TryRemoveFocusUser(user);
    m_selected = target;
    m_columns[m_selected]->TryAddFocusUser(user, direction);
    return true;
}

bool KyKeyBindingMenuItem::OnDelete(int32_t)
{
    if (m_capturing)
        return false;
    // Clearing runs no callback, and without a row it writes nothing yet still returns true.
    SetSelectedBinding(KyControlBindingSlot::kKindEmpty, 0);
    RefreshColumns();
    return true;
}

void KyKeyBindingMenuItem::ClearMatchingBinding(const KyControlBindingSlot& binding)
{
    KyControlBindingRow* row = FindRow();
    if (row == nullptr || binding.m_kind == KyControlBindingSlot::kKindEmpty)
        return;
    for (int32_t column = 0; column < 2; ++column)
    {
        // The binding may be a reference to this very slot, as EndCapture hands it out. Skipping
        // the slot keeps both the new binding and the value compared against.
        if (m_capturing && column == m_selected)
            continue;
        KyControlBindingSlot* slot = row->GetSlot(column);
        // Kind and code must both match, since a key and a mouse button can share a code. If key
        // 65 was just captured in the second column and the first also holds it, the first is
        // emptied.
        if (slot->m_kind == binding.m_kind && slot->m_code == binding.m_code)
            *slot = KyControlBindingSlot();
    }
    RefreshColumns();
}

void KyKeyBindingMenuItem::ShowFocusLook()
{
    KyMovieClipObject* clip = m_clip->GetClip();
    KyMovieClipRef body = clip != nullptr ? clip->GetChildByName("button1") : KyMovieClipRef();
    // Reads the focus as it is now, so the focus overrides call this after the base has changed
    // it.
    if (IsFocused())
    {
        m_label->SetColorTransform(KyColorTransform::FromRGBA32(KyOptionsButtonMenuItem::kLabelColour));
        body.GotoLabel("select", true);
        return;
    }
    m_label->SetColorTransform(KyColorTransform::FromRGBA32(0x000000FFu));
    body.GotoLabel("idle", true);
}

void KyKeyBindingMenuItem::AddFocusUser(int32_t user, int32_t direction)
{
    KyMenuItem::AddFocusUser(user, direction);
    m_columns[m_selected]->TryAddFocusUser(user, direction);
    ShowFocusLook();
}

void KyKeyBindingMenuItem::RemoveFocusUser(int32_t user)
{
    // The capture goes first, while the selected column still carries the waiting look. It ends
    // when one user leaves, even if another keeps the focus.
    AbandonCapture();
    m_columns[m_selected]->TryRemoveFocusUser(user);
    KyMenuItem::RemoveFocusUser(user);
    ShowFocusLook();
}
