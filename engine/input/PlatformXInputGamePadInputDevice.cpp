/*
 * Reads XInput pads through the pad backend and turns their state into the engine's pad data. The
 * PlatformXInput functions guard each backend call with g_loaded, which Initialize sets. The
 * manager counts good polls for free slots; once FindFreeConnectedSlot returns a slot, the caller
 * gets its type and passes both to CreateDevice. From then on the device polls that slot itself,
 * and the manager skips it until DestroyDevice frees it.
 */
#include "engine/input/PlatformXInputGamePadInputDevice.h"

#include <algorithm>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/PlatformDirectInput.h"
#include "engine/input/hid/PlatformHidInput.h"

KY_DEFINE_TYPE_RECORD(PlatformXInputGamePadInputDevice, KyInputDevice::GetStaticType())

namespace
{
bool g_loaded = false;
bool g_hasExtended = false;
}  // namespace

namespace PlatformXInput
{
bool Initialize()
{
    if (g_loaded)
        return true;
    // A local, so a failed load leaves both globals as they were; the next call tries again and
    // logs again.
    bool extended = false;
    if (!PlatformPadBackend::Get()->LoadXInput(extended))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformXInput::Initialize", "Unable to load XInput");
        return false;
    }
    g_hasExtended = extended;
    g_loaded = true;
    return true;
}

bool IsLoaded() { return g_loaded; }

void Reset()
{
    g_loaded = false;
    g_hasExtended = false;
}

uint32_t GetState(uint32_t slot, PlatformXInputState& state)
{
    return g_loaded ? PlatformPadBackend::Get()->GetXInputState(slot, state) : uint32_t(kPadResultFail);
}

int32_t SetState(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor)
{
    return g_loaded ? PlatformPadBackend::Get()->SetXInputState(slot, leftMotor, rightMotor) : kPadResultFail;
}

uint32_t GetCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product)
{
    // The extended function is optional in the library, so it has a flag of its own.
    if (!g_loaded || !g_hasExtended)
        return uint32_t(kPadResultFail);
    return PlatformPadBackend::Get()->GetXInputCapabilitiesEx(slot, vendor, product);
}
}  // namespace PlatformXInput

PlatformXInputGamePadInputDevice::PlatformXInputGamePadInputDevice(uint32_t slot, int32_t type) : m_slot(slot)
{
    SetConnected(true);
    // An unknown type is treated as an Xbox 360 pad, so the name and type are usable.
    m_controllerType = type == kControllerTypeInvalid ? kControllerTypeXbox360 : type;
    m_data = &m_padData;
}

void PlatformXInputGamePadInputDevice::Poll(bool clear)
{
    // Reset first so that a failed read leaves no old buttons in m_state.
    m_state = PlatformXInputState();
    if (PlatformXInput::GetState(m_slot, m_state) != 0)
    {
        // The data keeps what it held until a clearing poll or the pad's return.
        SetConnected(false);
    }
    else
    {
        SetConnected(true);
        ConvertState(m_state, m_padData);
    }
    // Clears after the read, so the connection state is still brought up to date.
    if (clear)
        m_padData.Clear();
}

void PlatformXInputGamePadInputDevice::ConvertState(const PlatformXInputState& state, KyGamePadInputDeviceData& data)
{
    // The low ten bits are taken over as they are; the four face buttons lie above them and are
    // mapped one by one below.
    uint16_t buttons = uint16_t(state.m_buttons & 0x03FF);
    // Triggers also act as buttons: a value of 63 is still released, 64 is pressed.
    if (state.m_leftTrigger > kTriggerThreshold)
        buttons |= kPadButtonLeftTrigger;
    if (state.m_rightTrigger > kTriggerThreshold)
        buttons |= kPadButtonRightTrigger;
    if (state.m_buttons & kXInputA)
        buttons |= kPadButtonFaceBottom;
    if (state.m_buttons & kXInputB)
        buttons |= kPadButtonFaceRight;
    if (state.m_buttons & kXInputX)
        buttons |= kPadButtonFaceLeft;
    if (state.m_buttons & kXInputY)
        buttons |= kPadButtonFaceTop;
    data.m_buttons = buttons;
    // The range is lopsided: 32767 gives 1.0, but -32768 would give slightly less than -1.0
    // without the clamp.
    auto axis = [](int16_t value) { return std::clamp(float(value) / 32767.0f, -1.0f, 1.0f); };
    data.m_leftX = axis(state.m_thumbLX);
    data.m_leftY = axis(state.m_thumbLY);
    data.m_rightX = axis(state.m_thumbRX);
    data.m_rightY = axis(state.m_thumbRY);
}

