#pragma once

#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"

struct KyBindingBuilderHook;

// The gameplay pad: the left stick, the twelve player actions in one of two
// pad layouts, and a one-second hold on Interact.
class KyDuvevGamePad : public KyBaseGamePad
{
public:
    static constexpr int32_t kActionCount = 12;

    KyDuvevGamePad();
    ~KyDuvevGamePad() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Update(float dt, KyGameUserBase* user, float clock) override;
    void UpdateFromDevice(float dt, KyInputDevice* device) override;

    // Rebuilds every binding; -1 keeps the current layout; 1 selects layout 1,
    // any other value layout 0. The hook, when given, completes each action.
    void SetLayout(int32_t layout, const KyBindingBuilderHook* hook);
    int32_t GetLayout() const { return m_layout; }

    const KyAnalogStick& GetLeftStick() const { return m_leftStick; }
    // In table order: MoveUp, MoveDown, MoveLeft, MoveRight, Dodge, Jump,
    // Shoot, AutoShoot, Grenade, ReloadGun, Pause, Interact.
    KyInputAction& GetAction(int32_t index) { return m_actions[index]; }
    const KyInputActionHold& GetInteractHold() const { return m_interactHold; }
    KyInputActionHold& GetInteractHold() { return m_interactHold; }

private:
    KyAnalogStick m_leftStick;
    KyInputAction m_actions[kActionCount];
    KyInputActionHold m_interactHold;
    int32_t m_layout = 0;
};
