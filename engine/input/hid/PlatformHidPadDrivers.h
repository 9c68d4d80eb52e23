#pragma once

#include <cstdint>

#include "engine/input/hid/PlatformHidDeviceDrivers.h"

// The protocol drivers of the Nintendo and PlayStation 4 pads, and the pieces
// of their wire formats that other code and tests check on their own.
extern const PlatformHidDriver kHidDriverSwitchPro;
extern const PlatformHidDriver kHidDriverSwitchDual;
extern const PlatformHidDriver kHidDriverJoyConLeft;
extern const PlatformHidDriver kHidDriverJoyConRight;
extern const PlatformHidDriver kHidDriverPS4;

struct PlatformHidHat
{
    bool m_up = false, m_down = false, m_left = false, m_right = false;
};

// 0 up, then clockwise in eighths to 7 up and left; anything else is released.
PlatformHidHat DecodeHatSwitch(uint8_t value);

// Rumble amplitude codes of the Switch pads (amplitude 0-65535).
uint8_t Switch_EncodeHighAmplitude(uint16_t amplitude);
uint16_t Switch_EncodeLowAmplitude(uint16_t amplitude);
// Stores the six 12-bit values of a nine-byte stick calibration block.
// Blocks that would leave an axis with no range (and so divide by zero when
// a stick is read) are refused; false when nothing was applied.
bool Switch_ApplyStickCalibration(PlatformHidDeviceContext* context, const uint8_t* left, const uint8_t* right,
                                  bool user, uint8_t partnerBit);
// Calibration replies read from the pad's flash (report 0x21); partner is the
// other half of a composite pad when the reply came from it.
void Switch_ProcessSPIRead(PlatformHidDeviceContext* context, PlatformHidDeviceContext* partner,
                           const uint8_t* report);
int32_t Switch_NormalizeSimpleAxis(PlatformHidStickCalibration* calibration, uint16_t raw, int32_t range);

// CRC-32 with zlib's polynomial and conventions; 0 starts a new checksum.
uint32_t HidCrc32(uint32_t running, const uint8_t* bytes, uint32_t length);
