/*
 * Checks what KyMenuGamePad makes of raw device state with its default bindings. Fake gamepad,
 * keyboard and mouse devices are given a state, an update turns it into named actions, stick
 * positions and pointer values, and the tests read those back. UpdateFromDevices takes the whole
 * device list in one call, while a user's own pad is fed with BeginUpdate and then
 * UpdateFromDevice. The table tests build new pads and devices for each case, since held state
 * could otherwise carry over into the next one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "InputTestFakes.h"
#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyMenuGamePad.h"

namespace
{
template <class Data>
using KyMenuPadDefaultsDevice = KyTestInputDevice<Data>;

// Finds the action by the hash of its name and reads the flag that fits its type: m_held for hold
// and repeat actions, m_down for the others. An unknown name gives null, which falls through both
// casts and ends as false.
bool KyMenuPadDefaultsDown(const KyMenuGamePad& pad, const char* name)
{
    const KyInputAction* action = pad.FindAction(KyHash::Compute(name));
    if (const KyInputActionHold* hold = dynamic_cast<const KyInputActionHold*>(action))
        return hold->m_held;
    if (const KyInputActionRepeat* repeat = dynamic_cast<const KyInputActionRepeat*>(action))
        return repeat->m_held;
    return action != nullptr && action->m_down;
}

// Each name is checked for each row of the binding table, so an action raised by mistake fails as
// well. A name that a row expects must also be listed here, or the row does not check it.
const char* const kKyMenuPadDefaultsChecked[] = {
    "MenuUp",          "MenuDown",         "MenuLeft",          "MenuRight",        "MenuSelect",
    "MenuBack",        "MenuStart",        "MenuView",          "MenuDelete",       "MenuRename",
    "MenuLeftTrigger", "MenuRightTrigger", "MenuLeftBumper",    "MenuRightBumper",  "MenuRPadLeft",
    "MenuRPadRight",   "MenuRPadUp",       "MenuDismissDialog", "MenuPlayerSetup",  "MenuHoldSelect",
    "MenuHoldBack",    "MenuHoldRPadUp",   "MenuHoldRPadLeft",  "MenuHoldLeftBumper", "MenuHoldRightBumper",
    "MenuLeftMouseButton", "MenuJoinGame", "MenuNextWidget",   "MenuTextChat",     "MenuPushToTalk",
};
}  // namespace

// Every pad bit on an ordinary pad and on a pad of the kinds 8-12, the keys
// and a left click, each with exactly the actions it must raise.
TEST(KyMenuGamePadDefaultsTest, DefaultBindingTable)
{
    struct Case
    {
        const char* m_input;
        // Rows without pad input use -1. The pad device is still built and passed in, with no
        // button down.
        int32_t m_padKind;
        uint32_t m_buttons;
        // Key code, where 0 means that no key is pressed.
        uint32_t m_key;
        // Button 0 is the left one, so "none" has to be -1.
        int32_t m_mouseButton;
        // The full set for this input: a checked name that is absent here must be up.
        std::set<std::string> m_down;
    };
    // The same bit can mean different things: 0x2000 raises the select actions on the Xbox One
    // kind but the back actions on kind 9, where 0x8000 selects. MenuRPadRight does not move with
    // them and stays on 0x8000. Kind 7 lies just below the swapped range and kind 12 is its upper
    // end. The stick clicks have empty sets, so they must raise none of the checked actions.
    const Case cases[] = {
        {"d-pad up", kControllerTypeXboxOne, 0x0001, 0, -1, {"MenuUp"}},
        {"d-pad down", kControllerTypeXboxOne, 0x0002, 0, -1, {"MenuDown"}},
        {"d-pad left", kControllerTypeXboxOne, 0x0004, 0, -1, {"MenuLeft"}},
        {"d-pad right", kControllerTypeXboxOne, 0x0008, 0, -1, {"MenuRight"}},
        {"start", kControllerTypeXboxOne, 0x0010, 0, -1, {"MenuStart", "MenuRename"}},
        {"back", kControllerTypeXboxOne, 0x0020, 0, -1, {"MenuView"}},
        {"left stick click", kControllerTypeXboxOne, 0x0040, 0, -1, {}},
        {"right stick click", kControllerTypeXboxOne, 0x0080, 0, -1, {}},
        {"left shoulder", kControllerTypeXboxOne, 0x0100, 0, -1, {"MenuLeftBumper", "MenuHoldLeftBumper"}},
        {"right shoulder", kControllerTypeXboxOne, 0x0200, 0, -1, {"MenuRightBumper", "MenuHoldRightBumper"}},
        {"left trigger", kControllerTypeXboxOne, 0x0400, 0, -1, {"MenuLeftTrigger"}},
        {"right trigger", kControllerTypeXboxOne, 0x0800, 0, -1, {"MenuRightTrigger"}},
        {"top face", kControllerTypeXboxOne, 0x1000, 0, -1, {"MenuRPadUp", "MenuHoldRPadUp"}},
        {"bottom face", kControllerTypeXboxOne, 0x2000, 0, -1, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"left face", kControllerTypeXboxOne, 0x4000, 0, -1, {"MenuRPadLeft", "MenuDelete", "MenuHoldRPadLeft"}},
        {"right face", kControllerTypeXboxOne, 0x8000, 0, -1, {"MenuBack", "MenuRPadRight", "MenuPlayerSetup", "MenuHoldBack"}},
        // Kinds 8-12 confirm with the right face button and go back with the bottom one.
        {"bottom face, kind 9", kControllerTypeNxFull, 0x2000, 0, -1, {"MenuBack", "MenuPlayerSetup", "MenuHoldBack"}},
        {"right face, kind 9", kControllerTypeNxFull, 0x8000, 0, -1, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect", "MenuRPadRight"}},
        {"bottom face, kind 12", kControllerTypeNxJoyRight, 0x2000, 0, -1, {"MenuBack", "MenuPlayerSetup", "MenuHoldBack"}},
        {"bottom face, kind 7", kControllerTypeGeneric, 0x2000, 0, -1, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"Enter", -1, 0, 13, -1, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"keypad separator", -1, 0, 108, -1, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"Pause", -1, 0, 19, -1, {"MenuStart"}},
        {"Page Up", -1, 0, 33, -1, {"MenuLeftTrigger"}},
        {"E", -1, 0, 69, -1, {"MenuRightTrigger"}},
        {"C", -1, 0, 67, -1, {"MenuRightBumper"}},
        {"End", -1, 0, 35, -1, {"MenuHoldRightBumper"}},
        {"Down arrow", -1, 0, 40, -1, {"MenuDown"}},
        {"Left arrow", -1, 0, 37, -1, {"MenuLeft"}},
        {"Right arrow", -1, 0, 39, -1, {"MenuRight"}},
        {"F3", -1, 0, 114, -1, {"MenuJoinGame"}},
        {"Tab", -1, 0, 9, -1, {"MenuNextWidget"}},
        {"T", -1, 0, 84, -1, {"MenuTextChat"}},
        {"V", -1, 0, 86, -1, {"MenuPushToTalk"}},
        {"left click", -1, 0, 0, 0, {"MenuDismissDialog", "MenuLeftMouseButton"}},
    };
    for (const Case& c : cases)
    {
        KyMenuGamePad pad;
        KyMenuPadDefaultsDevice<KyGamePadInputDeviceData> gamePad(c.m_padKind);
        KyMenuPadDefaultsDevice<KyKeyboardInputDeviceData> keyboard;
        KyMenuPadDefaultsDevice<KyMouseInputDeviceData> mouse;
        // The largest bit in the table is 0x8000, so the cast to 16 bits loses nothing.
        gamePad.m_state.m_buttons = uint16_t(c.m_buttons);
        if (c.m_key != 0)
            keyboard.m_state.SetKey(uint8_t(c.m_key), true);
        if (c.m_mouseButton >= 0)
            mouse.m_state.SetButton(c.m_mouseButton, true);
        KyInputDevice* devices[3] = {&gamePad, &keyboard, &mouse};
        // One 16 ms update is enough for the MenuHold actions to report m_held, so that flag says
        // the input is down, not that some hold time has passed.
        pad.UpdateFromDevices(0.016f, devices, 3);
        for (const char* name : kKyMenuPadDefaultsChecked)
            EXPECT_EQ(KyMenuPadDefaultsDown(pad, name), c.m_down.count(name) == 1) << c.m_input << " -> " << name;
    }
}

TEST(KyMenuGamePadDefaultsTest, SticksHaveADeadZoneAndRescale)
{
    struct Case
    {
        float m_x, m_y;
        float m_outX, m_outY;
    };
    // Deflection up to 0.25 gives zero and the rest is stretched to the full range: 0.625 gives
    // (0.625 - 0.25) / (1 - 0.25) = 0.5, and 1 stays 1. The pair (0.15, 0.15) has a length of
    // about 0.21, still inside the zone.
    const Case cases[] = {
        {0.25f, 0.0f, 0.0f, 0.0f},
        {0.15f, 0.15f, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, -1.0f, 0.0f, -1.0f},
        {0.625f, 0.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        KyMenuGamePad pad;
        KyMenuPadDefaultsDevice<KyGamePadInputDeviceData> gamePad(kControllerTypeXboxOne);
        gamePad.m_state.m_leftX = c.m_x;
        gamePad.m_state.m_leftY = c.m_y;
        // The right stick gets the two axes swapped, so mixing up the sticks or their axes would
        // show in the results below.
        gamePad.m_state.m_rightX = c.m_y;
        gamePad.m_state.m_rightY = c.m_x;
        KyInputDevice* devices[1] = {&gamePad};
        pad.UpdateFromDevices(0.016f, devices, 1);
        EXPECT_NEAR(pad.GetLeftStick().m_x, c.m_outX, 1e-5f) << c.m_x << "," << c.m_y;
        EXPECT_NEAR(pad.GetLeftStick().m_y, c.m_outY, 1e-5f) << c.m_x << "," << c.m_y;
        EXPECT_NEAR(pad.GetRightStick().m_x, c.m_outY, 1e-5f);
        EXPECT_NEAR(pad.GetRightStick().m_y, c.m_outX, 1e-5f);
    }
}

TEST(KyMenuGamePadDefaultsTest, MouseDataFillsThePointerAndTheSharedPadNeverTakesTheMouse)
{
    KyMenuGamePad pad;
    KyMenuPadDefaultsDevice<KyMouseInputDeviceData> mouse;
    mouse.m_state.SetDelta({3.0f, 4.0f});
    mouse.m_state.SetWheel(-1.0f);
    KyInputDevice* devices[1] = {&mouse};
    // The flag starts clear, so finding it set afterwards shows that this update raised it.
    EXPECT_EQ(pad.GetPadFlags() & KyMenuGamePad::kFlagHadMouseData, 0u);
    pad.UpdateFromDevices(0.016f, devices, 1);
    EXPECT_NE(pad.GetPadFlags() & KyMenuGamePad::kFlagHadMouseData, 0u);
    EXPECT_FLOAT_EQ(pad.GetPointer().m_moveX, 3.0f);
    EXPECT_FLOAT_EQ(pad.GetPointer().m_wheel, -1.0f);
    EXPECT_EQ(pad.GetLastDevice(), nullptr) << "the shared pad's pointer may not claim the mouse";

    // A user's own pad may: the moving mouse becomes its last device.
    KyMenuGamePad own;
    // BeginUpdate starts the frame before devices are fed in singly. The mouse still holds the
    // movement set above.
    own.BeginUpdate(0.016f);
    own.UpdateFromDevice(0.016f, &mouse);
    EXPECT_EQ(own.GetLastDevice(), &mouse);
}

TEST(KyMenuGamePadDefaultsTest, SuppressedSelectGivesNoPressedEdge)
{
    KyMenuGamePad pad;
    KyMenuPadDefaultsDevice<KyKeyboardInputDeviceData> keyboard;
    keyboard.m_state.SetKey(13, true);
    KyInputDevice* devices[1] = {&keyboard};
    // Has to come before the update that first sees the key down. Only the edge is dropped: m_down
    // still follows Enter, so code that looks at the held state sees select.
    pad.SuppressSelectPress();
    pad.UpdateFromDevices(0.016f, devices, 1);
    EXPECT_TRUE(pad.GetAction(KyMenuGamePad::kSelect).m_down);
    EXPECT_FALSE(pad.GetAction(KyMenuGamePad::kSelect).m_pressed);
}
