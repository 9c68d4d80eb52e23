/*
 * Evaluates digital bindings against device data and tells which physical input stands for each. A
 * leaf's Update raises m_active and does not lower it, so several devices can be fed in turn
 * before a Reset. A composite sorts its children as they are added, remembers which of them a data
 * type reaches, and reads plain leaves from copied values instead of calling them. The Describe
 * methods walk the same children in the order they were added and fill an origin. A binding also
 * listens to its last device, so that the pointer is dropped when the device goes.
 */
#include "engine/input/KyDigitalBinding.h"

#include <atomic>
#include <typeinfo>

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"

namespace
{
// Null when the data is of another type, which is how a leaf ignores devices it does not read.
template <class T>
const T* DataAs(const KyInputDeviceData* data)
{
    return KyDynamicCast<const T>(data);
}

// A null device, or one without data, gives kInputTypeAny, which the keyboard and mouse leaves
// refuse when asked to describe themselves for a device.
int32_t DeviceInputType(const KyInputDevice* device)
{
    const KyInputDeviceData* data = device ? device->GetData() : nullptr;
    return data ? data->GetInputType() : kInputTypeAny;
}

bool IsKeyboardOrMouse(int32_t inputType)
{
    return inputType == kInputTypeKeyboard || inputType == kInputTypeMouse;
}

// kInputTypeAny passes both here and in IsAnyOrPad, so for that query the order of the children
// decides which one answers.
bool IsAnyKeyboardOrMouse(int32_t inputType)
{
    return inputType == kInputTypeAny || IsKeyboardOrMouse(inputType);
}

bool IsAnyOrPad(int32_t inputType)
{
    return inputType == kInputTypeAny || inputType == kInputTypePad;
}

// Leaves pass kind 0 for a pad button, 1 for a stick, 2 for a key, 3 for a mouse button and 4 for
// the wheel. The controller type stays as the caller set it, unlike in CopySteamOrigin.
void Describe(KyInputOrigin* out, int32_t kind, intptr_t code)
{
    out->m_kind = kind;
    out->m_code = code;
}

void CopySteamOrigin(const KySteamInputOrigin& from, KyInputOrigin* out)
{
    out->m_kind = from.m_kind;
    out->m_controllerType = from.m_controllerType;
    out->m_code = from.m_value;
}

// What each leaf reads from data of its own type: the leaves' updates and the
// composites' direct reads of their leaf children share them.
bool KeyDown(const KyKeyDigitalBinding& binding, const KyKeyboardInputDeviceData& keyboard)
{
    // Only the low eight bits choose the key: a code of 0x125 is read as 0x25.
    return keyboard.IsKeyDown(static_cast<uint8_t>(binding.m_key & 0xFFu));
}

bool MouseButtonDown(const KyMouseButtonDigitalBinding& binding, const KyMouseInputDeviceData& mouse)
{
    // A binding that is not live never turns on, yet it can still describe its button.
    return binding.m_live && mouse.IsButtonDown(binding.m_button);
}

bool WheelTurned(const KyMouseWheelDigitalBinding& binding, const KyMouseInputDeviceData& mouse)
{
    // The product is positive only when both signs agree: direction -1 with wheel -2 gives 2 and
    // turns on, while a wheel at 0 turns on neither direction.
    return static_cast<float>(binding.m_direction) * mouse.GetWheel() > 0.0f;
}

// One held bit of the mask is enough: mask 0x3 is down with m_buttons 0x2. A zero mask is never
// down.
bool PadButtonDown(uint32_t button, const KyGamePadInputDeviceData& pad) { return (pad.m_buttons & button) != 0; }

// No button held and every axis exactly at rest: no pad button (of any mask)
// is down and no stick (of any sign) is pushed. An axis that is not a
// number is not at rest.
bool PadAtRest(const KyGamePadInputDeviceData& pad)
{
    return pad.m_buttons == 0 && pad.m_leftX == 0.0f && pad.m_leftY == 0.0f && pad.m_rightX == 0.0f &&
           pad.m_rightY == 0.0f;
}

bool StickPushed(const KyPadStickDigitalBinding& binding, const KyGamePadInputDeviceData& pad)
{
    // Two axes per stick, in the order of the array below: stick 1 with axis 0 gives 2, the right
    // stick's X.
    const int32_t index = binding.m_stick * 2 + binding.m_axis;
    if (index < 0 || index > 3)
        return false;
    const float axes[4] = {pad.m_leftX, pad.m_leftY, pad.m_rightX, pad.m_rightY};
    // The sign picks the half of the axis: with sign -1 an axis at -0.6 gives 0.6 and counts, with
    // sign 1 it does not. Exactly 0.5 counts as pushed.
    return static_cast<float>(binding.m_sign) * axes[index] >= 0.5f;
}
}  // namespace

