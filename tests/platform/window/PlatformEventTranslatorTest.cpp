#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/PlatformEventTranslator.h"
#include "platform/window/PlatformKeyCodes.h"

using namespace PlatformKeyCodes;

namespace
{
// Feeds SDL events through a translator and keeps what comes out.
class TranslatorFixture : public ::testing::Test
{
protected:
    std::vector<PlatformWindowEvent> Feed(const SDL_Event& event)
    {
        std::vector<PlatformWindowEvent> out;
        m_translator.Translate(
            event, [](void* user, const PlatformWindowEvent& e) {
                static_cast<std::vector<PlatformWindowEvent>*>(user)->push_back(e);
            },
            &out);
        return out;
    }

    std::vector<PlatformWindowEvent> Key(SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE,
                                         SDL_Keycode sym = SDLK_UNKNOWN, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        return Feed(event);
    }

    std::vector<PlatformWindowEvent> Button(uint8_t button, bool down, int x = 10, int y = 20)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        return Feed(event);
    }

    std::vector<PlatformWindowEvent> Motion(int x, int y, int dx, int dy)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        return Feed(event);
    }

    std::vector<PlatformWindowEvent> Window(SDL_WindowEventID id, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return Feed(event);
    }

    static std::vector<PlatformWindowEvent::Type> Types(const std::vector<PlatformWindowEvent>& events)
    {
        std::vector<PlatformWindowEvent::Type> types;
        for (const PlatformWindowEvent& e : events)
            types.push_back(e.m_type);
        return types;
    }

    PlatformEventTranslator m_translator;
};
}  // namespace

TEST(PlatformEventTranslatorTableTest, ScancodesGiveVirtualKeysMakeCodesAndPrefixes)
{
    struct Case
    {
        SDL_Scancode scancode;
        uint32_t virtualKey;
        uint16_t makeCode;
        uint16_t flags;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A', 0x1E, 0},
        {SDL_SCANCODE_Z, 'Z', 0x2C, 0},
        {SDL_SCANCODE_0, '0', 0x0B, 0},
        {SDL_SCANCODE_RETURN, 0x0D, 0x1C, 0},
        {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, kRawKeyE0},
        {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, 0},
        {SDL_SCANCODE_SPACE, 0x20, 0x39, 0},
        {SDL_SCANCODE_LSHIFT, 0x10, 0x2A, 0},
        {SDL_SCANCODE_RSHIFT, 0x10, 0x36, 0},
        {SDL_SCANCODE_LCTRL, 0x11, 0x1D, 0},
        {SDL_SCANCODE_RCTRL, 0x11, 0x1D, kRawKeyE0},
        {SDL_SCANCODE_LALT, 0x12, 0x38, 0},
        {SDL_SCANCODE_RALT, 0x12, 0x38, kRawKeyE0},
        {SDL_SCANCODE_HOME, 0x24, 0x47, kRawKeyE0},
        {SDL_SCANCODE_KP_7, 0x24, 0x47, 0},
        {SDL_SCANCODE_KP_5, 0x0C, 0x4C, 0},
        {SDL_SCANCODE_KP_0, 0x2D, 0x52, 0},
        {SDL_SCANCODE_DELETE, 0x2E, 0x53, kRawKeyE0},
        {SDL_SCANCODE_LEFT, 0x25, 0x4B, kRawKeyE0},
        {SDL_SCANCODE_UP, 0x26, 0x48, kRawKeyE0},
        {SDL_SCANCODE_F1, 0x70, 0x3B, 0},
        {SDL_SCANCODE_F11, 0x7A, 0x57, 0},
        {SDL_SCANCODE_F12, 0x7B, 0x58, 0},
        {SDL_SCANCODE_GRAVE, 0xC0, 0x29, 0},
        {SDL_SCANCODE_MINUS, 0xBD, 0x0C, 0},
        {SDL_SCANCODE_SLASH, 0xBF, 0x35, 0},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, kRawKeyE0},
        {SDL_SCANCODE_PAUSE, 0x13, 0x1D, kRawKeyE1},
        {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, kRawKeyE0},
        {SDL_SCANCODE_LGUI, 0x5B, 0x5B, kRawKeyE0},
    };
    for (const Case& c : cases)
    {
        const PlatformEventTranslator::KeyCode code = PlatformEventTranslator::TranslateScancode(c.scancode);
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        EXPECT_EQ(code.m_virtualKey, c.virtualKey);
        EXPECT_EQ(code.m_makeCode, c.makeCode);
        EXPECT_EQ(code.m_flags, c.flags);
    }
    for (int32_t unmapped : {int32_t(SDL_SCANCODE_UNKNOWN), -1, int32_t(SDL_NUM_SCANCODES), 100000})
        EXPECT_EQ(PlatformEventTranslator::TranslateScancode(unmapped).m_virtualKey, 0u) << unmapped;
}

