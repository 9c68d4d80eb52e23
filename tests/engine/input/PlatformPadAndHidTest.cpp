/*
 * Exercises the gamepad, HID, Steam Input and device manager layers against fakes whose fields
 * play the part of the hardware. A test plugs in a device by filling in the fake, then drives the
 * real class by polling or updating it, and checks the resulting pad data, names, scan counts or
 * recorded motor writes. XInput, DirectInput and Steam Input are reached through process-wide
 * state, so fixtures and fakes set it up and take it down around each use. No test sleeps: elapsed
 * time is a number of calls, a delta passed to Update, or a step of the fake clock.
 */
#include <gtest/gtest.h>

#include "InputTestFakes.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/input/PlatformDInputGamePadInputDevice.h"
#include "engine/input/PlatformDirectInput.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/input/PlatformXInputGamePadInputDevice.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "engine/input/hid/PlatformHidGamePadInputDevice.h"
#include "engine/core/KyHash.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerSchema.h"

namespace
{
// Surrounds each pad test with fresh XInput state and drops the DirectInput singleton afterwards.
// TearDown runs before the fixture's members are destroyed, so both fake backends still exist
// while the singleton goes away.
class PadTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformXInput::Reset(); }
    void TearDown() override
    {
        PlatformDirectInput::DestroyInstance();
        PlatformXInput::Reset();
    }
    FakePadBackend m_pads;
    FakeHidBackend m_hid;
};
}  // namespace

TEST_F(PadTest, AnXInputPadIsAdoptedAfter200GoodPollsInARow)
{
    // The answer 4 means that no slot is ready, since XInput slots run from 0 to 3. The 150 good
    // polls are wiped out by the single failed one, so 199 further good polls still give 4 and
    // only the next one, the 200th in a row, gives slot 1.
    m_pads.m_connected[1] = true;
    PlatformXInputDeviceManager manager;
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(manager.FindFreeConnectedSlot(), 4u);
    m_pads.m_connected[1] = false;  // one failed poll restarts the count
    EXPECT_EQ(manager.FindFreeConnectedSlot(), 4u);
    m_pads.m_connected[1] = true;
    for (int i = 0; i < 199; ++i)
        ASSERT_EQ(manager.FindFreeConnectedSlot(), 4u) << i;
    EXPECT_EQ(manager.FindFreeConnectedSlot(), 1u);
    m_pads.m_vendor[1] = 0x045E;
    m_pads.m_product[1] = 0x02D1;
    EXPECT_EQ(manager.GetControllerType(1), kControllerTypeXboxOne);
    PlatformXInputGamePadInputDevice* pad = manager.CreateDevice(1, manager.GetControllerType(1));
    ASSERT_NE(pad, nullptr);
    EXPECT_STREQ(pad->GetName().CStr(), "Xbox One (XInput)");
    EXPECT_EQ(manager.CreateDevice(1, 0), nullptr);
    EXPECT_EQ(manager.FindFreeConnectedSlot(), 4u) << "a slot in use is not polled again";
    // The manager takes the pad back through DestroyDevice; the test must not delete it itself.
    manager.DestroyDevice(pad);
}

TEST_F(PadTest, WithoutExtendedCapabilitiesTheTypeComesFromTheXInputScan)
{
    m_pads.m_extended = false;
    PlatformXInputDeviceManager manager;
    EXPECT_EQ(manager.GetControllerType(0), kControllerTypeXbox360);
}