// The device's list holds a bare pointer to this binding, which must be gone before the binding
// is.
KyDigitalBinding::~KyDigitalBinding()
{
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyDigitalBinding::OnDeviceRemoved, this);
}

void KyDigitalBinding::Update(float, const KyInputDeviceData*, int32_t) {}

// A plain binding has one origin, number 0. Bindings with more override this and the device
// version.
bool KyDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    return n == 0 && DescribeForInputType(inputType, out);
}

bool KyDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const
{
    return n == 0 && DescribeForDevice(device, out);
}

void KyDigitalBinding::SetLastDevice(KyInputDevice* device)
{
    // A held button names its device every frame: listening again would take
    // the listener out and put it back, a list node freed and made each frame.
    if (device == m_lastDevice)
        return;
    // Leaving the old device before joining the new one keeps the binding in one list at most. The
    // destructor relies on it, as it removes itself from m_lastDevice alone.
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyDigitalBinding::OnDeviceRemoved, this);
    m_lastDevice = device;
    if (device != nullptr)
        device->GetDestructionListeners().Add(&KyDigitalBinding::OnDeviceRemoved, this);
}

void KyDigitalBinding::OnDeviceRemoved(void* self, KyInputDevice* device)
{
    KyDigitalBinding* binding = static_cast<KyDigitalBinding*>(self);
    // Only the pointer is cleared; after that neither the destructor nor SetLastDevice reaches for
    // the device that is gone.
    if (binding->m_lastDevice == device)
        binding->m_lastDevice = nullptr;
}

// Composite and Or

namespace
{
// Counts the children added to composites (bindings may be built on a loading thread).
std::atomic<uint32_t> s_childrenGeneration{0};
}  // namespace

// One counter serves all composites: a new value says that some composite was given a child, not
// which one. Whoever keeps answers about children compares it with the value they were built
// under.
uint32_t KyCompositeDigitalBinding::GetChildrenGeneration() { return s_childrenGeneration.load(std::memory_order_acquire); }

KyCompositeDigitalBinding::~KyCompositeDigitalBinding()
{
    // The composite owns its children. Empty slots are visited too, where deleting null does
    // nothing.
    for (KyDigitalBinding*& child : m_children)
    {
        delete child;
        child = nullptr;
    }
}

KyCompositeDigitalBinding::ChildKind KyCompositeDigitalBinding::KindOf(const KyDigitalBinding& child)
{
    // Exactly these classes: a derived class may read or answer otherwise.
    const std::type_info& type = typeid(child);
    if (type == typeid(KyKeyDigitalBinding))
        return kChildKey;
    if (type == typeid(KyMouseButtonDigitalBinding))
        return kChildMouseButton;
    if (type == typeid(KyMouseWheelDigitalBinding))
        return kChildMouseWheel;
    if (type == typeid(KyPadButtonDigitalBinding))
        return kChildPadButton;
    if (type == typeid(KyPadButtonRemapDigitalBinding))
        return kChildPadButtonRemap;
    if (type == typeid(KyPadStickDigitalBinding))
        return kChildPadStick;
    if (type == typeid(KySteamControllerDigitalBinding))
        return kChildSteam;
    // Anything else, a nested composite included, is driven through its virtual operations.
    return kChildVirtual;
}

