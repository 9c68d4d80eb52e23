/*
 * Finds a key's name by a reverse search: GetKeyName walks the SDL scancodes, translates each to a
 * virtual-key code and takes SDL's name for the first match.
 */
#include "platform/input/PlatformKeyNames.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window/PlatformEventTranslator.h"
#include "platform/window/PlatformKeyCodes.h"

namespace PlatformKeyNames
{
bool GetKeyName(uint32_t virtualKey, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    // Later false returns therefore leave an empty string.
    out[0] = 0;
    if (virtualKey >= 166 && virtualKey <= 183)
        return false;
    const bool extended =
        (virtualKey >= 33 && virtualKey <= 40) || virtualKey == 45 || virtualKey == 46 || (virtualKey >= 91 && virtualKey <= 93);
    for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const PlatformEventTranslator::KeyCode code = PlatformEventTranslator::TranslateScancode(scancode);
        if (code.m_virtualKey == 0 || code.m_virtualKey != virtualKey)
            continue;
        // A key such as Insert (45) shares its code with a keypad key; only the scancode flagged
        // E0 is the navigation key.
        if (extended && (code.m_flags & PlatformKeyCodes::kRawKeyE0) == 0)
            continue;
        const char* name = SDL_GetScancodeName(SDL_Scancode(scancode));
        if (name == nullptr || name[0] == 0)
            return false;
        std::snprintf(out, size, "%s", name);
        return true;
    }
    return false;
}
}  // namespace PlatformKeyNames
