/*
 * Feeds the window's callback: each SDL event is turned into no, one or several
 * PlatformWindowEvents, delivered before Translate returns. Translate parks the callback in
 * members, handles short cases itself and hands keys, mouse buttons and window changes to helpers,
 * which all report through Emit. Some state outlives a call, so events must be passed in the order
 * SDL gave them: a key press leaves the key data for the text that follows it, key events set the
 * modifiers that later mouse messages carry, and minimise or maximise events set flags that a
 * later size change reports.
 */
#include "platform/window/PlatformEventTranslator.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/window/PlatformKeyCodes.h"

using namespace PlatformKeyCodes;

namespace
{
// One row of the table below. The virtual key must not be 0, because a 0 there is how an unmapped
// key is recognised after lookup.
struct ScancodeEntry
{
    SDL_Scancode m_scancode;
    uint32_t m_virtualKey;
    uint16_t m_makeCode;
    uint16_t m_flags;
};

// SDL scan code -> virtual key, set-1 make code, prefix flags. The keypad keys
// report the navigation keys with unprefixed make codes, and Shift, Ctrl and Alt
// their generic virtual keys, as raw keyboard input does; the receiver tells
// them apart by the make code and the E0 flag.
constexpr ScancodeEntry kScancodeTable[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, 0}, {SDL_SCANCODE_B, 'B', 0x30, 0}, {SDL_SCANCODE_C, 'C', 0x2E, 0},
    {SDL_SCANCODE_D, 'D', 0x20, 0}, {SDL_SCANCODE_E, 'E', 0x12, 0}, {SDL_SCANCODE_F, 'F', 0x21, 0},
    {SDL_SCANCODE_G, 'G', 0x22, 0}, {SDL_SCANCODE_H, 'H', 0x23, 0}, {SDL_SCANCODE_I, 'I', 0x17, 0},
    {SDL_SCANCODE_J, 'J', 0x24, 0}, {SDL_SCANCODE_K, 'K', 0x25, 0}, {SDL_SCANCODE_L, 'L', 0x26, 0},
    {SDL_SCANCODE_M, 'M', 0x32, 0}, {SDL_SCANCODE_N, 'N', 0x31, 0}, {SDL_SCANCODE_O, 'O', 0x18, 0},
    {SDL_SCANCODE_P, 'P', 0x19, 0}, {SDL_SCANCODE_Q, 'Q', 0x10, 0}, {SDL_SCANCODE_R, 'R', 0x13, 0},
    {SDL_SCANCODE_S, 'S', 0x1F, 0}, {SDL_SCANCODE_T, 'T', 0x14, 0}, {SDL_SCANCODE_U, 'U', 0x16, 0},
    {SDL_SCANCODE_V, 'V', 0x2F, 0}, {SDL_SCANCODE_W, 'W', 0x11, 0}, {SDL_SCANCODE_X, 'X', 0x2D, 0},
    {SDL_SCANCODE_Y, 'Y', 0x15, 0}, {SDL_SCANCODE_Z, 'Z', 0x2C, 0},
    {SDL_SCANCODE_1, '1', 0x02, 0}, {SDL_SCANCODE_2, '2', 0x03, 0}, {SDL_SCANCODE_3, '3', 0x04, 0},
    {SDL_SCANCODE_4, '4', 0x05, 0}, {SDL_SCANCODE_5, '5', 0x06, 0}, {SDL_SCANCODE_6, '6', 0x07, 0},
    {SDL_SCANCODE_7, '7', 0x08, 0}, {SDL_SCANCODE_8, '8', 0x09, 0}, {SDL_SCANCODE_9, '9', 0x0A, 0},
    {SDL_SCANCODE_0, '0', 0x0B, 0},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C, 0}, {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, 0},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, 0}, {SDL_SCANCODE_TAB, 0x09, 0x0F, 0},
    {SDL_SCANCODE_SPACE, 0x20, 0x39, 0},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C, 0}, {SDL_SCANCODE_EQUALS, 0xBB, 0x0D, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A, 0}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B, 0},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B, 0}, {SDL_SCANCODE_NONUSHASH, 0xDC, 0x2B, 0},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27, 0}, {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28, 0},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29, 0}, {SDL_SCANCODE_COMMA, 0xBC, 0x33, 0},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34, 0}, {SDL_SCANCODE_SLASH, 0xBF, 0x35, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, 0},
    {SDL_SCANCODE_F1, 0x70, 0x3B, 0}, {SDL_SCANCODE_F2, 0x71, 0x3C, 0}, {SDL_SCANCODE_F3, 0x72, 0x3D, 0},
    {SDL_SCANCODE_F4, 0x73, 0x3E, 0}, {SDL_SCANCODE_F5, 0x74, 0x3F, 0}, {SDL_SCANCODE_F6, 0x75, 0x40, 0},
    {SDL_SCANCODE_F7, 0x76, 0x41, 0}, {SDL_SCANCODE_F8, 0x77, 0x42, 0}, {SDL_SCANCODE_F9, 0x78, 0x43, 0},
    {SDL_SCANCODE_F10, 0x79, 0x44, 0}, {SDL_SCANCODE_F11, 0x7A, 0x57, 0}, {SDL_SCANCODE_F12, 0x7B, 0x58, 0},
    {SDL_SCANCODE_F13, 0x7C, 0x64, 0}, {SDL_SCANCODE_F14, 0x7D, 0x65, 0}, {SDL_SCANCODE_F15, 0x7E, 0x66, 0},
    {SDL_SCANCODE_F16, 0x7F, 0x67, 0}, {SDL_SCANCODE_F17, 0x80, 0x68, 0}, {SDL_SCANCODE_F18, 0x81, 0x69, 0},
    {SDL_SCANCODE_F19, 0x82, 0x6A, 0}, {SDL_SCANCODE_F20, 0x83, 0x6B, 0}, {SDL_SCANCODE_F21, 0x84, 0x6C, 0},
    {SDL_SCANCODE_F22, 0x85, 0x6D, 0}, {SDL_SCANCODE_F23, 0x86, 0x6E, 0}, {SDL_SCANCODE_F24, 0x87, 0x76, 0},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, kRawKeyE0}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46, 0},
    {SDL_SCANCODE_PAUSE, 0x13, 0x1D, kRawKeyE1},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, kRawKeyE0}, {SDL_SCANCODE_HOME, 0x24, 0x47, kRawKeyE0},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, kRawKeyE0}, {SDL_SCANCODE_DELETE, 0x2E, 0x53, kRawKeyE0},
    {SDL_SCANCODE_END, 0x23, 0x4F, kRawKeyE0}, {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, kRawKeyE0},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, kRawKeyE0}, {SDL_SCANCODE_LEFT, 0x25, 0x4B, kRawKeyE0},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, kRawKeyE0}, {SDL_SCANCODE_UP, 0x26, 0x48, kRawKeyE0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, kRawKeyE0}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, 0},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, 0}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, 0},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, kRawKeyE0},
    {SDL_SCANCODE_KP_1, 0x23, 0x4F, 0}, {SDL_SCANCODE_KP_2, 0x28, 0x50, 0}, {SDL_SCANCODE_KP_3, 0x22, 0x51, 0},
    {SDL_SCANCODE_KP_4, 0x25, 0x4B, 0}, {SDL_SCANCODE_KP_5, 0x0C, 0x4C, 0}, {SDL_SCANCODE_KP_6, 0x27, 0x4D, 0},
    {SDL_SCANCODE_KP_7, 0x24, 0x47, 0}, {SDL_SCANCODE_KP_8, 0x26, 0x48, 0}, {SDL_SCANCODE_KP_9, 0x21, 0x49, 0},
    {SDL_SCANCODE_KP_0, 0x2D, 0x52, 0}, {SDL_SCANCODE_KP_PERIOD, 0x2E, 0x53, 0},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, kRawKeyE0},
    {SDL_SCANCODE_MUTE, 0xAD, 0x20, kRawKeyE0}, {SDL_SCANCODE_VOLUMEUP, 0xAF, 0x30, kRawKeyE0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0x2E, kRawKeyE0},
    {SDL_SCANCODE_AUDIONEXT, 0xB0, 0x19, kRawKeyE0}, {SDL_SCANCODE_AUDIOPREV, 0xB1, 0x10, kRawKeyE0},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2, 0x24, kRawKeyE0}, {SDL_SCANCODE_AUDIOPLAY, 0xB3, 0x22, kRawKeyE0},
    {SDL_SCANCODE_LCTRL, 0x11, 0x1D, 0}, {SDL_SCANCODE_LSHIFT, 0x10, 0x2A, 0},
    {SDL_SCANCODE_LALT, 0x12, 0x38, 0}, {SDL_SCANCODE_LGUI, 0x5B, 0x5B, kRawKeyE0},
    {SDL_SCANCODE_RCTRL, 0x11, 0x1D, kRawKeyE0}, {SDL_SCANCODE_RSHIFT, 0x10, 0x36, 0},
    {SDL_SCANCODE_RALT, 0x12, 0x38, kRawKeyE0}, {SDL_SCANCODE_RGUI, 0x5C, 0x5C, kRawKeyE0},
};