TEST_F(PadTest, XInputStateTriggersAndThumbs)
{
    struct Case
    {
        uint16_t buttons;
        uint8_t lt, rt;
        int16_t lx, ly;
        uint16_t expected;
        float x, y;
    };
    // The first two rows pin the trigger threshold: 63 is not a press and 64 is. They also pin
    // both ends of the stick range, where 32767 gives exactly 1.0 and -32768 exactly -1.0.
    // Dividing both by 32767 without a clamp would give about -1.00003 and fail. The other rows
    // check that buttons are translated one by one from XInput bits to pad bits.
    const Case cases[] = {
        {0, 63, 0, 0, 0, 0, 0.0f, 0.0f},
        {0, 64, 255, 32767, -32768, kPadButtonLeftTrigger | kPadButtonRightTrigger, 1.0f, -1.0f},
        {kXInputA | kXInputY | kXInputDpadUp | kXInputRightShoulder, 0, 0, 0, 0,
         kPadButtonFaceBottom | kPadButtonFaceTop | kPadButtonUp | kPadButtonRightBumper, 0.0f, 0.0f},
        {kXInputB | kXInputX | kXInputBack, 0, 0, 0, 0, kPadButtonFaceRight | kPadButtonFaceLeft | kPadButtonBack, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        PlatformXInputState state;
        state.m_buttons = c.buttons;
        state.m_leftTrigger = c.lt;
        state.m_rightTrigger = c.rt;
        state.m_thumbLX = c.lx;
        state.m_thumbLY = c.ly;
        KyGamePadInputDeviceData data;
        PlatformXInputGamePadInputDevice::ConvertState(state, data);
        EXPECT_EQ(data.m_buttons, c.expected);
        EXPECT_FLOAT_EQ(data.m_leftX, c.x);
        EXPECT_FLOAT_EQ(data.m_leftY, c.y);
    }
}

TEST_F(PadTest, XInputMotorsFoldTriggersAndResendEvery120thCall)
{
    PlatformXInput::Initialize();
    PlatformXInputGamePadInputDevice pad(0, -1);
    EXPECT_EQ(pad.GetControllerType(), kControllerTypeXbox360);
    const KyRumbleRequest request{0.5f, 0.0f, 0.5f, 0.5f};
    for (int i = 0; i < 240; ++i)
        pad.SetRumble(request);
    // 240 identical calls reach the motors twice. The left value is 0.9 * 65535 = 58981.5, stored
    // as 58981: the two trigger amounts add 0.4 to the requested 0.5. The right motor stays at 0,
    // so triggers are folded into the left motor alone.
    ASSERT_EQ(m_pads.m_vibrations.size(), 2u);
    EXPECT_EQ(m_pads.m_vibrations[0].left, 58981);
    EXPECT_EQ(m_pads.m_vibrations[0].right, 0);
    // A changed request goes out on the very next call instead of waiting for the resend count.
    pad.SetRumble({0.0f, 1.0f, 0.0f, 0.0f});
    ASSERT_EQ(m_pads.m_vibrations.size(), 3u);
    EXPECT_EQ(m_pads.m_vibrations[2].right, 65535);
}

TEST_F(PadTest, AnUnpluggedXInputPadKeepsItsButtonsUntilAClearingPoll)
{
    PlatformXInput::Initialize();
    m_pads.m_connected[0] = true;
    m_pads.m_states[0].m_buttons = kXInputA;
    PlatformXInputGamePadInputDevice pad(0, 0);
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    m_pads.m_connected[0] = false;
    // A failed poll lowers the connected flag but leaves the last pad data in place, so the A
    // button still reads as held. Code that reads the data has to check IsConnected or poll with
    // true, which empties the buttons even with the pad gone.
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected());
    EXPECT_EQ(pad.GetPadData().m_buttons, kPadButtonFaceBottom);
    pad.Poll(true);
    EXPECT_EQ(pad.GetPadData().m_buttons, 0);
}

TEST_F(PadTest, DirectInputLeavesXInputAndHidPadsAloneAndNamesTheRest)
{
    // Each joystick stands for one filter rule. Number 1 matches this XInput id list and number 2
    // is a pad that the HID drivers serve, so both are skipped. Number 5 has an Xbox name, but its
    // id is not in the list, so it stays with DirectInput: ids decide, not names.
    m_pads.m_xinputIds = {{0x045E, 0x028E}};
    m_pads.m_joysticks.push_back(MakeJoystick(1, 0x045E, 0x028E, "Xbox 360 pad"));
    m_pads.m_joysticks.push_back(MakeJoystick(2, 0x054C, 0x05C4, "Wireless Controller"));
    m_pads.m_joysticks.push_back(MakeJoystick(3, 0x054C, 0x0CE6, "DualSense"));
    m_pads.m_joysticks.push_back(MakeJoystick(4, 0x0F0D, 0x004D, "Saitek P880"));
    m_pads.m_joysticks.push_back(MakeJoystick(5, 0x045E, 0x02E0, "Xbox Wireless Controller"));
    FakeJoystick pedals = MakeJoystick(6, 0x1234, 0x0001, "Pedals");
    // Only the device type sets the pedals apart from the ordinary joysticks here, and it is
    // enough to keep them out of the results below.
    pedals.m_instance.m_deviceType = 0x1C;
    m_pads.m_joysticks.push_back(pedals);
    PlatformDirectInput* directInput = PlatformDirectInput::GetInstance();
    ASSERT_EQ(directInput->InitDirectInput(), 0);
    EXPECT_EQ(directInput->GetFirstXInputControllerType(), kControllerTypeXbox360);
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<PlatformDInputGamePadInputDevice*> pads;
    // Each call hands out one entry not given out before, and null ends the loop. Of the six
    // joysticks, numbers 3, 4 and 5 arrive, in the order in which they were added.
    while (PlatformDirectInputDefs::DeviceEntry* entry = directInput->GetNextNewDevice())
    {
        auto* pad = new PlatformDInputGamePadInputDevice(entry);
        pad->IdentifyDevice();
        names.push_back(pad->GetName().CStr());
        types.push_back(pad->GetControllerType());
        pads.push_back(pad);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"DualSense (PlayStation 5, DirectInput)", "Saitek P880 (Logitech, DirectInput)",
                                               "Xbox Wireless Controller (Generic, DirectInput)"}));
    // The Saitek pad carries Logitech in its name yet shares type 7 with the generic pad, so the
    // type alone does not tell the two apart.
    EXPECT_EQ(types, (std::vector<int32_t>{5, 7, 7}));
    ASSERT_EQ(pads.size(), 3u);
    // The button map is chosen separately from the type: the DualSense reports type 5 but reads
    // its buttons through the Logitech map.
    EXPECT_EQ(pads[0]->GetButtonMap(), PlatformDInputGamePadInputDevice::GetLogitechMap());
    EXPECT_EQ(pads[2]->GetButtonMap(), PlatformDInputGamePadInputDevice::GetDefaultMap());
    // The pads were built on entries owned by the DirectInput instance, so they are deleted here,
    // before TearDown destroys that instance.
    for (PlatformDInputGamePadInputDevice* pad : pads)
        delete pad;
}

