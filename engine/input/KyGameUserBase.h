#pragma once

#include <cstdint>
#include <map>

#include "engine/core/KySmartPointer.h"

class KyBaseGamePad;
class KyInputDevice;

// What the input pads need of a game user: its devices and its pads. The
// session layer's users derive from it and answer with their platform user's
// devices; this base holds a plain device list so that the engine and its
// tests can drive pads without a session.
class KyGameUserBase
{
public:
    KyGameUserBase();
    virtual ~KyGameUserBase();
    KyGameUserBase(const KyGameUserBase&) = delete;
    KyGameUserBase& operator=(const KyGameUserBase&) = delete;

    // 0 devices (and null) without a platform user.
    virtual int32_t GetNumInputDevices() const;
    virtual KyInputDevice* GetInputDevice(int32_t index) const;
    virtual bool HasPlatformUser() const { return m_hasPlatformUser; }
    // The platform user's clock, handed to each pad's update.
    virtual float GetClock() const { return m_clock; }
    // The user's player index in the session (-1 without one).
    virtual int32_t GetSessionPlayerIndex() const { return m_sessionPlayerIndex; }
    // The input type the user plays with, from its platform user (0: any).
    virtual int32_t GetInputTypeFilter() const { return m_inputTypeFilter; }

    // True when one of the devices has data of that input type.
    bool HasDeviceOfInputType(int32_t inputType) const;

    // Registers a pad under a name; a second pad of the same name is refused.
    bool AddGamePad(const char* name, KyBaseGamePad* pad);
    KyBaseGamePad* FindGamePad(const char* name) const;
    // With a platform user, updates every pad with dt, the user and the clock.
    void UpdateGamePads(float dt);

    // The plain device list of this base.
    void AddInputDevice(KyInputDevice* device);
    void RemoveInputDevice(KyInputDevice* device);
    void SetHasPlatformUser(bool has) { m_hasPlatformUser = has; }
    void SetClock(float clock) { m_clock = clock; }
    void SetSessionPlayerIndex(int32_t index) { m_sessionPlayerIndex = index; }
    void SetInputTypeFilter(int32_t inputType) { m_inputTypeFilter = inputType; }

private:
    static void OnDeviceRemoved(void* self, KyInputDevice* device);

    KyInputDevice* m_devices[8] = {};
    int32_t m_deviceCount = 0;
    bool m_hasPlatformUser = true;
    float m_clock = 0.0f;
    int32_t m_sessionPlayerIndex = -1;
    int32_t m_inputTypeFilter = 0;
    std::map<uint32_t, KySmartPointer<KyBaseGamePad>> m_pads;
};

// What the device counts need of the user manager.
class KyGameUserManagerBase
{
public:
    virtual ~KyGameUserManagerBase() = default;
    virtual int32_t GetUserCount() const = 0;
    // The user of that index, skipping users that are leaving, or null.
    virtual KyGameUserBase* GetActiveGameUser(int32_t index) const = 0;
};
