// Drivers of the Switch Pro pad, the single Joy-Cons over Bluetooth and the
// composite Joy-Con pair on USB.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/hid/PlatformHidPadDrivers.h"

namespace
{
// Drives the Switch pads through four function tables that share most of their code.
// Initialisation resets the stick records and asks the pad for its calibration; the answers arrive
// later among the input reports, where the read functions catch them and store them in the
// context. The parsers scale the sticks with those records and, once a record is calibrated, widen
// its range as the stick moves. The composite pair merges the reports of its two halves into one
// full report, so that the Pro pad's parser can read it. The write functions keep the packet
// counter in byte 1 of the file's write buffer, so its old value must be read before the buffer is
// refilled.
constexpr float kProScale = 25000.0f;
constexpr float kJoyConScale = 16000.0f;
constexpr int32_t kReportSize = kHidPadReportSize;
constexpr int32_t kProprietaryLength = 49;
constexpr int32_t kProprietaryAttempts = 5;
// A try that reads nothing sleeps 2 ms, so a silent pad costs about 101 x 2 = 202 ms. Unrelated
// reports use up tries too, but without the sleep.
constexpr int32_t kProprietaryReplyTries = 101;
constexpr int32_t kSubcommandAttempts = 20;

// Bits of a stick record's m_flags. While the flags are zero the record holds defaults: its range
// is not widened, and a new initialisation asks for the calibration again.
constexpr uint8_t kCalibrationFactory = 0x01;
constexpr uint8_t kCalibrationUser = 0x02;
constexpr uint8_t kCalibrationPartner = 0x10;

// Rumble amplitude thresholds, identical for both bands.
constexpr uint16_t kAmplitudeThresholds[101] = {
    0,     514,   775,   921,   1096,  1303,  1550,  1843,  2192,  2606,  3100,  3686,  4383,  5213,  6199,
    7372,  7698,  8039,  8395,  8767,  9155,  9560,  9984,  10426, 10887, 11369, 11873, 12398, 12947, 13520,
    14119, 14744, 15067, 15397, 15734, 16079, 16431, 16790, 17158, 17534, 17918, 18310, 18711, 19121, 19540,
    19967, 20405, 20851, 21308, 21775, 22251, 22739, 23236, 23745, 24265, 24797, 25340, 25894, 26462, 27041,
    27633, 28238, 28856, 29488, 30134, 30794, 31468, 32157, 32861, 33581, 34316, 35068, 35836, 36620, 37422,
    38242, 39079, 39935, 40809, 41703, 42616, 43549, 44503, 45477, 46473, 47491, 48531, 49593, 50679, 51789,
    52923, 54082, 55266, 56476, 57713, 58977, 60268, 61588, 62936, 64315, 65535,
};

// Finds the first threshold at or above the amplitude, so values round up: 600 gives index 2
// (775). The table must stay ascending and end in 65535, which gives every 16-bit amplitude an
// index.
int32_t AmplitudeIndex(uint16_t amplitude)
{
    for (int32_t i = 0; i < 101; ++i)
    {
        if (kAmplitudeThresholds[i] >= amplitude)
            return i;
    }
    return -1;
}

// Strength 0-1 as the 16-bit amplitude the tables index; a strength outside
// 0-1 is clamped first (scaled as it stands it would wrap or overflow).
uint16_t ToAmplitude(float value) { return uint16_t(KyClampRumbleStrength(value) * 60000.0f); }

// Four bytes for one half of the pad. The masks let only the top bit of low through to the third
// byte: 0x8060 gives 0xBD and 0x60, while 0x0060 gives 0x3D and 0x60. Zero strength in both bands
// comes out as 74 00 3D 40.
void WriteRumbleBlock(uint8_t* block, uint8_t high, uint16_t low)
{
    block[0] = 0x74;
    block[1] = high;
    block[2] = uint8_t(((low >> 8) & 0xBD) | 0x3D);
    block[3] = uint8_t(low & 0xFF);
}

// Two 12-bit values share three bytes. For 34 12 AB, Read12Low at the first byte gives 0x234, and
// Read12High at the second gives 0xAB1; callers therefore pass the Y pointer one byte further on.
uint16_t Read12Low(const uint8_t* b) { return uint16_t((b[0] | b[1] << 8) & 0xFFF); }
uint16_t Read12High(const uint8_t* b) { return uint16_t(b[1] << 4 | b[0] >> 4); }

float Clamp1(float value) { return std::min(1.0f, std::max(-1.0f, value)); }

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++.
int16_t SaturateInt16(double value)
{
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return int16_t(value);
}

int32_t SaturateInt32(double value)
{
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(value);
}

// One 12-bit axis of a full report: the offset from the centre, widened into
// the learned range while the record is calibrated, mapped onto 16 bits.
float NormalizeFullAxis(PlatformHidStickCalibration& record, uint16_t raw, bool yAxis)
{
    // These are references, so the widening below lasts in the context's record from one report to
    // the next.
    int16_t& minimum = yAxis ? record.m_yMin : record.m_xMin;
    int16_t& maximum = yAxis ? record.m_yMax : record.m_xMax;
    const int32_t offset = int32_t(raw) - (yAxis ? record.m_yCentre : record.m_xCentre);
    if (record.m_flags != 0)
    {
        // The stick may travel further than its calibration says. Moving the limit outwards keeps
        // the result within 16 bits and makes the furthest position seen the new full deflection.
        if (offset > maximum)
            maximum = int16_t(offset);
        if (offset < minimum)
            minimum = int16_t(offset);
    }
    const int32_t width = int32_t(maximum) - int32_t(minimum);
    // An empty range reads as a centred stick instead of dividing by zero.
    if (width <= 0)
        return 0.0f;
    // The range is mapped onto -32768 to 32767. With limits of -1000 and 1000, offset 0 gives
    // -0.5, cut to 0, and offset 500 gives 16383; divided by the Pro scale of 25000 that is about
    // 0.66. A scale below 32767 makes the axis reach 1.0 before the end of its travel.
    const int16_t n = SaturateInt16(double(offset - minimum) * 65535.0 / double(width) - 32768.0);
    return Clamp1(float(n) / record.m_scale);
}

// Like a full report's axis, a value beyond 16 bits saturates rather than wraps
// (before calibration the range is narrow and a stick easily leaves it).
float SimpleAxisValue(PlatformHidStickCalibration& record, uint16_t raw, int32_t range)
{
    const int16_t n = SaturateInt16(double(Switch_NormalizeSimpleAxis(&record, raw, range)));
    return Clamp1(float(n) / record.m_scale);
}

uint16_t ReadLe16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// One rule of a button table: when bit m_bit of report byte m_byte is set, m_button is pressed.
struct BitMap
{
    uint8_t m_byte;
    uint8_t m_bit;
    uint16_t m_button;
};

// The byte numbers count from the report id at byte 0, so a table fits only the report layout it
// was written for. The caller must check the id first.
uint16_t MapBits(const uint8_t* report, const BitMap* map, size_t count)
{
    uint16_t buttons = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (report[map[i].m_byte] & (1u << map[i].m_bit))
            buttons = uint16_t(buttons | map[i].m_button);
    }
    return buttons;
}