// Copies what IsLeafDown needs, with the meaning of m_value depending on the kind. The copy is
// made once, in AddChild, so a leaf's field changed later would not reach the composite's reads.
KyCompositeDigitalBinding::LeafRead KyCompositeDigitalBinding::ReadOf(const KyDigitalBinding& child, ChildKind kind)
{
    LeafRead read;
    read.m_kind = kind;
    switch (kind)
    {
    case kChildKey:
        // The same mask as in KeyDown, so both paths test the same key.
        read.m_value = static_cast<int32_t>(static_cast<const KyKeyDigitalBinding&>(child).m_key & 0xFFu);
        break;
    case kChildMouseButton:
    {
        const auto& button = static_cast<const KyMouseButtonDigitalBinding&>(child);
        read.m_value = button.m_button;
        // For a mouse button m_sign carries the live flag: 0 keeps it from ever reading as down.
        read.m_sign = button.m_live ? 1 : 0;
        break;
    }
    case kChildMouseWheel:
        read.m_value = static_cast<const KyMouseWheelDigitalBinding&>(child).m_direction;
        break;
    case kChildPadButton:
        read.m_value = static_cast<int32_t>(static_cast<const KyPadButtonDigitalBinding&>(child).m_button);
        break;
    case kChildPadButtonRemap:
    {
        const auto& remap = static_cast<const KyPadButtonRemapDigitalBinding&>(child);
        read.m_value = static_cast<int32_t>(remap.m_button);
        read.m_alternate = remap.m_alternateButton;
        read.m_alternateTypes = remap.m_controllerTypeMask;
        break;
    }
    case kChildPadStick:
    {
        const auto& stick = static_cast<const KyPadStickDigitalBinding&>(child);
        const int32_t index = stick.m_stick * 2 + stick.m_axis;
        // A stick and axis outside the four known axes become -1, so that IsLeafDown refuses them
        // with one test and never indexes its array with them.
        read.m_value = index >= 0 && index <= 3 ? index : -1;
        read.m_sign = stick.m_sign;
        break;
    }
    // Only the kind is kept: these children are run through their own Update.
    case kChildVirtual:
    case kChildSteam:
        break;
    }
    return read;
}

// Takes the child whatever the outcome: when all slots are taken it is deleted and the answer is
// false, so the caller must not use the pointer after a failure. Slots fill from 0 upwards without
// gaps, which lets the other loops stop at the first null.
bool KyCompositeDigitalBinding::AddChild(KyDigitalBinding* child)
{
    for (int32_t i = 0; i < kMaxChildren; ++i)
    {
        if (m_children[i] == nullptr)
        {
            s_childrenGeneration.fetch_add(1, std::memory_order_release);
            m_children[i] = child;
            // A null type means the child reads any data, so ChildrenReading includes it for every
            // type.
            m_childReads[i] = child != nullptr ? child->GetDataTypeRead() : nullptr;
            m_childKinds[i] = child != nullptr ? KindOf(*child) : kChildVirtual;
            m_leafReads[i] = child != nullptr ? ReadOf(*child, m_childKinds[i]) : LeafRead();
            const uint32_t bit = 1u << i;
            if (child == nullptr)
            {
                // An empty slot ends the children as before: nothing to drive.
            }
            else if (m_childKinds[i] == kChildVirtual)
            {
                m_virtualChildren |= bit;
                // A child may come in active: the next Reset clears it.
                m_updatedSinceReset |= bit;
            }
            else if (child->m_active)
            {
                // A leaf that comes in active is noted here, because ResetChildren lowers only the
                // leaves in this mask.
                m_activeLeaves |= bit;
            }
            // These bits let UpdateReadersOf skip the whole update when a pad is at rest.
            if (child != nullptr && (m_childKinds[i] == kChildPadButton || m_childKinds[i] == kChildPadButtonRemap ||
                                     m_childKinds[i] == kChildPadStick))
                m_padLeaves |= bit;
            // The remembered masks were built without this child and would hide it from data it
            // reads, so all of them are dropped.
            m_readersCount = 0;
            m_readersOldest = 0;
            return true;
        }
    }
    delete child;
    return false;
}

