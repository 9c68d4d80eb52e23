/*
 * Finds the joysticks DirectInput should serve and keeps one DeviceEntry for each. InitDirectInput
 * gathers the XInput pads' ids first, because the joystick enumeration uses them to skip pads
 * already served there. Accepted joysticks are set up once and then handed out once by
 * GetNextNewDevice. Enumerating again adds only new instances, since known ones are recognised by
 * their instance GUID.
 */
#include "engine/input/PlatformDirectInput.h"

#include <cstring>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/hid/PlatformHidInput.h"

namespace
{
// Matches the two-element direction array that the pad's SetRumble passes along.
constexpr uint32_t kMaxActuators = 2;
constexpr uint32_t kDeviceTypeSupplemental = 0x1C;
}  // namespace

PlatformDirectInput::~PlatformDirectInput()
{
    // The entries own their devices, and pads hold pointers to entries, so no pad may use its
    // entry after this.
    for (PlatformDirectInputDefs::DeviceEntry& entry : m_entries)
        delete entry.m_device;
    m_entries.clear();
    m_xinputIds.clear();
}

int32_t PlatformDirectInput::InitDirectInput()
{
    KyLog(kLogStatus, g_logChannelStartup, "PlatformDirectInput::InitDirectInput", "calling SetupXInputDevice");
    int32_t result = SetupXInputDevice();
    if (result < 0)
    {
        KyLog(kLogError, g_logChannelStartup, "PlatformDirectInput::InitDirectInput", "failed SetupXInputDevice 0x%x",
              unsigned(result));
        return result;
    }
    KyLog(kLogStatus, g_logChannelStartup, "PlatformDirectInput::InitDirectInput", "calling SetupDirectInputDevice");
    result = SetupDirectInputDevices();
    if (result < 0)
    {
        KyLog(kLogError, g_logChannelStartup, "PlatformDirectInput::InitDirectInput", "failed SetupDirectInputDevice 0x%x",
              unsigned(result));
        return result;
    }
    m_initialised = 1;
    return 0;
}

int32_t PlatformDirectInput::SetupXInputDevice()
{
    std::vector<std::pair<uint16_t, uint16_t>> ids;
    PlatformPadBackend::Get()->ListXInputDeviceIds(ids);
    for (const auto& [vendor, product] : ids)
    {
        // Same layout as a joystick's product word, so the two compare directly: vendor 0x045E and
        // product 0x02E0 give 0x02E0045E.
        const uint32_t id = (uint32_t(product) << 16) | vendor;
        if (!m_xinputIds.insert(id).second)
            continue;
        // The size is 1 only just after the first insertion, so later pads leave the stored type
        // alone.
        if (m_xinputIds.size() == 1)
        {
            const int32_t type = PlatformHidInput::GetControllerType(vendor, product);
            m_firstXInputType = type == kControllerTypeInvalid ? 0 : type;
        }
    }
    return 0;
}

int32_t PlatformDirectInput::SetupDirectInputDevices()
{
    std::vector<PlatformJoystickInstance> joysticks;
    PlatformPadBackend::Get()->EnumJoysticks(joysticks);
    for (const PlatformJoystickInstance& instance : joysticks)
        OnDeviceEnumerated(instance);
    for (PlatformDirectInputDefs::DeviceEntry& entry : m_entries)
    {
        if (entry.m_setUp)
            continue;
        if (entry.m_device == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformDirectInput::SetupDirectInputDevices", "SetDataFormat failed");
            continue;
        }
        entry.m_actuators = entry.m_device->GetActuatorCount();
        if (entry.m_actuators > kMaxActuators)
            entry.m_actuators = kMaxActuators;
        // No effect is created without an actuator; SetRumble does nothing while this flag is
        // false.
        entry.m_hasEffect = entry.m_actuators > 0 && entry.m_device->CreateConstantForce();
        entry.m_device->Acquire();
        entry.m_setUp = true;
    }
    return 0;
}

void PlatformDirectInput::OnDeviceEnumerated(const PlatformJoystickInstance& instance)
{
    // Pads the HID drivers serve, pads served as XInput pads and supplemental
    // devices (pedals and the like) are not DirectInput's.
    if (PlatformHidInput::IsSupportedProductGuid(instance.m_productWord))
        return;
    if (m_xinputIds.count(instance.m_productWord) != 0)
        return;
    // Only the low byte holds the device type, so 0x021C counts as supplemental as well.
    if ((instance.m_deviceType & 0xFF) == kDeviceTypeSupplemental)
        return;
    for (const PlatformDirectInputDefs::DeviceEntry& entry : m_entries)
    {
        // Compared by instance, not product, so two pads of the same model both get an entry.
        if (std::memcmp(entry.m_instanceGuid, instance.m_instanceGuid, sizeof(entry.m_instanceGuid)) == 0)
            return;
    }
    IPlatformJoystickDevice* device = PlatformPadBackend::Get()->CreateJoystick(instance);
    if (device == nullptr)
        return;
    PlatformDirectInputDefs::DeviceEntry entry;
    entry.m_device = device;
    entry.m_productWord = instance.m_productWord;
    std::memcpy(entry.m_instanceGuid, instance.m_instanceGuid, sizeof(entry.m_instanceGuid));
    m_entries.push_back(entry);
}

PlatformDirectInputDefs::DeviceEntry* PlatformDirectInput::GetNextNewDevice()
{
    for (PlatformDirectInputDefs::DeviceEntry& entry : m_entries)
    {
        // Each call gives out one entry, so a caller repeats it until null. The pad keeps the
        // pointer, so entries must stay in place while it lives.
        if (entry.m_setUp && !entry.m_handedOut)
        {
            entry.m_handedOut = true;
            return &entry;
        }
    }
    return nullptr;
}
