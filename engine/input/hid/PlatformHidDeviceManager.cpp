/*
 * Turns device enumerations into a lasting list of pad records and hands them out one at a time.
 * Change notices reach RequestRescan, which only sets a due time; Update later runs the scan, and
 * OnDeviceEnumerated refreshes or adds records while it runs. Records stay allocated until the
 * manager is destroyed, so a pad that leaves and returns is the same record with its claim kept.
 * GetNextAvailableDevice claims a record, which CreateDevice then wraps in a pad device.
 */
#include "engine/input/hid/PlatformHidDeviceManager.h"

#include <cmath>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/hid/PlatformHidGamePadInputDevice.h"

// Rounded, not truncated: once the timer base is a large clock reading, a step
// of whole milliseconds can come back a hair short and would lose one.
int64_t PlatformHidDeviceManager::GetNowMs() { return std::llround(KyTimer::GetSecondsSinceStart() * 1000.0); }

namespace
{
void DevicesChangedThunk(void* self) { static_cast<PlatformHidDeviceManager*>(self)->OnDevicesChanged(); }
}  // namespace

PlatformHidDeviceManager::PlatformHidDeviceManager()
{
    // With an engine of another type this is null: no listener is added, and rescans come only
    // from direct requests.
    m_engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    if (m_engine)
        m_engine->GetDeviceChangeListeners().Add(&DevicesChangedThunk, this);
}

PlatformHidDeviceManager::~PlatformHidDeviceManager()
{
    // The stored pointer is used only while it is still the current engine, since the engine may
    // have been replaced or destroyed first.
    if (m_engine && KyEngine::GetInstance() == m_engine)
        m_engine->GetDeviceChangeListeners().Remove(&DevicesChangedThunk, this);
    // Pad devices keep raw pointers to these records, so they must be gone before the manager.
    for (PlatformHidDeviceInfo* info : m_infos)
        delete info;
}

void PlatformHidDeviceManager::Update(float dt)
{
    // Time is added at the end of Update and the test is strict: with steps of 0.5 s the 13th call
    // sees exactly 6.0 and waits, and the 14th scans.
    if (m_enabled && !m_initialScanDone && m_elapsed > kInitialScanDelay)
    {
        ScanForConnectedDevices();
        // Set after the scan, so the composite delay in OnDeviceEnumerated does not apply during
        // the first one.
        m_initialScanDone = true;
    }
    if (m_rescanRequested && m_enabled && m_initialScanDone && m_elapsed > m_rescanTime)
        ScanForConnectedDevices();
    m_elapsed += dt;
}

void PlatformHidDeviceManager::OnDevicesChanged() { RequestRescan(0.0f); }

void PlatformHidDeviceManager::RequestRescan(float delay)
{
    if (!m_initialScanDone)
    {
        // Before the first scan a change restarts its wait.
        m_elapsed = 0.0f;
        return;
    }
    // A newer request replaces the due time. At 20.0 s a plain change is due at 21.0, and another
    // at 20.4 moves it to 21.4.
    m_rescanRequested = true;
    m_rescanTime = m_elapsed + kRescanDelay + delay;
}

void PlatformHidDeviceManager::ScanForConnectedDevices()
{
    if (!m_enabled)
        return;
    const uint64_t start = KyTimer::GetCounter();
    ++m_scanCount;
    // Every record counts as absent until the enumeration reports it again; if the enumeration
    // fails, all of them stay absent.
    for (PlatformHidDeviceInfo* info : m_infos)
        info->m_present = false;
    PlatformHidInput::EnumDevices(&PlatformHidDeviceManager::OnDeviceEnumerated, this);
    for (PlatformHidDeviceInfo* info : m_infos)
    {
        // A pad that went away initialises again when it returns.
        if (!info->m_present)
            info->m_initialised = false;
    }
    // An ordinary scan goes from 0 to -1 and clears the request. The composite case sets 2 during
    // the scan, so this leaves 1 and the request stands; the follow-up scan no longer sees 0,
    // records the pad, and ends at 0.
    --m_rescanCountdown;
    if (m_rescanCountdown <= 0)
    {
        m_rescanCountdown = 0;
        m_rescanRequested = false;
    }
    const double ms = double(KyTimer::CounterToSeconds(start, KyTimer::GetCounter())) * 1000.0;
    KyLog(kLogStatus, g_logChannelInput, "PlatformHidDeviceManager::ScanForConnectedDevices",
          "Completed scan for new devices in %fms", ms);
}

