/*
 * Declares the owner of the Steam Input session and of the devices that no caller has taken yet,
 * with Update as its per-frame entry point.
 */
#pragma once

#include <cstdint>

#include "engine/input/steam/PlatformSteamControllerSchema.h"

class PlatformSteamControllerInputDevice;

// Initialises Steam Input, watches the connected controllers and keeps up to
// 16 devices; without Steam Input it stays uninitialised and offers none.
class PlatformSteamControllerDeviceManager
{
public:
    static constexpr uint32_t kSlotCount = 16;
    // Seconds of accumulated Update time before the first scan for controllers.
    static constexpr float kRefreshDelay = 2.0f;

    PlatformSteamControllerDeviceManager();
    ~PlatformSteamControllerDeviceManager();
    PlatformSteamControllerDeviceManager(const PlatformSteamControllerDeviceManager&) = delete;
    PlatformSteamControllerDeviceManager& operator=(const PlatformSteamControllerDeviceManager&) = delete;

    // Devices point at m_schema, so they see a new schema at once, but each activates the default
    // action set only when constructed; set the schema before the first scan.
    void SetSchema(const PlatformSteamControllerSchema& schema) { m_schema = schema; }
    void Update(float dt);
    uint32_t GetNextAvailableDevice() const;
    PlatformSteamControllerInputDevice* CreateDevice(uint32_t slot);
    void DestroyDevice(PlatformSteamControllerInputDevice* device);
    bool IsInitialised() const { return m_initialised; }

private:
    void RefreshControllers();

    bool m_initialised = false;
    PlatformSteamControllerSchema m_schema;
    bool m_inUse[kSlotCount] = {};
    PlatformSteamControllerInputDevice* m_devices[kSlotCount] = {};
    uint32_t m_deviceCount = 0;
    float m_elapsed = 0.0f;
};
