#pragma once

#include <cstddef>
#include <cstdint>

namespace PlatformKeyNames
{
// The keyboard's name for a Windows virtual-key code (navigation keys as the
// extended keys, not the keypad); false when the layout has none, and for the
// browser, volume, media and launch keys (166-183).
bool GetKeyName(uint32_t virtualKey, char* out, size_t size);
}  // namespace PlatformKeyNames