// Buttons of the full report 0x30: byte 3 belongs to the right half, byte 5 to the left, and byte
// 4 is shared. DriverSwitchDual_ReadReport merges along the same lines.
constexpr BitMap kFullButtons[] = {
    {3, 0, kPadButtonFaceLeft},    {3, 1, kPadButtonFaceTop},      {3, 2, kPadButtonFaceBottom},
    {3, 3, kPadButtonFaceRight},   {3, 6, kPadButtonRightBumper},  {3, 7, kPadButtonRightTrigger},
    {4, 0, kPadButtonBack},        {4, 1, kPadButtonStart},        {4, 2, kPadButtonRightStick},
    {4, 3, kPadButtonLeftStick},   {5, 0, kPadButtonDown},         {5, 1, kPadButtonUp},
    {5, 2, kPadButtonRight},       {5, 3, kPadButtonLeft},         {5, 6, kPadButtonLeftBumper},
    {5, 7, kPadButtonLeftTrigger},
};

// Buttons of the simple report 0x3F. The d-pad is missing here because it comes as a hat switch in
// byte 3.
constexpr BitMap kSimpleButtons[] = {
    {1, 0, kPadButtonFaceBottom},  {1, 1, kPadButtonFaceRight},   {1, 2, kPadButtonFaceLeft},
    {1, 3, kPadButtonFaceTop},     {1, 4, kPadButtonLeftBumper},  {1, 5, kPadButtonRightBumper},
    {1, 6, kPadButtonLeftTrigger}, {1, 7, kPadButtonRightTrigger}, {2, 0, kPadButtonBack},
    {2, 1, kPadButtonStart},       {2, 2, kPadButtonLeftStick},   {2, 3, kPadButtonRightStick},
};

// A single Joy-Con held sideways: its face buttons and its side buttons.
constexpr BitMap kSimpleJoyConButtons[] = {
    {1, 0, kPadButtonFaceBottom},  {1, 1, kPadButtonFaceRight},    {1, 2, kPadButtonFaceLeft},
    {1, 3, kPadButtonFaceTop},     {1, 4, kPadButtonLeftTrigger},  {1, 5, kPadButtonRightTrigger},
};
// Held sideways, the left Joy-Con's d-pad serves as face buttons, turned a quarter: up becomes the
// left face button, right the top one, down the right one and left the bottom one.
constexpr BitMap kLeftFullButtons[] = {
    {5, 1, kPadButtonFaceLeft},     {5, 0, kPadButtonFaceRight},   {5, 3, kPadButtonFaceBottom},
    {5, 2, kPadButtonFaceTop},      {5, 5, kPadButtonLeftTrigger}, {5, 4, kPadButtonRightTrigger},
    {4, 0, kPadButtonStart},        {4, 3, kPadButtonLeftStick},
};
// The start and stick buttons sit on different bits on the two Joy-Cons, so each side adds its own
// rules to the shared simple table.
constexpr BitMap kLeftSimpleExtra[] = {{2, 0, kPadButtonStart}, {2, 2, kPadButtonLeftStick}};
// The right Joy-Con turns the other way: its top face button becomes the right one, right becomes
// bottom, bottom becomes left and left becomes top.
constexpr BitMap kRightFullButtons[] = {
    {3, 2, kPadButtonFaceLeft},     {3, 3, kPadButtonFaceBottom},  {3, 0, kPadButtonFaceTop},
    {3, 1, kPadButtonFaceRight},    {3, 5, kPadButtonLeftTrigger}, {3, 4, kPadButtonRightTrigger},
    {4, 1, kPadButtonStart},        {4, 2, kPadButtonLeftStick},
};
constexpr BitMap kRightSimpleExtra[] = {{2, 1, kPadButtonStart}, {2, 3, kPadButtonLeftStick}};

void WriteDefaults(PlatformHidDeviceContext* context, float leftScale, float rightScale)
{
    for (PlatformHidStickCalibration& record : context->m_calibration)
        record = PlatformHidStickCalibration();
    // The scales must follow the reset, which replaces the whole record, its flags and learned
    // limits included.
    context->m_calibration[0].m_scale = leftScale;
    context->m_calibration[1].m_scale = rightScale;
}

// Report 0x21 answers any subcommand. Byte 14 repeats the subcommand, here the flash read 0x10,
// and byte 13 is its acknowledgement, so answers to the other subcommands are told apart.
bool IsSpiReply(const uint8_t* report) { return report[0] == 0x21 && report[14] == 0x10 && report[13] == 0x90; }

