/*
 * Holds what the HID pad drivers share: choosing a driver by device id, opening and settling a
 * device, reading its newest report and waking a silent Bluetooth pad. GetDriver also writes the
 * report lengths into the device info, and HidReadWholeReport measures incoming reports against
 * them. EnsureInitialized has to be called repeatedly, because opening, settling and driver setup
 * are spread over several calls. Reads stamp m_lastReceiveTime, from which the wake step tells how
 * long a pad has been silent.
 */
#include "engine/input/hid/PlatformHidDeviceDrivers.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/hid/PlatformHidPadDrivers.h"

namespace
{
constexpr int64_t kWakeAfterMs = 500;
// Bounds the drain loop, so a device that always has another report ready cannot hold the caller.
constexpr int32_t kMaxDrainReads = 1000;

bool DriverGeneric_Initialize(PlatformHidDeviceContext*) { return true; }

// Reads raw reports only: a generic pad is connected while it reports, but
// its pad data stays empty.
int32_t DriverGeneric_ReadReport(PlatformHidDeviceContext* context, uint8_t* report)
{
    static const char kFunction[] = "DriverGeneric_ReadReport";
    PlatformHidDeviceFile& file = context->m_file;
    if (file.m_handle == nullptr || report == nullptr)
        return -1;
    int32_t result = 0;
    if (!HidReadWholeReport(file, kFunction, result))
        return result;
    if (result > 0)
    {
        // Copies at most 64 bytes, so the caller's buffer must hold that many. Unlike
        // HidReadLatestReport, this takes one report per call.
        std::memcpy(report, file.m_readBuffer, size_t(result > 64 ? 64 : result));
        context->m_lastReceiveTime = context->m_now;
    }
    return result;
}

void DriverGeneric_ParseReport(const uint8_t*, PlatformHidStickCalibration*, KyGamePadInputDeviceData*) {}
bool DriverGeneric_BuildRumble(const KyRumbleRequest&, uint8_t*) { return false; }
int32_t DriverGeneric_WriteReport(PlatformHidDeviceContext*, const uint8_t*, int32_t) { return 0; }

// Filled by position, so the order must follow the fields of PlatformHidDriver.
constexpr PlatformHidDriver kGenericDriver = {kControllerTypeGeneric, DriverGeneric_Initialize, DriverGeneric_ReadReport,
                                              DriverGeneric_ParseReport, DriverGeneric_BuildRumble,
                                              DriverGeneric_WriteReport};

void SetLengths(PlatformHidDeviceInfo* info, int32_t input, int32_t output)
{
    info->m_inputReportLength = input;
    info->m_outputReportLength = output;
}
}  // namespace

// True means a full report or none at all, so callers must still check for 0 bytes. A report
// shorter than m_inputReportLength is refused because a parser would read past its data.
bool HidReadWholeReport(PlatformHidDeviceFile& file, const char* function, int32_t& bytes)
{
    bytes = PlatformHidInput::Read(&file);
    if (bytes < 0)
    {
        KyLog(kLogError, g_logChannelInput, function, "Read device driver unsuccessful");
        return false;
    }
    if (bytes > 0 && bytes < file.m_info->m_inputReportLength)
    {
        KyLog(kLogWarning, g_logChannelInput, function, "Got only %d bytes when reading from device, expected %d", bytes,
              file.m_info->m_inputReportLength);
        return false;
    }
    return true;
}

// Empties the queue and keeps only the last report, so input does not lag behind when reports come
// faster than polls. With three waiting, the caller has read the first, the second is overwritten
// and the third stays. The size returned belongs to the last one read. Expects bytes above 0.
int32_t HidKeepLatestReport(PlatformHidDeviceFile& file, uint8_t* kept, int32_t bytes)
{
    int32_t size = std::min(bytes, kHidPadReportSize);
    std::memcpy(kept, file.m_readBuffer, size_t(size));
    for (int32_t i = 0; i < kMaxDrainReads; ++i)
    {
        const int32_t more = PlatformHidInput::Read(&file);
        if (more <= 0)
            break;
        size = std::min(more, kHidPadReportSize);
        std::memcpy(kept, file.m_readBuffer, size_t(size));
    }
    return size;
}

bool HidReadLatestReport(PlatformHidDeviceContext* context, uint8_t* kept, const char* function, int32_t& result)
{
    PlatformHidDeviceFile& file = context->m_file;
    result = -1;
    if (file.m_handle == nullptr)
        return false;
    int32_t bytes = 0;
    if (!HidReadWholeReport(file, function, bytes))
    {
        result = bytes;
        return false;
    }
    // Stays 0 when the device is open but had nothing to say, the case HidWakeSilentBluetoothPad
    // looks for.
    result = 0;
    if (bytes > 0)
    {
        result = HidKeepLatestReport(file, kept, bytes);
        context->m_lastReceiveTime = context->m_now;
    }
    return true;
}

