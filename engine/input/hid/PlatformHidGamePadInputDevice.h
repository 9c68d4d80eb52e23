/*
 * Declares a pad device whose input, rumble and connection state pass through one driver context
 * tied to the manager's record of the pad.
 */
#pragma once

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/hid/PlatformHidDeviceDrivers.h"

// A HID pad that the game drives through its own protocol driver.
class PlatformHidGamePadInputDevice : public KyInputDevice
{
public:
    static constexpr int64_t kRumbleWriteIntervalMs = 30;
    // Longer than the write interval, so a change sent at 1000 ms can be repeated at 1030, 1060
    // and 1090 ms.
    static constexpr int64_t kRumbleRepeatWindowMs = 100;

    PlatformHidGamePadInputDevice(PlatformHidDeviceInfo* info, PlatformHidDeviceManager* manager);
    ~PlatformHidGamePadInputDevice() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool clear) override;
    void SetRumble(const KyRumbleRequest& request) override;
    KyStringFixed<64> GetName() const override;

    PlatformHidDeviceContext& GetContext() { return m_context; }
    PlatformHidDeviceInfo* GetInfo() const { return m_context.m_file.m_info; }
    const KyGamePadInputDeviceData& GetPadData() const { return m_padData; }

private:
    // Owned buffer of 64 bytes, the most a driver's ReadReport may keep.
    uint8_t* m_report;
    KyGamePadInputDeviceData m_padData;
    PlatformHidDeviceContext m_context;
    int64_t m_lastRumbleWrite = 0;
    int64_t m_lastRumbleChange = 0;
    // Starts unequal to an all-zero request, so a first request for no rumble counts as a change.
    KyRumbleRequest m_lastRumble{0.0001f, 0.0f, 0.0f, 0.0f};
};