void BluetoothWriteEmpty(PlatformHidDeviceContext* context, int32_t result)
{
    uint8_t wake[128] = {};
    // The wake report is a rumble of zero strength, built by the context's own driver so that it
    // has the layout of that pad.
    context->m_driver->BuildRumble(KyRumbleRequest{}, wake);
    HidWakeSilentBluetoothPad(context, result, wake, "Switch_BluetoothWriteEmpty", "Switch");
}

// Proprietary commands of the Pro pad on USB (report 0x80, answered by 0x81).
void Switch_WriteProprietary(PlatformHidDeviceContext* context, uint8_t command, const uint8_t* data, int32_t length,
                             bool waitForReply)
{
    static const char kFunction[] = "Switch_WriteProprietary";
    PlatformHidDeviceFile& file = context->m_file;
    bool written = false;
    for (int32_t attempt = 0; attempt < kProprietaryAttempts; ++attempt)
    {
        uint8_t report[kReportSize] = {};
        report[0] = 0x80;
        report[1] = command;
        // The payload is cut to 47 bytes, because the id and the command take two of the 49 that
        // are sent.
        if (data != nullptr && length > 0)
            std::memcpy(report + 2, data, size_t(std::min(length, kProprietaryLength - 2)));
        // The flag is raised for this one write and lowered before the result is examined, so no
        // return path leaves it set for later writes.
        file.m_info->m_synchronousWrite = true;
        const int32_t result = context->m_driver->WriteReport(context, report, kProprietaryLength);
        file.m_info->m_synchronousWrite = false;
        // A negative result ends the command at once; only a write that took nothing (0) is tried
        // again.
        if (result < 0)
        {
            KyLog(kLogError, g_logChannelInput, kFunction, "Proprietary command WriteReport error");
            return;
        }
        if (result > 0)
        {
            KyLog(kLogDebug, g_logChannelInput, kFunction, "Write proprietary command 0x%02x success", command);
            written = true;
            break;
        }
    }
    if (!written)
    {
        KyLog(kLogWarning, g_logChannelInput, kFunction, "Failed to write proprietary command 0x%02x after %d retries",
              command, kProprietaryAttempts);
        return;
    }
    if (!waitForReply)
        return;
    for (int32_t attempt = 0; attempt < kProprietaryReplyTries; ++attempt)
    {
        if (file.m_handle == nullptr)
        {
            KyLog(kLogError, g_logChannelInput, kFunction, "Proprietary command waitForReply error");
            return;
        }
        const int32_t bytes = PlatformHidInput::Read(&file);
        if (bytes < 0)
        {
            KyLog(kLogError, g_logChannelInput, "Switch_ReadProprietaryReply",
                  "Read device driver unsuccessful for proprietary reply");
            KyLog(kLogError, g_logChannelInput, kFunction, "Proprietary command waitForReply error");
            return;
        }
        if (bytes > 0)
        {
            bool reply = true;
            if (bytes < file.m_info->m_inputReportLength)
                KyLog(kLogWarning, g_logChannelInput, "Switch_ReadProprietaryReply",
                      "Got only %d bytes when reading from device, expected %d", bytes,
                      file.m_info->m_inputReportLength);
            else if (file.m_readBuffer[0] != 0x81 || file.m_readBuffer[1] != command)
                reply = false;
            if (reply)
            {
                KyLog(kLogDebug, g_logChannelInput, kFunction, "Read proprietary command 0x%02x success", command);
                return;
            }
            KyLog(kLogDebug, g_logChannelInput, kFunction, "ReadProprietary unexpected report: 0x%02x 0x%02x",
                  file.m_readBuffer[0], file.m_readBuffer[1]);
            // The sleep is skipped because the answer may already be queued behind this report.
            continue;
        }
        KyTimer::GetClock()->SleepMs(2);
    }
    KyLog(kLogWarning, g_logChannelInput, kFunction, "Failed to read proprietary command 0x%02x response after %d ms",
          command, kProprietaryReplyTries * 2);
}

void Switch_WriteSubcommand(PlatformHidDeviceContext* context, uint8_t subcommand, const uint8_t* data,
                            int32_t length)
{
    static const char kFunction[] = "Switch_WriteSubcommand";
    for (int32_t attempt = 0; attempt < kSubcommandAttempts; ++attempt)
    {
        uint8_t report[128] = {};
        // The rumble builder fills bytes 2 to 9, since a subcommand report carries rumble data as
        // well. Bytes 0 and 1 are overwritten afterwards: the builder's id 0x10 means rumble
        // alone, 0x01 rumble with a subcommand.
        if (!context->m_driver->BuildRumble(KyRumbleRequest{}, report))
            continue;
        report[0] = 0x01;
        report[1] = 0;
        // The subcommand and its arguments follow the rumble blocks. At most 53 argument bytes fit
        // into the 64 that are sent.
        report[10] = subcommand;
        if (data != nullptr && length > 0)
            std::memcpy(report + 11, data, size_t(std::min(length, kReportSize - 11)));
        context->m_file.m_info->m_synchronousWrite = true;
        const int32_t result = context->m_driver->WriteReport(context, report, kReportSize);
        context->m_file.m_info->m_synchronousWrite = false;
        if (result < 0)
        {
            KyLog(kLogError, g_logChannelInput, kFunction, "Subcommand WriteReport error");
            return;
        }
        // Success means only that the report was written. The pad's answer is not awaited here; it
        // turns up in a later read as report 0x21.
        if (result > 0)
        {
            KyLog(kLogDebug, g_logChannelInput, kFunction, "Write subcommand 0x%02x success", subcommand);
            return;
        }
    }
    KyLog(kLogWarning, g_logChannelInput, kFunction, "Failed to write subcommand 0x%02x after %d retries", subcommand,
          kSubcommandAttempts);
}

