#pragma once

#include <cstdint>

// The numbers that key bindings, preference files and the engine's system
// messages store: Windows virtual-key codes, mouse message ids, the key and
// button state word of mouse messages and the raw keyboard flags. The window
// layer translates SDL's events into these, so nothing above it sees SDL's own.
namespace PlatformKeyCodes
{
// Mouse message ids (512-525).
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmRButtonDblClk = 0x0206;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMButtonDblClk = 0x0209;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmXButtonDown = 0x020B;
constexpr uint32_t kWmXButtonUp = 0x020C;
constexpr uint32_t kWmXButtonDblClk = 0x020D;

// Key and button state word (low 16 bits of a mouse message's word).
constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;
constexpr uint32_t kMkXButton1 = 0x0020;
constexpr uint32_t kMkXButton2 = 0x0040;
// High 16 bits of an extra-button message's word: which extra button.
constexpr uint32_t kXButton1 = 1;
constexpr uint32_t kXButton2 = 2;
// One wheel notch; the wheel message's word carries the signed delta in its high 16 bits.
constexpr int32_t kWheelDelta = 120;

// Raw keyboard flags.
constexpr uint16_t kRawKeyBreak = 1 << 0;  // key released
constexpr uint16_t kRawKeyE0 = 1 << 1;     // extended (E0-prefixed) scan code
constexpr uint16_t kRawKeyE1 = 1 << 2;     // E1-prefixed scan code (Pause)

// Virtual keys the engine itself looks at.
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;  // Alt
constexpr uint32_t kVkEscape = 0x1B;
}  // namespace PlatformKeyCodes