bool PlatformHidDeviceManager::OnDeviceEnumerated(PlatformHidDeviceInfo info, void* user)
{
    if (!PlatformHidInput::IsSupportedDevice(info.m_id))
        return true;
    auto* manager = static_cast<PlatformHidDeviceManager*>(user);
    if (manager == nullptr)
        return false;
    // A record already listed is not marked present here, so excluding its id makes it absent from
    // the next scan on.
    if (manager->m_excludedIds.count(info.m_id) != 0)
        return true;
    // A composite Joy-Con device that is the first HID pad after the initial
    // scan needs time to bring up both halves: look again later.
    if (manager->m_initialScanDone && manager->m_rescanCountdown == 0 && manager->m_infos.empty() &&
        info.m_id == kCompositeJoyConId)
    {
        manager->RequestRescan(kCompositeRescanDelay);
        manager->m_rescanCountdown = 2;
        return false;
    }
    for (PlatformHidDeviceInfo* known : manager->m_infos)
    {
        // Updating the record in place keeps its claim and the pointers that pad devices hold.
        if (known->m_id == info.m_id && known->m_instanceId == info.m_instanceId)
        {
            known->m_hardwareId = info.m_hardwareId;
            known->m_enumerationIndex = info.m_enumerationIndex;
            known->m_present = true;
            return true;
        }
    }
    info.m_present = true;
    // Allocated singly so that its address survives growth of the vector.
    manager->m_infos.push_back(new PlatformHidDeviceInfo(info));
    return true;
}

PlatformHidDeviceInfo* PlatformHidDeviceManager::GetNextAvailableDevice()
{
    if (!m_enabled)
        return nullptr;
    for (PlatformHidDeviceInfo* info : m_infos)
    {
        if (info->m_claimed || !info->m_present)
            continue;
        if (info->m_interfaceNumber < 0)
        {
            info->m_claimed = true;
            return info;
        }
        if (info->m_id != kCompositeJoyConId)
        {
            KyLog(kLogWarning, g_logChannelInput, "PlatformHidDeviceManager::GetNextAvailableDevice",
                  "Composite device: not supported product. Marking as non-composite");
            // This call passes over the record; the next one finds the negative number and hands
            // it out as a plain pad.
            info->m_interfaceNumber = -1;
            continue;
        }
        if (info->m_interfaceNumber != 1)
            continue;  // interface 0 goes out only as the partner of interface 1
        PlatformHidDeviceInfo* partner = nullptr;
        for (PlatformHidDeviceInfo* other : m_infos)
        {
            if (other->m_present && other->m_id == kCompositeJoyConId && other->m_interfaceNumber == 0)
            {
                partner = other;
                break;
            }
        }
        // Nothing has been claimed yet, so a later call can still form the pair once interface 0
        // is present.
        if (partner == nullptr)
        {
            KyLog(kLogWarning, g_logChannelInput, "PlatformHidDeviceManager::GetNextAvailableDevice",
                  "Composite device: no other part found");
            continue;
        }
        partner->m_claimed = true;
        info->m_partner = partner;
        info->m_claimed = true;
        return info;
    }
    return nullptr;
}

PlatformHidGamePadInputDevice* PlatformHidDeviceManager::CreateDevice(PlatformHidDeviceInfo* info)
{
    // A record without a driver still yields a device, whose Poll then reports it as disconnected.
    auto* device = new (std::nothrow) PlatformHidGamePadInputDevice(info, this);
    if (device == nullptr)
    {
        KyLog(kLogError, g_logChannelInput, "PlatformHidDeviceManager::CreateDevice", "failed to allocate for device 0x%08x",
              info ? info->m_id : 0u);
        return nullptr;
    }
    return device;
}

void PlatformHidDeviceManager::DestroyDevice(PlatformHidGamePadInputDevice* device)
{
    delete device;
}

PlatformHidDeviceInfo* PlatformHidDeviceManager::FindSameController(const PlatformHidDeviceInfo* info)
{
    // Without this, two different pads that both lack a serial number would match.
    if (info == nullptr || info->m_serialNumber.IsEmpty())
        return nullptr;
    for (PlatformHidDeviceInfo* other : m_infos)
    {
        if (other != info && other->m_present && other->m_id == info->m_id &&
            other->m_serialNumber == info->m_serialNumber)
            return other;
    }
    return nullptr;
}