// Asks for the user calibration (22 bytes at 0x8010) and the factory
// calibration (18 bytes at 0x603D) of the sticks.
void RequestCalibration(PlatformHidDeviceContext* context)
{
    // The address goes lowest byte first, followed by the length: 10 80 00 00 16 asks for 0x16 =
    // 22 bytes at 0x8010.
    static const uint8_t kUserRead[] = {0x10, 0x80, 0x00, 0x00, 0x16};
    static const uint8_t kFactoryRead[] = {0x3D, 0x60, 0x00, 0x00, 0x12};
    // The two answers may arrive in either order: user values overwrite factory ones, and
    // Switch_ApplyStickCalibration drops factory values for a stick that already has user values.
    Switch_WriteSubcommand(context, 0x10, kUserRead, int32_t(sizeof(kUserRead)));
    Switch_WriteSubcommand(context, 0x10, kFactoryRead, int32_t(sizeof(kFactoryRead)));
}

void StartReports(PlatformHidDeviceContext* context)
{
    static const uint8_t kImuOff[] = {0x00, 0x00};
    static const uint8_t kPlayerLight[] = {0x01, 0x00};
    Switch_WriteSubcommand(context, 0x40, kImuOff, 2);
    Switch_WriteSubcommand(context, 0x30, kPlayerLight, 2);
}

bool DriverSwitch_Initialize(PlatformHidDeviceContext* context)
{
    if (!context->m_file.m_info->m_bluetooth)
    {
        // The USB handshake: talk over USB rather than Bluetooth, without time-outs.
        Switch_WriteProprietary(context, 0x02, nullptr, 0, true);
        // The first three commands each wait for an answer before the next is sent. A pad that
        // accepts the writes but never answers holds the caller here for about 3 x 202 = 606 ms.
        Switch_WriteProprietary(context, 0x03, nullptr, 0, true);
        Switch_WriteProprietary(context, 0x02, nullptr, 0, true);
        Switch_WriteProprietary(context, 0x04, nullptr, 0, false);
    }
    // A record with flags was calibrated earlier; skipping the reset keeps its learned range when
    // the pad is initialised again.
    if (context->m_calibration[0].m_flags == 0)
    {
        WriteDefaults(context, kProScale, kProScale);
        RequestCalibration(context);
    }
    StartReports(context);
    return true;
}

bool DriverSwitchJoyCon_Initialize(PlatformHidDeviceContext* context)
{
    if (context->m_calibration[0].m_flags == 0)
    {
        WriteDefaults(context, kJoyConScale, kJoyConScale);
        RequestCalibration(context);
    }
    StartReports(context);
    return true;
}

bool DriverSwitchDual_Initialize(PlatformHidDeviceContext* context)
{
    if (context->m_calibration[0].m_flags == 0)
    {
        WriteDefaults(context, kJoyConScale, kProScale);
        // Without the partner DriverSwitchDual_WriteReport refuses to write, so the request would
        // fail. With it, the same request reaches both halves, and each answers from its own
        // flash.
        if (context->m_partner != nullptr)
            RequestCalibration(context);
    }
    return true;
}

int32_t DriverSwitch_ReadReport(PlatformHidDeviceContext* context, uint8_t* output)
{
    static const char kFunction[] = "DriverSwitch_ReadReport";
    if (output == nullptr)
        return -1;
    uint8_t kept[kReportSize] = {};
    int32_t result = 0;
    if (!HidReadLatestReport(context, kept, kFunction, result))
        return result;
    if (result > 0)
    {
        switch (kept[0])
        {
        case 0x30:
        case 0x3F:
            // Only these two layouts are understood by the parsers, so only they are copied to
            // output.
            std::memcpy(output, kept, size_t(result));
            break;
        case 0x21:
            if (IsSpiReply(kept))
                Switch_ProcessSPIRead(context, nullptr, kept);
            else
                result = 0;
            break;
        case 0x81:
            KyLog(kLogDebug, g_logChannelInput, kFunction, "ReadReport proprietary reply Packet (Poll): 0x%02x", kept[1]);
            break;
        default:
            result = 0;
            break;
        }
    }
    // This runs after every read that was not handed back early, whatever it brought; the helper
    // itself decides from result whether the pad is silent.
    BluetoothWriteEmpty(context, result);
    return result;
}

// Reads one half of the composite pair; the kept size, 0 when the half had
// nothing to merge, or a negative read result.
int32_t ReadDualHalf(PlatformHidDeviceContext* half, int32_t bytes, uint8_t* kept, int32_t index)
{
    static const char kFunction[] = "DriverSwitchDual_ReadReport";
    PlatformHidDeviceFile& file = half->m_file;
    if (bytes < 0)
    {
        KyLog(kLogError, g_logChannelInput, kFunction, "Read device %d driver unsuccessful", index);
        return bytes;
    }
    if (bytes == 0)
        return 0;
    if (bytes < file.m_info->m_inputReportLength)
    {
        KyLog(kLogWarning, g_logChannelInput, kFunction, "Got only %d bytes when reading from device %d, expected %d",
              bytes, index, file.m_info->m_inputReportLength);
        // A short report from one half counts as nothing new and not as an error, so the other
        // half can still be merged.
        return 0;
    }
    const int32_t size = HidKeepLatestReport(file, kept, bytes);
    // The half's own clock value is used, which is why the caller must first copy m_now to the
    // partner.
    half->m_lastReceiveTime = half->m_now;
    return size;
}

