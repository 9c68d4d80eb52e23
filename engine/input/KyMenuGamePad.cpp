/*
 * Turns constexpr tables of key, pad, stick, Steam and mouse bindings into the menu pad's plain,
 * repeating and held actions, and runs the pad's frame. BindDefaults feeds the tables through a
 * KyBindingBuilder, together with a hook that can add further keys by action name. In a shared
 * frame Update gathers the devices, UpdateFromDevices passes each connected one to
 * UpdateFromDevice and then settles the actions, and the last device is looked up among the users
 * to decide whether it is announced, kept or forgotten. Rows and action slots are paired by index
 * alone, so the tables must follow the enums of the class.
 */
#include "engine/input/KyMenuGamePad.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"

KY_DEFINE_TYPE_RECORD(KyMenuGamePad, KyBaseGamePad::GetStaticType())

namespace
{
using namespace KyInputActionNames;

// The Nx pads (controller types 8-12) confirm with the right face button.
constexpr uint32_t kNxMask = 0x1F00;

// These hashes are computed at compile time and serve twice: as the action name given to
// BeginAction and, in many rows, as the Steam Input action name. Changing a string therefore
// changes both.
constexpr uint32_t kMenuLeftTrigger = KyHash::Compute("MenuLeftTrigger");
constexpr uint32_t kMenuRightTrigger = KyHash::Compute("MenuRightTrigger");
constexpr uint32_t kMenuLeftBumper = KyHash::Compute("MenuLeftBumper");
constexpr uint32_t kMenuRightBumper = KyHash::Compute("MenuRightBumper");
constexpr uint32_t kMenuRPadLeft = KyHash::Compute("MenuRPadLeft");
constexpr uint32_t kMenuRPadRight = KyHash::Compute("MenuRPadRight");
constexpr uint32_t kMenuLeftMouseButton = KyHash::Compute("MenuLeftMouseButton");
constexpr uint32_t kMenuMiddleMouseButton = KyHash::Compute("MenuMiddleMouseButton");
constexpr uint32_t kMenuDismissDialog = KyHash::Compute("MenuDismissDialog");
constexpr uint32_t kMenuView = KyHash::Compute("MenuView");
constexpr uint32_t kMenuDelete = KyHash::Compute("MenuDelete");
constexpr uint32_t kMenuRename = KyHash::Compute("MenuRename");
constexpr uint32_t kMenuJoinGame = KyHash::Compute("MenuJoinGame");
constexpr uint32_t kMenuNextWidget = KyHash::Compute("MenuNextWidget");
constexpr uint32_t kMenuPushToTalk = KyHash::Compute("MenuPushToTalk");
constexpr uint32_t kMenuPlayerSetup = KyHash::Compute("MenuPlayerSetup");
// Opens the report form over the screen (F1).
constexpr uint32_t kMenuFeedback = KyHash::Compute("MenuFeedback");
// The hold names only label the actions. Their Steam children reuse the hashes of the plain
// presses: kMenuHoldLeftBumper, for one, listens to Steam(kMenuLeftBumper), so one Steam action
// feeds both the press and the hold.
constexpr uint32_t kMenuHoldLeftBumper = KyHash::Compute("MenuHoldLeftBumper");
constexpr uint32_t kMenuHoldRightBumper = KyHash::Compute("MenuHoldRightBumper");
constexpr uint32_t kMenuHoldRPadLeft = KyHash::Compute("MenuHoldRPadLeft");
constexpr uint32_t kMenuHoldRPadUp = KyHash::Compute("MenuHoldRPadUp");
constexpr uint32_t kMenuHoldLeftMouseButton = KyHash::Compute("MenuHoldLeftMouseButton");

enum : uint32_t
{
    kKeyTab = 0x09,
    kKeyEnter = 0x0D,
    kKeyPause = 0x13,
    kKeyEscape = 0x1B,
    kKeySpace = 0x20,
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyDelete = 0x2E,
    kKeyC = 0x43,
    kKeyE = 0x45,
    kKeyP = 0x50,
    kKeyQ = 0x51,
    kKeyT = 0x54,
    kKeyV = 0x56,
    kKeyX = 0x58,
    kKeyZ = 0x5A,
    kKeySeparator = 0x6C,
    kKeyF1 = 0x70,
    kKeyF2 = 0x71,
    kKeyF3 = 0x72,
};

// One child binding of an action's Or binding.
struct Child
{
    enum Kind : uint8_t
    {
        kNone,
        kPad,     // m_a: button mask
        kStick,   // left stick, m_a: axis (0 x, 1 y), m_b: sign
        kSteam,   // m_a: Steam Input action name hash
        kKey,     // m_a: virtual-key code
        kSwap,    // m_a: button, m_b: the button on the Nx pads
        kMouse,   // m_a: button (0 left, 1 middle, 2 right), m_b: live
    };
    // Slots that a row leaves out keep this default, which lets AddChildren walk the whole array
    // without a stored count.
    Kind m_kind = kNone;
    uint32_t m_a = 0;
    int32_t m_b = 0;
};

constexpr Child Pad(uint32_t mask) { return {Child::kPad, mask, 0}; }
// The sign picks the half of the axis that counts: Stick(1, 1) is y pushed positive, used for up,
// and Stick(0, -1) is x pushed negative, used for left.
constexpr Child Stick(uint32_t axis, int32_t sign) { return {Child::kStick, axis, sign}; }
constexpr Child Steam(uint32_t hash) { return {Child::kSteam, hash, 0}; }
constexpr Child Key(uint32_t code) { return {Child::kKey, code, 0}; }
// Confirm: the bottom face button, the right one on the Nx pads; back is the reverse.
constexpr Child SwapConfirm() { return {Child::kSwap, kPadButtonFaceBottom, int32_t(kPadButtonFaceRight)}; }
constexpr Child SwapBack() { return {Child::kSwap, kPadButtonFaceRight, int32_t(kPadButtonFaceBottom)}; }
// The live flag is stored as 1 or 0 in m_b and turned back into a bool by AddChildren. The same
// button can differ by row: the left button is not live for kMenuSelect but is for
// kMenuDismissDialog.
constexpr Child Mouse(uint32_t button, bool live) { return {Child::kMouse, button, live ? 1 : 0}; }

struct Row
{
    uint32_t m_name;
    // Five is the ceiling for one action, and kMenuSelect already fills it. A row with a sixth
    // child does not compile until this array grows.
    Child m_children[5];
};

// The cursor directions, shared by the plain and the repeating actions.
constexpr Row kUpRow = {kMenuUp, {Pad(kPadButtonUp), Stick(1, 1), Steam(kMenuUp)}};
constexpr Row kDownRow = {kMenuDown, {Pad(kPadButtonDown), Stick(1, -1), Steam(kMenuDown)}};
constexpr Row kLeftRow = {kMenuLeft, {Pad(kPadButtonLeft), Stick(0, -1), Steam(kMenuLeft)}};
constexpr Row kRightRow = {kMenuRight, {Pad(kPadButtonRight), Stick(0, 1), Steam(kMenuRight)}};
// Named outside the tables because the plain trigger action and its repeat both read it; an edit
// here changes the two together.
constexpr Row kLeftTriggerRow = {kMenuLeftTrigger,
                                 {Key(kKeyQ), Key(kKeyPageUp), Pad(kPadButtonLeftTrigger), Steam(kMenuLeftTrigger)}};
constexpr Row kRightTriggerRow = {kMenuRightTrigger,
                                  {Key(kKeyE), Key(kKeyPageDown), Pad(kPadButtonRightTrigger), Steam(kMenuRightTrigger)}};

// In the order of KyMenuGamePad::Action.
constexpr Row kPlainRows[KyMenuGamePad::kPlainCount] = {
    kUpRow,
    kDownRow,
    kLeftRow,
    kRightRow,
    {kMenuSelect, {Key(kKeyEnter), Key(kKeySeparator), SwapConfirm(), Steam(kMenuSelect), Mouse(0, false)}},
    {kMenuBack, {Key(kKeyEscape), SwapBack(), Steam(kMenuBack), Mouse(2, true)}},
    {kMenuStart, {Key(kKeyEscape), Key(kKeyPause), Pad(kPadButtonStart), Steam(kMenuStart)}},
    kLeftTriggerRow,
    kRightTriggerRow,
    {kMenuLeftBumper, {Key(kKeyZ), Pad(kPadButtonLeftBumper), Steam(kMenuLeftBumper)}},
    {kMenuRightBumper, {Key(kKeyC), Pad(kPadButtonRightBumper), Steam(kMenuRightBumper)}},
    {kMenuRPadLeft, {Key(kKeyX), Pad(kPadButtonFaceLeft), Steam(kMenuRPadLeft)}},
    {kMenuRPadRight, {Mouse(2, true), Key(kKeyEscape), Pad(kPadButtonFaceRight), Steam(kMenuBack)}},
    {kMenuRPadUp, {Key(kKeySpace), Pad(kPadButtonFaceTop), Steam(kMenuRPadUp)}},
    {kMenuLeftMouseButton, {Mouse(0, true)}},
    {kMenuMiddleMouseButton, {Mouse(1, true)}},
    {kMenuDismissDialog, {Key(kKeyEnter), Key(kKeySeparator), SwapConfirm(), Mouse(0, true)}},
    {kMenuView, {Pad(kPadButtonBack), Steam(kMenuView)}},
    {kMenuDelete, {Key(kKeyDelete), Pad(kPadButtonFaceLeft), Steam(kMenuRPadLeft)}},
    {kMenuRename, {Key(kKeyF2), Pad(kPadButtonStart), Steam(kMenuRightBumper)}},
    {kMenuTextChat, {Steam(kMenuTextChat)}},
    {kMenuJoinGame, {Key(kKeyF3)}},
    {kMenuNextWidget, {Key(kKeyTab)}},
    {kMenuPushToTalk, {Steam(kMenuPushToTalk)}},
    {kMenuPlayerSetup, {SwapBack(), Key(kKeyP), Steam(kMenuBack)}},
    {kMenuFeedback, {Key(kKeyF1)}},
};

// In the order of KyMenuGamePad::Repeat.
constexpr Row kRepeatRows[KyMenuGamePad::kRepeatCount] = {
    {kMenuRepeatUp, {}}, {kMenuRepeatDown, {}}, {kMenuRepeatLeft, {}}, {kMenuRepeatRight, {}},
    {kMenuRepeatLeftTrigger, {}}, {kMenuRepeatRightTrigger, {}},
};
// The rows whose bindings the repeats copy.
constexpr const Row* kRepeatSources[KyMenuGamePad::kRepeatCount] = {&kUpRow,        &kDownRow,        &kLeftRow,
                                                                    &kRightRow,     &kLeftTriggerRow, &kRightTriggerRow};

// In the order of KyMenuGamePad::Hold.
constexpr Row kHoldRows[KyMenuGamePad::kHoldCount] = {
    {kMenuHoldSelect, {Key(kKeyEnter), Key(kKeySeparator), SwapConfirm(), Steam(kMenuSelect)}},
    {kMenuHoldLeftBumper, {Key(kKeyHome), Pad(kPadButtonLeftBumper), Steam(kMenuLeftBumper)}},
    {kMenuHoldRightBumper, {Key(kKeyEnd), Pad(kPadButtonRightBumper), Steam(kMenuRightBumper)}},
    {kMenuHoldBack, {Key(kKeyEscape), Mouse(2, true), SwapBack(), Steam(kMenuBack)}},
    {kMenuHoldRPadLeft, {Key(kKeyX), Pad(kPadButtonFaceLeft), Steam(kMenuRPadLeft)}},
    {kMenuHoldRPadUp, {Key(kKeySpace), Pad(kPadButtonFaceTop), Steam(kMenuRPadUp)}},
    {kMenuHoldLeftMouseButton, {Mouse(0, true)}},
};

// Adds a row's bindings, in table order, to the action the builder currently has open, so it
// belongs between BeginAction and EndAction.
void AddChildren(KyBindingBuilder& builder, const Row& row)
{
    for (const Child& child : row.m_children)
    {
        switch (child.m_kind)
        {
        case Child::kPad: builder.AddPadButton(child.m_a); break;
        case Child::kStick: builder.AddPadStick(0, int32_t(child.m_a), child.m_b); break;
        case Child::kSteam: builder.AddSteamAction(child.m_a); break;
        case Child::kKey: builder.AddKey(child.m_a); break;
        // The second button was stored signed in m_b and is cast back here. The mask 0x1F00 has
        // bits 8 to 12 set, one for each controller type that takes the second button instead of
        // the first.
        case Child::kSwap: builder.AddPadButtonRemap(child.m_a, uint32_t(child.m_b), kNxMask); break;
        case Child::kMouse: builder.AddMouseButton(int32_t(child.m_a), child.m_b != 0); break;
        case Child::kNone: break;
        }
    }
}
}  // namespace

