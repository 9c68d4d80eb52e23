/*
 * Drives one game pad through DirectInput, turning raw joystick state into pad buttons and sticks,
 * and rumble requests into one constant force. Poll fetches the raw state and, unless asked to
 * clear, has ConvertState run it through the button map that IdentifyDevice picked from the
 * product name and ids. The maps are shared by all pads through g_maps and counted by the
 * constructor and destructor, so a map pointer is valid only while some pad exists. SetRumble
 * keeps its own last request and call count, apart from the polling state.
 */
#include "engine/input/PlatformDInputGamePadInputDevice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(PlatformDInputGamePadInputDevice, KyInputDevice::GetStaticType())

namespace
{
constexpr uint32_t kCentredPov = 0xFFFFFFFFu;
// On the -1000..1000 axis scale, a trigger at 250 counts as pressed and one at 249 does not.
constexpr int32_t kTriggerAxisThreshold = 250;

// The Xbox One pad over Bluetooth: right stick on the rotation axes, triggers on Z and rotation Z.
class BluetoothXboxPadButtonMap final : public PlatformInputPadButtonMap
{
public:
    using PlatformInputPadButtonMap::PlatformInputPadButtonMap;
    void MapAxes(const PlatformJoystickState& state, float& leftX, float& leftY, float& rightX, float& rightY,
                 uint16_t& buttons) const override
    {
        leftX = float(state.m_lX);
        leftY = float(-state.m_lY);
        rightX = float(state.m_lRx);
        rightY = float(-state.m_lRy);
        // This map's button list has no trigger entries, so the triggers come from the axes, as
        // plain on or off, added to the buttons already collected.
        if (state.m_lZ >= kTriggerAxisThreshold)
            buttons |= kPadButtonLeftTrigger;
        if (state.m_lRz >= kTriggerAxisThreshold)
            buttons |= kPadButtonRightTrigger;
    }
};

// One set of maps for all pads; m_users counts the pads that hold it.
struct SharedMaps
{
    PlatformInputPadButtonMap* m_logitech = nullptr;
    PlatformInputPadButtonMap* m_default = nullptr;
    PlatformInputPadButtonMap* m_nyko = nullptr;
    PlatformInputPadButtonMap* m_bluetoothXbox = nullptr;
    PlatformInputPadButtonMap* m_horiS = nullptr;
    int32_t m_users = 0;
};
SharedMaps g_maps;

// Pads told apart by their product name or their vendor and product word.
struct KnownPad
{
    // Product id in the high 16 bits and vendor id in the low: 0x0CE6054C is product 0x0CE6 of
    // vendor 0x054C.
    uint32_t m_productWord;
    // When set, the row matches only if the product name also contains "Bluetooth".
    bool m_bluetoothOnly;
    const char* m_suffix;
    // A member pointer rather than a map pointer, because this constant table exists before
    // AcquireMaps has created any map; IdentifyDevice resolves it against g_maps.
    PlatformInputPadButtonMap* SharedMaps::*m_map;
    int32_t m_controllerType;
};
// Chosen by product name alone, so its zero product word is never compared.
const KnownPad kLogitechPad = {0, false, " (Logitech, DirectInput)", &SharedMaps::m_logitech, kControllerTypeGeneric};
const KnownPad kKnownPads[] = {
    {0x01110E6F, false, " (Playstation 3, DirectInput)", &SharedMaps::m_logitech, kControllerTypePS3},
    {0x004D0F0D, false, " (Playstation 3, DirectInput)", &SharedMaps::m_logitech, kControllerTypePS3},
    {0x0CE6054C, false, " (PlayStation 5, DirectInput)", &SharedMaps::m_logitech, kControllerTypePS5},
    {0x4D01124B, false, " (Nyko, DirectInput)", &SharedMaps::m_nyko, kControllerTypeGeneric},
    {0x00C10F0D, false, " (Hori S, DirectInput)", &SharedMaps::m_horiS, kControllerTypeNxFull},
    {0x02E0045E, true, " (Xbox One Bluetooh, DirectInput)", &SharedMaps::m_bluetoothXbox, kControllerTypeXboxOne},
};

void AcquireMaps()
{
    if (g_maps.m_users++ > 0)
        return;
    // The position in each list is the DirectInput button index: here raw button 0 is the left
    // face button and raw button 1 the bottom one. A mask of 0 makes that button do nothing.
    g_maps.m_logitech = new PlatformInputPadButtonMap(
        {kPadButtonFaceLeft, kPadButtonFaceBottom, kPadButtonFaceRight, kPadButtonFaceTop, kPadButtonLeftBumper,
         kPadButtonRightBumper, kPadButtonLeftTrigger, kPadButtonRightTrigger, kPadButtonBack, kPadButtonStart,
         kPadButtonLeftStick, kPadButtonRightStick, 0},
        13);
    g_maps.m_default = new PlatformInputPadButtonMap(
        {kPadButtonFaceTop, kPadButtonFaceRight, kPadButtonFaceBottom, kPadButtonFaceLeft, kPadButtonLeftTrigger,
         kPadButtonRightTrigger, kPadButtonLeftBumper, kPadButtonRightBumper, kPadButtonBack, kPadButtonStart,
         kPadButtonLeftStick, kPadButtonRightStick, 0},
        13);
    g_maps.m_nyko = new PlatformInputPadButtonMap(
        {kPadButtonFaceBottom, kPadButtonFaceRight, kPadButtonFaceLeft, kPadButtonFaceTop, kPadButtonLeftBumper,
         kPadButtonRightBumper, kPadButtonLeftTrigger, kPadButtonRightTrigger, kPadButtonBack, kPadButtonStart,
         kPadButtonLeftStick, kPadButtonRightStick},
        12);
    g_maps.m_bluetoothXbox = new BluetoothXboxPadButtonMap(
        {kPadButtonFaceBottom, kPadButtonFaceRight, kPadButtonFaceLeft, kPadButtonFaceTop, kPadButtonLeftBumper,
         kPadButtonRightBumper, kPadButtonBack, kPadButtonStart, kPadButtonLeftStick, kPadButtonRightStick, 0},
        11);
    g_maps.m_horiS = new PlatformInputPadButtonMap(
        {kPadButtonFaceLeft, kPadButtonFaceBottom, kPadButtonFaceRight, kPadButtonFaceTop, kPadButtonLeftBumper,
         kPadButtonRightBumper, kPadButtonLeftTrigger, kPadButtonRightTrigger, kPadButtonBack, kPadButtonStart,
         kPadButtonLeftStick, kPadButtonRightStick, 0},
        13);
}

void ReleaseMaps()
{
    if (--g_maps.m_users > 0)
        return;
    delete g_maps.m_logitech;
    delete g_maps.m_default;
    delete g_maps.m_nyko;
    delete g_maps.m_bluetoothXbox;
    delete g_maps.m_horiS;
    // Back to null pointers and zero users, so the getters return null and the next pad builds the
    // maps afresh.
    g_maps = SharedMaps();
}

uint16_t PovButtons(uint32_t pov)
{
    // The hat reports hundredths of a degree clockwise from up, so 4500 is 45 degrees, up and
    // right. Only the eight exact positions match; the centred value falls to the default.
    switch (pov)
    {
    case 0: return kPadButtonUp;
    case 4500: return kPadButtonUp | kPadButtonRight;
    case 9000: return kPadButtonRight;
    case 13500: return kPadButtonDown | kPadButtonRight;
    case 18000: return kPadButtonDown;
    case 22500: return kPadButtonDown | kPadButtonLeft;
    case 27000: return kPadButtonLeft;
    case 31500: return kPadButtonUp | kPadButtonLeft;
    default: return 0;
    }
}

// 500 becomes 0.5, and a raw value beyond 1000 in either direction stops at 1 or -1.
float StickAxis(float raw) { return std::clamp(raw / 1000.0f, -1.0f, 1.0f); }
}  // namespace

