#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySingleton.h"

class KyInputDevice;
class PlatformUser;

// The people at this machine as the platform knows them. A device that
// belongs to nobody makes a platform user when pressed; in single play the
// first user holds the keyboard, the mouse and one pad (the shared pad), and a
// second person pressing one of those takes it (or the keyboard-and-mouse
// pair) to a new user. Created by the engine at start-up, updated once per
// frame, destroyed at shutdown. Game thread only.
class PlatformUserManager : public KySingleton<PlatformUserManager>
{
public:
    // Where the keyboard, the mouse and the pads come from.
    struct DeviceSource
    {
        KyInputDevice* keyboard = nullptr;
        KyInputDevice* mouse = nullptr;
        // The first connected pad, or null.
        KyInputDevice* (*findFirstConnectedPad)(void* context) = nullptr;
        void* context = nullptr;
        // Calls its subscribers with every newly connected device; may be null.
        KyCallbackList<KyInputDevice*>* deviceAdded = nullptr;
    };

    // The input device manager's devices.
    PlatformUserManager();
    explicit PlatformUserManager(const DeviceSource& source);
    // Destroys every remaining user (their release listeners run).
    virtual ~PlatformUserManager();
    PlatformUserManager(const PlatformUserManager&) = delete;
    PlatformUserManager& operator=(const PlatformUserManager&) = delete;

    // The platform user of a device, made when it has none (null for null).
    PlatformUser* FindOrCreateUserForInputDevice(KyInputDevice* device);
    // Takes a user back: its keyboard and mouse, or the shared pad, go on to
    // the first remaining user; then it is destroyed. Nothing for null or a
    // user not held here.
    void ReleaseUser(PlatformUser* user);
    PlatformUser* FindUserByInputDevice(const KyInputDevice* device) const;
    PlatformUser* GetUser(int32_t index) const;
    int32_t GetNumUsers() const { return int32_t(m_users.size()); }
    // Gives the user this device alone, unless it holds it already. The
    // keyboard and the mouse count as one device: either gives (or keeps)
    // the machine's keyboard-and-mouse pair.
    void ReassignInputDevice(PlatformUser* user, KyInputDevice* device);
    void Update(float dt);
    bool KeyboardUserHasPad() const { return m_keyboardUserHasPad; }
    KyInputDevice* GetSharedPad() const { return m_sharedPad; }
    // The machine's keyboard (null without one).
    KyInputDevice* GetKeyboard() const { return m_source.keyboard; }

    // A display name: the name alone for index 0, else the name and " <n>"
    // with n = index + 1. The suffix goes only when it fits with its
    // terminator; the name is cut within the buffer and always terminated.
    static bool FormatUserName(const char* name, int32_t index, char* out, uint32_t capacity);

private:
    static void OnInputDeviceAdded(void* self, KyInputDevice* device);
    static void OnUserDevicesChanged(void* self, PlatformUser* user);
    KyInputDevice* FindFirstConnectedPad() const;
    void RecomputeKeyboardUserHasPad();

    DeviceSource m_source;
    std::vector<PlatformUser*> m_users;
    bool m_keyboardUserHasPad = false;
    KyInputDevice* m_sharedPad = nullptr;
};