TEST(PlatformEventTranslatorTableTest, EveryMappedKeyHasItsOwnPhysicalCode)
{
    // A typo in the table shows up as two keys on one scan code. The ISO keys
    // beside Enter share the US backslash position, so only they may collide.
    std::map<std::pair<uint16_t, uint16_t>, int32_t> seen;
    int32_t mapped = 0;
    for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const PlatformEventTranslator::KeyCode code = PlatformEventTranslator::TranslateScancode(scancode);
        if (code.m_virtualKey == 0)
            continue;
        ++mapped;
        EXPECT_NE(code.m_makeCode, 0) << SDL_GetScancodeName(SDL_Scancode(scancode));
        EXPECT_LT(code.m_virtualKey, 0xFFu);
        const auto key = std::make_pair(code.m_makeCode, code.m_flags);
        auto [it, inserted] = seen.emplace(key, scancode);
        if (!inserted)
        {
            const bool isoPair = (it->second == SDL_SCANCODE_BACKSLASH && scancode == SDL_SCANCODE_NONUSHASH);
            EXPECT_TRUE(isoPair) << SDL_GetScancodeName(SDL_Scancode(it->second)) << " and "
                                 << SDL_GetScancodeName(SDL_Scancode(scancode));
        }
    }
    EXPECT_GT(mapped, 100);
}

TEST_F(TranslatorFixture, KeysGiveRawKeysWithTheBreakFlagOnRelease)
{
    auto down = Key(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].m_type, PlatformWindowEvent::kRawKey);
    EXPECT_EQ(down[0].m_virtualKey, kVkControl);
    EXPECT_EQ(down[0].m_makeCode, 0x1D);
    EXPECT_EQ(down[0].m_keyFlags, kRawKeyE0);

    auto up = Key(SDL_SCANCODE_RCTRL, false);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].m_keyFlags, kRawKeyE0 | kRawKeyBreak);

    // Keys outside the table produce nothing.
    EXPECT_TRUE(Key(SDL_SCANCODE_UNKNOWN, true).empty());
}

TEST_F(TranslatorFixture, MouseButtonsGiveMessageIdsAndStateWords)
{
    Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    struct Step
    {
        uint8_t button;
        bool down;
        uint32_t message;
        uint32_t state;
    };
    // Presses report the button held, releases no longer; Shift rides along;
    // extra buttons say which one in the high word.
    const Step steps[] = {
        {SDL_BUTTON_LEFT, true, kWmLButtonDown, kMkLButton | kMkShift},
        {SDL_BUTTON_RIGHT, true, kWmRButtonDown, kMkLButton | kMkRButton | kMkShift},
        {SDL_BUTTON_MIDDLE, true, kWmMButtonDown, kMkLButton | kMkRButton | kMkMButton | kMkShift},
        {SDL_BUTTON_LEFT, false, kWmLButtonUp, kMkRButton | kMkMButton | kMkShift},
        {SDL_BUTTON_X1, true, kWmXButtonDown, (kXButton1 << 16) | kMkRButton | kMkMButton | kMkXButton1 | kMkShift},
        {SDL_BUTTON_X2, true, kWmXButtonDown,
         (kXButton2 << 16) | kMkRButton | kMkMButton | kMkXButton1 | kMkXButton2 | kMkShift},
        {SDL_BUTTON_X1, false, kWmXButtonUp, (kXButton1 << 16) | kMkRButton | kMkMButton | kMkXButton2 | kMkShift},
        {SDL_BUTTON_RIGHT, false, kWmRButtonUp, kMkMButton | kMkXButton2 | kMkShift},
    };
    for (const Step& step : steps)
    {
        auto out = Button(step.button, step.down, 7, 9);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].m_type, PlatformWindowEvent::kMouse);
        EXPECT_EQ(out[0].m_message, step.message);
        EXPECT_EQ(out[0].m_state, step.state) << std::hex << step.message;
        EXPECT_EQ(out[0].m_x, 7.0f);
        EXPECT_EQ(out[0].m_y, 9.0f);
    }

    // A second click of a double click is a plain press again.
    Key(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
    SDL_Event second{};
    second.type = SDL_MOUSEBUTTONDOWN;
    second.button.button = SDL_BUTTON_LEFT;
    second.button.clicks = 2;
    auto out = Feed(second);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_message, kWmLButtonDown);
    EXPECT_EQ(out[0].m_state & 0xFFFF, kMkLButton | kMkMButton | kMkXButton2);
}

