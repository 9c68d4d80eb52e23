#pragma once

#include <cstdint>

#include "engine/input/hid/PlatformHidInput.h"

class KyGamePadInputDeviceData;
class PlatformHidDeviceManager;
struct KyRumbleRequest;
struct PlatformHidDeviceContext;

// Stick calibration of one stick (raw 12-bit units).
struct PlatformHidStickCalibration
{
    uint8_t m_flags = 0;
    float m_scale = 1.0f;
    int16_t m_xCentre = 2048, m_xBelow = -2048, m_xAbove = 2048;
    int16_t m_yCentre = 2048, m_yBelow = -2048, m_yAbove = 2048;
    int16_t m_xMin = -2048, m_xMax = 2048, m_yMin = -2048, m_yMax = 2048;
    int16_t m_range1Min = -2048, m_range1Max = 2048, m_range2Min = -2048, m_range2Max = 2048;
};

// One pad protocol: a constant record per driver.
struct PlatformHidDriver
{
    int32_t m_controllerType;
    bool (*Initialize)(PlatformHidDeviceContext* context);
    // Bytes of the report kept (at most 64), 0 for nothing new, -1 failure, -2 gone.
    int32_t (*ReadReport)(PlatformHidDeviceContext* context, uint8_t* report);
    void (*ParseReport)(const uint8_t* report, PlatformHidStickCalibration* calibration, KyGamePadInputDeviceData* data);
    bool (*BuildRumble)(const KyRumbleRequest& request, uint8_t* output);
    int32_t (*WriteReport)(PlatformHidDeviceContext* context, const uint8_t* report, int32_t length);
};

// The driver state of one pad: its open device, timing and calibration.
struct PlatformHidDeviceContext
{
    static constexpr int64_t kReopenIntervalMs = 500;
    static constexpr int64_t kSettleMs = 100;

    PlatformHidDeviceContext(PlatformHidDeviceManager* manager, PlatformHidDeviceInfo* info);
    ~PlatformHidDeviceContext();
    PlatformHidDeviceContext(const PlatformHidDeviceContext&) = delete;
    PlatformHidDeviceContext& operator=(const PlatformHidDeviceContext&) = delete;

    // Opens the device at most every 500 ms and runs the driver's Initialize
    // 100 ms after an open; true once the pad is ready.
    bool EnsureInitialized(int64_t now);

    PlatformHidDeviceManager* m_manager;
    PlatformHidDeviceFile m_file;
    int64_t m_lastOpenTime = 0;
    int64_t m_now = 0;
    int64_t m_lastReceiveTime = 0;
    const PlatformHidDriver* m_driver = nullptr;
    PlatformHidDeviceContext* m_partner = nullptr;
    PlatformHidStickCalibration m_calibration[2];
};

namespace PlatformHidDeviceDrivers
{
// The driver for the info's id and transport, or null; sets the info's report lengths.
const PlatformHidDriver* GetDriver(PlatformHidDeviceInfo* info);
}  // namespace PlatformHidDeviceDrivers
