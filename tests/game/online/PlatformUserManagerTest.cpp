/*
 * Checks how input devices are shared out among local users, and how user names are built and cut.
 * A press goes to the device's holder, or makes a new user when nobody holds it or when the
 * keyboard's holder also has a pad that someone else may take over. Releasing a user passes its
 * devices on to those who remain. The fixture supplies a simulated machine with a keyboard, a
 * mouse and pads, and a manager that listens to it; the name tests need neither.
 */
#include "game/online/PlatformUserManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/online/KyOnlineTestDevices.h"

namespace
{
class PlatformUserManagerTest : public ::testing::Test
{
protected:
    // Reads the devices by index from 0 up to the count, in the order in which the user holds
    // them.
    static std::vector<KyInputDevice*> Devices(const PlatformUser* user)
    {
        std::vector<KyInputDevice*> out;
        for (int32_t i = 0; i < user->GetNumInputDevices(); ++i)
            out.push_back(user->GetInputDevice(i));
        return out;
    }
    // Both lists are sorted copies, so the order of holding does not matter, but a missing, extra
    // or doubled device makes them differ.
    bool Holds(const PlatformUser* user, std::vector<KyInputDevice*> expected) const
    {
        std::vector<KyInputDevice*> held = Devices(user);
        std::sort(held.begin(), held.end());
        std::sort(expected.begin(), expected.end());
        return held == expected;
    }

    // Must be declared before m_users, whose initialiser calls Source() on it. Members are
    // destroyed in reverse, so the manager also goes first, while the machine still exists.
    KyOnlineTestMachine m_machine;
    PlatformUserManager m_users{m_machine.Source()};
};

TEST_F(PlatformUserManagerTest, TheFirstPadPressMakesAUserWithPadKeyboardAndMouse)
{
    KyInputDevice* pad = &m_machine.pads[1];
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(pad);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_users.GetNumUsers(), 1);
    EXPECT_TRUE(Holds(first, {pad, &m_machine.keyboard, &m_machine.mouse}));
    // The shared pad is the one the first user got together with the keyboard, and the one a
    // second person can claim by pressing it.
    EXPECT_EQ(m_users.GetSharedPad(), pad);
    EXPECT_TRUE(m_users.KeyboardUserHasPad());
    EXPECT_TRUE(first->IsGuest()) << "the platform layer is not running in this test";
    EXPECT_FALSE(first->IsSignedIn());
    // A null device gives a null user and creates none: the count is 2, not 3, after the next user
    // is made.
    EXPECT_EQ(m_users.FindOrCreateUserForInputDevice(nullptr), nullptr);

    // A press on that shared pad: a second person takes it.
    PlatformUser* second = m_users.FindOrCreateUserForInputDevice(pad);
    ASSERT_NE(second, first);
    EXPECT_EQ(m_users.GetNumUsers(), 2);
    EXPECT_TRUE(Holds(second, {pad}));
    EXPECT_TRUE(Holds(first, {&m_machine.keyboard, &m_machine.mouse}));
    EXPECT_FALSE(m_users.KeyboardUserHasPad());
    // Presses now stay with their holders.
    EXPECT_EQ(m_users.FindOrCreateUserForInputDevice(pad), second);
    // With the pad gone from the keyboard's holder there is nothing left to split, so a mouse
    // press stays with first instead of making a third user.
    EXPECT_EQ(m_users.FindOrCreateUserForInputDevice(&m_machine.mouse), first);
}

TEST_F(PlatformUserManagerTest, TheFirstKeyboardPressTakesTheFirstConnectedPadAndTheMouseMovesKeyboardAndMouse)
{
    // One connected pad means that pads[0] is there to be found, though the press itself comes
    // from the keyboard.
    m_machine.connectedPads = 1;
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(&m_machine.keyboard);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Holds(first, {&m_machine.keyboard, &m_machine.mouse, &m_machine.pads[0]}));
    EXPECT_EQ(m_users.GetSharedPad(), &m_machine.pads[0]);
    EXPECT_TRUE(m_users.KeyboardUserHasPad());

    // The holder has both keyboard and pad, so a mouse press counts as a second person. That
    // person takes keyboard and mouse, and first keeps the pad.
    PlatformUser* second = m_users.FindOrCreateUserForInputDevice(&m_machine.mouse);
    ASSERT_NE(second, first);
    EXPECT_TRUE(Holds(second, {&m_machine.keyboard, &m_machine.mouse}));
    EXPECT_TRUE(Holds(first, {&m_machine.pads[0]}));
    EXPECT_FALSE(m_users.KeyboardUserHasPad());
}