int32_t DriverSwitchDual_ReadReport(PlatformHidDeviceContext* context, uint8_t* output)
{
    PlatformHidDeviceContext* partner = context->m_partner;
    if (partner == nullptr)
    {
        KyLog(kLogError, g_logChannelInput, "DriverSwitchDual_ReadReport", "Zero child pointer: Missing other JoyCon!");
        return -1;
    }
    if (context->m_file.m_handle == nullptr || partner->m_file.m_handle == nullptr || output == nullptr)
        return -1;
    // The partner's time must be set before ReadDualHalf notes it as the time of receipt.
    partner->m_now = context->m_now;
    const int32_t firstBytes = PlatformHidInput::Read(&context->m_file);
    const int32_t secondBytes = PlatformHidInput::Read(&partner->m_file);

    uint8_t kept[kReportSize] = {};
    int32_t first = ReadDualHalf(context, firstBytes, kept, 1);
    if (first < 0)
        return first;
    if (first > 0)
    {
        if (IsSpiReply(kept))
        {
            Switch_ProcessSPIRead(context, nullptr, kept);
            first = 0;
        }
        else if (kept[0] == 0x30)
        {
            // The left half: its stick, its d-pad and its share of the middle byte.
            std::memcpy(output, kept, 3);
            // Only the left half's bytes are written, and output is never cleared. When the right
            // half sends nothing, its fields keep what the caller's buffer held, so that buffer
            // should carry the last merged report.
            output[5] = kept[5];
            std::memcpy(output + 6, kept + 6, 3);
            // Mask 0x96 keeps the bits that are not the left half's. With start (0x02) held on the
            // right and back (0x01) pressed on the left, (0x02 & 0x96) | 0x01 gives 0x03; without
            // the mask, a released left button would stay pressed.
            output[4] = uint8_t((output[4] & 0x96) | kept[4]);
        }
        else
        {
            first = 0;
        }
    }

    // Clearing the buffer keeps the left half's bytes from being taken for the right half's.
    std::memset(kept, 0, sizeof(kept));
    int32_t second = ReadDualHalf(partner, secondBytes, kept, 2);
    if (second < 0)
        return second;
    if (second > 0)
    {
        if (IsSpiReply(kept))
        {
            // The values go into the main context's records. Passing the partner marks them as the
            // right stick's, though they come from the other half's flash.
            Switch_ProcessSPIRead(context, partner, kept);
            return first;
        }
        if (kept[0] == 0x30)
        {
            // The right half: its face buttons, its stick and its share of the middle byte.
            output[3] = kept[3];
            std::memcpy(output + 9, kept + 9, 3);
            // The counterpart of the left half's mask: 0x29 keeps the back button, the left stick
            // button and bit 5, and the rest comes fresh from this half.
            output[4] = uint8_t((output[4] & 0x29) | kept[4]);
        }
        else
        {
            second = 0;
        }
    }
    // The sum counts the bytes received from both halves, not the length of the merged report. It
    // is positive as soon as one half was merged.
    return first + second;
}

// Reads the Pro pad's reports and the merged report of the composite pair. A report with another
// id leaves data as it was. The calibration records are written as well as read, because the axis
// functions may widen their ranges.
void DriverSwitch_ParseReport(const uint8_t* report, PlatformHidStickCalibration* calibration,
                              KyGamePadInputDeviceData* data)
{
    if (report[0] == 0x30)
    {
        data->m_buttons = MapBits(report, kFullButtons, std::size(kFullButtons));
        // The left stick takes bytes 6 to 8 and the right stick bytes 9 to 11, X in the lower
        // twelve bits and Y in the upper twelve.
        data->m_leftX = NormalizeFullAxis(calibration[0], Read12Low(report + 6), false);
        data->m_leftY = NormalizeFullAxis(calibration[0], Read12High(report + 7), true);
        data->m_rightX = NormalizeFullAxis(calibration[1], Read12Low(report + 9), false);
        data->m_rightY = NormalizeFullAxis(calibration[1], Read12High(report + 10), true);
    }
    else if (report[0] == 0x3F)
    {
        data->m_buttons = uint16_t(MapBits(report, kSimpleButtons, std::size(kSimpleButtons)) | HatSwitchButtons(report[3]));
        data->m_leftX = SimpleAxisValue(calibration[0], ReadLe16(report + 4), 0);
        // Y runs the opposite way in this report, and inverting the bits mirrors it: raw 0 becomes
        // 65535, the top of the range. The last argument picks the limits, 0 for X and 1 for Y, so
        // the two axes learn separately.
        data->m_leftY = SimpleAxisValue(calibration[0], uint16_t(~ReadLe16(report + 6)), 1);
        data->m_rightX = SimpleAxisValue(calibration[1], ReadLe16(report + 8), 0);
        data->m_rightY = SimpleAxisValue(calibration[1], uint16_t(~ReadLe16(report + 10)), 1);
    }
}

// The Joy-Con is held sideways, so its stick is turned by the same quarter as its buttons: pushed
// up along the Joy-Con (y = 1) it gives X = -1, and pushed right (x = 1) it gives Y = 1.
void DriverSwitchJoyConLeft_ParseReport(const uint8_t* report, PlatformHidStickCalibration* calibration,
                                        KyGamePadInputDeviceData* data)
{
    if (report[0] == 0x30)
    {
        data->m_buttons = MapBits(report, kLeftFullButtons, std::size(kLeftFullButtons));
        const float x = NormalizeFullAxis(calibration[0], Read12Low(report + 6), false);
        const float y = NormalizeFullAxis(calibration[0], Read12High(report + 7), true);
        data->m_leftX = -y;
        data->m_leftY = x;
    }
    else if (report[0] == 0x3F)
    {
        data->m_buttons = uint16_t(MapBits(report, kSimpleJoyConButtons, std::size(kSimpleJoyConButtons)) |
                                   MapBits(report, kLeftSimpleExtra, std::size(kLeftSimpleExtra)));
        // In the simple report the stick comes as a hat switch, so the axes are only -1, 0 or 1.
        // Value 1, up and right, gives X = -1 and Y = 1 after the turn.
        const PlatformHidHat hat = DecodeHatSwitch(report[3]);
        data->m_leftX = hat.m_up ? -1.0f : (hat.m_down ? 1.0f : 0.0f);
        data->m_leftY = hat.m_right ? 1.0f : (hat.m_left ? -1.0f : 0.0f);
    }
}

