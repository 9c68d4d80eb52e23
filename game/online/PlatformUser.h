#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

class KyInputDevice;

// A person at this machine as the platform knows them: the account signed in
// to the platform, or a guest without one, and the input devices (at most
// four; not owned) that person plays with. Created and released by the
// PlatformUserManager. Game thread only.
class PlatformUser
{
public:
    static constexpr int32_t kMaxInputDevices = 4;
    static constexpr int32_t kNameSize = 256;

    using Listeners = KyCallbackList<PlatformUser*>;

    // Signed in with the platform's account when the platform runs, else a guest.
    PlatformUser();
    // Calls the release listeners with the user.
    ~PlatformUser();
    PlatformUser(const PlatformUser&) = delete;
    PlatformUser& operator=(const PlatformUser&) = delete;

    // Appends the device when fewer than four are held (null is ignored); no
    // listener is called and a device already held may be added again.
    void AddInputDevice(KyInputDevice* device);
    // Removes the first entry equal to the device (the last entry takes its
    // place) and calls the device-change listeners; nothing when not held.
    void RemoveInputDevice(KyInputDevice* device);
    // Removes every device of the input type; the listeners run once when one was removed.
    void RemoveInputDevicesOfType(int32_t inputType);
    void ClearInputDevices();
    KyInputDevice* GetInputDevice(int32_t index) const;
    int32_t GetNumInputDevices() const { return int32_t(m_deviceCount); }
    bool HasInputDevice(const KyInputDevice* device) const;
    bool HasInputDeviceOfType(int32_t inputType) const;

    // A guest's name (cut to 255 characters); false for a signed-in user.
    bool SetGuestName(const char* name);
    void AddTime(float dt) { m_timeSinceDeviceChange += dt; }
    float GetTimeSinceDeviceChange() const { return m_timeSinceDeviceChange; }
    // Guest restriction bits (bit 0: warn before playing); none on this platform.
    uint32_t GetGuestRestrictions() const { return 0; }

    uint64_t GetSteamId() const { return m_steamId; }
    const char* GetDisplayName() const { return m_displayName; }
    bool IsSignedIn() const { return m_signedIn; }
    bool IsGuest() const { return m_guest; }

    Listeners& GetReleaseListeners() { return m_releaseListeners; }
    Listeners& GetDeviceChangeListeners() { return m_deviceChangeListeners; }

private:
    void RemoveAt(uint32_t index);

    Listeners m_releaseListeners;
    Listeners m_deviceChangeListeners;
    KyInputDevice* m_devices[kMaxInputDevices] = {};
    uint32_t m_deviceCount = 0;
    float m_timeSinceDeviceChange = 0.0f;
    uint64_t m_steamId = 0;
    char m_displayName[kNameSize] = {};
    bool m_signedIn = false;
    bool m_guest = false;
};

// The input type of a device's data (1 pad, 2 keyboard, 3 mouse; 0 without data).
int32_t PlatformUserDeviceInputType(const KyInputDevice* device);
