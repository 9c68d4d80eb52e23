/*
 * Translates the platform's device list into pad records and moves reports to and from open
 * devices. EnumDevices derives id, interface and transport from the hardware id text and passes
 * supported pads to a callback. Read, Write and GetFeatureReport first validate the file through
 * CheckFile, then reduce backend results to a count or a negative code. The buffers and pending
 * flags live in the file object, which Close resets so that it can be opened again.
 */
#include "engine/input/hid/PlatformHidInput.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"
#include "platform/input/PlatformHidBackend.h"

namespace
{
// The error code a report of an unplugged device carries.
constexpr long kErrorDeviceNotConnected = 1167;
// Logged for any failure other than a disconnect; it is a fixed value, not one obtained from the
// device.
constexpr long kErrorGenFailure = 31;

// The pads the game drives itself.
const std::set<uint32_t> kHidSupportedDeviceIds = {
    0x057E2009, 0x057E200E, 0x057E2006, 0x057E2007, 0x054C05C4, 0x054C09CC,
};

struct ControllerTypeRow
{
    uint32_t m_id;
    int32_t m_type;
    const char* m_name;
};

// Known pads by family; the first row of an id wins.
constexpr ControllerTypeRow kControllerTypeTable[] = {
    {0x00000000, kControllerTypeXbox360, nullptr},
    // Xbox 360 family.
    {0x045E028E, kControllerTypeXbox360, nullptr},
    {0x045E028F, kControllerTypeXbox360, nullptr},
    {0x045E0291, kControllerTypeXbox360, nullptr},
    {0x045E02A0, kControllerTypeXbox360, nullptr},
    {0x045E02A1, kControllerTypeXbox360, nullptr},
    {0x045E0719, kControllerTypeXbox360, nullptr},
    {0x046DC21D, kControllerTypeXbox360, nullptr},
    {0x046DC21E, kControllerTypeXbox360, nullptr},
    {0x046DC21F, kControllerTypeXbox360, nullptr},
    {0x046DC242, kControllerTypeXbox360, nullptr},
    {0x0E6F0113, kControllerTypeXbox360, nullptr},
    {0x0E6F0401, kControllerTypeXbox360, nullptr},
    {0x0F0D000A, kControllerTypeXbox360, nullptr},
    {0x0F0D000C, kControllerTypeXbox360, nullptr},
    {0x0F0D0055, kControllerTypeXbox360, nullptr},
    {0x24C6530A, kControllerTypeXbox360, nullptr},
    {0x24C65300, kControllerTypeXbox360, nullptr},
    {0x2DC83106, kControllerTypeXbox360, nullptr},
    // PlayStation 4 family (0F0D:00ED appears again below as an Xbox One pad).
    {0x054C05C4, kControllerTypePS4, nullptr},
    {0x054C09CC, kControllerTypePS4, nullptr},
    {0x054C0BA0, kControllerTypePS4, nullptr},
    {0x0F0D00ED, kControllerTypePS4, nullptr},
    {0x0F0D0055, kControllerTypePS4, nullptr},
    {0x0F0D005E, kControllerTypePS4, nullptr},
    {0x0F0D0084, kControllerTypePS4, nullptr},
    {0x146B0D01, kControllerTypePS4, nullptr},
    {0x1532100A, kControllerTypePS4, nullptr},
    {0x0C120E10, kControllerTypePS4, nullptr},
    // Xbox One family.
    {0x045E02D1, kControllerTypeXboxOne, nullptr},
    {0x045E02DD, kControllerTypeXboxOne, nullptr},
    {0x045E02E0, kControllerTypeXboxOne, nullptr},
    {0x045E02E3, kControllerTypeXboxOne, nullptr},
    {0x045E02EA, kControllerTypeXboxOne, nullptr},
    {0x045E02FD, kControllerTypeXboxOne, nullptr},
    {0x045E02FF, kControllerTypeXboxOne, nullptr},
    {0x045E0B00, kControllerTypeXboxOne, nullptr},
    {0x045E0B05, kControllerTypeXboxOne, nullptr},
    {0x0E6F02A4, kControllerTypeXboxOne, nullptr},
    {0x0F0D00ED, kControllerTypeXboxOne, nullptr},
    {0x0F0D0067, kControllerTypeXboxOne, nullptr},
    {0x24C6543A, kControllerTypeXboxOne, nullptr},
    // Xbox Series X|S family.
    {0x045E0B12, kControllerTypeXboxSeries, nullptr},
    {0x045E0B13, kControllerTypeXboxSeries, nullptr},
    {0x045E0B20, kControllerTypeXboxSeries, nullptr},
    {0x045E0B21, kControllerTypeXboxSeries, nullptr},
    {0x045E0B22, kControllerTypeXboxSeries, nullptr},
    // PlayStation 3 family.
    {0x054C0268, kControllerTypePS3, nullptr},
    {0x054C042F, kControllerTypePS3, nullptr},
    {0x0E6F0214, kControllerTypePS3, nullptr},
    {0x0F0D0022, kControllerTypePS3, nullptr},
    // PlayStation 5 family.
    {0x054C0CE6, kControllerTypePS5, nullptr},
    {0x054C0DF2, kControllerTypePS5, nullptr},
    // Steam pads.
    {0x28DE1102, kControllerTypeSteam, nullptr},
    {0x28DE1142, kControllerTypeSteam, nullptr},
    {0x28DE1201, kControllerTypeSteam, nullptr},
    // Generic.
    {0x05AC0001, kControllerTypeGeneric, nullptr},
    // Nintendo.
    {0x057E2009, kControllerTypeNxFull, nullptr},
    {0x0F0D00C1, kControllerTypeNxFull, nullptr},
    {0x20D6A711, kControllerTypeNxFull, nullptr},
    {0x057E2008, kControllerTypeNxJoyDual, nullptr},
    {0x057E2006, kControllerTypeNxJoyLeft, nullptr},
    {0x057E2007, kControllerTypeNxJoyRight, nullptr},
};

// Accepts null text as not found. The search is case-sensitive, so identifiers must be in upper
// case to match.
const char* FindText(const char* text, const char* what) { return text ? std::strstr(text, what) : nullptr; }

// Up to four hex digits after the prefix; 0 when the prefix or the digits are missing.
uint32_t ScanHex4(const char* text, const char* prefix)
{
    // Takes the first occurrence and stops at the first character that is not a hex digit:
    // "VID_057E&PID_2009" with "VID_" gives 0x057E.
    const char* at = FindText(text, prefix);
    if (at == nullptr)
        return 0;
    unsigned value = 0;
    if (std::sscanf(at + std::strlen(prefix), "%4X", &value) != 1)
        return 0;
    return value;
}

// Callers pass a length of 0 when the file or its info is null, so the null cases are logged here
// before anything is dereferenced.
bool CheckFile(PlatformHidDeviceFile* file, int32_t length, const char* function)
{
    if (file == nullptr || file->m_info == nullptr || length <= 0)
    {
        KyLog(kLogError, g_logChannelInput, function, "PlatformHidDeviceFile is nullptr or zero report length");
        return false;
    }
    if (file->m_handle == nullptr)
    {
        KyLog(kLogError, g_logChannelInput, function, "PlatformHidDeviceFile HANDLE invalid");
        return false;
    }
    return true;
}

// Keeps a transfer inside the file's buffers: a report length of 1000 becomes 640, while 64 stays
// 64.
int32_t ClampLength(int32_t length) { return length > PlatformHidDeviceFile::kBufferSize ? PlatformHidDeviceFile::kBufferSize : length; }
}  // namespace