// Mirrors the left Joy-Con's parser with the turn reversed: y becomes X and x becomes -Y. The
// stick is read from the right stick's bytes and calibration record, but delivered as the left
// stick, as a single Joy-Con acts as a whole pad.
void DriverSwitchJoyConRight_ParseReport(const uint8_t* report, PlatformHidStickCalibration* calibration,
                                         KyGamePadInputDeviceData* data)
{
    if (report[0] == 0x30)
    {
        data->m_buttons = MapBits(report, kRightFullButtons, std::size(kRightFullButtons));
        const float x = NormalizeFullAxis(calibration[1], Read12Low(report + 9), false);
        const float y = NormalizeFullAxis(calibration[1], Read12High(report + 10), true);
        data->m_leftX = y;
        data->m_leftY = -x;
    }
    else if (report[0] == 0x3F)
    {
        data->m_buttons = uint16_t(MapBits(report, kSimpleJoyConButtons, std::size(kSimpleJoyConButtons)) |
                                   MapBits(report, kRightSimpleExtra, std::size(kRightSimpleExtra)));
        const PlatformHidHat hat = DecodeHatSwitch(report[3]);
        data->m_leftX = hat.m_up ? 1.0f : (hat.m_down ? -1.0f : 0.0f);
        data->m_leftY = hat.m_right ? -1.0f : (hat.m_left ? 1.0f : 0.0f);
    }
}

// Fills ten bytes, with the same block for both halves of the pad. Full strength gives amplitude
// 60000, which rounds up to index 96, so the codes are 0xC0 for the high band and 0x70 for the low
// band.
bool DriverSwitch_BuildRumble(const KyRumbleRequest& request, uint8_t* output)
{
    const uint8_t high = Switch_EncodeHighAmplitude(ToAmplitude(request.m_fast));
    const uint16_t low = Switch_EncodeLowAmplitude(ToAmplitude(request.m_slow));
    output[0] = 0x10;
    output[1] = 0x00;
    WriteRumbleBlock(output + 2, high, low);
    WriteRumbleBlock(output + 6, high, low);
    return true;
}

bool DriverSwitchDual_BuildRumble(const KyRumbleRequest& request, uint8_t* output)
{
    output[0] = 0x10;
    output[1] = 0x00;
    // The left half (interface 1) carries the low band, the right half the high band.
    WriteRumbleBlock(output + 2, Switch_EncodeHighAmplitude(0), Switch_EncodeLowAmplitude(ToAmplitude(request.m_slow)));
    WriteRumbleBlock(output + 6, Switch_EncodeHighAmplitude(ToAmplitude(request.m_fast)), Switch_EncodeLowAmplitude(0));
    return true;
}

// Byte 1 is always replaced by counter, even when the report brought its own value. The old
// counter lives in the byte cleared here, so callers work out the new one first.
void CopyToWriteBuffer(PlatformHidDeviceFile& file, const uint8_t* report, int32_t length, uint8_t counter)
{
    const int32_t size = std::min(length, kReportSize);
    std::memset(file.m_writeBuffer, 0, kReportSize);
    std::memcpy(file.m_writeBuffer, report, size_t(size));
    file.m_writeBuffer[1] = counter;
}

// shortWrite is a format string and must take two integers, the bytes written and the bytes
// expected. A result of 0 is not logged, because callers may try again.
int32_t WriteAndCheck(PlatformHidDeviceFile& file, const char* failure, const char* shortWrite)
{
    const int32_t result = PlatformHidInput::Write(&file);
    if (result < 0)
        KyLog(kLogError, g_logChannelInput, "DriverSwitch_WriteReport", "%s", failure);
    else if (result > 0 && result < file.m_info->m_outputReportLength)
        KyLog(kLogWarning, g_logChannelInput, "DriverSwitch_WriteReport", shortWrite, result,
              file.m_info->m_outputReportLength);
    return result;
}

int32_t DriverSwitch_WriteReport(PlatformHidDeviceContext* context, const uint8_t* report, int32_t length)
{
    PlatformHidDeviceFile& file = context->m_file;
    if (file.m_handle == nullptr || report == nullptr || length <= 0)
        return -1;
    // Subcommand and rumble reports carry a packet counter, one more than the last report's.
    uint8_t counter = length > 1 ? report[1] : 0;
    // Other reports keep their own byte 1; in a proprietary report 0x80 that byte is the command
    // itself. The counter wraps from 255 to 0.
    if (report[0] == 0x01 || report[0] == 0x10)
        counter = uint8_t(file.m_writeBuffer[1] + 1);
    CopyToWriteBuffer(file, report, length, counter);
    return WriteAndCheck(file, "Write device driver unsuccessful", "Wrote only %d bytes to device, expected %d");
}

int32_t DriverSwitchDual_WriteReport(PlatformHidDeviceContext* context, const uint8_t* report, int32_t length)
{
    PlatformHidDeviceContext* partner = context->m_partner;
    if (partner == nullptr)
    {
        KyLog(kLogError, g_logChannelInput, "DriverSwitchDual_WriteReport", "Zero child pointer: Missing other JoyCon");
        return -1;
    }
    PlatformHidDeviceFile& file = context->m_file;
    if (file.m_handle == nullptr || partner->m_file.m_handle == nullptr || report == nullptr || length <= 0)
        return -1;
    // Switch_WriteSubcommand sets the flag on the main half only, so it is copied on each write,
    // both when raised and when lowered.
    partner->m_file.m_info->m_synchronousWrite = file.m_info->m_synchronousWrite;
    const uint8_t counter = uint8_t(file.m_writeBuffer[1] + 1);
    CopyToWriteBuffer(file, report, length, counter);
    // Both halves get the same bytes and the same packet counter, which is kept in the main half's
    // buffer.
    std::memcpy(partner->m_file.m_writeBuffer, file.m_writeBuffer, kReportSize);
    const int32_t first =
        WriteAndCheck(file, "Write device 1 driver unsuccessful", "Wrote only %d bytes to device 1, expected %d");
    // When the first half fails, the second is not written.
    if (first < 0)
        return first;
    const int32_t second = WriteAndCheck(partner->m_file, "Write device 2 driver unsuccessful",
                                         "Wrote only %d bytes to device 2, expected %d");
    if (second < 0)
        return second;
    // A positive sum, which Switch_WriteSubcommand takes as success, means that at least one half
    // took bytes.
    return first + second;
}
}  // namespace