TEST_F(PadTest, DirectInputHatAxesAndRumbleMagnitudes)
{
    m_pads.m_joysticks.push_back(MakeJoystick(1, 0x1111, 0x2222, "Pad"));
    // This reference lets the test change the joystick while the pad is using it. Adding another
    // joystick to the vector afterwards could move the elements and leave the reference dangling.
    FakeJoystick& joystick = m_pads.m_joysticks.back();
    PlatformDirectInput::GetInstance()->InitDirectInput();
    PlatformDirectInputDefs::DeviceEntry* entry = PlatformDirectInput::GetInstance()->GetNextNewDevice();
    ASSERT_NE(entry, nullptr);
    PlatformDInputGamePadInputDevice pad(entry);
    struct HatCase
    {
        uint32_t pov;
        uint16_t buttons;
    };
    // DirectInput gives hat angles in hundredths of a degree clockwise from up, with 0xFFFFFFFF
    // for a centred hat. So 9000 is right, and 4500 and 22500 are diagonals that press two
    // buttons. An angle of 1000, or 10 degrees, presses nothing: it is not rounded to the nearest
    // direction.
    const HatCase hats[] = {{9000, kPadButtonRight}, {0xFFFFFFFFu, 0}, {4500, kPadButtonUp | kPadButtonRight},
                            {22500, kPadButtonDown | kPadButtonLeft}, {1000, 0}};
    for (const HatCase& hat : hats)
    {
        joystick.m_state.m_pov[0] = hat.pov;
        pad.Poll(false);
        EXPECT_EQ(pad.GetPadData().m_buttons, hat.buttons) << hat.pov;
    }
    // The hat is centred first so that only button 0 can show up in the mask. Both vertical axes
    // change sign on the way, as DirectInput counts downwards: m_lY of -1000 becomes 1.0 and m_lRz
    // of 1000 becomes -1.0. The right stick is read from m_lZ and m_lRz.
    joystick.m_state.m_pov[0] = 0xFFFFFFFFu;
    joystick.m_state.m_lX = 1000;
    joystick.m_state.m_lY = -1000;
    joystick.m_state.m_lZ = -1000;
    joystick.m_state.m_lRz = 1000;
    joystick.m_state.m_buttons[0] = 0x80;  // Default map: top face
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    EXPECT_EQ(pad.GetPadData().m_buttons, kPadButtonFaceTop);
    EXPECT_FLOAT_EQ(pad.GetPadData().m_leftX, 1.0f);
    EXPECT_FLOAT_EQ(pad.GetPadData().m_leftY, 1.0f);
    EXPECT_FLOAT_EQ(pad.GetPadData().m_rightX, -1.0f);
    EXPECT_FLOAT_EQ(pad.GetPadData().m_rightY, -1.0f);
    pad.Poll(true);
    EXPECT_EQ(pad.GetPadData().m_buttons, 0);

    pad.SetRumble({1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(joystick.m_forces.size(), 1u);
    // With two actuators the last number is the length of the vector formed by the two before it:
    // sqrt(5000² + 5000²) is about 7071.
    EXPECT_EQ(joystick.m_forces[0], (std::vector<int32_t>{2, 5000, 5000, 7071}));
    pad.SetRumble({1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(joystick.m_forces.size(), 1u) << "unchanged requests wait for the 120th call";
    // The pad keeps the entry pointer, so this change takes effect at its next write. The request
    // below differs from the last one as well, because an unchanged one would be held back and
    // nothing would be recorded. With one actuator the two middle values are 0 and the strength is
    // carried by the last number.
    entry->m_actuators = 1;
    pad.SetRumble({1.0f, 0.2f, 0.0f, 0.0f});
    EXPECT_EQ(joystick.m_forces.back(), (std::vector<int32_t>{1, 0, 0, 5000}));

    joystick.m_lost = true;
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected());
}

// --- HID -------------------------------------------------------------------

TEST(PlatformHidInputTest, HardwareIdsAndTables)
{
    bool bluetooth = true;
    // The result packs the vendor into the high 16 bits and the product into the low 16. The
    // Bluetooth form writes the vendor as eight digits, of which only the last four are kept:
    // 0002054C gives 054C.
    EXPECT_EQ(PlatformHidInput::ParseVendorProductId("HID\\{00001124}_VID&0002054C_PID&05C4", bluetooth), 0x054C05C4u);
    EXPECT_EQ(PlatformHidInput::ParseVendorProductId("HID\\VID_057E&PID_2009&MI_01", false), 0x057E2009u);
    // A missing product leaves the low half zero and does not discard the vendor.
    EXPECT_EQ(PlatformHidInput::ParseVendorProductId("HID\\VID_057E", false), 0x057E0000u);
    EXPECT_EQ(PlatformHidInput::ParseInterfaceNumber("HID\\VID_057E&PID_2009&MI_01"), 1);
    // No MI_ part gives -1, while an MI_ part with unreadable digits gives 0, so 0 can mean either
    // the first interface or a malformed id.
    EXPECT_EQ(PlatformHidInput::ParseInterfaceNumber("HID\\VID_057E&PID_2009"), -1);
    EXPECT_EQ(PlatformHidInput::ParseInterfaceNumber("HID\\VID_057E&PID_2009&MI_zz"), 0);
    EXPECT_EQ(PlatformHidInput::GetControllerType(0x0F0D, 0x00ED), kControllerTypePS4);
    EXPECT_EQ(PlatformHidInput::GetControllerType(0x1234, 0x5678), kControllerTypeGeneric);
    // The pair 0, 0 is a special case: it gives the Xbox 360 type, not the generic one given to an
    // unknown id.
    EXPECT_EQ(PlatformHidInput::GetControllerType(0, 0), kControllerTypeXbox360);
    EXPECT_EQ(PlatformHidInput::GetControllerType(0x057E, 0x2008), kControllerTypeNxJoyDual);
    // A product GUID holds the product in the high half and the vendor in the low half, the
    // reverse of the ids used elsewhere in these tests. The same number is therefore accepted here
    // and refused by IsSupportedDevice on the next line.
    EXPECT_TRUE(PlatformHidInput::IsSupportedProductGuid(0x05C4054C));
    EXPECT_FALSE(PlatformHidInput::IsSupportedDevice(0x05C4054C));
    // The pad backend and the HID layer agree on which pads the HID drivers serve.
    for (uint32_t id : {0x057E2009u, 0x057E200Eu, 0x057E2006u, 0x057E2007u, 0x054C05C4u, 0x054C09CCu, 0x045E028Eu})
        EXPECT_EQ(PlatformPadBackend::IsHidServedPad(uint16_t(id >> 16), uint16_t(id)), PlatformHidInput::IsSupportedDevice(id));
}

TEST(PlatformHidInputTest, XInputInterfacesAndUnsupportedPadsAreNotListed)
{
    FakeHidBackend hid;
    // This id belongs to a supported pad, so only the IG_ part, which marks an XInput interface,
    // can be what keeps it off the list. The second device has no such part and is dropped for its
    // unsupported id.
    hid.Add("HID\\VID_054C&PID_05C4&IG_00", "/dev/hidraw0");
    hid.Add("HID\\VID_1234&PID_5678", "/dev/hidraw1");
    hid.Add(PlatformHidBackend::MakeHardwareId(0x054C, 0x05C4, -1, true), "/dev/hidraw2");
    std::vector<PlatformHidDeviceInfo> seen;
    PlatformHidInput::EnumDevices(
        [](PlatformHidDeviceInfo info, void* user) {
            static_cast<std::vector<PlatformHidDeviceInfo>*>(user)->push_back(info);
            return true;
        },
        &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].m_id, 0x054C05C4u);
    EXPECT_TRUE(seen[0].m_bluetooth);
    // The index counts skipped devices too: the only pad listed was the third one enumerated,
    // hence 2.
    EXPECT_EQ(seen[0].m_enumerationIndex, 2);
    EXPECT_STREQ(seen[0].m_devicePath.CStr(), "/dev/hidraw2");
}

TEST(PlatformHidInputTest, ReadsReturnNothingUntilAReportArrivesAndMinusTwoAfterUnplugging)
{
    KyCapturingLogListener log;
    FakeHidBackend hid;
    FakeHidDeviceState& device = hid.Add("HID\\VID_054C&PID_05C4", "/dev/hidraw0");
    PlatformHidDeviceInfo info;
    info.m_devicePath = "/dev/hidraw0";
    PlatformHidDeviceFile file;
    file.m_info = &info;
    EXPECT_EQ(PlatformHidInput::Read(&file), -1) << "no handle";
    EXPECT_EQ(log.Count("PlatformHidDeviceFile HANDLE invalid"), 1);
    file.m_handle = PlatformHidInput::Open("/dev/hidraw0");
    ASSERT_NE(file.m_handle, nullptr);
    EXPECT_EQ(PlatformHidInput::Read(&file), 0);
    EXPECT_EQ(PlatformHidInput::Read(&file), 0);
    device.m_reports.push_back({0x01, 0x80, 0x7F});
    // A report is delivered once, and its length is the return value. The next read gives 0 again,
    // which means nothing new and is not an error.
    EXPECT_EQ(PlatformHidInput::Read(&file), 3);
    EXPECT_EQ(file.m_readBuffer[1], 0x80);
    EXPECT_EQ(PlatformHidInput::Read(&file), 0);
    // An oversized report is cut to the report length.
    device.m_reports.push_back(std::vector<uint8_t>(900, 0xAB));
    EXPECT_EQ(PlatformHidInput::Read(&file), 64);
    EXPECT_EQ(file.m_readBuffer[64], 0) << "nothing beyond the report length";
    file.m_writeBuffer[0] = 0x05;
    EXPECT_EQ(PlatformHidInput::Write(&file), 64) << "a completed write returns its byte count";
    device.m_unplugged = true;
    // A negative result has two meanings that callers must keep apart: -2 for a device that has
    // gone, and -1 for a file that could not be used in the first place.
    EXPECT_EQ(PlatformHidInput::Read(&file), -2);
    EXPECT_EQ(PlatformHidInput::Write(&file), -2);
    EXPECT_EQ(log.Count("ReadFile Error: 1167"), 1);
    // The device is still unplugged at this point, yet the result is -1 and not -2, so the report
    // length is checked before the device is touched.
    info.m_inputReportLength = 0;
    EXPECT_EQ(PlatformHidInput::Read(&file), -1);
    EXPECT_EQ(log.Count("PlatformHidDeviceFile is nullptr or zero report length"), 1);
}

namespace
{
// Supplies a fake clock and a fake HID backend. Time moves in two independent ways: Run passes
// deltas to Update without moving the clock, and Advance moves the clock without updating
// anything. Scan waits follow the first, while pad settling, reopening and rumble pacing follow
// the second.
class HidManagerTest : public ::testing::Test
{
protected:
    // Brings the time since start to 100 seconds whatever it was before: a reading of 3 adds 97.
    void SetUp() override { m_clock.Get().m_now += 100.0 - KyTimer::GetSecondsSinceStart(); }
    void Advance(double ms) { m_clock.Get().Advance(ms / 1000.0); }
    void Run(PlatformHidDeviceManager& manager, float seconds)
    {
        // Summing 0.1f accumulates rounding error, so a run may be one update longer or shorter
        // than expected. The tests allow for that by stopping about 0.1 seconds or more short of a
        // deadline and then stepping well past it.
        for (float t = 0.0f; t < seconds; t += 0.1f)
            manager.Update(0.1f);
    }
    KyScopedFakeClock m_clock;
    FakeHidBackend m_hid;
};

// A driver on the generic read path that records its rumble writes.
int g_rumbleWrites = 0;
bool RecordingBuildRumble(const KyRumbleRequest&, uint8_t* output)
{
    output[0] = 0x10;
    return true;
}
// Returning the full length reports a completed write. The counter is a global because driver
// hooks are plain function pointers with no place for test state, so a test has to zero it before
// use.
int32_t RecordingWriteReport(PlatformHidDeviceContext*, const uint8_t*, int32_t length)
{
    ++g_rumbleWrites;
    return length;
}
}  // namespace

TEST_F(HidManagerTest, ScansWaitSixSecondsThenFollowDeviceChanges)
{
    m_hid.Add("HID\\VID_054C&PID_09CC", "/dev/hidraw0");
    PlatformHidDeviceManager manager;
    Run(manager, 5.9f);
    EXPECT_EQ(manager.GetScanCount(), 0u);
    // 5.9 seconds have passed, and the notification starts the six seconds again. After another
    // 5.9 there is still no scan, although 11.8 have gone by in total; the next 0.3 cross the
    // limit.
    manager.OnDevicesChanged();  // restarts the wait
    Run(manager, 5.9f);
    EXPECT_EQ(manager.GetScanCount(), 0u);
    Run(manager, 0.3f);
    EXPECT_EQ(manager.GetScanCount(), 1u);
    ASSERT_EQ(manager.GetDeviceInfos().size(), 1u);
    // Once the first scan is done, a change waits about one second instead of six: nothing at 0.9,
    // a scan by 1.2.
    manager.OnDevicesChanged();
    Run(manager, 0.9f);
    EXPECT_EQ(manager.GetScanCount(), 1u);
    Run(manager, 0.3f);
    EXPECT_EQ(manager.GetScanCount(), 2u);
    Run(manager, 3.0f);
    EXPECT_EQ(manager.GetScanCount(), 2u) << "one change, one scan";
}

TEST_F(HidManagerTest, ExcludedIdsAndCompositeJoyConPairing)
{
    m_hid.Add("HID\\VID_057E&PID_200E&MI_00", "/dev/hidraw0");
    m_hid.Add("HID\\VID_057E&PID_200E&MI_01", "/dev/hidraw1");
    m_hid.Add("HID\\VID_054C&PID_05C4&MI_03", "/dev/hidraw2");
    m_hid.Add("HID\\VID_057E&PID_2009", "/dev/hidraw3");
    KyCapturingLogListener log;
    PlatformHidDeviceManager manager;
    // The exclusion is in place before the scan, so the id is turned away as the list is built:
    // four devices are plugged in and three are listed.
    manager.ExcludeDevice(0x057E2009);
    manager.ScanForConnectedDevices();
    ASSERT_EQ(manager.GetDeviceInfos().size(), 3u) << "the excluded pad is never added";
    PlatformHidDeviceInfo* first = manager.GetNextAvailableDevice();
    ASSERT_NE(first, nullptr);
    // The two halves of the grip are handed out as one device: the caller gets interface 1 and
    // reaches interface 0 through m_partner.
    EXPECT_EQ(first->m_interfaceNumber, 1);
    ASSERT_NE(first->m_partner, nullptr);
    EXPECT_EQ(first->m_partner->m_interfaceNumber, 0);
    // Null does not prove that the list is exhausted. This call only turns the PlayStation pad,
    // which has an interface number but no partner, into a plain device, and the next call returns
    // it.
    EXPECT_EQ(manager.GetNextAvailableDevice(), nullptr) << "the PlayStation pad is downgraded first";
    EXPECT_EQ(log.Count("Composite device: not supported product. Marking as non-composite"), 1);
    PlatformHidDeviceInfo* second = manager.GetNextAvailableDevice();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_id, 0x054C05C4u);
    EXPECT_EQ(manager.GetNextAvailableDevice(), nullptr);
}

TEST_F(HidManagerTest, ACompositeJoyConSeenFirstAfterTheInitialScanIsAddedFiveSecondsLater)
{
    PlatformHidDeviceManager manager;
    Run(manager, 6.2f);
    ASSERT_TRUE(manager.IsInitialScanDone());
    m_hid.Add("HID\\VID_057E&PID_200E&MI_00", "/dev/hidraw0");
    // The scan about one second after this call sees only one half of the grip and holds it back.
    // The retry comes five seconds after that scan, at about 6.0: the runs of 1.2 and 4.7 seconds
    // stop at 5.9, just short of it, and the last one goes past. The half is then listed without
    // its partner.
    manager.OnDevicesChanged();
    Run(manager, 1.2f);
    EXPECT_EQ(manager.GetDeviceInfos().size(), 0u);
    const uint32_t scans = manager.GetScanCount();
    Run(manager, 4.7f);
    EXPECT_EQ(manager.GetScanCount(), scans);
    Run(manager, 1.0f);
    EXPECT_EQ(manager.GetDeviceInfos().size(), 1u);
    EXPECT_EQ(manager.GetScanCount(), scans + 1);
    EXPECT_FALSE(manager.IsRescanRequested());
}

TEST_F(HidManagerTest, APadOpensSettlesReadsAndComesBackAfterUnplugging)
{
    FakeHidDeviceState& device = m_hid.Add("HID\\VID_1234&PID_0001", "/dev/hidraw0");
    (void)device;
    // Only the six supported pads are enumerated; a generic pad is made by hand
    // from an info the way the manager would hand it out.
    PlatformHidDeviceManager manager;
    PlatformHidDeviceInfo info;
    info.m_id = 0x12340001;
    info.m_devicePath = "/dev/hidraw0";
    info.m_present = true;
    PlatformHidGamePadInputDevice pad(&info, &manager);
    EXPECT_EQ(pad.GetControllerType(), kControllerTypeGeneric);
    // The first poll only opens the device. Reading starts once 100 ms have passed on the clock:
    // 99 is too early, and one more completes the wait. Even then the pad counts as connected only
    // after a report has actually arrived.
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected()) << "opened, not yet settled";
    EXPECT_EQ(m_hid.m_devices["/dev/hidraw0"].m_opens, 1);
    Advance(99);
    pad.Poll(false);
    EXPECT_FALSE(info.m_initialised);
    Advance(1);
    pad.Poll(false);
    EXPECT_TRUE(info.m_initialised);
    EXPECT_FALSE(pad.IsConnected()) << "0 from the read leaves the flag as it was";
    m_hid.m_devices["/dev/hidraw0"].m_reports.push_back({1, 2, 3});
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    EXPECT_STREQ(pad.GetName().CStr(), "Generic (HID)");

    m_hid.m_devices["/dev/hidraw0"].m_unplugged = true;
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected());
    EXPECT_FALSE(info.m_present);
    EXPECT_STREQ(pad.GetName().CStr(), "Generic (HID) * Invalid");
    // The scan that sees it again; it reopens at most every 500 ms.
    m_hid.m_devices["/dev/hidraw0"].m_unplugged = false;
    // Does by hand what a new scan would do. The failed read cleared m_present, and clearing
    // m_initialised makes the pad go through opening and settling again.
    info.m_present = true;
    info.m_initialised = false;
    // 600 ms clears the 500 ms limit between opens. The reopened device has to settle for another
    // 100 ms, which is why the pad is not yet connected after this poll.
    Advance(600);
    pad.Poll(false);
    EXPECT_EQ(m_hid.m_devices["/dev/hidraw0"].m_opens, 2);
    EXPECT_FALSE(pad.IsConnected());
    Advance(100);
    m_hid.m_devices["/dev/hidraw0"].m_reports.push_back({9});
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    pad.Poll(true);
    EXPECT_EQ(pad.GetPadData().m_buttons, 0);
}