TEST_F(PlatformUserManagerTest, APadConnectedLaterGoesToTheFirstUserUntilOneIsShared)
{
    m_machine.deviceAdded.Invoke(&m_machine.pads[0]);  // nobody to give it to yet
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(&m_machine.keyboard);
    // The pad announced before there was a user has not been remembered, so the new user starts
    // without one.
    EXPECT_EQ(m_users.GetSharedPad(), nullptr);
    m_machine.deviceAdded.Invoke(&m_machine.mouse);  // not a pad
    m_machine.deviceAdded.Invoke(&m_machine.pads[2]);
    EXPECT_TRUE(first->HasInputDevice(&m_machine.pads[2]));
    EXPECT_EQ(m_users.GetSharedPad(), &m_machine.pads[2]);
    EXPECT_TRUE(m_users.KeyboardUserHasPad());
    // A pad is already shared, so this one is not handed to first.
    m_machine.deviceAdded.Invoke(&m_machine.pads[3]);
    EXPECT_FALSE(first->HasInputDevice(&m_machine.pads[3]));
}

TEST_F(PlatformUserManagerTest, ReleasingTheKeyboardHolderHandsKeyboardAndMouseOnWithKeysCleared)
{
    // Pressing pads[0] twice makes first and then splits the pad off to second; pads[1] is held by
    // nobody and makes third.
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    PlatformUser* second = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    PlatformUser* third = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[1]);
    ASSERT_TRUE(Holds(first, {&m_machine.keyboard, &m_machine.mouse}));
    // Two keys are left down on purpose: the next holder must not inherit keys that the leaving
    // player was pressing.
    m_machine.keyboard.m_state.SetKey(13, true);
    m_machine.keyboard.m_state.SetKey(200, true);
    int released = 0;
    // A lambda without captures converts to a plain function pointer, so the counter travels
    // through the listener's context pointer.
    first->GetReleaseListeners().Add([](void* count, PlatformUser*) { ++*static_cast<int*>(count); }, &released);

    // The list goes from first, second, third to third, second: the last entry fills the gap. Code
    // that keeps a user's index over a release would then point at someone else.
    m_users.ReleaseUser(first);
    EXPECT_EQ(released, 1);
    ASSERT_EQ(m_users.GetNumUsers(), 2);
    // The last user took the released one's place and is now first.
    EXPECT_EQ(m_users.GetUser(0), third);
    EXPECT_TRUE(Holds(third, {&m_machine.pads[1], &m_machine.keyboard, &m_machine.mouse}));
    EXPECT_TRUE(Holds(second, {&m_machine.pads[0]}));
    EXPECT_FALSE(m_machine.keyboard.m_state.IsKeyDown(13));
    EXPECT_FALSE(m_machine.keyboard.m_state.IsKeyDown(200));
    EXPECT_TRUE(m_users.KeyboardUserHasPad());

    // The shared pad goes back to the keyboard holder when its holder leaves.
    m_users.ReleaseUser(third);
    ASSERT_EQ(m_users.GetNumUsers(), 1);
    // Second already held pads[0] and now receives the keyboard and mouse as the one user left.
    EXPECT_TRUE(Holds(second, {&m_machine.pads[0], &m_machine.keyboard, &m_machine.mouse}));
    m_users.ReleaseUser(nullptr);
    m_users.ReleaseUser(third);  // already gone: nothing
    // With no user left to take the devices, the manager also forgets the shared pad.
    m_users.ReleaseUser(second);
    EXPECT_EQ(m_users.GetNumUsers(), 0);
    EXPECT_EQ(m_users.GetSharedPad(), nullptr);
    EXPECT_FALSE(m_users.KeyboardUserHasPad());
}