TEST_F(TranslatorFixture, WheelCarriesSignedDeltaInTheHighWord)
{
    struct Case
    {
        float precise;
        uint32_t direction;
        int16_t delta;
    };
    const Case cases[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
        {-1.0f, SDL_MOUSEWHEEL_NORMAL, -120},
        {-1.0f, SDL_MOUSEWHEEL_FLIPPED, 120},
        {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
        {-3.0f, SDL_MOUSEWHEEL_NORMAL, -360},
    };
    Button(SDL_BUTTON_LEFT, true);
    for (const Case& c : cases)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = int(c.precise);
        event.wheel.preciseY = c.precise;
        event.wheel.direction = c.direction;
        event.wheel.mouseX = 33;
        event.wheel.mouseY = 44;
        auto out = Feed(event);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].m_message, kWmMouseWheel);
        EXPECT_EQ(int16_t(out[0].m_state >> 16), c.delta) << c.precise;
        EXPECT_EQ(out[0].m_state & 0xFFFF, kMkLButton);
        EXPECT_EQ(out[0].m_x, 33.0f);
        EXPECT_EQ(out[0].m_y, 44.0f);
    }

    SDL_Event sideways{};
    sideways.type = SDL_MOUSEWHEEL;
    sideways.wheel.x = 1;
    sideways.wheel.preciseX = 1.0f;
    EXPECT_TRUE(Feed(sideways).empty());
}

TEST_F(TranslatorFixture, MotionGivesRawDeltaAndMoveExceptForAWarpEcho)
{
    auto out = Motion(100, 50, 3, -2);
    ASSERT_EQ(Types(out), (std::vector<PlatformWindowEvent::Type>{PlatformWindowEvent::kRawMouseMotion,
                                                                   PlatformWindowEvent::kMouse}));
    EXPECT_EQ(out[0].m_dx, 3.0f);
    EXPECT_EQ(out[0].m_dy, -2.0f);
    EXPECT_EQ(out[1].m_message, kWmMouseMove);
    EXPECT_EQ(out[1].m_x, 100.0f);

    // The cursor put back to the centre moves it, but the mouse did not move.
    m_translator.ExpectWarp(320, 240);
    out = Motion(320, 240, 220, 190);
    ASSERT_EQ(Types(out), std::vector<PlatformWindowEvent::Type>{PlatformWindowEvent::kMouse});
    out = Motion(325, 240, 5, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].m_dx, 5.0f);
}

