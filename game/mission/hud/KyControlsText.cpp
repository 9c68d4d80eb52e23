/*
 * Turns an action's binding into words for on-screen instructions. UserInputType decides which
 * kind of device to ask about, ActionKeyText looks the binding up for it and names the key, button
 * or stick, and MoveKeysText merges the two horizontal moves into one text. LabelWithKey puts the
 * result behind a label, while Fill places ready texts into a format. A lookup that fails leaves
 * an empty string, which the callers here treat as "no key".
 */
#include "game/mission/hud/KyControlsText.h"

#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/ui/KyButtonHelp.h"
#include "game/online/KyGameServices.h"

namespace
{
constexpr uint32_t kLeftArrowKey = 0x25;
constexpr uint32_t kRightArrowKey = 0x27;

// The pad's buttons as their faces and the pad's printing name them.
const char* PadButtonText(uint32_t mask, int32_t padType)
{
    const char* label = KyButtonHelp::GetPadButtonLabel(mask, padType);
    static const struct
    {
        const char* m_label;
        const char* m_text;
    } kTexts[] = {{"a", "A"},       {"b", "B"},        {"x", "X"},        {"y", "Y"},
                  {"lb", "LB"},     {"rb", "RB"},      {"lt", "LT"},      {"rt", "RT"},
                  {"start", "Start"}, {"back", "Back"}, {"ls_press", "LS"}, {"rs_press", "RS"},
                  {"up", "D-pad"},  {"down", "D-pad"}, {"left", "D-pad"}, {"right", "D-pad"}};
    // The first matching label wins and the four directions share one text. A label outside the
    // table gives null, so ActionKeyText ends with an empty text and returns false.
    for (const auto& entry : kTexts)
        if (std::strcmp(entry.m_label, label) == 0)
            return entry.m_text;
    return nullptr;
}
}  // namespace

namespace KyControlsText
{
int32_t UserInputType(int32_t user)
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    // A user of 0 or more is looked up directly, and if he is missing no other user takes his
    // place; the search below is for negative values.
    const KyGameUserBase* owner = users != nullptr && user >= 0 ? users->GetLocalUser(user) : nullptr;
    // No user named: the first one with menu input, as the bindings read it.
    for (int32_t i = 0; users != nullptr && user < 0 && owner == nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* candidate = users->GetLocalUser(i);
        if (candidate != nullptr && candidate->FindGamePad("menu") != nullptr)
            owner = candidate;
    }
    // Each missing step, from user to device to its data, falls through to the keyboard type, so
    // callers get a usable type in any case.
    const KyInputDevice* device = owner != nullptr ? owner->GetInputDevice(0) : nullptr;
    const KyInputDeviceData* data = device != nullptr ? device->GetData() : nullptr;
    return data != nullptr ? data->GetInputType() : int32_t(kInputTypeKeyboard);
}

bool ActionKeyText(uint32_t action, int32_t user, KyStringFixed<64>& out)
{
    // Cleared first, so that no earlier text survives when a later step finds nothing.
    out.Clear();
    const KyButtonHelp::BindingLookup lookup = KyButtonHelp::GetBindingLookup();
    KyButtonHelpBinding binding;
    // The input type goes into the lookup, so the answer is the binding for the device the player
    // holds and not for another one he could use.
    if (lookup == nullptr || !lookup(action, user, 0, UserInputType(user), binding))
        return false;
    switch (binding.m_family)
    {
    case KyButtonHelpBinding::kKeyboardKey:
        if (const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance())
            out = devices->GetKeyName(uint32_t(binding.m_value));
        break;
    case KyButtonHelpBinding::kPadButton:
        if (const char* text = PadButtonText(uint32_t(binding.m_value), binding.m_padType))
            out = text;
        break;
    case KyButtonHelpBinding::kPadStick: out = binding.m_value == 0 ? "Left stick" : "Right stick"; break;
    case KyButtonHelpBinding::kMouseButton:
        out = binding.m_value == 0 ? "Left mouse button" : (binding.m_value == 1 ? "Right mouse button" : "Mouse button");
        break;
    default: break;
    }
    // A binding that was found still counts as a failure if it has no name: an unknown family, an
    // unlisted pad button or no device manager.
    return !out.IsEmpty();
}

bool MoveKeysText(int32_t user, KyStringFixed<64>& out)
{
    KyStringFixed<64> left, right;
    // Both results can be ignored because a failed call leaves its string empty, and the joining
    // below tests for that.
    ActionKeyText(KyHash::Compute("MoveLeft"), user, left);
    ActionKeyText(KyHash::Compute("MoveRight"), user, right);
    out.Clear();
    // The arrows go by one short name.
    const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    // Both keys must be the arrows; left arrow with "D" is written as a pair. If the localized
    // name is missing or empty, the code goes on to the pair as well.
    if (devices != nullptr && left == devices->GetKeyName(kLeftArrowKey) && right == devices->GetKeyName(kRightArrowKey))
    {
        const char* arrows = KyGetLocalizedText("ksiArrowKeysName");
        out = arrows != nullptr ? arrows : "";
        if (!out.IsEmpty())
            return true;
    }
    // "A" and "D" become "A/D". On a pad both moves can read "D-pad", and equal texts are written
    // once. With one side unbound the other stands alone, and with both unbound the result is
    // empty and false.
    if (left.IsEmpty() || right.IsEmpty() || left == right)
        out = left.IsEmpty() ? right : left;
    else
        out.Format("%s/%s", left.CStr(), right.CStr());
    return !out.IsEmpty();
}

KyStringFixed<128> LabelWithKey(const char* label, uint32_t action, int32_t user)
{
    KyStringFixed<128> text(label != nullptr ? label : "");
    KyStringFixed<64> key;
    // "Move" stands for the pair of horizontal moves and is not looked up as an action of its own.
    const bool found = action == KyHash::Compute("Move") ? MoveKeysText(user, key) : ActionKeyText(action, user, key);
    // Formats from the label argument and not from text, since text is the buffer being written.
    if (found)
        text.Format("%s [%s]", label != nullptr ? label : "", key.CStr());
    return text;
}

// Replaces by hand instead of passing the format to a printf function, so "%d" or a lone "%" is
// copied as plain text and a surplus "%s" reads no argument that is not there.
KyStringFixed<256> Fill(const char* format, const char* const* texts, int32_t count)
{
    KyStringFixed<256> out;
    if (format == nullptr)
        return out;
    std::string filled;
    int32_t next = 0;
    for (const char* at = format; *at != '\0'; ++at)
    {
        if (at[0] == '%' && at[1] == 's')
        {
            if (next < count && texts[next] != nullptr)
                filled += texts[next];
            // Advances for a null text too, which keeps later texts in their places: "%s or %s"
            // with null and "X" gives " or X".
            ++next;
            // Steps over the "s"; the loop's own increment steps over the "%".
            ++at;
            continue;
        }
        filled += *at;
    }
    out = filled.c_str();
    return out;
}
}  // namespace KyControlsText