TEST_F(PlatformUserManagerTest, SharedPadReturnsToTheKeyboardUserWhenItsHolderLeaves)
{
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    // The second press of the same pad splits it off, leaving first with the keyboard and mouse.
    PlatformUser* second = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_FALSE(m_users.KeyboardUserHasPad());
    m_users.ReleaseUser(second);
    // The pad returns to first, who again holds all three devices and can be split once more.
    EXPECT_TRUE(Holds(first, {&m_machine.keyboard, &m_machine.mouse, &m_machine.pads[0]}));
    EXPECT_TRUE(m_users.KeyboardUserHasPad());
}

TEST_F(PlatformUserManagerTest, AUserHoldsAtMostFourDevicesAndRemovesByType)
{
    // This user is built directly, without the manager, so the limits and notices checked here are
    // its own.
    PlatformUser user;
    user.AddTime(2.0f);
    user.AddInputDevice(&m_machine.keyboard);
    // Adding a device sets the clock back from 2 seconds to 0.
    EXPECT_EQ(user.GetTimeSinceDeviceChange(), 0.0f);
    user.AddInputDevice(&m_machine.pads[0]);
    user.AddInputDevice(&m_machine.pads[1]);
    // Null takes no place: keyboard, two pads and mouse make four. Had it counted, the mouse would
    // have been the fifth and been dropped.
    user.AddInputDevice(nullptr);
    user.AddInputDevice(&m_machine.mouse);
    user.AddInputDevice(&m_machine.pads[2]);  // a fifth: ignored
    EXPECT_EQ(user.GetNumInputDevices(), 4);
    EXPECT_FALSE(user.HasInputDevice(&m_machine.pads[2]));

    int changes = 0;
    user.GetDeviceChangeListeners().Add([](void* count, PlatformUser*) { ++*static_cast<int*>(count); }, &changes);
    user.AddTime(1.5f);
    // Two pads go in one call, from four devices to two, yet the listeners are told once.
    user.RemoveInputDevicesOfType(kInputTypePad);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(user.GetTimeSinceDeviceChange(), 0.0f);
    EXPECT_EQ(user.GetNumInputDevices(), 2);
    EXPECT_FALSE(user.HasInputDeviceOfType(kInputTypePad));
    // No pad is left to remove, so there is no notice.
    user.RemoveInputDevicesOfType(kInputTypePad);
    EXPECT_EQ(changes, 1);
    user.RemoveInputDevice(&m_machine.pads[3]);  // not held
    EXPECT_EQ(changes, 1);
    user.RemoveInputDevice(&m_machine.keyboard);
    EXPECT_EQ(changes, 2);
    // The remaining devices close up: the mouse moves to index 0, and an index past the end gives
    // null.
    EXPECT_EQ(user.GetInputDevice(0), &m_machine.mouse);
    EXPECT_EQ(user.GetInputDevice(1), nullptr);
}

TEST_F(PlatformUserManagerTest, UpdateAdvancesEveryUsersClockAndReassignKeepsOneDevice)
{
    PlatformUser* first = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    PlatformUser* second = m_users.FindOrCreateUserForInputDevice(&m_machine.pads[1]);
    m_users.Update(0.25f);
    m_users.Update(0.25f);
    // Two updates of 0.25 seconds add up to 0.5 for both users, as neither changed devices in
    // between.
    EXPECT_FLOAT_EQ(first->GetTimeSinceDeviceChange(), 0.5f);
    EXPECT_FLOAT_EQ(second->GetTimeSinceDeviceChange(), 0.5f);
    // Reassigning replaces what a pad player held: pads[1] is gone, pads[3] is the sole device and
    // the clock restarts.
    m_users.ReassignInputDevice(second, &m_machine.pads[3]);
    EXPECT_TRUE(Holds(second, {&m_machine.pads[3]}));
    EXPECT_EQ(second->GetTimeSinceDeviceChange(), 0.0f);
    EXPECT_EQ(m_users.FindUserByInputDevice(&m_machine.pads[3]), second);
    // The keyboard and the mouse go together: a keyboard player keeps the
    // mouse, and a pad player moved to the mouse gets the keys too.
    first->RemoveInputDevice(&m_machine.mouse);
    m_users.ReassignInputDevice(first, &m_machine.mouse);
    EXPECT_TRUE(Holds(first, {&m_machine.keyboard, &m_machine.mouse, &m_machine.pads[0]}));
    // Second gives up pads[3] and gets the keyboard along with the mouse it was moved to.
    m_users.ReassignInputDevice(second, &m_machine.mouse);
    EXPECT_TRUE(Holds(second, {&m_machine.keyboard, &m_machine.mouse}));
    // Two users occupy indexes 0 and 1; an index past the end or below zero gives null.
    EXPECT_EQ(m_users.GetUser(2), nullptr);
    EXPECT_EQ(m_users.GetUser(-1), nullptr);
}