KyMenuGamePad::KyMenuGamePad(KyGameUserManagerBase* users) : m_users(users)
{
    // The cursor repeats; the trigger repeats keep no delay and fire once per press.
    for (Repeat repeat : {kRepeatUp, kRepeatDown, kRepeatLeft, kRepeatRight})
        m_repeats[repeat].SetRepeatTimes(0.3f, 0.1f);
    for (KyInputActionHold& hold : m_holds)
        hold.SetHoldTime(1.0f);
    // A null hook selects the pad's own one, so a new pad answers to the arrow and chat keys
    // before any other bindings are applied.
    BindDefaults(nullptr);
}

// Takes this pad off the device's destruction listeners; otherwise the device would later call
// OnPressDeviceRemoved with a pointer to a destroyed pad.
KyMenuGamePad::~KyMenuGamePad() { SetLastPressDevice(nullptr); }

// Keeps the pad registered with exactly the device it points at, so the stored pointer is cleared
// when that device goes away. Null means no device and no registration.
void KyMenuGamePad::SetLastPressDevice(KyInputDevice* device)
{
    // The shared frame passes the same device again and again; returning here keeps the listener
    // from being added twice.
    if (device == m_lastPressDevice)
        return;
    if (m_lastPressDevice != nullptr)
        m_lastPressDevice->GetDestructionListeners().Remove(&KyMenuGamePad::OnPressDeviceRemoved, this);
    m_lastPressDevice = device;
    if (device != nullptr)
        device->GetDestructionListeners().Add(&KyMenuGamePad::OnPressDeviceRemoved, this);
}