// Expects the result of this poll's read. With the last report at 2000 ms, nothing is sent before
// 2500. The receive time is not moved here, so a pad that stays silent can be written to again on
// the next call.
void HidWakeSilentBluetoothPad(PlatformHidDeviceContext* context, int32_t result, const uint8_t* wake,
                               const char* function, const char* padName)
{
    PlatformHidDeviceFile& file = context->m_file;
    // A pending write must finish before another report is sent.
    if (!file.m_info->m_bluetooth || result != 0 || file.m_writePending ||
        context->m_now < context->m_lastReceiveTime + kWakeAfterMs)
        return;
    const int32_t written = context->m_driver->WriteReport(context, wake, kHidPadReportSize);
    if (written >= 0)
        KyLog(kLogDebug, g_logChannelInput, function, "Wrote %d bytes to wake %s controller", written, padName);
    else
        KyLog(kLogError, g_logChannelInput, function, "Wake Bluetooth WriteReport error");
}

PlatformHidDeviceContext::PlatformHidDeviceContext(PlatformHidDeviceManager* manager, PlatformHidDeviceInfo* info)
    : m_manager(manager)
{
    m_file.m_info = info;
    // The partner gets a context of its own, owned and deleted by this one. Each partner context
    // builds its partner in turn, so the m_partner chain must end.
    if (info != nullptr && info->m_partner != nullptr)
        m_partner = new PlatformHidDeviceContext(manager, info->m_partner);
}

PlatformHidDeviceContext::~PlatformHidDeviceContext() { delete m_partner; }

// Returns true only when the device is open, has settled, has an initialised partner if it needs
// one, and its driver's setup succeeded. False often just means not yet, so the caller tries again
// with a later time.
bool PlatformHidDeviceContext::EnsureInitialized(int64_t now)
{
    PlatformHidDeviceInfo* info = m_file.m_info;
    if (info == nullptr)
        return false;
    if (now >= m_lastOpenTime + kReopenIntervalMs)
    {
        m_file.Close();
        // Belongs to the handle just closed, so the new one starts without it.
        info->m_synchronousWrite = false;
        if (m_driver == nullptr)
            return false;
        IPlatformHidDevice* handle = PlatformHidInput::Open(info->m_devicePath.CStr());
        if (handle == nullptr)
            return false;
        m_file.m_handle = handle;
        // Moved only by a successful open, so a failed one is tried again on the next call instead
        // of after the full interval.
        m_lastOpenTime = now;
    }
    else if (m_driver == nullptr)
    {
        return false;
    }
    // Before the first open has had its turn there is nothing to initialise.
    if (m_file.m_handle == nullptr)
        return false;
    // A freshly opened device gets a moment before its driver talks to it.
    if (now < m_lastOpenTime + kSettleMs)
        return false;
    if (m_partner != nullptr)
    {
        // The partner goes through the same steps first. Its m_initialised flag is tested instead
        // of this call's result, so a partner set up earlier still counts.
        m_partner->EnsureInitialized(now);
        if (m_partner->m_file.m_info == nullptr || !m_partner->m_file.m_info->m_initialised)
            return false;
    }
    if (!m_driver->Initialize(this))
        return false;
    info->m_initialised = true;
    return true;
}

namespace PlatformHidDeviceDrivers
{
// Null means there is no device info or the pad is not supported over its present link. Lengths
// depend on the link too, so m_bluetooth must be set before this call.
const PlatformHidDriver* GetDriver(PlatformHidDeviceInfo* info)
{
    if (info == nullptr)
        return nullptr;
    const bool bluetooth = info->m_bluetooth;
    switch (info->m_id)
    {
    case 0x057E2009:
        // Without Bluetooth, the lengths already in the info are kept.
        if (bluetooth)
            SetLengths(info, 362, 49);
        return &kHidDriverSwitchPro;
    case 0x057E200E:
        if (bluetooth)
            return nullptr;
        SetLengths(info, 64, 64);
        return &kHidDriverSwitchDual;
    case 0x057E2006:
    case 0x057E2007:
        if (!bluetooth)
            return nullptr;
        SetLengths(info, 362, 49);
        return info->m_id == 0x057E2006 ? &kHidDriverJoyConLeft : &kHidDriverJoyConRight;
    case 0x054C05C4:
    case 0x054C09CC:
        // The same pad sends 547-byte reports over Bluetooth and 64-byte ones otherwise; with the
        // wrong length, HidReadWholeReport would refuse the shorter reports.
        if (bluetooth)
            SetLengths(info, 547, 547);
        else
            SetLengths(info, 64, 32);
        return &kHidDriverPS4;
    default:
        KyLog(kLogWarning, g_logChannelInput, "PlatformHidDeviceDrivers::GetDriver",
              "Device 0x%08x undefined setup, assigning test driver", info->m_id);
        // An unknown device still gets a driver, so it can be read and show as connected, though
        // its reports are not parsed.
        SetLengths(info, 64, 64);
        return &kGenericDriver;
    }
}
}  // namespace PlatformHidDeviceDrivers