using KeyTable = std::array<PlatformEventTranslator::KeyCode, SDL_NUM_SCANCODES>;

// Spreads the rows into an array indexed by scan code, so a lookup is one access instead of a
// search. It is built on the first call, and the language makes that initialisation safe when
// threads race for it. Slots with no row keep a virtual key of 0.
const KeyTable& GetKeyTable()
{
    static const KeyTable s_table = [] {
        KeyTable table{};
        for (const ScancodeEntry& entry : kScancodeTable)
        {
            // The scan code is used as an unchecked index, so a row must stay below
            // SDL_NUM_SCANCODES. If two rows named the same scan code, the later one would win.
            PlatformEventTranslator::KeyCode& code = table[size_t(entry.m_scancode)];
            code.m_virtualKey = entry.m_virtualKey;
            code.m_makeCode = entry.m_makeCode;
            code.m_flags = entry.m_flags;
        }
        return table;
    }();
    return s_table;
}

// The character a key press types besides text input, or 0. Alt suppresses
// them (Alt combinations are system keys, not typing).
uint32_t ControlCharacter(const SDL_Keysym& keysym)
{
    if (keysym.mod & KMOD_ALT)
        return 0;
    const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
    switch (keysym.scancode)
    {
    case SDL_SCANCODE_BACKSPACE:
        // Ctrl turns Backspace (0x08) into the delete character 0x7F, so a text field can tell the
        // two apart.
        return ctrl ? 0x7F : 0x08;
    case SDL_SCANCODE_TAB:
        // Ctrl+Tab types nothing; it still reaches the receiver as a raw key.
        return ctrl ? 0 : 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        // Ctrl+Enter gives a line feed, plain Enter a carriage return, and the keypad Enter acts
        // alike.
        return ctrl ? 0x0A : 0x0D;
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    default:
        break;
    }
    // Letters go by the layout's symbol, not by the key's position, unlike the cases above. Ctrl+C
    // gives 'c' - 'a' + 1 = 3, and Ctrl+Z gives 26.
    if (ctrl && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
        return uint32_t(keysym.sym - SDLK_a + 1);
    return 0;
}
}  // namespace

