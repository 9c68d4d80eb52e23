/*
 * Binds a pad's twelve gameplay actions from one table and keeps its left stick and a timed hold
 * on Interact up to date. SetLayout turns the table rows into bindings, first from the constructor
 * and again whenever a caller asks for a rebuild. Both update methods run the base class first,
 * then feed the hold or the stick.
 */
#include "engine/input/KyDuvevGamePad.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

KY_DEFINE_TYPE_RECORD(KyDuvevGamePad, KyBaseGamePad::GetStaticType())

namespace
{
constexpr uint32_t kEscapeKey = 27;

struct ActionRow
{
    uint32_t m_name;
    // Up to two buttons for each layout; 0 marks an empty place, which SetLayout skips.
    uint16_t m_layout0[2];
    uint16_t m_layout1[2];
    uint32_t m_steamAction;
    uint32_t m_key;
};

using namespace KyInputActionNames;

// Row i binds m_actions[i], so this order is what callers of GetAction index by. Interact must
// stay last, because Update takes it as kActionCount - 1.
const ActionRow kRows[KyDuvevGamePad::kActionCount] = {
    {kMoveUp, {kPadButtonUp, 0}, {kPadButtonUp, 0}, kMoveUp, 0},
    {kMoveDown, {kPadButtonDown, 0}, {kPadButtonDown, 0}, kMoveDown, 0},
    {kMoveLeft, {kPadButtonLeft, 0}, {kPadButtonLeft, 0}, kMoveLeft, 0},
    {kMoveRight, {kPadButtonRight, 0}, {kPadButtonRight, 0}, kMoveRight, 0},
    {kDodge, {kPadButtonFaceRight, kPadButtonLeftTrigger}, {kPadButtonFaceRight, kPadButtonLeftTrigger}, kDodge, 0},
    {kJump, {kPadButtonFaceBottom, 0}, {kPadButtonLeftBumper, 0}, kJump, 0},
    {kShoot, {kPadButtonFaceLeft, 0}, {kPadButtonRightBumper, 0}, kShoot, 0},
    {kAutoShoot, {kPadButtonLeftBumper, 0}, {kPadButtonFaceBottom, 0}, kAutoShoot, 0},
    {kGrenade, {kPadButtonRightTrigger, 0}, {kPadButtonRightTrigger, 0}, kGrenade, 0},
    {kReloadGun, {kPadButtonRightBumper, 0}, {kPadButtonFaceLeft, 0}, kReloadGun, 0},
    {kPause, {kPadButtonStart, 0}, {kPadButtonStart, 0}, kPause, kEscapeKey},
    // The action set has no action of its own for Interact: the top face button's.
    {kInteract, {kPadButtonFaceTop, 0}, {kPadButtonFaceTop, 0}, kMenuRPadUp, 0},
};
}  // namespace

KyDuvevGamePad::KyDuvevGamePad()
{
    SetLayout(0, nullptr);
    m_interactHold.SetHoldTime(1.0f);
}

KyDuvevGamePad::~KyDuvevGamePad() = default;

void KyDuvevGamePad::SetLayout(int32_t layout, const KyBindingBuilderHook* hook)
{
    ClearBindings();
    KyBindingBuilder builder(this);
    if (hook != nullptr)
        builder.m_hook = *hook;
    // The value is stored as given: after 5, GetLayout returns 5 while the buttons of layout 0 are
    // bound.
    if (layout != -1)
        m_layout = layout;
    const bool second = m_layout == 1;
    for (int32_t i = 0; i < kActionCount; ++i)
    {
        const ActionRow& row = kRows[i];
        builder.BeginAction(&m_actions[i], row.m_name);
        for (uint16_t button : second ? row.m_layout1 : row.m_layout0)
        {
            if (button != 0)
                builder.AddPadButton(button);
        }
        builder.AddSteamAction(row.m_steamAction);
        if (row.m_key != 0)
            builder.AddKey(row.m_key);
        builder.EndAction();
    }
    builder.Finish();
}

void KyDuvevGamePad::Update(float dt, KyGameUserBase* user, float clock)
{
    KyBaseGamePad::Update(dt, user, clock);
    m_interactHold.Update(dt, m_actions[kActionCount - 1].m_down);
}

void KyDuvevGamePad::UpdateFromDevice(float dt, KyInputDevice* device)
{
    KyBaseGamePad::UpdateFromDevice(dt, device);
    // When this gives null the stick is not updated and keeps its last state.
    if (const KyGamePadInputDeviceData* pad = ConnectedPadData(device))
        m_leftStick.Update(dt, pad->m_leftX, pad->m_leftY);
}
