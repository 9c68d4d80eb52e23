#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
template <class Data>
class TestDevice : public KyInputDevice
{
public:
    TestDevice()
    {
        m_data = &m_state;
        SetConnected(true);
    }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}
    Data m_state;
};

// A user with both pads and a keyboard and mouse; Press runs one update with the inputs down.
// The pads are fed directly rather than through the user's virtual update: this program also
// links the game layer's placeholder user class of the same name.
class ControlPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_user.AddGamePad("menu", m_menu);
        m_user.AddGamePad("DuvevGamePad", m_pad);
        Press({}, -1);
    }
    void Press(std::initializer_list<uint8_t> keys, int32_t mouseButton)
    {
        m_keyboard.m_state = KyKeyboardInputDeviceData();
        m_mouse.m_state = KyMouseInputDeviceData();
        for (uint8_t key : keys)
            m_keyboard.m_state.SetKey(key, true);
        if (mouseButton >= 0)
            m_mouse.m_state.SetButton(mouseButton, true);
        // Each pad as its owner updates it (past the pads' start-up gate).
        for (KyBaseGamePad* pad : {static_cast<KyBaseGamePad*>(m_menu), static_cast<KyBaseGamePad*>(m_pad)})
        {
            pad->BeginUpdate(0.2f);
            pad->UpdateFromDevice(0.016f, &m_keyboard);
            pad->UpdateFromDevice(0.016f, &m_mouse);
            pad->UpdateActions(0.016f);
        }
    }
    bool MenuDown(const char* name) const { return m_menu->FindAction(KyHash::Compute(name))->m_down; }
    bool PadDown(const char* name) const { return m_pad->FindAction(KyHash::Compute(name))->m_down; }

    KyGameUserBase m_user;
    KyMenuGamePad* m_menu = new KyMenuGamePad();
    KyDuvevGamePad* m_pad = new KyDuvevGamePad();
    TestDevice<KyKeyboardInputDeviceData> m_keyboard;
    TestDevice<KyMouseInputDeviceData> m_mouse;
};
}  // namespace

TEST_F(ControlPreferencesTest, TheTableDrivesBothPadsAndItsLayoutReachesTheGameplayPad)
{
    KyGamePreferences preferences;
    preferences.m_controls.m_padLayout = 1;
    // Text chat moves from T to Y; jump gains the right mouse button (taken from grenade).
    preferences.m_controls.FindRowForAction(KyHash::Compute("MenuTextChat"))->SetKey(0, 0x59);
    preferences.m_controls.FindRowForAction(KyHash::Compute("Jump"))->SetMouseButton(1, 2);
    KyGameUserProfileUtils::ApplyControlPreferences(&m_user, &preferences);
    EXPECT_EQ(m_pad->GetLayout(), 1);

    struct Case
    {
        const char* m_input;
        std::initializer_list<uint8_t> m_keys;
        int32_t m_mouseButton;
        const char* m_menuAction;  // down on the menu pad, or null
        const char* m_padAction;   // down on the gameplay pad, or null
    };
    const Case cases[] = {
        {"Y", {0x59}, -1, "MenuTextChat", nullptr},
        {"up arrow", {0x26}, -1, "MenuUp", "MoveUp"},
        {"space", {0x20}, -1, nullptr, "Jump"},
        {"right click", {}, 2, "MenuBack", "Jump"},
        {"Enter", {0x0D}, -1, "MenuSelect", "Interact"},
        {"V", {0x56}, -1, "MenuPushToTalk", nullptr},
    };
    for (const Case& c : cases)
    {
        Press(c.m_keys, c.m_mouseButton);
        if (c.m_menuAction != nullptr)
        {
            EXPECT_TRUE(MenuDown(c.m_menuAction)) << c.m_input;
        }
        if (c.m_padAction != nullptr)
        {
            EXPECT_TRUE(PadDown(c.m_padAction)) << c.m_input;
        }
    }
    Press({0x54}, -1);
    EXPECT_FALSE(MenuDown("MenuTextChat")) << "T was replaced";
}

TEST_F(ControlPreferencesTest, TheStoredRecordOfThePlatformUserIsApplied)
{
    KyGamePreferencesManager manager;
    KyGamePreferences preferences;
    preferences.m_controls.m_padLayout = 1;
    preferences.m_controls.FindRowForAction(KyHash::Compute("MenuTextChat"))->SetKey(0, 0x59);
    ASSERT_TRUE(manager.SetUserPreferences(42, &preferences));

    EXPECT_FALSE(KyGameUserProfileUtils::ApplyControlPreferences(&m_user, &manager, 7)) << "no record for 7";
    EXPECT_FALSE(KyGameUserProfileUtils::ApplyControlPreferences(&m_user, nullptr, 42));
    KyGameUserProfileUtils::ApplyControlPreferences(&m_user, nullptr);
    EXPECT_EQ(m_pad->GetLayout(), 0);
    Press({0x54}, -1);
    EXPECT_TRUE(MenuDown("MenuTextChat")) << "the pad's own keys until a record is applied";

    EXPECT_TRUE(KyGameUserProfileUtils::ApplyControlPreferences(&m_user, &manager, 42));
    EXPECT_EQ(m_pad->GetLayout(), 1);
    Press({0x59}, -1);
    EXPECT_TRUE(MenuDown("MenuTextChat"));
}

TEST(KyGameUserProfileUtilsTest, AUserWithoutPadsIsLeftAlone)
{
    KyGameUserBase user;
    KyGamePreferences preferences;
    KyGameUserProfileUtils::ApplyControlPreferences(&user, &preferences);
    KyGameUserProfileUtils::ApplyControlPreferences(nullptr, &preferences);
    user.AddGamePad("menu", new KyDuvevGamePad());  // a pad of the wrong class under the menu's name
    KyGameUserProfileUtils::ApplyControlPreferences(&user, &preferences);
    EXPECT_EQ(user.FindGamePad("DuvevGamePad"), nullptr);
}
