#pragma once

#include <cstdint>

union SDL_Event;

// One window event in the numbering the engine's system messages use (see
// PlatformKeyCodes.h); only the fields of its type are filled.
struct PlatformWindowEvent
{
    enum Type : uint32_t
    {
        kNone = 0,
        kQuit,            // the application was asked to end (as a quit message)
        kClose,           // the user asked to close the window
        kActivated,       // the window became active
        kDeactivated,     // the window lost activation; m_minimised tells whether it was minimised
        kFocusGained,
        kExposed,         // the window needs repainting
        kSizeChanged,     // m_width, m_height (client pixels), m_maximised, m_minimised
        kRawKey,          // m_makeCode, m_keyFlags, m_virtualKey
        kMouse,           // m_message, m_state, m_x, m_y (client pixels)
        kRawMouseMotion,  // m_dx, m_dy
        kText,            // m_text (UTF-8, one or more characters), m_keyData
        kCursorInClient,  // m_inside
        kDevicesChanged,  // an input device arrived or was removed
        kHotKey,          // m_hotKeyId (0: Alt+Enter)
    };

    Type m_type = kNone;
    bool m_minimised = false;
    bool m_maximised = false;
    bool m_inside = false;
    uint16_t m_makeCode = 0;
    uint16_t m_keyFlags = 0;
    uint32_t m_virtualKey = 0;
    uint32_t m_message = 0;
    uint32_t m_state = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_dx = 0.0f;
    float m_dy = 0.0f;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_keyData = 0;
    uint32_t m_hotKeyId = 0;
    char m_text[32] = {};
};

// Turns SDL events into window events: keys through one scan-code table into
// virtual keys and PC scan codes, mouse buttons and the wheel into mouse
// messages with their state words, and the control characters that typing
// produces besides text (Backspace, Tab, Enter, Escape, Ctrl+letter). It keeps
// the button and modifier state it has seen, so its output depends only on the
// events it is given.
class PlatformEventTranslator
{
public:
    using Callback = void (*)(void* userData, const PlatformWindowEvent& event);

    // A key's virtual key, set-1 make code and raw flags (kRawKeyE0, kRawKeyE1).
    struct KeyCode
    {
        uint32_t m_virtualKey = 0;
        uint16_t m_makeCode = 0;
        uint16_t m_flags = 0;
    };

    // The key of an SDL scan code; a virtual key of 0 when the key is not mapped.
    static KeyCode TranslateScancode(int32_t scancode);

    // Calls back once for every window event the SDL event stands for (none,
    // one, or several: a text of two characters gives one event with both).
    void Translate(const SDL_Event& event, Callback callback, void* userData);

    // The next motion that lands on (x, y) is the echo of a warp the engine made:
    // it moves the cursor but is no motion of the mouse itself.
    void ExpectWarp(int32_t x, int32_t y);

    // The mouse buttons held as a state word (kMkLButton ...).
    uint32_t GetButtons() const { return m_buttons; }

private:
    uint32_t StateWord() const;
    void Emit(const PlatformWindowEvent& event);
    void TranslateKey(const SDL_Event& event);
    void TranslateMouseButton(const SDL_Event& event);
    void TranslateWindowEvent(const SDL_Event& event);

    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    uint32_t m_buttons = 0;
    uint32_t m_modifiers = 0;
    uint32_t m_lastKeyData = 1;
    bool m_minimised = false;
    bool m_maximised = false;
    bool m_warpPending = false;
    int32_t m_warpX = 0;
    int32_t m_warpY = 0;
};
