#pragma once

#include <cstdint>

#include "engine/input/hid/PlatformHidDeviceDrivers.h"

// The protocol drivers of the Nintendo and PlayStation 4 pads, and the parts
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
// The d-pad buttons of a hat switch value.
uint16_t HatSwitchButtons(uint8_t value);

// The size of a pad's input report as the drivers keep it; longer reads are cut.
constexpr int32_t kHidPadReportSize = 64;

// Reads the device's next report. A failed read (negative) and a report
// shorter than the device's are logged under function; false when bytes is
// one of those and is to be handed back as is, true for a whole report or
// nothing (0).
bool HidReadWholeReport(PlatformHidDeviceFile& file, const char* function, int32_t& bytes);
// Reads the rest of what the device queued, so that only the latest report
// is kept; the first report (bytes long) is in the file's read buffer.
// Returns the kept size, at most kHidPadReportSize.
int32_t HidKeepLatestReport(PlatformHidDeviceFile& file, uint8_t* kept, int32_t bytes);
// A pad driver's read: true with the size of the latest queued report in
// kept (kHidPadReportSize bytes; 0 when nothing came), its time of receipt
// noted. False with the value the driver hands back as is: -1 without an open
// device, or the checked read's failure or short length.
bool HidReadLatestReport(PlatformHidDeviceContext* context, uint8_t* kept, const char* function, int32_t& result);
// A Bluetooth pad that has sent nothing for a while is woken by writing it
// the wake report, once nothing came (result 0) and no write is pending; the
// outcome is logged under function, naming the pad.
void HidWakeSilentBluetoothPad(PlatformHidDeviceContext* context, int32_t result, const uint8_t* wake,
                               const char* function, const char* padName);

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