// The count is capped at 16, the size of m_entries. Surplus masks are dropped, and positions left
// unfilled stay 0 and so press nothing.
PlatformInputPadButtonMap::PlatformInputPadButtonMap(std::initializer_list<uint16_t> entries, uint32_t count)
    : m_entryCount(std::min<uint32_t>(count, 16)), m_entriesFilled(0)
{
    for (uint16_t mask : entries)
    {
        if (m_entriesFilled < m_entryCount)
            m_entries[m_entriesFilled++] = mask;
    }
}

void PlatformInputPadButtonMap::MapAxes(const PlatformJoystickState& state, float& leftX, float& leftY, float& rightX,
                                        float& rightY, uint16_t&) const
{
    leftX = float(state.m_lX);
    leftY = float(-state.m_lY);
    rightX = float(state.m_lZ);
    rightY = float(-state.m_lRz);
}

void PlatformInputPadButtonMap::MapButton(uint32_t index, bool pressed, uint16_t& buttons) const
{
    // ConvertState offers 32 button indices while a map holds at most 16, so this test keeps the
    // lookup inside the array.
    if (index >= m_entryCount)
        return;
    if (pressed)
        buttons = uint16_t(buttons | m_entries[index]);
    else
        buttons = uint16_t(buttons & ~m_entries[index]);
}