TEST_F(TranslatorFixture, TypingGivesTextAndControlCharacters)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t mod;
        int character;  // -1: none
    };
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x08},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, 0x7F},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x0D},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LSHIFT, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x0D},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RCTRL, 0x0A},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x1B},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 1},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, 3},
        {SDL_SCANCODE_V, SDLK_v, KMOD_RCTRL, 22},
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, -1},  // printable keys type through text input
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, -1},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_RALT, -1},
    };
    for (const Case& c : cases)
    {
        auto out = Key(c.scancode, true, c.mod, c.sym);
        std::vector<PlatformWindowEvent> texts;
        for (const PlatformWindowEvent& e : out)
            if (e.m_type == PlatformWindowEvent::kText)
                texts.push_back(e);
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        if (c.character < 0)
        {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(uint8_t(texts[0].m_text[0]), c.character);
        EXPECT_EQ(texts[0].m_text[1], 0);
        const PlatformEventTranslator::KeyCode code = PlatformEventTranslator::TranslateScancode(c.scancode);
        EXPECT_EQ((texts[0].m_keyData >> 16) & 0xFF, code.m_makeCode);
        EXPECT_EQ(texts[0].m_keyData & 0xFFFF, 1u);
    }

    // Text input keeps its UTF-8 and the key data of the key that typed it.
    Key(SDL_SCANCODE_E, true, KMOD_NONE, SDLK_e, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xC3\xA9\xF0\x9F\x98\x80");  // é, U+1F600
    auto out = Feed(text);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_type, PlatformWindowEvent::kText);
    EXPECT_STREQ(out[0].m_text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ((out[0].m_keyData >> 16) & 0xFF, 0x12u);
    EXPECT_NE(out[0].m_keyData & (1u << 30), 0u);  // typed by a repeat
}

TEST_F(TranslatorFixture, AltEnterIsAHotKeyOncePerPress)
{
    auto hotKeys = [](const std::vector<PlatformWindowEvent>& out) {
        int n = 0;
        for (const PlatformWindowEvent& e : out)
            n += e.m_type == PlatformWindowEvent::kHotKey && e.m_hotKeyId == 0;
        return n;
    };
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT, SDLK_RETURN)), 1);
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT, SDLK_RETURN, true)), 0);  // repeat
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, false, KMOD_LALT, SDLK_RETURN)), 0);
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_KP_ENTER, true, KMOD_RALT, SDLK_KP_ENTER)), 1);
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, true, KMOD_NONE, SDLK_RETURN)), 0);
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT | KMOD_LCTRL, SDLK_RETURN)), 0);
    EXPECT_EQ(hotKeys(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT | KMOD_LSHIFT, SDLK_RETURN)), 0);
    // The raw key still reaches the keyboard.
    auto out = Key(SDL_SCANCODE_RETURN, true, KMOD_LALT, SDLK_RETURN);
    EXPECT_EQ(out[0].m_type, PlatformWindowEvent::kRawKey);
}

TEST_F(TranslatorFixture, WindowEventsGiveActivationSizeCloseAndDevices)
{
    using T = PlatformWindowEvent;
    EXPECT_EQ(Types(Window(SDL_WINDOWEVENT_FOCUS_GAINED)), (std::vector<T::Type>{T::kActivated, T::kFocusGained}));

    auto out = Window(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_EQ(Types(out), std::vector<T::Type>{T::kDeactivated});
    EXPECT_FALSE(out[0].m_minimised);
    out = Window(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_EQ(Types(out), std::vector<T::Type>{T::kDeactivated});
    EXPECT_TRUE(out[0].m_minimised);
    out = Window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].m_minimised);

    Window(SDL_WINDOWEVENT_RESTORED);
    Window(SDL_WINDOWEVENT_MAXIMIZED);
    out = Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 700);
    ASSERT_EQ(Types(out), std::vector<T::Type>{T::kSizeChanged});
    EXPECT_EQ(out[0].m_width, 1024);
    EXPECT_EQ(out[0].m_height, 700);
    EXPECT_TRUE(out[0].m_maximised);
    EXPECT_FALSE(out[0].m_minimised);

    out = Window(SDL_WINDOWEVENT_LEAVE);
    ASSERT_EQ(Types(out), std::vector<T::Type>{T::kCursorInClient});
    EXPECT_FALSE(out[0].m_inside);
    EXPECT_TRUE(Window(SDL_WINDOWEVENT_ENTER)[0].m_inside);
    EXPECT_EQ(Types(Window(SDL_WINDOWEVENT_CLOSE)), std::vector<T::Type>{T::kClose});

    SDL_Event event{};
    event.type = SDL_QUIT;
    EXPECT_EQ(Types(Feed(event)), std::vector<T::Type>{T::kQuit});
    event.type = SDL_JOYDEVICEADDED;
    EXPECT_EQ(Types(Feed(event)), std::vector<T::Type>{T::kDevicesChanged});
    event.type = SDL_JOYDEVICEREMOVED;
    EXPECT_EQ(Types(Feed(event)), std::vector<T::Type>{T::kDevicesChanged});
}

TEST_F(TranslatorFixture, LosingFocusForgetsHeldButtons)
{
    Button(SDL_BUTTON_LEFT, true);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(m_translator.GetButtons(), 0u);
    auto out = Motion(1, 1, 1, 1);
    EXPECT_EQ(out.back().m_state, 0u);
}