PlatformHidHat DecodeHatSwitch(uint8_t value)
{
    PlatformHidHat hat;
    switch (value)
    {
    case 0: hat.m_up = true; break;
    case 1: hat.m_up = hat.m_right = true; break;
    case 2: hat.m_right = true; break;
    case 3: hat.m_right = hat.m_down = true; break;
    case 4: hat.m_down = true; break;
    case 5: hat.m_down = hat.m_left = true; break;
    case 6: hat.m_left = true; break;
    case 7: hat.m_left = hat.m_up = true; break;
    default: break;
    }
    return hat;
}

uint16_t HatSwitchButtons(uint8_t value)
{
    const PlatformHidHat hat = DecodeHatSwitch(value);
    return uint16_t((hat.m_up ? kPadButtonUp : 0) | (hat.m_down ? kPadButtonDown : 0) |
                    (hat.m_left ? kPadButtonLeft : 0) | (hat.m_right ? kPadButtonRight : 0));
}

uint8_t Switch_EncodeHighAmplitude(uint16_t amplitude)
{
    const int32_t index = AmplitudeIndex(amplitude);
    // Each index is worth two code steps, so index 64 gives 0x80 and the last index, 100, gives
    // 0xC8.
    return index < 0 ? 0xC8 : uint8_t(index * 2);
}

uint16_t Switch_EncodeLowAmplitude(uint16_t amplitude)
{
    const int32_t index = AmplitudeIndex(amplitude);
    if (index < 0)
        return 0x72;
    // The low band moves one code for every two indexes, and the top bit marks the odd one
    // between: index 64 gives 0x0060, 65 gives 0x8060 and 66 gives 0x0061.
    return uint16_t((0x40 + index / 2) | ((index & 1) ? 0x8000 : 0));
}