TEST(PlatformUserNameTest, FormatUserNameAddsTheSlotSuffixWhenItFits)
{
    // Larger than the largest capacity below, 64, so that the byte just behind the stated buffer
    // can be inspected.
    char out[80];
    // The index counts from 0 and the suffix from 1, so index 1 gives " <2>" and index 0 gives
    // none. With capacity 10 there is room for 9 characters; the suffix takes 4, which leaves
    // "longn" of the name.
    const struct
    {
        const char* name;
        int32_t index;
        uint32_t capacity;
        const char* expected;
    } cases[] = {
        {"name", 0, 64, "name"},
        {"name", 1, 64, "name <2>"},
        {"name", 3, 64, "name <4>"},
        {"name", 1, 5, "name"},         // " <2>" and its terminator do not fit: the name alone
        {"longname", 1, 10, "longn <2>"},  // the name is cut within what the suffix leaves
        {"longname", 0, 5, "long"},
        {"name", -1, 64, "name <0>"},
    };
    for (const auto& c : cases)
    {
        // A known filler makes a write past the capacity visible: with capacity 5, out[5] must
        // still be 'x'.
        std::memset(out, 'x', sizeof(out));
        EXPECT_TRUE(PlatformUserManager::FormatUserName(c.name, c.index, out, c.capacity));
        EXPECT_STREQ(out, c.expected) << c.name << " " << c.index << " " << c.capacity;
        EXPECT_EQ(out[c.capacity], 'x') << "nothing written beyond the buffer";
    }
}

// Names that do not fit their fixed fields are cut within the field and
// stay terminated.
TEST(PlatformUserNameTest, LongNamesAreCutWithinTheFieldAndTerminated)
{
    ASSERT_TRUE(PlatformOnline::Init(::testing::TempDir().append("/ky_platform_user").c_str()));
    // 303 characters, longer than the name field, beginning with the characters of a glyph tag.
    const std::string persona = "^b(" + std::string(300, 'p');
    PlatformOnline::SetPersonaName(persona.c_str());
    {
        // The user takes its id and name from the running platform when it is constructed, so the
        // persona name has to be set before this line.
        PlatformUser signedIn;
        EXPECT_TRUE(signedIn.IsSignedIn());
        EXPECT_FALSE(signedIn.IsGuest());
        EXPECT_EQ(signedIn.GetSteamId(), PlatformOnline::GetLocalUserId());
        EXPECT_EQ(std::strlen(signedIn.GetDisplayName()), size_t(PlatformUser::kNameSize - 1));
        EXPECT_NE(signedIn.GetDisplayName()[0], '^') << "a glyph tag is defused";
        // A signed-in user refuses a guest name.
        EXPECT_FALSE(signedIn.SetGuestName("Player 1"));
    }
    PlatformOnline::Shutdown();
    // Built after the platform's shutdown, so it becomes a guest with id 0.
    PlatformUser guest;
    EXPECT_TRUE(guest.IsGuest());
    EXPECT_EQ(guest.GetSteamId(), 0u);
    // A name that is too long still counts as success; the 400 characters are cut to what the
    // field holds.
    EXPECT_TRUE(guest.SetGuestName(std::string(400, 'g').c_str()));
    EXPECT_EQ(std::strlen(guest.GetDisplayName()), size_t(PlatformUser::kNameSize - 1));
}
}  // namespace
