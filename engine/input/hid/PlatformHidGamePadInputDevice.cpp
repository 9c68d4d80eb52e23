/*
 * Runs one pad through the driver record chosen at construction. Poll opens and initialises the
 * pad, reads a report and parses it into the pad data; SetRumble sends nothing until that
 * initialisation has succeeded. Both depend on the manager's shared record, whose present flag is
 * set by scans and cleared here when the driver reports the pad gone.
 */
#include "engine/input/hid/PlatformHidGamePadInputDevice.h"

#include <cstring>

#include "engine/core/KyTypeRecord.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"

KY_DEFINE_TYPE_RECORD(PlatformHidGamePadInputDevice, KyInputDevice::GetStaticType())

PlatformHidGamePadInputDevice::PlatformHidGamePadInputDevice(PlatformHidDeviceInfo* info,
                                                             PlatformHidDeviceManager* manager)
    : m_report(new uint8_t[64]()), m_context(manager, info)
{
    SetConnected(true);
    m_data = &m_padData;
    m_controllerType = kControllerTypeGeneric;
    // Also sets the report lengths in the record, so it must come before any read or write.
    const PlatformHidDriver* driver = PlatformHidDeviceDrivers::GetDriver(info);
    m_context.m_driver = driver;
    if (m_context.m_partner)
        m_context.m_partner->m_driver = driver;
    m_controllerType = driver ? driver->m_controllerType : kControllerTypeInvalid;
}

PlatformHidGamePadInputDevice::~PlatformHidGamePadInputDevice() { delete[] m_report; }

void PlatformHidGamePadInputDevice::Poll(bool clear)
{
    PlatformHidDeviceInfo* info = GetInfo();
    if (m_context.m_driver == nullptr || info == nullptr || !info->m_present)
    {
        SetConnected(false);
        return;
    }
    const int64_t now = PlatformHidDeviceManager::GetNowMs();
    // Opening is tried only while the flag is clear; a scan that misses the pad clears it, so a
    // returning pad goes through this again.
    if (!info->m_initialised && !m_context.EnsureInitialized(now))
    {
        SetConnected(false);
        return;
    }
    m_context.m_now = now;
    const int32_t result = m_context.m_driver->ReadReport(&m_context, m_report);
    // A result of 0 matches neither branch: the connection state and the last parsed data stay as
    // they were.
    if (result > 0)
    {
        SetConnected(true);
        m_context.m_driver->ParseReport(m_report, m_context.m_calibration, &m_padData);
    }
    else if (result < 0)
    {
        SetConnected(false);
        // Gone until a scan sees it again.
        if (result == -2)
            info->m_present = false;
    }
    // Clearing comes after the read, so the connection state is kept current even when the input
    // is discarded.
    if (clear)
        m_padData.Clear();
}

void PlatformHidGamePadInputDevice::SetRumble(const KyRumbleRequest& request)
{
    PlatformHidDeviceInfo* info = GetInfo();
    if (m_context.m_driver == nullptr || info == nullptr || !info->m_present || !info->m_initialised)
        return;
    const int64_t now = PlatformHidDeviceManager::GetNowMs();
    // Early requests are dropped, not queued: after a write at 1000 ms, one at 1020 is lost and
    // one at 1030 is accepted.
    if (now < m_lastRumbleWrite + kRumbleWriteIntervalMs)
        return;
    m_lastRumbleWrite = now;
    if (request == m_lastRumble)
    {
        // An unchanged request is repeated only shortly after a change.
        if (now > m_lastRumbleChange + kRumbleRepeatWindowMs)
            return;
    }
    else
    {
        m_lastRumbleChange = now;
        m_lastRumble = request;
    }
    uint8_t output[128] = {};
    // The driver may decline by returning false, and then nothing is written.
    if (m_context.m_driver->BuildRumble(request, output))
        m_context.m_driver->WriteReport(&m_context, output, 64);
}

KyStringFixed<64> PlatformHidGamePadInputDevice::GetName() const
{
    KyStringFixed<64> name(KyInputDeviceUtils::GetControllerTypeName(m_controllerType));
    const PlatformHidDeviceInfo* info = m_context.m_file.m_info;
    if (info && !info->m_serialNumber.IsEmpty())
        name.Append(info->m_serialNumber.CStr());
    name.Append(" (HID)");
    if (info && info->m_bluetooth)
        name.Append(" (Bluetooth)");
    if (!IsConnected())
        name.Append(" * Invalid");
    return name;
}