TEST_F(HidManagerTest, RumbleIsPacedAndRepeatsOnlyShortlyAfterAChange)
{
    m_hid.Add("HID\\VID_1234&PID_0001", "/dev/hidraw0");
    PlatformHidDeviceManager manager;
    PlatformHidDeviceInfo info;
    info.m_id = 0x12340001;
    info.m_devicePath = "/dev/hidraw0";
    info.m_present = true;
    PlatformHidGamePadInputDevice pad(&info, &manager);
    // The hooks are replaced in a local copy, so the driver the pad started with is not modified
    // and only this pad records its writes.
    PlatformHidDriver driver = *pad.GetContext().m_driver;
    driver.BuildRumble = &RecordingBuildRumble;
    driver.WriteReport = &RecordingWriteReport;
    pad.GetContext().m_driver = &driver;
    g_rumbleWrites = 0;
    pad.SetRumble({0.5f, 0.5f, 0, 0});
    EXPECT_EQ(g_rumbleWrites, 0) << "not initialised yet";
    pad.Poll(false);
    Advance(100);
    pad.Poll(false);
    ASSERT_TRUE(info.m_initialised);
    // The same request every 10 ms for a second.
    for (int i = 0; i < 100; ++i)
    {
        pad.SetRumble({0.5f, 0.5f, 0, 0});
        Advance(10);
    }
    // Writes at 0, 30, 60, 90 ms; then the repeat window is over.
    EXPECT_EQ(g_rumbleWrites, 4);
    Advance(30);
    pad.SetRumble({1.0f, 0.0f, 0, 0});
    EXPECT_EQ(g_rumbleWrites, 5);
}

