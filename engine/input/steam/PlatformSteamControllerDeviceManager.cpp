/*
 * Turns the controllers that Steam Input reports into input devices and lends them out by slot
 * number. Update drives it: each call looks for new and lost controllers, runs a Steam Input frame
 * and adds to the elapsed time. A caller takes a free slot from GetNextAvailableDevice, passes it
 * to CreateDevice and gives the device back through DestroyDevice. The in-use flags decide who
 * deletes a device.
 */
#include "engine/input/steam/PlatformSteamControllerDeviceManager.h"

#include "engine/core/KyLog.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "platform/input/PlatformSteamInput.h"

PlatformSteamControllerDeviceManager::PlatformSteamControllerDeviceManager()
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (steam == nullptr)
        return;
    if (steam->Init())
    {
        m_initialised = true;
        RefreshControllers();
    }
    else
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformSteamControllerDeviceManager::PlatformSteamControllerDeviceManager",
              "Unable to initialize Steam Controller API.");
    }
}

PlatformSteamControllerDeviceManager::~PlatformSteamControllerDeviceManager()
{
    // Devices handed out are destroyed by their owner; the rest are this manager's.
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (!m_inUse[i])
            delete m_devices[i];
    }
    // Shutdown is paired with a successful Init only, and comes after the unclaimed devices are
    // gone.
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (m_initialised && steam != nullptr)
        steam->Shutdown();
}

void PlatformSteamControllerDeviceManager::Update(float dt)
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (!m_initialised || steam == nullptr)
        return;
    RefreshControllers();
    steam->RunFrame();
    m_elapsed += dt;
}

void PlatformSteamControllerDeviceManager::RefreshControllers()
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    // m_elapsed is never reset, so this holds back only the start: with dt 0.5 the fifth Update
    // sees 2.0 and scans, and later ones do too.
    if (steam == nullptr || m_elapsed < kRefreshDelay)
        return;
    uint64_t handles[IPlatformSteamInput::kMaxControllers] = {};
    int32_t count = steam->GetConnectedControllers(handles);
    // Keeps the loops below inside handles, whatever count Steam returns.
    count = count < 0 ? 0 : (count > IPlatformSteamInput::kMaxControllers ? IPlatformSteamInput::kMaxControllers : count);
    for (int32_t i = 0; i < count; ++i)
    {
        bool known = false;
        for (uint32_t d = 0; d < m_deviceCount && !known; ++d)
            known = m_devices[d] && m_devices[d]->GetControllerHandle() == handles[i];
        // A seventeenth controller finds no slot and is left out.
        if (known || m_deviceCount >= kSlotCount)
            continue;
        // New devices go at the end and no entry is ever moved, so a slot number given to a caller
        // keeps its meaning.
        m_devices[m_deviceCount] = new PlatformSteamControllerInputDevice(handles[i], &m_schema);
        m_inUse[m_deviceCount] = false;
        ++m_deviceCount;
    }
    for (uint32_t d = 0; d < m_deviceCount; ++d)
    {
        if (m_devices[d] == nullptr)
            continue;
        // A lost controller keeps its slot and is only marked disconnected; if the same handle
        // shows up again, the same device is marked connected.
        bool connected = false;
        for (int32_t i = 0; i < count && !connected; ++i)
            connected = m_devices[d]->GetControllerHandle() == handles[i];
        m_devices[d]->SetConnected(connected);
    }
}

// kSlotCount stands for no free device; CreateDevice refuses it as an invalid id.
uint32_t PlatformSteamControllerDeviceManager::GetNextAvailableDevice() const
{
    if (!m_initialised || PlatformSteamInput::Get() == nullptr)
        return kSlotCount;
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (!m_inUse[i])
            return i;
    }
    return kSlotCount;
}

// Allocates nothing: it marks the slot as taken and hands over the device RefreshControllers made,
// which the caller must later give to DestroyDevice.
PlatformSteamControllerInputDevice* PlatformSteamControllerDeviceManager::CreateDevice(uint32_t slot)
{
    const char* function = "PlatformSteamControllerDeviceManager::CreateDevice";
    if (slot >= kSlotCount)
    {
        KyLog(kLogError, g_logChannelDefault, function, "invalid id %d", int(slot));
        return nullptr;
    }
    if (m_inUse[slot])
    {
        KyLog(kLogError, g_logChannelDefault, function, "id already in use");
        return nullptr;
    }
    m_inUse[slot] = true;
    if (m_devices[slot] == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate for id %d", int(slot));
    return m_devices[slot];
}

void PlatformSteamControllerDeviceManager::DestroyDevice(PlatformSteamControllerInputDevice* device)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        // The pointer is cleared before the delete so that later scans skip the slot instead of
        // reading a freed device.
        if (m_devices[i] == device)
            m_devices[i] = nullptr;
    }
    delete device;
}