// Answers with one bit per child, bit i for slot i, and remembers the answer by type. With a key
// in slot 0, a pad button in slot 1 and another key in slot 2, keyboard data gives binary 101,
// which is 5.
uint32_t KyCompositeDigitalBinding::ChildrenReading(const KyTypeRecord* type)
{
    for (int32_t k = 0; k < m_readersCount; ++k)
    {
        if (m_readersType[k] == type)
            return m_readersMask[k];
    }
    uint32_t mask = 0;
    for (int32_t i = 0; i < kMaxChildren && m_children[i] != nullptr; ++i)
    {
        const KyTypeRecord* reads = m_childReads[i];
        // IsKindOf lets data of a derived type reach the leaves of its base type. A null type
        // reaches only the children that read anything.
        if (reads == nullptr || (type != nullptr && type->IsKindOf(reads)))
            mask |= 1u << i;
    }
    // Free entries are used first; once all are taken the oldest is overwritten and the index
    // moves on, wrapping to 0 after the last.
    int32_t slot = m_readersCount;
    if (slot < kReaderTypes)
        ++m_readersCount;
    else
    {
        slot = m_readersOldest;
        m_readersOldest = static_cast<uint8_t>((slot + 1) % kReaderTypes);
    }
    m_readersType[slot] = type;
    // The mask is kept in a byte, which holds as long as a composite has at most eight children.
    m_readersMask[slot] = static_cast<uint8_t>(mask);
    return mask;
}

// Virtual children keep their own state and are not in m_activeLeaves, so each must be asked.
bool KyCompositeDigitalBinding::IsVirtualChildActive() const
{
    for (int32_t i = 0; i < kMaxChildren && m_children[i] != nullptr; ++i)
    {
        if ((m_virtualChildren & (1u << i)) != 0 && m_children[i]->IsActive())
            return true;
    }
    return false;
}

void KyCompositeDigitalBinding::ResetChildren()
{
    // A leaf's Reset only lowers its level: the inactive ones are left as they are.
    for (uint32_t active = m_activeLeaves; active != 0; active &= active - 1)
        m_children[__builtin_ctz(active)]->m_active = false;
    m_activeLeaves = 0;
    // Virtual children not updated since the last reset are spared the call. The mask is emptied
    // first and the loop works from the copy.
    const uint32_t updated = m_updatedSinceReset;
    m_updatedSinceReset = 0;
    for (int32_t i = 0; i < kMaxChildren && m_children[i] != nullptr; ++i)
    {
        if ((updated & (1u << i)) != 0)
            m_children[i]->Reset();
    }
}

void KyCompositeDigitalBinding::Update(float dt, const KyInputDeviceData* data, int32_t controllerType)
{
    // Null data gives a null type, so only children that read any data are updated.
    UpdateWithType(dt, data, data != nullptr ? data->GetType() : nullptr, controllerType);
}

void KyCompositeDigitalBinding::UpdateWithType(float dt, const KyInputDeviceData* data, const KyTypeRecord* type,
                                               int32_t controllerType)
{
    UpdateReadersOf(ChildrenReading(type), dt, data, controllerType);
}

// The readers must be the answer of ChildrenReading for this data's type, because the casts here
// and in IsLeafDown check nothing. Null data is not dereferenced: its type is null, which no pad
// leaf matches, so the mask never consists of pad leaves alone.
void KyCompositeDigitalBinding::UpdateReadersOf(uint32_t readers, float dt, const KyInputDeviceData* data,
                                                int32_t controllerType)
{
    // Pad leaves are reached only by data of the pad's type (or a kind of
    // it): when they are the only readers and the pad is at rest, none turns
    // active, and none of them is asked.
    if (readers == 0 ||
        ((readers & ~m_padLeaves) == 0 && PadAtRest(static_cast<const KyGamePadInputDeviceData&>(*data))))
        return;
    UpdateReaders(readers, dt, data, controllerType);
}