const PlatformInputPadButtonMap* PlatformDInputGamePadInputDevice::GetDefaultMap() { return g_maps.m_default; }
const PlatformInputPadButtonMap* PlatformDInputGamePadInputDevice::GetLogitechMap() { return g_maps.m_logitech; }
const PlatformInputPadButtonMap* PlatformDInputGamePadInputDevice::GetNykoMap() { return g_maps.m_nyko; }
const PlatformInputPadButtonMap* PlatformDInputGamePadInputDevice::GetBluetoothXboxMap() { return g_maps.m_bluetoothXbox; }
const PlatformInputPadButtonMap* PlatformDInputGamePadInputDevice::GetHoriSMap() { return g_maps.m_horiS; }

PlatformDInputGamePadInputDevice::PlatformDInputGamePadInputDevice(PlatformDirectInputDefs::DeviceEntry* entry)
    : m_entry(entry)
{
    AcquireMaps();
    // The map stays null here; the first ConvertState identifies the pad if nobody has done so
    // before.
    SetConnected(true);
    m_controllerType = kControllerTypeGeneric;
    // The inherited pointer refers to this object's own data, so what ConvertState writes is seen
    // through it.
    m_data = &m_padData;
}

PlatformDInputGamePadInputDevice::~PlatformDInputGamePadInputDevice() { ReleaseMaps(); }

void PlatformDInputGamePadInputDevice::UseGenericMap()
{
    m_name.Append(" (Generic, DirectInput)");
    m_map = g_maps.m_default;
}

void PlatformDInputGamePadInputDevice::IdentifyDevice()
{
    // Reset on each call, as Poll may identify the pad repeatedly and the suffixes would otherwise
    // pile up.
    m_name = "<unknown>";
    if (m_entry == nullptr)
    {
        UseGenericMap();
        return;
    }
    if (m_entry->m_device == nullptr)
        return;
    std::string product;
    if (m_entry->m_device->GetProductName(product) != 0)
    {
        UseGenericMap();
        return;
    }
    m_name = product.c_str();
    const KnownPad* known = nullptr;
    // The name is tested before the ids, so a match here takes the Logitech map whatever the
    // product word.
    if (product.find("Logitech") != std::string::npos || product.find("Saitek") != std::string::npos)
    {
        known = &kLogitechPad;
    }
    else
    {
        const bool bluetooth = product.find("Bluetooth") != std::string::npos;
        // A pad with word 0x02E0045E whose name lacks "Bluetooth" matches no row and gets the
        // generic map.
        for (const KnownPad& pad : kKnownPads)
            if (pad.m_productWord == m_entry->m_productWord && (bluetooth || !pad.m_bluetoothOnly))
                known = &pad;
    }
    if (known == nullptr)
    {
        UseGenericMap();
        return;
    }
    m_name.Append(known->m_suffix);
    m_map = g_maps.*(known->m_map);
    m_controllerType = known->m_controllerType;
}

