/*
 * Turns a binding slot into the text of a child label and colours that text by focus. The setters
 * store their value and then call Refresh, which writes the text and fits it to the column's
 * width. Refresh looks at the waiting state first, then at the dictionary key of a named mouse
 * button, then at BindingText. It does not touch the colour, which the constructor and the focus
 * overrides set.
 */
#include "game/menus/options/KyBindingButtonMenuItem.h"

#include <cstdio>

#include "engine/core/KyStringFixed.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/options/KyOptionsWidgets.h"

KY_DEFINE_TYPE_RECORD(KyBindingButtonMenuItem, KyMenuItem::GetStaticType())

namespace
{
// The text of a binding: the key's name where the input layer has one.
KyStringFixed<64> BindingText(const KyControlBindingSlot& binding)
{
    // An empty slot or an unknown kind keeps this dash.
    char text[64] = "-";
    switch (binding.m_kind)
    {
    case KyControlBindingSlot::kKindKey:
        if (const PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance())
        {
            KyStringFixed<64> name = input->GetKeyName(uint32_t(binding.m_code));
            if (name.CStr()[0] != '\0')
                return name;
        }
        // Reached without an input manager or when it gives an empty name: code 65 then reads "Key
        // 65".
        std::snprintf(text, sizeof(text), "Key %d", binding.m_code);
        break;
    case KyControlBindingSlot::kKindMouseButton:
        // The buttons past the three named ones by their number, 4 and up.
        std::snprintf(text, sizeof(text), "Mouse %d", binding.m_code + 1);
        break;
    case KyControlBindingSlot::kKindMouseWheel:
        // Only the sign counts: 1 reads as up and -1 as down, and a code of 0 would read as down
        // too.
        std::snprintf(text, sizeof(text), "%s", binding.m_code > 0 ? "Wheel up" : "Wheel down");
        break;
    default:
        break;
    }
    return KyStringFixed<64>(text);
}
// The dictionary key of a mouse button's name: the left (0), middle (1)
// and right (2) buttons; null for the others.
const char* MouseButtonNameKey(const KyControlBindingSlot& binding)
{
    static const char* const kKeys[] = {"ksiMouseLeftButtonName", "ksiMouseMiddleButtonName",
                                        "ksiMouseRightButtonName"};
    // The range check keeps the code inside the three-entry table.
    if (binding.m_kind != KyControlBindingSlot::kKindMouseButton || binding.m_code < 0 || binding.m_code > 2)
        return nullptr;
    return kKeys[binding.m_code];
}
}  // namespace

KyBindingButtonMenuItem::KyBindingButtonMenuItem(uint32_t actionHash, int32_t column)
    : m_actionHash(actionHash), m_column(column)
{
    SetWidth(kWidth);
    SetHeight(kHeight);
    m_label = new KyMenuItemLabel(0);
    m_label->SetAlignment(2);
    m_label->SetFontValueA(0.7f);
    AddChild(m_label, 0);
    SetItemFlag(kItemFocusable, true);
    SetItemFlag(kItemPointerSelectable, true);
    Refresh();
    m_label->SetColorTransform(KyColorTransform::FromRGBA32(kTextColour));
}

void KyBindingButtonMenuItem::SetBinding(const KyControlBindingSlot& binding)
{
    m_binding = binding;
    Refresh();
}

void KyBindingButtonMenuItem::SetWaiting(bool waiting)
{
    m_waiting = waiting;
    Refresh();
}

const char* KyBindingButtonMenuItem::GetShownText() const { return m_label->GetText(); }

void KyBindingButtonMenuItem::Refresh()
{
    // Waiting wins over the binding, so a named mouse button also gives way to the question marks.
    const char* nameKey = m_waiting ? nullptr : MouseButtonNameKey(m_binding);
    if (nameKey != nullptr)
        m_label->SetTextKey(nameKey);
    else
        m_label->SetText(m_waiting ? "???" : BindingText(m_binding).CStr());
    // A long key name shrinks to its column.
    KyOptionsButtonMenuItem::FitLabelScale(m_label, kWidth - kMargin * 2.0f, 1.0f);
}

void KyBindingButtonMenuItem::AddFocusUser(int32_t user, int32_t direction)
{
    KyMenuItem::AddFocusUser(user, direction);
    m_label->SetColorTransform(KyColorTransform::FromRGBA32(kFocusedTextColour));
}

void KyBindingButtonMenuItem::RemoveFocusUser(int32_t user)
{
    // The base goes first so that IsFocused tells of the users left; the text stays lit while
    // another user still holds the focus.
    KyMenuItem::RemoveFocusUser(user);
    if (!IsFocused())
        m_label->SetColorTransform(KyColorTransform::FromRGBA32(kTextColour));
}
