#pragma once

#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"

struct KyBindingBuilderHook;
class KyBindingBuilder;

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
        kRename, kTextChat, kJoinGame, kNextWidget, kPushToTalk, kPlayerSetup, kPlainCount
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

    KyMenuGamePad();
    ~KyMenuGamePad() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void UpdateFromDevice(float dt, KyInputDevice* device) override;
    // Feeds the given devices (those no user owns) through the pad.
    void UpdateFromDevices(float dt, KyInputDevice* const* devices, int32_t count);
    // Rebuilds the bindings; without a hook the pad's own adds the arrow keys
    // and the chat keys (T for text chat, V for push-to-talk). The control
    // table's hook replaces it when the player's keys are applied.
    void RebuildBindings(const KyBindingBuilderHook* hook);

    KyInputAction& GetAction(Action action) { return m_actions[action]; }
    KyInputActionRepeat& GetRepeat(Repeat repeat) { return m_repeats[repeat]; }
    KyInputActionHold& GetHold(Hold hold) { return m_holds[hold]; }
    const KyAnalogStick& GetLeftStick() const { return m_leftStick; }
    const KyAnalogStick& GetRightStick() const { return m_rightStick; }

    // The pad's own hook: arrow keys on the cursor actions, T and V on the chat actions.
    static void AddArrowAndChatKeys(void* self, KyBindingBuilder& builder);

private:
    KyAnalogStick m_leftStick;
    KyAnalogStick m_rightStick;
    KyInputAction m_actions[kPlainCount];
    KyInputActionRepeat m_repeats[kRepeatCount];
    KyInputActionHold m_holds[kHoldCount];
};