void PlatformDInputGamePadInputDevice::Poll(bool clear)
{
    m_raw = PlatformJoystickState();
    // A hat value of 0 means up, so a zeroed state alone would read as a held direction.
    for (uint32_t& pov : m_raw.m_pov)
        pov = kCentredPov;
    if (clear)
        m_padData.Clear();
    IPlatformJoystickDevice* device = m_entry ? m_entry->m_device : nullptr;
    if (device == nullptr)
    {
        SetConnected(false);
        return;
    }
    // Even if Acquire succeeds, this poll reports the pad as disconnected; its state is read by
    // the next one.
    if (device->Poll() < 0)
    {
        // At most a few tries per poll: a pad that stays lost is tried again next frame.
        for (int attempt = 0; attempt < 4 && device->Acquire() == kPadResultInputLost; ++attempt)
        {
        }
        IdentifyDevice();
        SetConnected(false);
        return;
    }
    if (device->GetState(m_raw) < 0)
    {
        SetConnected(false);
        return;
    }
    // A clearing poll still reads the device, which settles the connected flag, but leaves the pad
    // data cleared.
    if (!clear)
        ConvertState();
    SetConnected(true);
}

void PlatformDInputGamePadInputDevice::ConvertState()
{
    uint16_t buttons = 0;
    if (m_map == nullptr)
        IdentifyDevice();
    // Left unset, so both branches below, and each MapAxes override, must write all four.
    float leftX, leftY, rightX, rightY;
    if (m_entry != nullptr && m_map != nullptr)
    {
        for (uint32_t i = 0; i < 32; ++i)
        {
            // The high bit of a button byte means pressed. Released buttons need no call, since
            // the mask starts at 0.
            if (m_raw.m_buttons[i] & 0x80)
                m_map->MapButton(i, true, buttons);
        }
        m_map->MapAxes(m_raw, leftX, leftY, rightX, rightY, buttons);
    }
    else
    {
        leftX = float(m_raw.m_lX);
        leftY = float(-m_raw.m_lY);
        rightX = float(m_raw.m_lZ);
        rightY = float(-m_raw.m_lRz);
    }
    buttons = uint16_t(buttons | PovButtons(m_raw.m_pov[0]));
    m_padData.m_buttons = buttons;
    m_padData.m_leftX = StickAxis(leftX);
    m_padData.m_leftY = StickAxis(leftY);
    m_padData.m_rightX = StickAxis(rightX);
    m_padData.m_rightY = StickAxis(rightY);
}

void PlatformDInputGamePadInputDevice::SetRumble(const KyRumbleRequest& request)
{
    if (m_entry == nullptr || !m_entry->m_hasEffect || m_entry->m_device == nullptr)
        return;
    ++m_rumbleCalls;
    // An unchanged request is dropped for 119 calls and sent again on the 120th; a changed one
    // goes out at once.
    if (request == m_lastRumble && m_rumbleCalls < kRumbleResendCalls)
        return;
    m_rumbleCalls = 0;
    m_lastRumble = request;
    const float strong = KyClampRumbleStrength(request.m_slow + (request.m_left + request.m_right) * 0.4f);
    const float weak = KyClampRumbleStrength(request.m_fast);
    // Both motors become one force, the stronger winning, with 5000 as the most. A slow strength
    // of 0.5 with the others at 0 gives 2500.
    const int32_t m = int32_t(std::max(strong, weak) * 0.5f * 10000.0f);
    int32_t directions[2] = {0, 0};
    int32_t magnitude = m;
    if (m_entry->m_actuators != 1)
    {
        directions[0] = m;
        directions[1] = m;
        // With two actuators the force lies on the diagonal, so its length is the root of the
        // summed squares: 2500 on both axes gives 3535.
        magnitude = int32_t(std::sqrt(2.0 * double(m) * double(m)));
    }
    m_entry->m_device->SetConstantForce(m_entry->m_actuators, directions, magnitude);
}