PlatformEventTranslator::KeyCode PlatformEventTranslator::TranslateScancode(int32_t scancode)
{
    // Both ends are checked because the value comes in as a plain signed integer and indexes an
    // array. Out of range gives the same result as a key without a row: all fields 0.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return KeyCode();
    return GetKeyTable()[size_t(scancode)];
}

// Has to run before the warp is made, as WarpCursor does, so that the target is known when the
// echo arrives. Only one target is held: a second call replaces the first. It stays pending until
// a motion lands on exactly that point.
void PlatformEventTranslator::ExpectWarp(int32_t x, int32_t y)
{
    m_warpPending = true;
    m_warpX = x;
    m_warpY = y;
}

// The button and modifier bits do not overlap, so they can be joined with OR: left button with
// Ctrl is 0x0001 | 0x0008 = 0x0009. All of them lie in the low 16 bits, which leaves the high half
// free for the wheel delta or the extra button's number.
uint32_t PlatformEventTranslator::StateWord() const { return m_buttons | m_modifiers; }

// With no callback the event is dropped, but the translator's state still changes as usual. The
// event is the caller's local variable, so a receiver that wants to keep it must copy it.
void PlatformEventTranslator::Emit(const PlatformWindowEvent& event)
{
    if (m_callback)
        m_callback(m_userData, event);
}