void PlatformXInputGamePadInputDevice::SetRumble(const KyRumbleRequest& request)
{
    ++m_rumbleCalls;
    // XInput has no trigger motors: they fold into the low-frequency motor at 40 %.
    const float slow = KyClampRumbleStrength(request.m_slow + (request.m_left + request.m_right) * 0.4f);
    const float fast = KyClampRumbleStrength(request.m_fast);
    const uint16_t left = uint16_t(slow * 65535.0f);
    const uint16_t right = uint16_t(fast * 65535.0f);
    // Unchanged values are not sent again until the 120th call since the last send, which repeats
    // them in case the pad has lost them. The count restarts with each send, even a failed one.
    if (m_rumbleCalls < kRumbleResendCalls && left == m_lastLeftMotor && right == m_lastRightMotor)
        return;
    m_lastLeftMotor = left;
    m_lastRightMotor = right;
    m_rumbleCalls = 0;
    if (PlatformXInput::SetState(m_slot, left, right) < 0)
        KyLog(kLogWarning, g_logChannelDefault, "PlatformXInputGamePadInputDevice::SetRumble", "Failed to set rumble state");
}

KyStringFixed<64> PlatformXInputGamePadInputDevice::GetName() const
{
    KyStringFixed<64> name(KyInputDeviceUtils::GetControllerTypeName(m_controllerType));
    name.Append(" (XInput)");
    return name;
}

PlatformXInputDeviceManager::PlatformXInputDeviceManager() { PlatformXInput::Initialize(); }

// Meant to be called regularly, as each call adds at most one good poll per free slot. Returns
// kSlotCount when no slot is ready, a value CreateDevice refuses.
uint32_t PlatformXInputDeviceManager::FindFreeConnectedSlot()
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_inUse[slot])
            continue;
        PlatformXInputState state;
        if (PlatformXInput::GetState(slot, state) != 0)
        {
            // One failed read starts the count over, so a pad with a shaky connection is not
            // adopted.
            m_goodPolls[slot] = 0;
            continue;
        }
        // The count stays at its limit until CreateDevice resets it, so an unclaimed slot is
        // returned again. Slots after it are not polled in that call.
        if (++m_goodPolls[slot] >= kPollsToAdopt)
            return slot;
    }
    return kSlotCount;
}

int32_t PlatformXInputDeviceManager::GetControllerType(uint32_t slot)
{
    uint16_t vendor = 0, product = 0;
    if (PlatformXInput::GetCapabilitiesEx(slot, vendor, product) == 0)
    {
        const int32_t type = PlatformHidInput::GetControllerType(vendor, product);
        if (type != kControllerTypeInvalid)
            return type;
    }
    // This fallback does not depend on the slot: without usable ids, each slot gets the type of
    // the first XInput pad found there.
    return PlatformDirectInput::GetInstance()->GetFirstXInputControllerType();
}

PlatformXInputGamePadInputDevice* PlatformXInputDeviceManager::CreateDevice(uint32_t slot, int32_t type)
{
    if (slot >= kSlotCount)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformXInputDeviceManager::CreateDevice", "invalid id %d", int(slot));
        return nullptr;
    }
    if (m_inUse[slot])
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformXInputDeviceManager::CreateDevice", "id already in use");
        return nullptr;
    }
    auto* device = new (std::nothrow) PlatformXInputGamePadInputDevice(slot, type);
    if (device == nullptr)
        KyLog(kLogError, g_logChannelDefault, "PlatformXInputDeviceManager::CreateDevice", "failed to allocate for id %d",
              int(slot));
    m_inUse[slot] = true;
    // After the device is destroyed, the slot has to earn its 200 polls anew.
    m_goodPolls[slot] = 0;
    return device;
}

void PlatformXInputDeviceManager::DestroyDevice(PlatformXInputGamePadInputDevice* device)
{
    if (device == nullptr)
        return;
    // Read before the delete; freeing the slot lets FindFreeConnectedSlot consider it again.
    const int32_t slot = device->GetXInputSlot();
    if (slot >= 0 && slot < int32_t(kSlotCount))
        m_inUse[slot] = false;
    delete device;
}