// --- Steam Input -------------------------------------------------------------

namespace
{
// Stands in for Steam with fixed answers and a few fields that tests can change. It installs
// itself as the global Steam interface on construction and removes itself on destruction, so it
// must be declared before, and so outlive, whatever uses that interface.
class FakeSteamInput : public IPlatformSteamInput
{
public:
    FakeSteamInput() { PlatformSteamInput::Set(this); }
    ~FakeSteamInput() override { PlatformSteamInput::Set(nullptr); }
    bool Init() override { return true; }
    void Shutdown() override {}
    void RunFrame() override {}
    // Copies every connected handle, so the caller's array needs room for all of m_connected.
    int32_t GetConnectedControllers(uint64_t* handles) override
    {
        for (size_t i = 0; i < m_connected.size(); ++i)
            handles[i] = m_connected[i];
        return int32_t(m_connected.size());
    }
    // Each name gets set 7, which is also the starting value of m_currentSet. A registered set
    // therefore counts as current until a test changes that field.
    uint64_t GetActionSetHandle(const char*) override { return 7; }
    void ActivateActionSet(uint64_t, uint64_t) override {}
    uint64_t GetCurrentActionSet(uint64_t) override { return m_currentSet; }
    // Digital and analog actions draw from the same counter, so no two handles are equal.
    uint64_t GetDigitalActionHandle(const char*) override { return ++m_nextHandle; }
    bool GetDigitalActionData(uint64_t, uint64_t) override { return true; }
    int32_t GetDigitalActionOrigins(uint64_t, uint64_t, uint64_t, int32_t* origins) override
    {
        origins[0] = 192;
        origins[1] = 0;
        origins[2] = 400;
        return 3;
    }
    uint64_t GetAnalogActionHandle(const char*) override { return ++m_nextHandle; }
    void GetAnalogActionData(uint64_t, uint64_t, float& x, float& y) override
    {
        x = 0.25f;
        y = -0.5f;
    }
    const char* GetGlyphPNGForActionOrigin(int32_t, int32_t, uint32_t) override { return "glyphs/button.png"; }
    int32_t GetInputTypeForHandle(uint64_t) override { return m_inputType; }
    void TriggerVibrationExtended(uint64_t, uint16_t slow, uint16_t fast, uint16_t, uint16_t) override
    {
        m_vibration = {slow, fast};
    }
    void SetLEDColor(uint64_t, uint8_t, uint8_t, uint8_t, uint32_t) override {}
    bool ShowBindingPanel(uint64_t) override { return true; }

