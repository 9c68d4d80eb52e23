#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/input/hid/PlatformHidInput.h"

class PlatformHidGamePadInputDevice;
class PlatformKyEngine;

// Keeps the HID pads the game drives itself: scans for them 6 s after the
// last device change at start, then 1 s after each change the window reports,
// pairs the two interfaces of the composite Joy-Con device and creates one pad
// device per pad. Game thread only; messages on "Input".
class PlatformHidDeviceManager
{
public:
    static constexpr uint32_t kCompositeJoyConId = 0x057E200E;
    static constexpr float kInitialScanDelay = 6.0f;
    static constexpr float kRescanDelay = 1.0f;
    static constexpr float kCompositeRescanDelay = 4.0f;

    PlatformHidDeviceManager();
    ~PlatformHidDeviceManager();
    PlatformHidDeviceManager(const PlatformHidDeviceManager&) = delete;
    PlatformHidDeviceManager& operator=(const PlatformHidDeviceManager&) = delete;

    // Milliseconds on the engine clock.
    static int64_t GetNowMs();

    void Update(float dt);
    void OnDevicesChanged();
    void RequestRescan(float delay);
    void ScanForConnectedDevices();
    // The next unclaimed present pad (claimed by this call), or null.
    PlatformHidDeviceInfo* GetNextAvailableDevice();
    PlatformHidGamePadInputDevice* CreateDevice(PlatformHidDeviceInfo* info);
    void DestroyDevice(PlatformHidGamePadInputDevice* device);
    void ExcludeDevice(uint32_t id) { m_excludedIds.insert(id); }
    // Another present info with the same id and the same non-empty serial number.
    PlatformHidDeviceInfo* FindSameController(const PlatformHidDeviceInfo* info);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsInitialScanDone() const { return m_initialScanDone; }
    bool IsRescanRequested() const { return m_rescanRequested; }
    float GetElapsed() const { return m_elapsed; }
    const std::vector<PlatformHidDeviceInfo*>& GetDeviceInfos() const { return m_infos; }
    uint32_t GetScanCount() const { return m_scanCount; }

private:
    static bool OnDeviceEnumerated(PlatformHidDeviceInfo info, void* user);

    PlatformKyEngine* m_engine = nullptr;
    std::vector<PlatformHidDeviceInfo*> m_infos;
    std::set<uint32_t> m_excludedIds;
    bool m_enabled = true;
    bool m_initialScanDone = false;
    float m_elapsed = 0.0f;
    bool m_rescanRequested = false;
    float m_rescanTime = 0.0f;
    int32_t m_rescanCountdown = 0;
    uint32_t m_scanCount = 0;
};
