#pragma once

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "platform/input/PlatformPadBackend.h"

namespace PlatformXInput
{
// Binds the pad library once; false (with one ERROR line) when there is none,
// in which case every pad read fails and every rumble is refused.
bool Initialize();
bool IsLoaded();
// Forgets the binding (tests that change the backend).
void Reset();
uint32_t GetState(uint32_t slot, PlatformXInputState& state);
int32_t SetState(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor);
// 0 with the vendor and product, else a failure (also without the extended function).
uint32_t GetCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product);
}  // namespace PlatformXInput

// An XInput pad in one of the four user slots (an SDL game controller here).
class PlatformXInputGamePadInputDevice : public KyInputDevice
{
public:
    static constexpr uint8_t kTriggerThreshold = 63;
    static constexpr int32_t kRumbleResendCalls = 120;

    PlatformXInputGamePadInputDevice(uint32_t slot, int32_t type);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool clear) override;
    void SetRumble(const KyRumbleRequest& request) override;
    KyStringFixed<64> GetName() const override;
    int32_t GetXInputSlot() const override { return int32_t(m_slot); }

    static void ConvertState(const PlatformXInputState& state, KyGamePadInputDeviceData& data);
    const KyGamePadInputDeviceData& GetPadData() const { return m_padData; }

private:
    uint32_t m_slot;
    PlatformXInputState m_state;
    uint16_t m_lastLeftMotor = 0;
    uint16_t m_lastRightMotor = 0;
    KyGamePadInputDeviceData m_padData;
    int32_t m_rumbleCalls = 0;
};

// Owns the four slots and decides when a slot holds a newly connected pad:
// after 200 successful polls in a row.
class PlatformXInputDeviceManager
{
public:
    static constexpr uint32_t kSlotCount = 4;
    static constexpr uint32_t kPollsToAdopt = 200;

    PlatformXInputDeviceManager();

    uint32_t FindFreeConnectedSlot();
    int32_t GetControllerType(uint32_t slot);
    PlatformXInputGamePadInputDevice* CreateDevice(uint32_t slot, int32_t type);
    void DestroyDevice(PlatformXInputGamePadInputDevice* device);

private:
    bool m_inUse[kSlotCount] = {};
    uint32_t m_goodPolls[kSlotCount] = {};
};
