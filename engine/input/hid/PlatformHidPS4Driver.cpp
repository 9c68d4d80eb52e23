// Driver of the PlayStation 4 pads over USB or Bluetooth.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "engine/input/hid/PlatformHidPadDrivers.h"

namespace
{
// Translates between the pad's report formats and the engine's gamepad data, with its functions
// collected in the table at the end. The read function passes on only recognised input reports,
// and the parser finds the same body behind a short or a longer header. Rumble is first built in
// the USB layout; the write function rebuilds it in the longer, checksummed layout when the device
// is on Bluetooth, so the two functions must agree on where the strengths lie.
constexpr float kScale = 32768.0f;
constexpr int32_t kUsbRumbleLength = 32;
constexpr int32_t kBluetoothReportLength = 78;
constexpr int32_t kBluetoothChecksumOffset = 74;

bool IsInputReport(uint8_t id) { return id == 0x01 || (id >= 0x11 && id <= 0x19); }

float StickValue(uint8_t raw, float scale)
{
    // Multiplying by 257 spreads a byte over the full 16-bit range: 0 gives -32768, 128 gives 128
    // and 255 gives 32767.
    const int16_t s = int16_t(int32_t(raw) * 257 - 32768);
    return std::min(1.0f, std::max(-1.0f, float(s) / scale));
}

uint8_t Strength(float value) { return uint8_t(KyClampRumbleStrength(value) * 255.0f); }

bool DriverPS4_Initialize(PlatformHidDeviceContext* context)
{
    for (PlatformHidStickCalibration& record : context->m_calibration)
    {
        record = PlatformHidStickCalibration();
        record.m_scale = kScale;
    }
    PlatformHidDeviceFile& file = context->m_file;
    PlatformHidDeviceInfo* info = file.m_info;
    // USB: the serial number is in bytes 1-6 of feature report 0x12. Bluetooth:
    // the call stores the device's serial number string itself.
    const int32_t bytes = PlatformHidInput::GetFeatureReport(0x12, &file);
    const uint8_t* b = file.m_readBuffer;
    // More than six bytes are needed because b[6] is read, and six zero bytes leave the serial
    // number as it was. Printing runs from b[6] down, so 01 02 03 04 05 06 becomes "060504030201".
    if (bytes > 6 && (b[1] | b[2] | b[3] | b[4] | b[5] | b[6]) != 0)
        info->m_serialNumber.Format("%.2x%.2x%.2x%.2x%.2x%.2x", b[6], b[5], b[4], b[3], b[2], b[1]);

    // One pad connected by USB and by Bluetooth at once is used over USB.
    if (context->m_manager == nullptr)
    {
        KyLog(kLogWarning, g_logChannelInput, "DriverPS4_Initialize", "Manager pointer missing!");
        return true;
    }
    PlatformHidDeviceInfo* twin = context->m_manager->FindSameController(info);
    if (twin != nullptr)
    {
        // A USB pad marks its twin absent, and a Bluetooth pad marks itself absent if the twin is
        // on USB, so the order of initialisation does not matter. Two Bluetooth entries are left
        // alone.
        if (!info->m_bluetooth)
            twin->m_present = false;
        else if (!twin->m_bluetooth)
            info->m_present = false;
    }
    return true;
}

int32_t DriverPS4_ReadReport(PlatformHidDeviceContext* context, uint8_t* output)
{
    if (output == nullptr)
        return -1;
    uint8_t kept[kHidPadReportSize] = {};
    int32_t result = 0;
    if (!HidReadLatestReport(context, kept, "DriverPS4_ReadReport", result))
        return result;
    // A report with another id counts as nothing received, so output stays untouched and the wake
    // helper below is given 0.
    if (result > 0 && IsInputReport(kept[0]))
        std::memcpy(output, kept, size_t(result));
    else
        result = 0;
    uint8_t wake[128] = {};
    wake[0] = 0x11;
    wake[1] = 0xC0;
    HidWakeSilentBluetoothPad(context, result, wake, "PS4_BluetoothWriteEmpty", "PS4");
    return result;
}

void DriverPS4_ParseReport(const uint8_t* report, PlatformHidStickCalibration* calibration,
                           KyGamePadInputDeviceData* data)
{
    if (!IsInputReport(report[0]))
        return;
    // The body starts after the id in report 0x01, and two bytes later in reports 0x11 to 0x19.
    const uint8_t* d = report + (report[0] == 0x01 ? 1 : 3);
    // The low four bits are the hat switch and the high four the face buttons: 0x28 is a released
    // hat (8) with the bottom face button (0x20).
    uint16_t buttons = HatSwitchButtons(d[4] & 0x0F);
    static constexpr uint16_t kFaceBits[4] = {kPadButtonFaceLeft, kPadButtonFaceBottom, kPadButtonFaceRight,
                                              kPadButtonFaceTop};
    for (int32_t bit = 0; bit < 4; ++bit)
        buttons |= (d[4] & (0x10 << bit)) ? kFaceBits[bit] : 0;
    static constexpr uint16_t kShoulderBits[8] = {kPadButtonLeftBumper,  kPadButtonRightBumper, kPadButtonLeftTrigger,
                                                  kPadButtonRightTrigger, kPadButtonBack,       kPadButtonStart,
                                                  kPadButtonLeftStick,   kPadButtonRightStick};
    for (int32_t bit = 0; bit < 8; ++bit)
        buttons |= (d[5] & (1 << bit)) ? kShoulderBits[bit] : 0;
    data->m_buttons = buttons;
    data->m_leftX = StickValue(d[0], calibration[0].m_scale);
    // Raw 0 scales to -1, so the negation turns it into +1 on the Y axes.
    data->m_leftY = -StickValue(d[1], calibration[0].m_scale);
    data->m_rightX = StickValue(d[2], calibration[1].m_scale);
    data->m_rightY = -StickValue(d[3], calibration[1].m_scale);
}

bool DriverPS4_BuildRumble(const KyRumbleRequest& request, uint8_t* output)
{
    output[0] = 0x05;
    output[1] = 0x01;
    // DriverPS4_WriteReport picks the strengths out of bytes 4 and 5 again for Bluetooth, so the
    // positions must change in both places. A strength of 0.5 is stored as 127.
    output[4] = Strength(request.m_fast);
    output[5] = Strength(request.m_slow);
    return true;
}

int32_t DriverPS4_WriteReport(PlatformHidDeviceContext* context, const uint8_t* report, int32_t length)
{
    static const char kFunction[] = "DriverPS4_WriteReport";
    PlatformHidDeviceFile& file = context->m_file;
    if (file.m_handle == nullptr || report == nullptr || length <= 0)
        return -1;
    // The report is built in a buffer of our own: the caller's may be shorter
    // than the Bluetooth form.
    uint8_t built[128] = {};
    int32_t size = kUsbRumbleLength;
    std::memcpy(built, report, size_t(std::min<int32_t>(length, sizeof(built))));
    if (file.m_info->m_bluetooth && report[0] == 0x05)
    {
        // The strengths must be saved before the buffer is cleared, because the Bluetooth layout
        // moves them to bytes 6 and 7.
        const uint8_t high = built[4];
        const uint8_t low = built[5];
        std::memset(built, 0, sizeof(built));
        built[0] = 0x11;
        built[1] = 0xC4;
        built[3] = 0x01;
        built[6] = high;
        built[7] = low;
        // The checksum also covers this Bluetooth transaction header byte, which is not part of
        // the report buffer.
        const uint8_t prefix = 0xA2;
        uint32_t crc = HidCrc32(0, &prefix, 1);
        crc = HidCrc32(crc, built, kBluetoothChecksumOffset);
        // The checksum goes out lowest byte first: 0x11223344 is stored as 44 33 22 11 in bytes 74
        // to 77, which completes the 78 bytes.
        for (int32_t i = 0; i < 4; ++i)
            built[kBluetoothChecksumOffset + i] = uint8_t(crc >> (8 * i));
        size = kBluetoothReportLength;
    }
    else if (file.m_info->m_bluetooth && report[0] == 0x11)
    {
        size = kBluetoothReportLength;
    }
    std::memcpy(file.m_writeBuffer, built, size_t(size));
    // A device that declares no output report gets no write; 0 tells the caller that nothing was
    // sent.
    if (file.m_info->m_outputReportLength == 0)
        return 0;
    const int32_t result = PlatformHidInput::Write(&file);
    if (result < 0)
        KyLog(kLogError, g_logChannelInput, kFunction, "Write device driver unsuccessful");
    else if (result > 0 && result < file.m_info->m_outputReportLength)
        KyLog(kLogWarning, g_logChannelInput, kFunction, "Wrote only %d bytes to device, expected %d", result,
              file.m_info->m_outputReportLength);
    return result;
}
}  // namespace

// Passing an earlier result as running continues that checksum, as if both byte runs had been one.
uint32_t HidCrc32(uint32_t running, const uint8_t* bytes, uint32_t length)
{
    return uint32_t(crc32(running, bytes, length));
}

const PlatformHidDriver kHidDriverPS4 = {kControllerTypePS4,    DriverPS4_Initialize,  DriverPS4_ReadReport,
                                         DriverPS4_ParseReport, DriverPS4_BuildRumble, DriverPS4_WriteReport};
