#pragma once

#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"

struct KyBindingBuilderHook;
class KyBindingBuilder;

// The menu pad: cursor moves, confirm and back (exchanged on the Nx pads),
// start, cursor repeats and held back/select. Menus drive it with the devices
// no user owns; a user's own menu pad is updated like any other pad. It keeps
// only the actions menus need so far; the menu framework adds the rest.
class KyMenuGamePad : public KyBaseGamePad
{
public:
    enum Action : int32_t
    {
        kUp, kDown, kLeft, kRight, kSelect, kBack, kStart, kPlainCount
    };
    enum Repeat : int32_t
    {
        kRepeatUp, kRepeatDown, kRepeatLeft, kRepeatRight, kRepeatLeftTrigger, kRepeatRightTrigger, kRepeatCount
    };
    enum Hold : int32_t
    {
        kHoldBack, kHoldSelect, kHoldCount
    };

    KyMenuGamePad();
    ~KyMenuGamePad() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void UpdateFromDevice(float dt, KyInputDevice* device) override;
    // Feeds the given devices (those no user owns) through the pad.
    void UpdateFromDevices(float dt, KyInputDevice* const* devices, int32_t count);
    // Rebuilds the bindings; without a hook the pad's own adds the arrow, Enter and Escape keys.
    void RebuildBindings(const KyBindingBuilderHook* hook);

    KyInputAction& GetAction(Action action) { return m_actions[action]; }
    KyInputActionRepeat& GetRepeat(Repeat repeat) { return m_repeats[repeat]; }
    KyInputActionHold& GetHold(Hold hold) { return m_holds[hold]; }
    const KyAnalogStick& GetLeftStick() const { return m_leftStick; }
    const KyAnalogStick& GetRightStick() const { return m_rightStick; }

private:
    static void AddDefaultKeys(void* self, KyBindingBuilder& builder);

    KyAnalogStick m_leftStick;
    KyAnalogStick m_rightStick;
    KyInputAction m_actions[kPlainCount];
    KyInputActionRepeat m_repeats[kRepeatCount];
    KyInputActionHold m_holds[kHoldCount];
};
