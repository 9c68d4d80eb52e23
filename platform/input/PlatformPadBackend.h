#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Game pads as the XInput and DirectInput pad code sees them. The real backend
// is SDL2: its game controllers stand in for XInput's four user slots, its
// other joysticks for DirectInput devices. Pads that the game's own HID drivers
// serve are never offered here. Tests install a fake.

// Status values in the XInput and DirectInput manner.
constexpr uint32_t kPadErrorDeviceNotConnected = 1167;
constexpr int32_t kPadResultFail = int32_t(0x80004005u);       // E_FAIL
constexpr int32_t kPadResultInputLost = int32_t(0x8007001Eu);  // DIERR_INPUTLOST
constexpr int32_t kPadResultNotAcquired = int32_t(0x8007000Cu);

// XINPUT_STATE: buttons in XInput's bits, triggers 0-255, thumbs with y up.
struct PlatformXInputState
{
    uint32_t m_packetNumber = 0;
    uint16_t m_buttons = 0;
    uint8_t m_leftTrigger = 0;
    uint8_t m_rightTrigger = 0;
    int16_t m_thumbLX = 0;
    int16_t m_thumbLY = 0;
    int16_t m_thumbRX = 0;
    int16_t m_thumbRY = 0;
};

// XInput's button bits.
enum PlatformXInputButton : uint16_t
{
    kXInputDpadUp = 0x0001,
    kXInputDpadDown = 0x0002,
    kXInputDpadLeft = 0x0004,
    kXInputDpadRight = 0x0008,
    kXInputStart = 0x0010,
    kXInputBack = 0x0020,
    kXInputLeftThumb = 0x0040,
    kXInputRightThumb = 0x0080,
    kXInputLeftShoulder = 0x0100,
    kXInputRightShoulder = 0x0200,
    kXInputA = 0x1000,
    kXInputB = 0x2000,
    kXInputX = 0x4000,
    kXInputY = 0x8000,
};

// DIJOYSTATE: axes in -1000..1000, hats in hundredths of a degree clockwise
// from up (0xFFFFFFFF centred), buttons held when bit 7 is set.
struct PlatformJoystickState
{
    int32_t m_lX = 0, m_lY = 0, m_lZ = 0;
    int32_t m_lRx = 0, m_lRy = 0, m_lRz = 0;
    int32_t m_sliders[2] = {};
    uint32_t m_pov[4] = {};
    uint8_t m_buttons[32] = {};
};
static_assert(sizeof(PlatformJoystickState) == 80);

// One attached joystick as the enumeration lists it.
struct PlatformJoystickInstance
{
    uint8_t m_instanceGuid[16] = {};
    // product << 16 | vendor: the first word of a DirectInput product GUID.
    uint32_t m_productWord = 0;
    // Low byte: 0x14 joystick, 0x15 gamepad, 0x16 driving, 0x17 flight, 0x1C supplemental.
    uint32_t m_deviceType = 0x15;
};

// An opened joystick; results are 0 or a negative status.
class IPlatformJoystickDevice
{
public:
    virtual ~IPlatformJoystickDevice() = default;
    virtual int32_t Poll() = 0;
    virtual int32_t Acquire() = 0;
    virtual int32_t GetState(PlatformJoystickState& state) = 0;
    virtual int32_t GetProductName(std::string& name) = 0;
    virtual uint32_t GetActuatorCount() = 0;
    virtual bool CreateConstantForce() = 0;
    // Constant force over axisCount axes (1 or 2) with the given Cartesian
    // directions and magnitude 0..10000.
    virtual int32_t SetConstantForce(uint32_t axisCount, const int32_t directions[2], int32_t magnitude) = 0;
};

class IPlatformPadBackend
{
public:
    virtual ~IPlatformPadBackend() = default;

    // XInput stand-in. False when no pad library can be had; hasExtended tells
    // whether vendor and product ids can be asked for.
    virtual bool LoadXInput(bool& hasExtended) = 0;
    // 0 and the state of the pad in the slot, or kPadErrorDeviceNotConnected.
    virtual uint32_t GetXInputState(uint32_t slot, PlatformXInputState& state) = 0;
    // Motor speeds 0..65535; 0 or a negative status.
    virtual int32_t SetXInputState(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor) = 0;
    virtual uint32_t GetXInputCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product) = 0;

    // DirectInput stand-in: the ids of the pads served as XInput pads, the
    // attached joysticks, and opening one of them (owned by the caller).
    virtual void ListXInputDeviceIds(std::vector<std::pair<uint16_t, uint16_t>>& vendorProduct) = 0;
    virtual void EnumJoysticks(std::vector<PlatformJoystickInstance>& joysticks) = 0;
    virtual IPlatformJoystickDevice* CreateJoystick(const PlatformJoystickInstance& instance) = 0;
};

namespace PlatformPadBackend
{
// The installed backend, else the SDL backend.
IPlatformPadBackend* Get();
// Installs a backend (not owned); null goes back to SDL.
void Set(IPlatformPadBackend* backend);
// True for vendor and product ids that the game's HID drivers serve
// (PlayStation 4 and Switch pads); the SDL backend leaves those alone.
bool IsHidServedPad(uint16_t vendor, uint16_t product);
}  // namespace PlatformPadBackend