    std::vector<uint64_t> m_connected;
    uint64_t m_currentSet = 7;
    uint64_t m_nextHandle = 100;
    int32_t m_inputType = 10;
    std::pair<uint16_t, uint16_t> m_vibration;
};
}  // namespace

TEST(PlatformSteamInputTest, OriginsDescribeButtonsOfTheirFamilyOrGlyphs)
{
    struct Case
    {
        int32_t inputType, origin, kind, type, value;
    };
    const Case cases[] = {
        {1, 0, -1, -1, 0},  {1, 1, 0, 6, kPadButtonFaceBottom}, {5, 52, 0, 4, kPadButtonFaceTop},
        {10, 192, 0, 9, kPadButtonFaceRight}, {3, 124, 0, 1, kPadButtonRightTrigger}, {13, 307, 0, 5, kPadButtonRight},
    };
    for (const Case& c : cases)
    {
        // No Steam interface is installed yet: these button origins are described from the input
        // type and origin number alone. Origin 0 yields kind -1, meaning nothing is bound.
        const KySteamInputOrigin origin = PlatformSteamControllerInputDevice::DescribeOrigin(c.inputType, c.origin);
        EXPECT_EQ(origin.m_kind, c.kind) << c.origin;
        EXPECT_EQ(origin.m_controllerType, c.type) << c.origin;
        EXPECT_EQ(origin.m_value, c.value) << c.origin;
    }
    FakeSteamInput steam;
    const KySteamInputOrigin glyph = PlatformSteamControllerInputDevice::DescribeOrigin(1, 400);
    EXPECT_EQ(glyph.m_kind, 5);
    // For kind 5, m_value holds the address of the glyph path instead of a button mask, so the
    // text must live as long as the origin is used. Here it is a string literal.
    EXPECT_STREQ(reinterpret_cast<const char*>(glyph.m_value), "glyphs/button.png");
}