// Runs while the device is being destroyed, so it only drops the pointer and leaves the device
// alone. The comparison keeps a newer press device from being cleared by a call about an older
// one.
void KyMenuGamePad::OnPressDeviceRemoved(void* self, KyInputDevice* device)
{
    auto* pad = static_cast<KyMenuGamePad*>(self);
    if (pad->m_lastPressDevice == device)
        pad->m_lastPressDevice = nullptr;
}

void KyMenuGamePad::BindDefaults(const KyBindingBuilderHook* hook)
{
    // Old bindings go first, so a second call replaces the set and does not stack on top of it.
    ClearBindings();
    KyBindingBuilder builder(this);
    // The hook has to be in place before the first BeginAction, or the earliest actions would be
    // built without its keys.
    if (hook != nullptr)
        builder.m_hook = *hook;
    else
        builder.m_hook = {this, &KyMenuGamePad::AddArrowAndChatKeys};
    for (int32_t i = 0; i < kPlainCount; ++i)
    {
        builder.BeginAction(&m_actions[i], kPlainRows[i].m_name);
        AddChildren(builder, kPlainRows[i]);
        builder.EndAction();
    }
    for (int32_t i = 0; i < kRepeatCount; ++i)
    {
        // A repeat takes its name from kRepeatRows, whose children are empty, and its bindings
        // from kRepeatSources. Index 4, for example, opens kMenuRepeatLeftTrigger and adds Q, Page
        // Up, the left trigger and the Steam action of kLeftTriggerRow.
        builder.BeginAction(&m_repeats[i], kRepeatRows[i].m_name);
        AddChildren(builder, *kRepeatSources[i]);
        builder.EndAction();
    }
    for (int32_t i = 0; i < kHoldCount; ++i)
    {
        builder.BeginAction(&m_holds[i], kHoldRows[i].m_name);
        AddChildren(builder, kHoldRows[i]);
        builder.EndAction();
    }
    // Comes after the last EndAction, when all three groups have been handed over.
    builder.Finish();
}