PlatformHidDeviceFile::~PlatformHidDeviceFile() { Close(); }

// Harmless when nothing is open, because deleting a null handle does nothing, and so may be called
// repeatedly. The info pointer is kept. The read flag has to be cleared, or the first read after a
// reopen would count as a continued one and skip clearing the buffer.
void PlatformHidDeviceFile::Close()
{
    PlatformHidInput::Close(m_handle);
    m_handle = nullptr;
    m_readPending = false;
    m_writePending = false;
}

namespace PlatformHidInput
{
bool IsSupportedDevice(uint32_t id) { return kHidSupportedDeviceIds.count(id) != 0; }

// Swaps the two halves into the order the id table uses: 0x2009057E becomes 0x057E2009, which is
// supported.
bool IsSupportedProductGuid(uint32_t word) { return IsSupportedDevice((word << 16) | (word >> 16)); }

int32_t GetControllerType(uint16_t vendor, uint16_t product)
{
    const uint32_t id = (uint32_t(vendor) << 16) | product;
    // Row order decides for ids listed twice: 0x0F0D0055 is found as an Xbox 360 pad before its
    // PS4 row, and 0x0F0D00ED as PS4 before Xbox One. Sorting the table could change these
    // results.
    for (const ControllerTypeRow& row : kControllerTypeTable)
    {
        if (row.m_id == id)
            return row.m_type;
    }
    // Only ids without a row get here; vendor 0 with product 0 has one and yields the Xbox 360
    // type.
    return kControllerTypeGeneric;
}

// "MI_01" gives 1. Text without the marker gives -1, which the manager takes as not composite,
// while a marker without readable digits gives 0.
int32_t ParseInterfaceNumber(const char* hardwareId)
{
    const char* at = FindText(hardwareId, "MI_");
    if (at == nullptr)
        return -1;
    unsigned value = 0;
    if (std::sscanf(at, "MI_%2X", &value) != 1)
        return 0;
    return int32_t(value);
}

uint32_t ParseVendorProductId(const char* hardwareId, bool bluetooth)
{
    // The Bluetooth prefix includes the 0002 that precedes the vendor, so the scan starts at the
    // vendor itself: "_VID&0002057E_PID&2009" and "VID_057E&PID_2009" both give 0x057E2009. A
    // missing part leaves its half zero, and no supported id has a zero half.
    const uint32_t vendor = ScanHex4(hardwareId, bluetooth ? "_VID&0002" : "VID_");
    const uint32_t product = ScanHex4(hardwareId, bluetooth ? "_PID&" : "PID_");
    return (vendor << 16) | product;
}

void EnumDevices(EnumCallback callback, void* user)
{
    std::vector<PlatformHidDeviceDesc> devices;
    // On failure the callback never runs, so the caller sees the same as with an empty list.
    if (!PlatformHidBackend::Get()->Enumerate(devices))
    {
        KyLog(kLogWarning, g_logChannelInput, "PlatformHidInput::EnumDevices", "devInfo == INVALID_HANDLE_VALUE");
        return;
    }
    for (size_t index = 0; index < devices.size(); ++index)
    {
        const PlatformHidDeviceDesc& desc = devices[index];
        const char* hardwareId = desc.m_hardwareId.c_str();
        // XInput interfaces belong to the XInput pads.
        if (FindText(hardwareId, "IG_"))
            continue;
        PlatformHidDeviceInfo info;
        info.m_interfaceNumber = int16_t(ParseInterfaceNumber(hardwareId));
        // Must be known before the id is parsed, because it selects the prefixes.
        info.m_bluetooth = FindText(hardwareId, "_VID&0002") != nullptr;
        info.m_id = ParseVendorProductId(hardwareId, info.m_bluetooth);
        if (!IsSupportedDevice(info.m_id))
            continue;
        info.m_hardwareId = hardwareId;
        info.m_devicePath = desc.m_path.c_str();
        // The position in the full list, skipped devices included, gives a name such as "unset 3".
        // It tells such devices apart within one enumeration, since the manager matches on id and
        // instance id.
        if (desc.m_instanceId.empty())
            info.m_instanceId.Format("unset %i", int(index));
        else
            info.m_instanceId = desc.m_instanceId.c_str();
        info.m_enumerationIndex = int32_t(index);
        // The callback receives its own copy of the info and must copy whatever it wants to keep.
        if (callback == nullptr || !callback(info, user))
            break;
    }
}

// The caller owns the returned device and releases it through Close.
IPlatformHidDevice* Open(const char* path)
{
    IPlatformHidDevice* handle = PlatformHidBackend::Get()->Open(path);
    if (handle == nullptr)
    {
        KyLog(kLogWarning, g_logChannelInput, "PlatformHidInput::Open", "Open device failed at %s", path ? path : "");
        return nullptr;
    }
    KyLog(kLogDebug, g_logChannelInput, "PlatformHidInput::Open", "Opened device at %s", path);
    return handle;
}

void Close(IPlatformHidDevice* handle) { delete handle; }

int32_t Read(PlatformHidDeviceFile* file)
{
    if (!CheckFile(file, file && file->m_info ? file->m_info->m_inputReportLength : 0, "PlatformHidInput::Read"))
        return -1;
    // While a read is outstanding the buffer is left alone, so polling again continues the same
    // read instead of wiping it.
    if (!file->m_readPending)
    {
        // A new read: the report lands at the start of a cleared buffer.
        file->m_readPending = true;
        std::memset(file->m_readBuffer, 0, sizeof(file->m_readBuffer));
    }
    const int32_t length = ClampLength(file->m_info->m_inputReportLength);
    int32_t result = file->m_handle->Read(file->m_readBuffer, length);
    // A device never reports more than was asked for.
    if (result > length)
        result = length;
    if (result == kHidResultNothing)
        return 0;  // the read stays outstanding
    // Success and failure both end the read, so the next call begins with a cleared buffer.
    file->m_readPending = false;
    if (result > 0)
        return result;
    const long error = result == kHidResultDisconnected ? kErrorDeviceNotConnected : kErrorGenFailure;
    KyLog(kLogError, g_logChannelInput, "PlatformHidInput::Read", "ReadFile Error: %ld", error);
    // The two codes must stay distinct: Poll marks the pad absent on -2 but only disconnected on
    // -1.
    return result == kHidResultDisconnected ? -2 : -1;
}

// The caller fills the write buffer beforehand. The full output report length is sent however
// little of it was filled, so stale bytes beyond the new data would go out too.
int32_t Write(PlatformHidDeviceFile* file)
{
    if (!CheckFile(file, file && file->m_info ? file->m_info->m_outputReportLength : 0, "PlatformHidInput::Write"))
        return -1;
    const int32_t length = ClampLength(file->m_info->m_outputReportLength);
    // Set only for the duration of the backend call, so it is clear again on every return.
    file->m_writePending = true;
    const int32_t result = file->m_handle->Write(file->m_writeBuffer, length);
    file->m_writePending = false;
    // Any result that is not negative counts as the whole report: with a length of 64 the caller
    // gets 64, whatever count the backend gave.
    if (result >= 0)
        return length;
    const long error = result == kHidResultDisconnected ? kErrorDeviceNotConnected : kErrorGenFailure;
    KyLog(kLogError, g_logChannelInput, "PlatformHidInput::Write", "WriteFile Error: %ld", error);
    return result == kHidResultDisconnected ? -2 : -1;
}

int32_t GetFeatureReport(uint8_t reportId, PlatformHidDeviceFile* file)
{
    if (!CheckFile(file, file && file->m_info ? file->m_info->m_inputReportLength : 0,
                   "PlatformHidInput::GetFeatureReport"))
        return -1;
    // Over Bluetooth the report id is not used and the read buffer stays untouched; the result is
    // the serial number stored in the info.
    if (file->m_info->m_bluetooth)
    {
        std::string serial;
        if (!file->m_handle->GetSerialNumber(serial))
        {
            KyLog(kLogWarning, g_logChannelInput, "PlatformHidInput::GetFeatureReport",
                  "HidD_GetSerialNumberString Failed!");
            return -1;
        }
        if (serial.size() > 511)
            serial.resize(511);
        // An empty serial number counts as failure, so the info keeps its previous value and
        // success implies one that FindSameController can compare.
        if (serial.empty())
            return -1;
        file->m_info->m_serialNumber = serial.c_str();
        return 0;
    }
    uint8_t report[64] = {};
    // The HID feature call expects the report id in the first byte of the buffer.
    report[0] = reportId;
    const int32_t result = file->m_handle->GetFeatureReport(report, int32_t(sizeof(report)));
    // The report was read into a local array, so a failure leaves the read buffer as it was.
    if (result < 0)
    {
        KyLog(kLogError, g_logChannelInput, "PlatformHidInput::GetFeatureReport", "DeviceIoControl Error: %ld",
              kErrorGenFailure);
        return -1;
    }
    // Together these replace the entire read buffer: 64 report bytes, then 576 zero bytes, with
    // nothing left from an earlier read.
    std::memset(file->m_readBuffer + 64, 0, sizeof(file->m_readBuffer) - 64);
    std::memcpy(file->m_readBuffer, report, sizeof(report));
    // Capped to the size of the local array, so the returned count never exceeds the bytes copied.
    return result > 64 ? 64 : result;
}
}  // namespace PlatformHidInput
