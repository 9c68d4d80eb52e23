#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// The words the game teaches its controls with: the key or button bound to
// an action on the device the player plays with, read from his bindings.
// With the keyboard they name keys ("Space", "D", the arrows' names), with a
// pad its buttons ("A", "X", "LB") and sticks. Game thread only.
namespace KyControlsText
{
// The input type (kInputType* of KyInputDeviceData) of the local user's (-1:
// the first user with menu input) first device; the keyboard's when he has
// none.
int32_t UserInputType(int32_t user);

// The key or button that performs the action (the name's hash, as the
// bindings name it: "Jump", "Shoot", "MoveLeft"...) for the local user (-1:
// the first user with menu input); false, and `out` empty, when the action
// has no binding on that device.
bool ActionKeyText(uint32_t action, int32_t user, KyStringFixed<64>& out);

// The keys that move the player: "Arrow keys" for the arrows, else both
// horizontal moves' keys joined by "/"; on a pad its d-pad or stick.
bool MoveKeysText(int32_t user, KyStringFixed<64>& out);

// The label followed by the key in brackets ("Jump [Space]"); the label
// alone when the action has no key.
KyStringFixed<128> LabelWithKey(const char* label, uint32_t action, int32_t user);

// `format` with each "%s" replaced by the next of the texts (missing ones
// left out); a format without them comes back as it stands.
KyStringFixed<256> Fill(const char* format, const char* const* texts, int32_t count);
}  // namespace KyControlsText