// Gives the copied values to a caller that reads leaves itself. False, with out untouched, for a
// bad index, an empty slot and the kinds that must run their own Update.
bool KyCompositeDigitalBinding::GetLeafRead(int32_t child, LeafRead& out) const
{
    if (child < 0 || child >= kMaxChildren || m_children[child] == nullptr || m_childKinds[child] == kChildVirtual ||
        m_childKinds[child] == kChildSteam)
        return false;
    out = m_leafReads[child];
    return true;
}

// The data must be of the type the leaf reads, as the casts are unchecked. The tests mirror the
// leaves' own Update methods, so a change to one has to be made in the other as well.
bool KyCompositeDigitalBinding::IsLeafDown(const LeafRead& read, const KyInputDeviceData& data, int32_t controllerType)
{
    switch (read.m_kind)
    {
    case kChildKey:
        return static_cast<const KyKeyboardInputDeviceData&>(data).IsKeyDown(static_cast<uint8_t>(read.m_value));
    case kChildMouseButton:
        return read.m_sign != 0 && static_cast<const KyMouseInputDeviceData&>(data).IsButtonDown(read.m_value);
    case kChildMouseWheel:
        return static_cast<float>(read.m_value) * static_cast<const KyMouseInputDeviceData&>(data).GetWheel() > 0.0f;
    case kChildPadButton:
        return PadButtonDown(static_cast<uint32_t>(read.m_value), static_cast<const KyGamePadInputDeviceData&>(data));
    case kChildPadButtonRemap:
        // The same choice as GetButton of the remap binding: the alternate button when the
        // controller type is in the mask, the plain one otherwise.
        return PadButtonDown(KyInputDeviceUtils::IsControllerTypeInMask(read.m_alternateTypes, controllerType)
                                 ? read.m_alternate
                                 : static_cast<uint32_t>(read.m_value),
                             static_cast<const KyGamePadInputDeviceData&>(data));
    case kChildPadStick:
    {
        // The -1 that ReadOf stores for an unknown axis.
        if (read.m_value < 0)
            return false;
        const KyGamePadInputDeviceData& pad = static_cast<const KyGamePadInputDeviceData&>(data);
        const float axes[4] = {pad.m_leftX, pad.m_leftY, pad.m_rightX, pad.m_rightY};
        return static_cast<float>(read.m_sign) * axes[read.m_value] >= 0.5f;
    }
    // Virtual and Steam children have no copied values to test, so they never read as down here.
    default:
        return false;
    }
}

void KyCompositeDigitalBinding::UpdateReaders(uint32_t readers, float dt, const KyInputDeviceData* data,
                                              int32_t controllerType)
{
    // Each step drops the lowest set bit: readers 5 visits child 0, then child 2. The loop ends at
    // 0, for which __builtin_ctz has no defined result.
    for (uint32_t left = readers; left != 0; left &= left - 1)
    {
        const int32_t i = __builtin_ctz(left);
        // A leaf child is read only with data of its own type (a null type
        // reaches only the children that read any data), from what was
        // copied of it: the child itself is reached only when it turns active.
        bool down = false;
        switch (m_childKinds[i])
        {
        case kChildVirtual:
            // Marks the child for the next ResetChildren. Its activity stays in the child itself,
            // hence the continue past SetLeafActive.
            m_updatedSinceReset |= 1u << i;
            m_children[i]->Update(dt, data, controllerType);
            continue;
        case kChildSteam:
        {
            // Its update also takes the action's origins.
            KyDigitalBinding* child = m_children[i];
            // The qualified name skips the virtual call, which is right only because KindOf
            // matched exactly this class.
            static_cast<KySteamControllerDigitalBinding*>(child)->KySteamControllerDigitalBinding::Update(
                dt, data, controllerType);
            down = child->m_active;
            break;
        }
        default:
            down = IsLeafDown(m_leafReads[i], *data, controllerType);
            break;
        }
        // An input that is up changes nothing, so a second device cannot cancel what the first one
        // raised. Lowering is left to ResetChildren.
        if (down)
            SetLeafActive(i);
    }
}