TEST_F(PadTest, SteamPadsComeAfterTwoSecondsAndANintendoPadExcludesTheJoyConGrip)
{
    FakeSteamInput steam;
    steam.m_connected = {0xABC};
    PlatformSteamControllerSchema schema;
    schema.RegisterActionSet("GameControls");
    schema.RegisterDigitalAction("Jump");
    schema.RegisterAnalogAction("MenuRightAnalog");
    m_hid.Add("HID\\VID_057E&PID_200E&MI_00", "/dev/hidraw0");
    m_hid.Add("HID\\VID_057E&PID_200E&MI_01", "/dev/hidraw1");
    KyScopedFakeClock clock;
    PlatformInputDeviceManager manager;
    manager.SetSteamInputSchema(schema);
    // 110 frames are about 1.83 seconds, when only the keyboard and mouse exist. The 400 that
    // follow bring the total to 8.5, past both the Steam wait of 2 seconds and the first HID scan
    // at 6, so the empty HID list further down is a real result and not a scan still to come.
    for (int i = 0; i < 110; ++i)
        manager.Update(1.0f / 60.0f);
    EXPECT_EQ(manager.GetDeviceCount(), 2) << "no Steam pad during the first 2 s";
    for (int i = 0; i < 400; ++i)
        manager.Update(1.0f / 60.0f);
    ASSERT_EQ(manager.GetDeviceCount(), 3);
    auto* pad = static_cast<PlatformSteamControllerInputDevice*>(manager.GetDevice(0));
    EXPECT_STREQ(pad->GetName().CStr(), "Nx Full (Steam)");
    EXPECT_TRUE(pad->GetSteamData().IsDigitalActionDown(KyHash::Compute("Jump")));
    KySteamInputOrigin origin;
    EXPECT_TRUE(pad->GetSteamData().GetDigitalActionOrigin(KyHash::Compute("Jump"), 0, origin));
    // Index 2 is refused although the fake reports three origins, the middle one being 0.
    EXPECT_FALSE(pad->GetSteamData().GetDigitalActionOrigin(KyHash::Compute("Jump"), 2, origin));
    EXPECT_FLOAT_EQ(pad->GetSteamData().GetAnalogAction(KyHash::Compute("MenuRightAnalog")).m_y, -0.5f);
    EXPECT_TRUE(manager.GetHidDeviceManager()->IsInitialScanDone());
    EXPECT_TRUE(manager.GetHidDeviceManager()->GetDeviceInfos().empty()) << "the grip is Steam's";
    // A set that is not current reads no digital state; analog values stay.
    steam.m_currentSet = 99;
    manager.Update(1.0f / 60.0f);
    EXPECT_FALSE(pad->GetSteamData().IsDigitalActionDown(KyHash::Compute("Jump")));
    EXPECT_FLOAT_EQ(pad->GetSteamData().GetAnalogAction(KyHash::Compute("MenuRightAnalog")).m_x, 0.25f);
    pad->SetRumble({1.0f, 0.5f, 2.0f, 0.0f});
    // 0.5 * 65535 = 32767.5 is rounded up to 32768. The fake records only the two main motors, and
    // the trigger amount of 2.0 does not raise either of them.
    EXPECT_EQ(steam.m_vibration, (std::pair<uint16_t, uint16_t>{65535, 32768}));
}