void PlatformEventTranslator::Translate(const SDL_Event& event, Callback callback, void* userData)
{
    m_callback = callback;
    m_userData = userData;
    PlatformWindowEvent out;
    switch (event.type)
    {
    case SDL_QUIT:
        out.m_type = PlatformWindowEvent::kQuit;
        Emit(out);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event);
        break;
    case SDL_TEXTINPUT:
        out.m_type = PlatformWindowEvent::kText;
        // The copy below takes SDL's whole array, so a larger array in SDL must stop the build
        // instead of overrunning m_text.
        static_assert(sizeof(out.m_text) >= sizeof(event.text.text));
        std::memcpy(out.m_text, event.text.text, sizeof(event.text.text));
        out.m_text[sizeof(out.m_text) - 1] = 0;
        // Text events carry no key of their own, so they borrow the data of the last mapped key
        // press. Before any press this is 1, a bare repeat count.
        out.m_keyData = m_lastKeyData;
        if (out.m_text[0] != 0)
            Emit(out);
        break;
    case SDL_MOUSEMOTION:
    {
        // After ExpectWarp(400, 300), a motion to (400, 300) gives only a mouse move, whatever its
        // relative part says; the next motion with xrel 3 gives a raw motion of 3 and a mouse
        // move. A motion that lands elsewhere first counts as real and leaves the warp pending.
        const bool echo = m_warpPending && event.motion.x == m_warpX && event.motion.y == m_warpY;
        if (echo)
            m_warpPending = false;
        else if (event.motion.xrel != 0 || event.motion.yrel != 0)
        {
            out.m_type = PlatformWindowEvent::kRawMouseMotion;
            out.m_dx = float(event.motion.xrel);
            out.m_dy = float(event.motion.yrel);
            Emit(out);
        }
        // Clears the raw motion's fields, so that the mouse message carries only its own. The
        // message is sent for an echo too, since the cursor really is at the new place.
        out = PlatformWindowEvent();
        out.m_type = PlatformWindowEvent::kMouse;
        out.m_message = kWmMouseMove;
        out.m_state = StateWord();
        out.m_x = float(event.motion.x);
        out.m_y = float(event.motion.y);
        Emit(out);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateMouseButton(event);
        break;
    case SDL_MOUSEWHEEL:
    {
        // The precise value keeps fractions of a notch from smooth wheels and touchpads: 0.5
        // becomes a delta of 60.
        float steps = event.wheel.preciseY;
        // SDL marks reversed scrolling this way; negating brings the value back to the usual
        // direction.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        long delta = std::lround(double(steps) * kWheelDelta);
        if (delta == 0)
            break;  // horizontal only
        // The delta has to fit 16 signed bits. 300 notches make 36000, which would wrap to -29536
        // and scroll the other way; clamped, it is 32767.
        if (delta > INT16_MAX)
            delta = INT16_MAX;
        else if (delta < INT16_MIN)
            delta = INT16_MIN;
        out.m_type = PlatformWindowEvent::kMouse;
        out.m_message = kWmMouseWheel;
        // One notch back is -120, or 0xFF88 as 16 bits; with Ctrl held the word is 0xFF880008.
        out.m_state = (uint32_t(uint16_t(int16_t(delta))) << 16) | StateWord();
        out.m_x = float(event.wheel.mouseX);
        out.m_y = float(event.wheel.mouseY);
        Emit(out);
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        out.m_type = PlatformWindowEvent::kDevicesChanged;
        Emit(out);
        break;
    default:
        break;
    }
    // The pointers are kept for this one call only, so userData need not outlive it.
    m_callback = nullptr;
    m_userData = nullptr;
}

void PlatformEventTranslator::TranslateKey(const SDL_Event& event)
{
    const SDL_Keysym& keysym = event.key.keysym;
    // Taken before the unmapped-key return below and for releases too, so that every key event
    // refreshes what mouse messages report.
    m_modifiers = ((keysym.mod & KMOD_SHIFT) ? kMkShift : 0) | ((keysym.mod & KMOD_CTRL) ? kMkControl : 0);

    const bool down = event.type == SDL_KEYDOWN;
    const KeyCode code = TranslateScancode(keysym.scancode);
    // An unmapped key reports nothing here and leaves the last key data as it was.
    if (code.m_virtualKey == 0)
        return;

    PlatformWindowEvent out;
    out.m_type = PlatformWindowEvent::kRawKey;
    out.m_makeCode = code.m_makeCode;
    // Releasing the right Ctrl gives E0 and break together, 2 | 1 = 3.
    out.m_keyFlags = uint16_t(code.m_flags | (down ? 0 : kRawKeyBreak));
    out.m_virtualKey = code.m_virtualKey;
    Emit(out);

    // Only presses type characters or trigger the hot key. For the keypad Enter the key data below
    // is 1 | 0x1C << 16 | 1 << 24 = 0x011C0001, and 0x411C0001 when the key repeats.
    if (!down)
        return;

    // The key data of the characters this press types: repeat count 1, the scan
    // code, the extended bit, and whether the key was already down.
    m_lastKeyData = 1u | (uint32_t(code.m_makeCode & 0xFF) << 16) | ((code.m_flags & kRawKeyE0) ? 1u << 24 : 0u) |
                    (event.key.repeat ? 1u << 30 : 0u);

    // The hot key wants Alt alone. Caps Lock and Num Lock are not in this mask, so they do not
    // block it. Both Enter keys share the virtual key and so both count, and a held key fires once
    // because repeats are refused.
    const uint16_t others = KMOD_CTRL | KMOD_SHIFT | KMOD_GUI;
    if (code.m_virtualKey == kVkReturn && event.key.repeat == 0 && (keysym.mod & KMOD_ALT) != 0 &&
        (keysym.mod & others) == 0)
    {
        PlatformWindowEvent hotKey;
        hotKey.m_type = PlatformWindowEvent::kHotKey;
        hotKey.m_hotKeyId = 0;
        Emit(hotKey);
    }

    if (const uint32_t character = ControlCharacter(keysym))
    {
        PlatformWindowEvent text;
        text.m_type = PlatformWindowEvent::kText;
        // Every control character is below 0x80, so it is one byte of UTF-8, and the zeroed rest
        // of m_text ends the string.
        text.m_text[0] = char(character);
        text.m_keyData = m_lastKeyData;
        Emit(text);
    }
}

void PlatformEventTranslator::TranslateMouseButton(const SDL_Event& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    uint32_t bit = 0;
    uint32_t message = 0;
    uint32_t high = 0;
    switch (event.button.button)
    {
    case SDL_BUTTON_LEFT:
        bit = kMkLButton;
        message = down ? kWmLButtonDown : kWmLButtonUp;
        break;
    case SDL_BUTTON_MIDDLE:
        bit = kMkMButton;
        message = down ? kWmMButtonDown : kWmMButtonUp;
        break;
    case SDL_BUTTON_RIGHT:
        bit = kMkRButton;
        message = down ? kWmRButtonDown : kWmRButtonUp;
        break;
    // Both extra buttons share one pair of messages; the number in the high half tells them apart.
    case SDL_BUTTON_X1:
        bit = kMkXButton1;
        message = down ? kWmXButtonDown : kWmXButtonUp;
        high = kXButton1;
        break;
    case SDL_BUTTON_X2:
        bit = kMkXButton2;
        message = down ? kWmXButtonDown : kWmXButtonUp;
        high = kXButton2;
        break;
    default:
        // Leaves before m_buttons is touched, so other buttons neither report nor stay held.
        return;
    }
    // A press reports the button held, a release no longer. Second clicks stay
    // plain presses: the window asks for no double-click messages.
    if (down)
        m_buttons |= bit;
    else
        m_buttons &= ~bit;

    PlatformWindowEvent out;
    out.m_type = PlatformWindowEvent::kMouse;
    out.m_message = message;
    // Pressing the second extra button with the left one held gives 0x00020041. Its release gives
    // 0x00020001: the held bit is gone, but the high half still names the button.
    out.m_state = (high << 16) | StateWord();
    out.m_x = float(event.button.x);
    out.m_y = float(event.button.y);
    Emit(out);
}

void PlatformEventTranslator::TranslateWindowEvent(const SDL_Event& event)
{
    PlatformWindowEvent out;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        out.m_type = PlatformWindowEvent::kClose;
        Emit(out);
        break;
    // One SDL event becomes two, activation before focus, so the receiver is active by the time it
    // gets the focus.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.m_type = PlatformWindowEvent::kActivated;
        Emit(out);
        out.m_type = PlatformWindowEvent::kFocusGained;
        Emit(out);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Buttons released while another window has the mouse never reach us.
        m_buttons = 0;
        out.m_type = PlatformWindowEvent::kDeactivated;
        // Losing focus and being minimised each report a deactivation, so one minimise can bring
        // two, and the receiver must accept the repeat.
        out.m_minimised = m_minimised;
        Emit(out);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        m_minimised = true;
        out.m_type = PlatformWindowEvent::kDeactivated;
        out.m_minimised = true;
        Emit(out);
        break;
    // Only remembered here; the receiver learns of it from the next size change.
    case SDL_WINDOWEVENT_MAXIMIZED:
        m_maximised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        m_minimised = false;
        m_maximised = false;
        break;
    // SDL sends this for size changes made by the program as well as by the user.
    // SDL_WINDOWEVENT_RESIZED can accompany it, and handling both would report one change twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.m_type = PlatformWindowEvent::kSizeChanged;
        out.m_width = event.window.data1;
        out.m_height = event.window.data2;
        out.m_maximised = m_maximised;
        out.m_minimised = m_minimised;
        Emit(out);
        break;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
        out.m_type = PlatformWindowEvent::kCursorInClient;
        out.m_inside = event.window.event == SDL_WINDOWEVENT_ENTER;
        Emit(out);
        break;
    // PumpEvents has already called FillBlack for this event, which paints only while no OpenGL
    // context exists.
    case SDL_WINDOWEVENT_EXPOSED:
        out.m_type = PlatformWindowEvent::kExposed;
        Emit(out);
        break;
    default:
        break;
    }
}