bool KyCompositeDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    // The first child able to answer wins, so the order of the AddChild calls decides which input
    // is shown.
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        if (child->DescribeForInputType(inputType, out))
            return true;
    }
    return false;
}

bool KyCompositeDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        if (child->DescribeForDevice(device, out))
            return true;
    }
    return false;
}

// Numbers the origins of all children in one run. With a pad button (one origin) followed by a
// Steam action (two), asking for n = 2 on a pad passes the button as 0 and the action's first
// origin as 1, and returns its second.
bool KyOrDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    uint32_t running = 0;
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        // The children write to a copy, so out is unchanged when there is no nth origin, and the
        // values the caller put in it carry over to the answer.
        KyInputOrigin origin = *out;
        for (uint32_t k = 0; child->DescribeNthForInputType(inputType, k, &origin); ++k, ++running)
        {
            if (running == n)
            {
                *out = origin;
                return true;
            }
        }
    }
    return false;
}

bool KyOrDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const
{
    // Counts as the input type version does; a child that cannot be described on this device takes
    // no number.
    uint32_t running = 0;
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        KyInputOrigin origin = *out;
        for (uint32_t k = 0; child->DescribeNthForDevice(device, k, &origin); ++k, ++running)
        {
            if (running == n)
            {
                *out = origin;
                return true;
            }
        }
    }
    return false;
}

// Keyboard and mouse

const KyTypeRecord* KyKeyDigitalBinding::GetDataTypeRead() const { return KyKeyboardInputDeviceData::GetStaticType(); }

// Used when the leaf is updated by itself; as a direct child of a composite it is read through
// IsLeafDown instead.
void KyKeyDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyKeyboardInputDeviceData* keyboard = DataAs<KyKeyboardInputDeviceData>(data);
    if (keyboard != nullptr && KeyDown(*this, *keyboard))
        m_active = true;
}

bool KyKeyDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 2, m_key);
    return true;
}

bool KyKeyDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    // Keyboard and mouse count as one here, so a key is also described when the device is the
    // mouse.
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 2, m_key);
    return true;
}

const KyTypeRecord* KyMouseButtonDigitalBinding::GetDataTypeRead() const { return KyMouseInputDeviceData::GetStaticType(); }

void KyMouseButtonDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyMouseInputDeviceData* mouse = DataAs<KyMouseInputDeviceData>(data);
    if (mouse != nullptr && MouseButtonDown(*this, *mouse))
        m_active = true;
}

bool KyMouseButtonDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 3, m_button);
    return true;
}

bool KyMouseButtonDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 3, m_button);
    return true;
}

const KyTypeRecord* KyMouseWheelDigitalBinding::GetDataTypeRead() const { return KyMouseInputDeviceData::GetStaticType(); }

void KyMouseWheelDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyMouseInputDeviceData* mouse = DataAs<KyMouseInputDeviceData>(data);
    if (mouse != nullptr && WheelTurned(*this, *mouse))
        m_active = true;
}

bool KyMouseWheelDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 4, m_direction);
    return true;
}

bool KyMouseWheelDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 4, m_direction);
    return true;
}

// Pads

uint32_t KyPadButtonDigitalBinding::GetButton(int32_t) const { return m_button; }

const KyTypeRecord* KyPadButtonDigitalBinding::GetDataTypeRead() const { return KyGamePadInputDeviceData::GetStaticType(); }

void KyPadButtonDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t controllerType)
{
    const KyGamePadInputDeviceData* pad = DataAs<KyGamePadInputDeviceData>(data);
    // GetButton is virtual, so the remap binding can share this Update and still test its
    // alternate button.
    if (pad != nullptr && PadButtonDown(GetButton(controllerType), *pad))
        m_active = true;
}

bool KyPadButtonDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    // An input type names no controller, so the plain button is given, without asking GetButton.
    Describe(out, 0, m_button);
    return true;
}

bool KyPadButtonDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (device == nullptr || DataAs<KyGamePadInputDeviceData>(device->GetData()) == nullptr)
        return false;
    // Here the controller is known, and a remapped button is described as the one that works on
    // it.
    Describe(out, 0, GetButton(device->GetControllerType()));
    return true;
}

uint32_t KyPadButtonRemapDigitalBinding::GetButton(int32_t controllerType) const
{
    return KyInputDeviceUtils::IsControllerTypeInMask(m_controllerTypeMask, controllerType) ? m_alternateButton
                                                                                              : m_button;
}

const KyTypeRecord* KyPadStickDigitalBinding::GetDataTypeRead() const { return KyGamePadInputDeviceData::GetStaticType(); }

void KyPadStickDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyGamePadInputDeviceData* pad = DataAs<KyGamePadInputDeviceData>(data);
    if (pad != nullptr && StickPushed(*this, *pad))
        m_active = true;
}

bool KyPadStickDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    // Only the stick is given, not the axis or sign, so opposite directions of one stick are
    // described alike.
    Describe(out, 1, m_stick);
    return true;
}

bool KyPadStickDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (device == nullptr || DataAs<KyGamePadInputDeviceData>(device->GetData()) == nullptr)
        return false;
    Describe(out, 1, m_stick);
    return true;
}

// Steam Input

const KyTypeRecord* KySteamControllerDigitalBinding::GetDataTypeRead() const { return KySteamControllerInputDeviceData::GetStaticType(); }

void KySteamControllerDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KySteamControllerInputDeviceData* steam = DataAs<KySteamControllerInputDeviceData>(data);
    if (steam == nullptr)
        return;
    if (steam->IsDigitalActionDown(m_actionHash))
        m_active = true;
    // The origins are taken on every update, pressed or not, because a query by input type has no
    // device to ask and answers from them.
    for (uint32_t n = 0; n < 2; ++n)
    {
        // Set before the query, so that -1 remains when the action has no nth origin.
        m_origins[n].m_kind = -1;
        KySteamInputOrigin origin;
        if (steam->GetDigitalActionOrigin(m_actionHash, n, origin))
            CopySteamOrigin(origin, &m_origins[n]);
    }
}

// Answers with the first origin the last Update kept.
bool KySteamControllerDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    *out = m_origins[0];
    return true;
}

bool KySteamControllerDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    const KySteamControllerInputDeviceData* steam =
        device ? DataAs<KySteamControllerInputDeviceData>(device->GetData()) : nullptr;
    if (steam == nullptr)
        return false;
    KySteamInputOrigin origin;
    // Asks the device directly, so this answer does not depend on an earlier Update.
    if (!steam->GetDigitalActionOrigin(m_actionHash, 0, origin))
        return false;
    CopySteamOrigin(origin, out);
    return true;
}

bool KySteamControllerDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    // Update keeps origins 0 and 1 only; a larger n would index past them, and refusing it also
    // ends the count in the Or.
    if (!IsAnyOrPad(inputType) || n > 1)
        return false;
    *out = m_origins[n];
    return true;
}

bool KySteamControllerDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n,
                                                           KyInputOrigin* out) const
{
    const KySteamControllerInputDeviceData* steam =
        device ? DataAs<KySteamControllerInputDeviceData>(device->GetData()) : nullptr;
    // The same limit of two origins as for an input type.
    if (steam == nullptr || n > 1)
        return false;
    KySteamInputOrigin origin;
    if (!steam->GetDigitalActionOrigin(m_actionHash, n, origin))
        return false;
    *out = m_origins[n];
    return true;
}