// Picks the extra key from the hash of the action being built. A repeat has a hash of its own, so
// each arrow is tested against two names; other actions pass through unchanged. The first
// parameter is unused, as the result depends on the builder alone.
void KyMenuGamePad::AddArrowAndChatKeys(void*, KyBindingBuilder& builder)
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
    else if (action == kMenuTextChat)
        builder.AddKey(kKeyT);
    else if (action == kMenuPushToTalk)
        builder.AddKey(kKeyV);
}

void KyMenuGamePad::UpdateFromDevice(float dt, KyInputDevice* device)
{
    // The base step runs before the connection test, so it also sees a null or disconnected
    // device; the sticks and the pointer below need a connected one.
    KyBaseGamePad::UpdateFromDevice(dt, device);
    if (device == nullptr || !device->IsConnected())
        return;
    // Pad data ends the step here, so the mouse part is reached only by devices without it.
    if (const KyGamePadInputDeviceData* pad = ConnectedPadData(device))
    {
        m_leftStick.Update(dt, pad->m_leftX, pad->m_leftY);
        m_rightStick.Update(dt, pad->m_rightX, pad->m_rightY);
        return;
    }
    const KyMouseInputDeviceData* mouse = KyDynamicCast<const KyMouseInputDeviceData>(device->GetData());
    if (mouse == nullptr)
        return;
    // Nothing in this class clears the flag again, so it tells that a mouse has ever reported, not
    // that one is present now.
    m_padFlags |= kFlagHadMouseData;
    m_pointer.m_x = mouse->GetPosition()->m_x;
    m_pointer.m_y = mouse->GetPosition()->m_y;
    m_pointer.m_x2 = mouse->GetViewPosition()->m_x;
    m_pointer.m_y2 = mouse->GetViewPosition()->m_y;
    m_pointer.m_moveX = mouse->GetDelta()->m_x;
    m_pointer.m_moveY = mouse->GetDelta()->m_y;
    m_pointer.m_wheel = mouse->GetWheel();
    // The squared length is enough to detect movement in either direction: a delta of (-3, 4)
    // gives 25, and only (0, 0) gives zero.
    const bool moved = m_pointer.m_moveX * m_pointer.m_moveX + m_pointer.m_moveY * m_pointer.m_moveY > 0.0f;
    // The wheel is compared with zero because it may turn either way.
    if ((moved || m_pointer.m_wheel != 0.0f) && m_mouseMoveSelectsDevice)
        SetLastDevice(device);
}

