#pragma once

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "game/online/PlatformUserManager.h"

// An input device of a test with data of one kind, connected.
template <class Data>
class KyOnlineTestDevice : public KyInputDevice
{
public:
    KyOnlineTestDevice()
    {
        m_data = &m_state;
        SetConnected(true);
    }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}
    Data m_state;
};

using KyTestPad = KyOnlineTestDevice<KyGamePadInputDeviceData>;
using KyTestKeyboard = KyOnlineTestDevice<KyKeyboardInputDeviceData>;
using KyTestMouse = KyOnlineTestDevice<KyMouseInputDeviceData>;

// The devices of one machine as the platform user manager sees them: a
// keyboard, a mouse and up to four pads (the first connected one is the one
// FindFirstConnectedPad answers), and the device-added list.
struct KyOnlineTestMachine
{
    KyTestKeyboard keyboard;
    KyTestMouse mouse;
    KyTestPad pads[5];
    int connectedPads = 0;
    KyCallbackList<KyInputDevice*> deviceAdded;

    static KyInputDevice* FirstPad(void* self)
    {
        auto* machine = static_cast<KyOnlineTestMachine*>(self);
        return machine->connectedPads > 0 ? &machine->pads[0] : nullptr;
    }
    PlatformUserManager::DeviceSource Source()
    {
        PlatformUserManager::DeviceSource source;
        source.keyboard = &keyboard;
        source.mouse = &mouse;
        source.findFirstConnectedPad = &KyOnlineTestMachine::FirstPad;
        source.context = this;
        source.deviceAdded = &deviceAdded;
        return source;
    }
};
