#pragma once

#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"
#include "engine/core/KyCallbackList.h"

struct KyBindingBuilderHook;
class KyBindingBuilder;
class KyGameUserBase;
class KyGameUserManagerBase;

// What the mouse reported last: its position, the second position its data
// carries beside it, the movement of the frame and the wheel.
struct KyMenuPointerState
{
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_x2 = 0.0f;
    float m_y2 = 0.0f;
    float m_moveX = 0.0f;
    float m_moveY = 0.0f;
    float m_wheel = 0.0f;
};

// The menu pad: every action whose name begins with "Menu" (cursor moves,
// confirm and back, exchanged on the Nx pads, the bumpers, triggers and face
// buttons, mouse buttons, chat and the menu keys), the four cursor repeats and
// the two trigger repeats, the one-second holds and both sticks. Menus drive
// it with the devices no user owns; a user's own menu pad is updated like any
// other pad.
class KyMenuGamePad : public KyBaseGamePad
{
public:
    enum Action : int32_t
    {
        kUp, kDown, kLeft, kRight, kSelect, kBack, kStart, kLeftTrigger, kRightTrigger, kLeftBumper, kRightBumper,
        kRPadLeft, kRPadRight, kRPadUp, kLeftMouseButton, kMiddleMouseButton, kDismissDialog, kView, kDelete,
        kRename, kTextChat, kJoinGame, kNextWidget, kPushToTalk, kPlayerSetup, kFeedback, kPlainCount
    };
    enum Repeat : int32_t
    {
        kRepeatUp, kRepeatDown, kRepeatLeft, kRepeatRight, kRepeatLeftTrigger, kRepeatRightTrigger, kRepeatCount
    };
    enum Hold : int32_t
    {
        kHoldSelect, kHoldLeftBumper, kHoldRightBumper, kHoldBack, kHoldRPadLeft, kHoldRPadUp, kHoldLeftMouseButton,
        kHoldCount
    };

    // Pad flags.
    static constexpr uint32_t kFlagHadMouseData = 0x01;  // mouse data arrived at least once
    // The join prompt waits for a device: whichever device presses stays the
    // pad's last device, also one that a present user holds (a second person
    // on a pad of the first user's shared set).
    static constexpr uint32_t kFlagAnyDevice = 0x02;

    explicit KyMenuGamePad(KyGameUserManagerBase* users = nullptr);
    ~KyMenuGamePad() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    using KyBaseGamePad::Update;
    // The shared pad's frame: every connected device of the platform's
    // device manager through UpdateFromDevices.
    void Update(float dt);
    // The per-device step: the bindings, then the sticks from pad data and
    // the pointer from mouse data; a moving mouse or a turned wheel makes the
    // mouse the last device unless the pointer may not claim it.
    void UpdateFromDevice(float dt, KyInputDevice* device) override;
    // The shared pad's frame over the given devices: the pointer may not claim
    // the device, the clock advances, the devices feed the bindings and the
    // actions take their state. A last device that a present user owns is
    // forgotten (kept while kFlagAnyDevice is set); any other is reported to
    // the event listeners.
    void UpdateFromDevices(float dt, KyInputDevice* const* devices, int32_t count);
    void SetUserManager(KyGameUserManagerBase* users) { m_users = users; }
    KyGameUserManagerBase* GetUserManager() const { return m_users; }
    // The first local user (by slot) with a platform user that owns the device.
    KyGameUserBase* FindUserOfDevice(const KyInputDevice* device) const;
    // The session player index of the user owning the last device; -1 without one.
    int32_t GetLastUserIndex() const;
    // The device of the last press whoever holds it (the last device above
    // is only ever one that no present user holds); null once it is gone.
    KyInputDevice* GetLastPressDevice() const { return m_lastPressDevice; }
    // A select still held at the next update gives no pressed edge.
    void SuppressSelectPress() { m_actions[kSelect].m_down = true; }
    const KyMenuPointerState& GetPointer() const { return m_pointer; }
    uint32_t GetPadFlags() const { return m_padFlags; }
    void SetAnyDevice(bool on) { m_padFlags = on ? (m_padFlags | kFlagAnyDevice) : (m_padFlags & ~kFlagAnyDevice); }
    // (device, pad) when input came from a device that no present user owns.
    KyCallbackList<KyInputDevice*, KyMenuGamePad*>& GetEventListeners() { return m_eventListeners; }
    // Rebuilds the bindings; without a hook the pad's own adds the arrow keys
    // and the chat keys (T for text chat, V for push-to-talk). The control
    // table's hook replaces it when the player's keys are applied.
    void BindDefaults(const KyBindingBuilderHook* hook);

    KyInputAction& GetAction(Action action) { return m_actions[action]; }
    KyInputActionRepeat& GetRepeat(Repeat repeat) { return m_repeats[repeat]; }
    KyInputActionHold& GetHold(Hold hold) { return m_holds[hold]; }
    const KyAnalogStick& GetLeftStick() const { return m_leftStick; }
    const KyAnalogStick& GetRightStick() const { return m_rightStick; }

    // The pad's own hook: arrow keys on the cursor actions, T and V on the chat actions.
    static void AddArrowAndChatKeys(void* self, KyBindingBuilder& builder);

private:
    static void OnPressDeviceRemoved(void* self, KyInputDevice* device);
    void SetLastPressDevice(KyInputDevice* device);

    KyCallbackList<KyInputDevice*, KyMenuGamePad*> m_eventListeners;
    KyInputDevice* m_lastPressDevice = nullptr;
    KyGameUserManagerBase* m_users = nullptr;
    KyMenuPointerState m_pointer;
    uint32_t m_padFlags = 0;
    KyAnalogStick m_leftStick;
    KyAnalogStick m_rightStick;
    KyInputAction m_actions[kPlainCount];
    KyInputActionRepeat m_repeats[kRepeatCount];
    KyInputActionHold m_holds[kHoldCount];
};