void KyMenuGamePad::UpdateFromDevices(float dt, KyInputDevice* const* devices, int32_t count)
{
    // Turned off before any device is read, so that brushing the mouse does not make it the last
    // device and get it announced to the listeners.
    m_mouseMoveSelectsDevice = false;
    BeginUpdate(dt);
    for (int32_t i = 0; i < count; ++i)
        if (devices[i] != nullptr && devices[i]->IsConnected())
            UpdateFromDevice(dt, devices[i]);
    // Runs once, after the loop, so an action sees the input of all devices together and not one
    // device at a time.
    UpdateActions(dt);
    KyInputDevice* last = GetLastDevice();
    // Without a last device the earlier press device stays on record.
    if (last == nullptr)
        return;
    // Must come before ForgetLastDevice below, so that GetLastPressDevice still knows a device
    // whose owner makes the pad forget it.
    SetLastPressDevice(last);
    // Three outcomes: an unowned device is reported, an owned one is forgotten, and an owned one
    // under kFlagAnyDevice is kept but not reported.
    if (FindUserOfDevice(last) == nullptr)
        m_eventListeners.Invoke(last, this);
    else if ((m_padFlags & kFlagAnyDevice) == 0)
        ForgetLastDevice();
}

void KyMenuGamePad::Update(float dt)
{
    PlatformInputDeviceManager* manager = PlatformInputDeviceManager::GetInstance();
    // The frame takes the first 32 devices of the manager and ignores further ones. Null entries
    // may be copied, since UpdateFromDevices skips them.
    KyInputDevice* devices[32];
    int32_t count = 0;
    for (int32_t i = 0; i < manager->GetDeviceCount() && count < 32; ++i)
        devices[count++] = manager->GetDevice(i);
    UpdateFromDevices(dt, devices, count);
}

KyGameUserBase* KyMenuGamePad::FindUserOfDevice(const KyInputDevice* device) const
{
    // Without a user manager no device has an owner, so the shared frame reports whatever device
    // was used last.
    if (m_users == nullptr || device == nullptr)
        return nullptr;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
    {
        KyGameUserBase* user = m_users->GetLocalUser(slot);
        // A user who is leaving or has no platform user does not count as an owner, which makes
        // that user's devices free to be announced again.
        if (user == nullptr || user->m_leaving || !user->HasPlatformUser())
            continue;
        for (int32_t i = 0; i < user->GetNumInputDevices(); ++i)
            if (user->GetInputDevice(i) == device)
                return user;
    }
    return nullptr;
}

// After a shared frame an owned device is still the last one only under kFlagAnyDevice; without
// the flag the answer is then -1. FindUserOfDevice accepts null, so a missing last device needs no
// test here.
int32_t KyMenuGamePad::GetLastUserIndex() const
{
    const KyGameUserBase* user = FindUserOfDevice(GetLastDevice());
    return user != nullptr ? user->GetSessionPlayerIndex() : -1;
}
