#include "engine/input/hid/PlatformHidDeviceDrivers.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"

namespace
{
bool DriverGeneric_Initialize(PlatformHidDeviceContext*) { return true; }

int32_t DriverGeneric_ReadReport(PlatformHidDeviceContext* context, uint8_t* report)
{
    const int32_t result = PlatformHidInput::Read(&context->m_file);
    if (result <= 0)
        return result;
    const int32_t kept = result > 64 ? 64 : result;
    std::memcpy(report, context->m_file.m_readBuffer, size_t(kept));
    context->m_lastReceiveTime = context->m_now;
    return kept;
}

void DriverGeneric_ParseReport(const uint8_t*, PlatformHidStickCalibration*, KyGamePadInputDeviceData*) {}
bool DriverGeneric_BuildRumble(const KyRumbleRequest&, uint8_t*) { return false; }
int32_t DriverGeneric_WriteReport(PlatformHidDeviceContext*, const uint8_t*, int32_t) { return 0; }

// The Switch and PlayStation 4 protocols are not spoken yet: their pads are
// recognised and opened but never initialise, so they never read as connected.
bool DriverPending_Initialize(PlatformHidDeviceContext*) { return false; }

constexpr PlatformHidDriver kGenericDriver = {kControllerTypeGeneric, DriverGeneric_Initialize, DriverGeneric_ReadReport,
                                              DriverGeneric_ParseReport, DriverGeneric_BuildRumble,
                                              DriverGeneric_WriteReport};
constexpr PlatformHidDriver MakePendingDriver(int32_t type)
{
    return {type, DriverPending_Initialize, DriverGeneric_ReadReport, DriverGeneric_ParseReport,
            DriverGeneric_BuildRumble, DriverGeneric_WriteReport};
}
constexpr PlatformHidDriver kSwitchProDriver = MakePendingDriver(kControllerTypeNxFull);
constexpr PlatformHidDriver kSwitchDualDriver = MakePendingDriver(kControllerTypeNxJoyDual);
constexpr PlatformHidDriver kJoyConLeftDriver = MakePendingDriver(kControllerTypeNxJoyLeft);
constexpr PlatformHidDriver kJoyConRightDriver = MakePendingDriver(kControllerTypeNxJoyRight);
constexpr PlatformHidDriver kPS4Driver = MakePendingDriver(kControllerTypePS4);

void SetLengths(PlatformHidDeviceInfo* info, int32_t input, int32_t output)
{
    info->m_inputReportLength = input;
    info->m_outputReportLength = output;
}
}  // namespace

PlatformHidDeviceContext::PlatformHidDeviceContext(PlatformHidDeviceManager* manager, PlatformHidDeviceInfo* info)
    : m_manager(manager)
{
    m_file.m_info = info;
    if (info != nullptr && info->m_partner != nullptr)
        m_partner = new PlatformHidDeviceContext(manager, info->m_partner);
}

PlatformHidDeviceContext::~PlatformHidDeviceContext() { delete m_partner; }

bool PlatformHidDeviceContext::EnsureInitialized(int64_t now)
{
    PlatformHidDeviceInfo* info = m_file.m_info;
    if (info == nullptr)
        return false;
    if (now >= m_lastOpenTime + kReopenIntervalMs)
    {
        m_file.Close();
        info->m_synchronousWrite = false;
        if (m_driver == nullptr)
            return false;
        IPlatformHidDevice* handle = PlatformHidInput::Open(info->m_devicePath.CStr());
        if (handle == nullptr)
            return false;
        m_file.m_handle = handle;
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
const PlatformHidDriver* GetDriver(PlatformHidDeviceInfo* info)
{
    if (info == nullptr)
        return nullptr;
    const bool bluetooth = info->m_bluetooth;
    switch (info->m_id)
    {
    case 0x057E2009:
        if (bluetooth)
            SetLengths(info, 362, 49);
        return &kSwitchProDriver;
    case 0x057E200E:
        if (bluetooth)
            return nullptr;
        SetLengths(info, 64, 64);
        return &kSwitchDualDriver;
    case 0x057E2006:
    case 0x057E2007:
        if (!bluetooth)
            return nullptr;
        SetLengths(info, 362, 49);
        return info->m_id == 0x057E2006 ? &kJoyConLeftDriver : &kJoyConRightDriver;
    case 0x054C05C4:
    case 0x054C09CC:
        if (bluetooth)
            SetLengths(info, 547, 547);
        else
            SetLengths(info, 64, 32);
        return &kPS4Driver;
    default:
        KyLog(kLogWarning, g_logChannelInput, "PlatformHidDeviceDrivers::GetDriver",
              "Device 0x%08x undefined setup, assigning test driver", info->m_id);
        SetLengths(info, 64, 64);
        return &kGenericDriver;
    }
}
}  // namespace PlatformHidDeviceDrivers
