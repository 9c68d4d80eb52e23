#pragma once

#include <cstdint>
#include <list>
#include <set>

#include "engine/core/KySingleton.h"
#include "platform/input/PlatformPadBackend.h"

namespace PlatformDirectInputDefs
{
// One attached pad that DirectInput serves.
struct DeviceEntry
{
    IPlatformJoystickDevice* m_device = nullptr;
    bool m_hasEffect = false;
    uint8_t m_instanceGuid[16] = {};
    uint32_t m_productWord = 0;  // product << 16 | vendor
    uint32_t m_actuators = 0;
    bool m_handedOut = false;
    bool m_setUp = false;
};
}  // namespace PlatformDirectInputDefs

// The DirectInput stand-in: finds the pads served as XInput pads so that it
// leaves them alone, enumerates the remaining joysticks once (when the engine
// window is built) and sets each up.
class PlatformDirectInput : public KySingleton<PlatformDirectInput>
{
public:
    PlatformDirectInput() = default;
    virtual ~PlatformDirectInput();

    // 0 on success; the only enumeration of the run.
    int32_t InitDirectInput();
    int32_t SetupXInputDevice();
    int32_t SetupDirectInputDevices();
    // The first set-up entry not handed out yet (now handed out), or null.
    PlatformDirectInputDefs::DeviceEntry* GetNextNewDevice();

    int32_t GetFirstXInputControllerType() const { return m_firstXInputType; }
    bool IsInitialised() const { return m_initialised != 0; }
    const std::list<PlatformDirectInputDefs::DeviceEntry>& GetEntries() const { return m_entries; }

private:
    void OnDeviceEnumerated(const PlatformJoystickInstance& instance);

    std::set<uint32_t> m_xinputIds;  // product << 16 | vendor
    int32_t m_firstXInputType = 0;
    std::list<PlatformDirectInputDefs::DeviceEntry> m_entries;
    int32_t m_initialised = 0;
};