// --- Device manager -------------------------------------------------------------

TEST_F(PadTest, DevicesAreNumberedGloballyAndPolledWithClearingWhileInactive)
{
    m_pads.m_joysticks.push_back(MakeJoystick(1, 0x1111, 0x2222, "Pad"));
    m_pads.m_connected[2] = true;
    m_pads.m_states[2].m_buttons = kXInputA;
    PlatformInputDeviceManager manager;
    std::vector<KyInputDevice*> added;
    // The DirectInput pad, keyboard and mouse already exist when the listener is added, so it
    // hears only of the XInput pad that joins later.
    manager.m_deviceAddedListeners.Add([](void* user, KyInputDevice* device) {
        static_cast<std::vector<KyInputDevice*>*>(user)->push_back(device);
    }, &added);
    EXPECT_EQ(manager.GetDeviceCount(), 3) << "the DirectInput pad, the keyboard and the mouse";
    EXPECT_EQ(manager.GetDevice(1), manager.GetKeyboard());
    EXPECT_EQ(manager.GetDevice(2), static_cast<KyInputDevice*>(manager.GetMouse()));
    EXPECT_EQ(manager.GetDevice(3), nullptr);
    EXPECT_EQ(manager.GetDevice(-1), nullptr);
    for (int i = 0; i < 199; ++i)
        manager.Update(1.0f / 60.0f);
    ASSERT_EQ(added.size(), 1u) << "the XInput pad joins on the 200th frame";
    ASSERT_EQ(manager.GetDeviceCount(), 4);
    // Index 0 belonged to the DirectInput pad until now. A new pad shifts the ones behind it, so
    // an index must not be kept as a lasting reference to a device.
    EXPECT_EQ(manager.GetDevice(0), added[0]) << "XInput pads come before DirectInput pads";
    EXPECT_EQ(manager.GetDevice(0)->GetXInputSlot(), 2);
    manager.Update(1.0f / 60.0f);
    EXPECT_EQ(manager.FindFirstConnectedGamePad(), added[0]);
    auto* data = static_cast<KyGamePadInputDeviceData*>(added[0]->GetData());
    EXPECT_EQ(data->m_buttons, kPadButtonFaceBottom);
    const uint64_t ticks = manager.GetEndTickCount();
    manager.EndTick();
    EXPECT_EQ(manager.GetEndTickCount(), ticks + 1);
    // A name that has been set wins over the built-in one. Codes without a name fall back to the
    // word Key and the number, and that includes 300, which is beyond the 0 to 255 range of
    // virtual keys.
    manager.SetKeyName(65, "Jump key");
    EXPECT_STREQ(manager.GetKeyName(65).CStr(), "Jump key");
    EXPECT_STREQ(manager.GetKeyName(173).CStr(), "Key 173");
    EXPECT_STREQ(manager.GetKeyName(300).CStr(), "Key 300");
    EXPECT_STREQ(manager.GetKeyName(66).CStr(), "B");
}