int32_t Switch_NormalizeSimpleAxis(PlatformHidStickCalibration* calibration, uint16_t raw, int32_t range)
{
    int16_t& minimum = range == 0 ? calibration->m_range1Min : calibration->m_range2Min;
    int16_t& maximum = range == 0 ? calibration->m_range1Max : calibration->m_range2Max;
    // The unsigned value is moved to a signed one around zero: 0 becomes -32768, 0x8000 becomes 0
    // and 0xFFFF becomes 32767.
    const int16_t v = int16_t(int32_t(raw) - 0x8000);
    if (calibration->m_flags != 0)
    {
        // As with full reports, the limits widen only once the record is calibrated, and the
        // change stays in the record.
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    const int32_t width = int32_t(maximum) - int32_t(minimum);
    if (width <= 0)
        return 0;
    // The product can reach 65535 x 65535, too large for 32 bits, so it is formed in double. With
    // the starting limits of -16384 and 16383, a value of 0 gives about 0.5, cut to 0. Outside the
    // limits the result can exceed 16 bits, which SimpleAxisValue then saturates.
    return SaturateInt32(double(int32_t(v) - minimum) * 65535.0 / double(width) - 32768.0);
}

bool Switch_ApplyStickCalibration(PlatformHidDeviceContext* context, const uint8_t* left, const uint8_t* right,
                                  bool user, uint8_t partnerBit)
{
    static const char kFunction[] = "Switch_ApplyStickCalibration";
    if (left == nullptr && right == nullptr)
        return false;
    // User calibration outranks the factory's.
    if (!user)
    {
        // Each stick is judged alone: a pad with user values for the left stick only still takes
        // the factory values for the right one.
        if (context->m_calibration[0].m_flags & kCalibrationUser)
            left = nullptr;
        if (context->m_calibration[1].m_flags & kCalibrationUser)
            right = nullptr;
    }
    const uint8_t flags = uint8_t((user ? kCalibrationUser : kCalibrationFactory) | partnerBit);
    // The composite pair: its left half calibrates the left stick, its
    // partner half the right stick. Any other pad calibrates both from its own
    // flash.
    const PlatformHidDeviceInfo* info = context->m_file.m_info;
    const bool composite = info != nullptr && info->m_interfaceNumber == 1;
    // For the composite pair the partner bit decides: 0 allows only the left stick, set allows
    // only the right. Without this, the values each half reports for the stick it lacks would
    // overwrite the other half's.
    const bool mayTouch[2] = {!composite || partnerBit == 0, !composite || partnerBit != 0};
    const uint8_t* blocks[2] = {left, right};
    bool applied = false;
    for (int32_t stick = 0; stick < 2; ++stick)
    {
        const uint8_t* b = blocks[stick];
        if (b == nullptr || !mayTouch[stick])
            continue;
        // The work is done on a copy, so a refused block leaves the stored record unchanged.
        PlatformHidStickCalibration record = context->m_calibration[stick];
        // An X and a Y value share three bytes, so the three pairs start at bytes 0, 3 and 6.
        record.m_xAbove = int16_t(Read12Low(b));
        record.m_yAbove = int16_t(Read12High(b + 1));
        record.m_xCentre = int16_t(Read12Low(b + 3));
        record.m_yCentre = int16_t(Read12High(b + 4));
        record.m_xBelow = int16_t(Read12Low(b + 6));
        record.m_yBelow = int16_t(Read12High(b + 7));
        record.m_flags = uint8_t(record.m_flags | flags);
        // Erased flash (0xFFF) stands for a centred stick with 70% extents.
        if (record.m_xCentre == 0xFFF)
            record.m_xCentre = 2048;
        if (record.m_yCentre == 0xFFF)
            record.m_yCentre = 2048;
        // The centre must be settled first, since the missing extents are derived from it: 2048 x
        // 0.7 is cut to 1433.
        if (record.m_xAbove == 0xFFF)
            record.m_xAbove = int16_t(record.m_xCentre * 0.7);
        if (record.m_xBelow == 0xFFF)
            record.m_xBelow = int16_t(record.m_xCentre * 0.7);
        if (record.m_yAbove == 0xFFF)
            record.m_yAbove = int16_t(record.m_yCentre * 0.7);
        if (record.m_yBelow == 0xFFF)
            record.m_yBelow = int16_t(record.m_yCentre * 0.7);
        // The limits are offsets from the centre and start at 70% of the extents, to be widened as
        // the stick moves. An extent of 1433 gives -1003 to 1003.
        record.m_xMin = int16_t(record.m_xBelow * -0.7);
        record.m_xMax = int16_t(record.m_xAbove * 0.7);
        record.m_yMin = int16_t(record.m_yBelow * -0.7);
        record.m_yMax = int16_t(record.m_yAbove * 0.7);
        // A stick whose range is empty would divide by zero on every read:
        // keep what the record had so that the pad stays usable.
        if (record.m_xMax <= record.m_xMin || record.m_yMax <= record.m_yMin)
        {
            KyLog(kLogWarning, g_logChannelInput, kFunction, "Refused stick calibration 0x%02x with an empty range",
                  flags);
            // An empty range on either axis refuses the whole stick, for example when both X
            // extents are 0, but the other stick is still tried.
            continue;
        }
        // The simple report has no calibration of its own, so its limits start at half the 16-bit
        // range and are learned from there. Each new calibration also starts that learning afresh.
        record.m_range1Min = record.m_range2Min = -16384;
        record.m_range1Max = record.m_range2Max = 16383;
        // The stored flags are now non-zero, which switches on the widening in the axis functions.
        context->m_calibration[stick] = record;
        applied = true;
    }
    if (applied)
        KyLog(kLogDebug, g_logChannelInput, kFunction, "Applied stick calibration 0x%02x", flags);
    return applied;
}

void Switch_ProcessSPIRead(PlatformHidDeviceContext* context, PlatformHidDeviceContext* partner, const uint8_t* report)
{
    static const char kFunction[] = "Switch_ProcessSPIRead";
    const uint8_t partnerBit = partner != nullptr ? kCalibrationPartner : 0;
    // The answer repeats the address, lowest byte first, in bytes 15 to 18; the data starts at
    // byte 20. It shows which of the two requests is answered.
    const uint32_t address = uint32_t(report[15]) | uint32_t(report[16]) << 8 | uint32_t(report[17]) << 16 |
                             uint32_t(report[18]) << 24;
    if (address == 0x8010)
    {
        const uint8_t* left = nullptr;
        const uint8_t* right = nullptr;
        // The 22 bytes are two groups of eleven: the marker B2 A1, then a nine-byte block. A
        // missing marker means that no user calibration is stored for that stick, and its pointer
        // stays null.
        if (report[20] == 0xB2 && report[21] == 0xA1)
        {
            KyLog(kLogDebug, g_logChannelInput, kFunction, "Found user L stick calibration");
            left = report + 22;
        }
        if (report[31] == 0xB2 && report[32] == 0xA1)
        {
            KyLog(kLogDebug, g_logChannelInput, kFunction, "Found user R stick calibration");
            right = report + 33;
        }
        // With neither marker found both pointers are null, and the call changes nothing.
        Switch_ApplyStickCalibration(context, left, right, true, partnerBit);
    }
    else if (address == 0x603D)
    {
        KyLog(kLogDebug, g_logChannelInput, kFunction, "Found factory stick calibration");
        // The factory data has no markers: its 18 bytes are the left block at byte 20 and the
        // right block at byte 29.
        Switch_ApplyStickCalibration(context, report + 20, report + 29, false, partnerBit);
    }
}

const PlatformHidDriver kHidDriverSwitchPro = {kControllerTypeNxFull,     DriverSwitch_Initialize,
                                               DriverSwitch_ReadReport,   DriverSwitch_ParseReport,
                                               DriverSwitch_BuildRumble,  DriverSwitch_WriteReport};
// The Pro pad's parser serves here because the read function has already merged both halves into
// one full report.
const PlatformHidDriver kHidDriverSwitchDual = {kControllerTypeNxJoyDual,     DriverSwitchDual_Initialize,
                                                DriverSwitchDual_ReadReport,  DriverSwitch_ParseReport,
                                                DriverSwitchDual_BuildRumble, DriverSwitchDual_WriteReport};
// The single Joy-Cons differ from each other only in type and parser, and share reading, rumble
// and writing with the Pro pad.
const PlatformHidDriver kHidDriverJoyConLeft = {kControllerTypeNxJoyLeft,          DriverSwitchJoyCon_Initialize,
                                                DriverSwitch_ReadReport,           DriverSwitchJoyConLeft_ParseReport,
                                                DriverSwitch_BuildRumble,          DriverSwitch_WriteReport};
const PlatformHidDriver kHidDriverJoyConRight = {kControllerTypeNxJoyRight,          DriverSwitchJoyCon_Initialize,
                                                 DriverSwitch_ReadReport,            DriverSwitchJoyConRight_ParseReport,
                                                 DriverSwitch_BuildRumble,           DriverSwitch_WriteReport};
