#include "engine/input/KyMenuGamePad.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

KY_DEFINE_TYPE_RECORD(KyMenuGamePad, KyBaseGamePad::GetStaticType())

namespace
{
using namespace KyInputActionNames;

// The Nx pads (controller types 8-12) confirm with the right face button.
constexpr uint32_t kNxMask = 0x1F00;

enum : uint32_t
{
    kKeyEnter = 0x0D,
    kKeyEscape = 0x1B,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
};
}  // namespace

KyMenuGamePad::KyMenuGamePad()
{
    m_repeats[kRepeatUp].SetRepeatTimes(0.3f, 0.1f);
    m_repeats[kRepeatDown].SetRepeatTimes(0.3f, 0.1f);
    m_repeats[kRepeatLeft].SetRepeatTimes(0.3f, 0.1f);
    m_repeats[kRepeatRight].SetRepeatTimes(0.3f, 0.1f);
    for (KyInputActionHold& hold : m_holds)
        hold.SetHoldTime(1.0f);
    RebuildBindings(nullptr);
}

KyMenuGamePad::~KyMenuGamePad() = default;

void KyMenuGamePad::RebuildBindings(const KyBindingBuilderHook* hook)
{
    ClearBindings();
    KyBindingBuilder builder(this);
    if (hook != nullptr)
        builder.m_hook = *hook;
    else
        builder.m_hook = {this, &KyMenuGamePad::AddDefaultKeys};

    struct Direction
    {
        KyInputAction* m_action;
        uint32_t m_name;
        uint32_t m_button;
        int32_t m_axis;
        int32_t m_sign;
        uint32_t m_steam;
    };
    const Direction directions[] = {
        {&m_actions[kUp], kMenuUp, kPadButtonUp, 1, 1, kMenuUp},
        {&m_actions[kDown], kMenuDown, kPadButtonDown, 1, -1, kMenuDown},
        {&m_actions[kLeft], kMenuLeft, kPadButtonLeft, 0, -1, kMenuLeft},
        {&m_actions[kRight], kMenuRight, kPadButtonRight, 0, 1, kMenuRight},
        {&m_repeats[kRepeatUp], kMenuRepeatUp, kPadButtonUp, 1, 1, kMenuUp},
        {&m_repeats[kRepeatDown], kMenuRepeatDown, kPadButtonDown, 1, -1, kMenuDown},
        {&m_repeats[kRepeatLeft], kMenuRepeatLeft, kPadButtonLeft, 0, -1, kMenuLeft},
        {&m_repeats[kRepeatRight], kMenuRepeatRight, kPadButtonRight, 0, 1, kMenuRight},
    };
    for (const Direction& d : directions)
    {
        builder.BeginAction(d.m_action, d.m_name).AddPadButton(d.m_button).AddPadStick(0, d.m_axis, d.m_sign).AddSteamAction(d.m_steam);
        builder.EndAction();
    }
    builder.BeginAction(&m_actions[kSelect], kMenuSelect)
        .AddPadButtonRemap(kPadButtonFaceBottom, kPadButtonFaceRight, kNxMask)
        .AddSteamAction(kMenuSelect);
    builder.BeginAction(&m_actions[kBack], kMenuBack)
        .AddPadButtonRemap(kPadButtonFaceRight, kPadButtonFaceBottom, kNxMask)
        .AddSteamAction(kMenuBack);
    builder.BeginAction(&m_actions[kStart], kMenuStart).AddPadButton(kPadButtonStart).AddSteamAction(kMenuStart);
    builder.BeginAction(&m_repeats[kRepeatLeftTrigger], kMenuRepeatLeftTrigger).AddPadButton(kPadButtonLeftTrigger);
    builder.BeginAction(&m_repeats[kRepeatRightTrigger], kMenuRepeatRightTrigger).AddPadButton(kPadButtonRightTrigger);
    builder.BeginAction(&m_holds[kHoldBack], kMenuHoldBack)
        .AddPadButtonRemap(kPadButtonFaceRight, kPadButtonFaceBottom, kNxMask);
    builder.BeginAction(&m_holds[kHoldSelect], kMenuHoldSelect)
        .AddPadButtonRemap(kPadButtonFaceBottom, kPadButtonFaceRight, kNxMask);
    builder.Finish();
}

void KyMenuGamePad::AddDefaultKeys(void*, KyBindingBuilder& builder)
{
    const uint32_t action = builder.GetCurrentActionHash();
    if (action == kMenuUp || action == kMenuRepeatUp)
        builder.AddKey(kKeyUp);
    else if (action == kMenuDown || action == kMenuRepeatDown)
        builder.AddKey(kKeyDown);
    else if (action == kMenuLeft || action == kMenuRepeatLeft)
        builder.AddKey(kKeyLeft);
    else if (action == kMenuRight || action == kMenuRepeatRight)
        builder.AddKey(kKeyRight);
    else if (action == kMenuSelect)
        builder.AddKey(kKeyEnter);
    else if (action == kMenuBack)
        builder.AddKey(kKeyEscape);
}

void KyMenuGamePad::UpdateFromDevice(float dt, KyInputDevice* device)
{
    KyBaseGamePad::UpdateFromDevice(dt, device);
    if (device == nullptr || !device->IsConnected())
        return;
    const KyGamePadInputDeviceData* pad = KyDynamicCast<const KyGamePadInputDeviceData>(device->GetData());
    if (pad != nullptr)
    {
        m_leftStick.Update(dt, pad->m_leftX, pad->m_leftY);
        m_rightStick.Update(dt, pad->m_rightX, pad->m_rightY);
    }
}

void KyMenuGamePad::UpdateFromDevices(float dt, KyInputDevice* const* devices, int32_t count)
{
    m_mouseMoveSelectsDevice = false;
    BeginUpdate(dt);
    for (int32_t i = 0; i < count; ++i)
        UpdateFromDevice(dt, devices[i]);
    UpdateActions(dt);
}
