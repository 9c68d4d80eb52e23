#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCoreObject.h"
#include "engine/core/KyStringFixed.h"

class KyInputDeviceData;

// Pad families (KyControllerType values); -1 until a pad identifies itself.
enum KyControllerType : int32_t
{
    kControllerTypeInvalid = -1,
    kControllerTypeXbox360 = 0,
    kControllerTypeXboxOne = 1,
    kControllerTypeXboxSeries = 2,
    kControllerTypePS3 = 3,
    kControllerTypePS4 = 4,
    kControllerTypePS5 = 5,
    kControllerTypeSteam = 6,
    kControllerTypeGeneric = 7,
    kControllerTypeNxHandheld = 8,
    kControllerTypeNxFull = 9,
    kControllerTypeNxJoyDual = 10,
    kControllerTypeNxJoyLeft = 11,
    kControllerTypeNxJoyRight = 12,
};

// Motor intensities 0..1: slow (low-frequency), fast (high-frequency), and the
// two trigger motors. Pads fold the motors they lack as each family says.
struct KyRumbleRequest
{
    float m_slow = 0.0f;
    float m_fast = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;

    bool operator==(const KyRumbleRequest&) const = default;
};

// A motor strength as the motors take it: within 0..1, and 0 for a value that
// is no number.
inline float KyClampRumbleStrength(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// A source of player input. Devices are created by the platform device
// managers, polled once per frame on the game thread and destroyed at
// shutdown; the rest of the game reads only their data.
class KyInputDevice : public KyCoreObject
{
public:
    static constexpr uint8_t kFlagConnected = 0x01;

    // Called with (user data, the device) from the base destructor; by then the
    // concrete device is gone, so the pointer is only a key.
    using DestructionListeners = KyCallbackList<KyInputDevice*>;

    KyInputDevice() = default;
    ~KyInputDevice() override;
    KyInputDevice(const KyInputDevice&) = delete;
    KyInputDevice& operator=(const KyInputDevice&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Reads the hardware into the data; with clear the data ends up empty.
    virtual void Poll(bool clear) = 0;
    // Forgets what was accumulated since the last poll.
    virtual void ClearFrameState() {}
    virtual void SetRumble(const KyRumbleRequest& request) = 0;
    // 0x00RRGGBB.
    virtual void SetLight(uint32_t colour) { (void)colour; }
    virtual KyStringFixed<64> GetName() const;
    // The XInput user index 0-3 of an XInput pad, -1 for every other device.
    virtual int32_t GetXInputSlot() const { return -1; }

    bool IsConnected() const { return (m_flags & kFlagConnected) != 0; }
    void SetConnected(bool connected)
    {
        m_flags = connected ? uint8_t(m_flags | kFlagConnected) : uint8_t(m_flags & ~kFlagConnected);
    }
    int32_t GetControllerType() const { return m_controllerType; }
    KyInputDeviceData* GetData() const { return m_data; }
    DestructionListeners& GetDestructionListeners() { return m_destructionListeners; }

protected:
    DestructionListeners m_destructionListeners;
    uint8_t m_flags = 0;
    int32_t m_controllerType = kControllerTypeInvalid;
    KyInputDeviceData* m_data = nullptr;
};

namespace KyInputDeviceUtils
{
// The family's display name; "Invalid" outside 0-12.
const char* GetControllerTypeName(int32_t type);
// False for a negative type, else bit (type mod 32) of the mask.
bool IsControllerTypeInMask(uint32_t mask, int32_t type);
// The Nintendo families (8-12).
bool IsNxControllerType(int32_t type);
}  // namespace KyInputDeviceUtils
