/*
 * Holds one player's identity and a packed array of input devices. The constructor settles whether
 * the player is signed in or a guest; the other methods edit or search the array, whose first
 * m_deviceCount entries are the held devices. Taking devices away invokes the device-change
 * listeners, but adding one does not, so code that adds a device must update any state that
 * depends on it.
 */
#include "game/online/PlatformUser.h"

#include <string>

#include "engine/core/KyStringUtils.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "platform/online/PlatformOnline.h"

int32_t PlatformUserDeviceInputType(const KyInputDevice* device)
{
    const KyInputDeviceData* data = device != nullptr ? device->GetData() : nullptr;
    return data != nullptr ? data->GetInputType() : kInputTypeAny;
}

PlatformUser::PlatformUser()
{
    std::string persona;
    if (PlatformOnline::GetSignedInAccount(m_steamId, persona))
    {
        // Names are cut within the field and always terminated; a name that
        // looks like a button-glyph tag is defused.
        KyStringUtils::CopyTruncate(m_displayName, sizeof(m_displayName), persona.c_str());
        KyStringUtils::SanitizeGlyphMarkup(m_displayName);
        m_signedIn = true;
    }
    else
    {
        m_steamId = 0;
        m_guest = true;
    }
}

// The body runs before the members are destroyed, so a release listener can still read the name
// and the devices.
PlatformUser::~PlatformUser() { m_releaseListeners.Invoke(this); }

void PlatformUser::AddInputDevice(KyInputDevice* device)
{
    if (device == nullptr || m_deviceCount >= kMaxInputDevices)
        return;
    m_devices[m_deviceCount++] = device;
    m_timeSinceDeviceChange = 0.0f;
}

void PlatformUser::RemoveAt(uint32_t index)
{
    // The last entry fills the gap, so order is not kept: removing index 0 from [A, B, C] leaves
    // [C, B]. The index must be below m_deviceCount.
    m_devices[index] = m_devices[m_deviceCount - 1];
    m_devices[--m_deviceCount] = nullptr;
}

void PlatformUser::RemoveInputDevice(KyInputDevice* device)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (m_devices[i] != device)
            continue;
        RemoveAt(i);
        m_timeSinceDeviceChange = 0.0f;
        m_deviceChangeListeners.Invoke(this);
        return;
    }
}

void PlatformUser::RemoveInputDevicesOfType(int32_t inputType)
{
    bool removed = false;
    for (uint32_t i = 0; i < m_deviceCount;)
    {
        if (PlatformUserDeviceInputType(m_devices[i]) == inputType)
        {
            // The index stays put, because the entry just moved into this slot has not been tested
            // yet.
            RemoveAt(i);
            removed = true;
        }
        else
        {
            ++i;
        }
    }
    m_timeSinceDeviceChange = 0.0f;
    if (removed)
        m_deviceChangeListeners.Invoke(this);
}

void PlatformUser::ClearInputDevices()
{
    for (KyInputDevice*& device : m_devices)
        device = nullptr;
    m_deviceCount = 0;
    m_timeSinceDeviceChange = 0.0f;
    // Listeners run here even when no device was held; PlatformUserManager::ReleaseUser relies on
    // this call.
    m_deviceChangeListeners.Invoke(this);
}

KyInputDevice* PlatformUser::GetInputDevice(int32_t index) const
{
    return index >= 0 && uint32_t(index) < m_deviceCount ? m_devices[index] : nullptr;
}

bool PlatformUser::HasInputDevice(const KyInputDevice* device) const
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
        if (m_devices[i] == device)
            return true;
    return false;
}

bool PlatformUser::HasInputDeviceOfType(int32_t inputType) const
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
        if (PlatformUserDeviceInputType(m_devices[i]) == inputType)
            return true;
    return false;
}

bool PlatformUser::SetGuestName(const char* name)
{
    if (!m_guest)
        return false;
    KyStringUtils::CopyTruncate(m_displayName, sizeof(m_displayName), name != nullptr ? name : "");
    return true;
}
