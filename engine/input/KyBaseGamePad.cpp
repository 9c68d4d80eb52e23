/*
 * Turns the state of a user's input devices into action states once per frame. Update resets the
 * bindings, lets connected devices feed them, then passes the results to the actions; that order
 * lets several devices contribute to one binding. To avoid asking every binding about every
 * device, the pad caches per device data type which bindings and leaves it can reach. It also
 * remembers the device behind the latest press, which decides how actions are described. The pad
 * deletes its bindings but not its actions, and must unhook its destruction listener before it
 * goes away.
 */
#include "engine/input/KyBaseGamePad.h"

#include <typeinfo>

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputUtils.h"

KY_DEFINE_TYPE_RECORD(KyBaseGamePad, KyCoreObject::GetStaticType())

namespace
{
// A missing device or one without data gives kInputTypeAny, which Update treats as having no type
// to look for.
int32_t PadInputTypeOf(const KyInputDevice* device)
{
    const KyInputDeviceData* data = device ? device->GetData() : nullptr;
    return data ? data->GetInputType() : kInputTypeAny;
}
}  // namespace

KyBaseGamePad::KyBaseGamePad() = default;

KyBaseGamePad::~KyBaseGamePad()
{
    // The device's listener list holds a raw pointer to this pad, so it must be taken out here or
    // a later device removal would call into a destroyed object.
    ForgetLastDevice();
    ClearBindings();
}

void KyBaseGamePad::BeginUpdate(float dt)
{
    m_clock += dt;
    m_hadInput = false;
    for (BoundAction& bound : m_actionOfBinding)
    {
        // The qualified call skips virtual dispatch. That is correct because m_or is set just for
        // objects whose exact type is KyOrDigitalBinding, so no override can be bypassed.
        if (bound.m_or != nullptr)
            bound.m_or->KyOrDigitalBinding::Reset();
        else
            bound.m_binding->Reset();
    }
}

void KyBaseGamePad::Update(float dt, KyGameUserBase* user, float clock)
{
    m_clock = clock;
    // BeginUpdate adds its argument to the clock. Passing 0 keeps the value just assigned: a clock
    // of 12.5 stays 12.5.
    BeginUpdate(0.0f);
    if (user != nullptr)
    {
        // The count is read again on every pass: a device may leave during the walk.
        for (int32_t i = 0; i < user->GetNumInputDevices(); ++i)
            UpdateFromDevice(dt, user->GetInputDevice(i));
        // When no device of the remembered type is left, descriptions move to the user's first
        // device without waiting for a press. If that slot is empty or disconnected, the old
        // choice stays.
        if (m_lastDeviceInputType != kInputTypeAny && !user->HasDeviceOfInputType(m_lastDeviceInputType))
        {
            KyInputDevice* first = user->GetInputDevice(0);
            if (first != nullptr && first->IsConnected())
                SetLastDevice(first);
        }
        if (!m_hadInput)
            ClearTransitions();
    }
    // Runs without a user as well. The bindings were reset above, so actions then see inactive
    // input and held ones can end.
    UpdateActions(dt);
}

// Adds one device's input to what earlier devices left in the bindings this frame. A binding is
// credited to the device that turns it from inactive to active, so with two pads holding the same
// button the one walked first is named.
void KyBaseGamePad::UpdateFromDevice(float dt, KyInputDevice* device)
{
    if (device == nullptr || !device->IsConnected())
        return;
    m_hadInput = true;
    const KyInputDeviceData* data = device->GetData();
    const KyTypeRecord* type = data != nullptr ? data->GetType() : nullptr;
    const int32_t controllerType = device->GetControllerType();
    const TypeReach& reach = Reach(type);
    // Leaves are read directly from the device data and mark their child in the Or, without a full
    // binding update. Leaves that are up need no write, since BeginUpdate already reset the
    // binding.
    for (const ReachedLeaf& leaf : reach.m_leaves)
    {
        if (!KyCompositeDigitalBinding::IsLeafDown(leaf.m_read, *data, controllerType))
            continue;
        KyOrDigitalBinding* orBinding = m_actionOfBinding[leaf.m_index].m_or;
        const bool wasActive = orBinding->KyOrDigitalBinding::IsActive();
        orBinding->SetLeafActive(leaf.m_child);
        if (!wasActive)
            orBinding->SetLastDevice(device);
    }
    for (const Reached& reached : reach.m_bindings)
    {
        BoundAction& bound = m_actionOfBinding[reached.m_index];
        if (KyOrDigitalBinding* orBinding = bound.m_or)
        {
            const bool wasActive = orBinding->KyOrDigitalBinding::IsActive();
            orBinding->UpdateReadersOf(reached.m_readers, dt, data, controllerType);
            if (!wasActive && orBinding->KyOrDigitalBinding::IsActive())
                orBinding->SetLastDevice(device);
            continue;
        }
        KyDigitalBinding* binding = bound.m_binding;
        const bool wasActive = binding->IsActive();
        binding->Update(dt, data, controllerType);
        if (!wasActive && binding->IsActive())
            binding->SetLastDevice(device);
    }
}

// Returns the cached lists for a device data type and builds them on a miss. The reference points
// into the cache, so it should not be kept past a later call, which may reuse the slot.
const KyBaseGamePad::TypeReach& KyBaseGamePad::Reach(const KyTypeRecord* type)
{
    // Children of composite bindings can change without this pad being told. A changed generation
    // number shows that, and the whole cache is dropped because its child positions may no longer
    // fit.
    const uint32_t generation = KyCompositeDigitalBinding::GetChildrenGeneration();
    if (generation != m_reachGeneration)
    {
        ForgetReach();
        m_reachGeneration = generation;
    }
    for (int32_t k = 0; k < m_reachCount; ++k)
    {
        if (m_reach[k].m_type == type)
            return m_reach[k];
    }
    int32_t slot = m_reachCount;
    if (slot < kReachTypes)
        ++m_reachCount;
    else
    {
        // With the cache full, slots are reused in the order they were filled, wrapping to 0 after
        // the last one. A hit does not protect an entry from being replaced.
        slot = m_reachOldest;
        m_reachOldest = (slot + 1) % kReachTypes;
    }
    TypeReach& reach = m_reach[slot];
    reach.m_type = type;
    reach.m_bindings.clear();
    reach.m_leaves.clear();
    for (uint32_t i = 0; i < uint32_t(m_actionOfBinding.size()); ++i)
    {
        KyOrDigitalBinding* orBinding = m_actionOfBinding[i].m_or;
        const uint32_t readers = orBinding != nullptr ? orBinding->ReadersOf(type) : 0;
        // An Or with no reader for this type cannot be affected by it. A binding that is not a
        // plain Or offers no such answer, so it goes on and is updated for each type.
        if (orBinding != nullptr && readers == 0)
            continue;
        // The reached children's reads, when every one of them is a leaf the Or reads itself.
        ReachedLeaf leaves[KyCompositeDigitalBinding::kMaxChildren];
        int32_t count = 0;
        bool allLeaves = orBinding != nullptr;
        // Each pass takes the lowest set bit as a child index, then clears it: a mask of binary
        // 10110 visits children 1, 2 and 4. The walk stops at the first child that is not a plain
        // leaf.
        for (uint32_t left = readers; allLeaves && left != 0; left &= left - 1)
        {
            ReachedLeaf& leaf = leaves[count++];
            leaf.m_index = i;
            leaf.m_child = __builtin_ctz(left);
            allLeaves = orBinding->GetLeafRead(leaf.m_child, leaf.m_read);
        }
        // An Or is handled wholly by one list. If a single reached child is not a leaf, the
        // collected leaves are discarded and the Or is updated through its reader mask, so no
        // child is read twice.
        if (allLeaves)
            reach.m_leaves.insert(reach.m_leaves.end(), leaves, leaves + count);
        else
            reach.m_bindings.push_back(Reached{i, readers});
    }
    return reach;
}

void KyBaseGamePad::UpdateActions(float dt)
{
    for (BoundAction& bound : m_actionOfBinding)
    {
        const bool active =
            bound.m_or != nullptr ? bound.m_or->KyOrDigitalBinding::IsActive() : bound.m_binding->IsActive();
        bound.m_action->Update(dt, active);
        // If several actions are pressed in one frame, the last in binding order decides the
        // remembered device.
        if (bound.m_action->m_pressed)
            SetLastDevice(bound.m_binding->GetLastDevice());
    }
}

void KyBaseGamePad::Reset()
{
    for (BoundAction& bound : m_actionOfBinding)
    {
        bound.m_binding->Reset();
        bound.m_action->Reset();
    }
}

void KyBaseGamePad::ClearTransitions()
{
    for (BoundAction& bound : m_actionOfBinding)
        bound.m_action->ClearTransitions();
}

void KyBaseGamePad::AddAction(uint32_t nameHash, KyInputAction* action)
{
    m_actionsByName.emplace(nameHash, action);
}

// Takes ownership of the binding in every case: it is stored, or deleted when refused. Callers
// must not use the pointer afterwards unless they know it was accepted. An action keeps its first
// binding.
void KyBaseGamePad::SetBinding(KyInputAction* action, KyDigitalBinding* binding)
{
    if (action == nullptr || binding == nullptr)
    {
        delete binding;
        return;
    }
    if (m_bindingOfAction.count(action) != 0)
    {
        // The pad owns bindings only once they are stored; a refused one would leak.
        delete binding;
        return;
    }
    m_bindingOfAction[action] = binding;
    // The exact type is compared because the direct calls elsewhere bypass overrides. A class
    // derived from KyOrDigitalBinding therefore takes the ordinary virtual path.
    KyOrDigitalBinding* orBinding =
        typeid(*binding) == typeid(KyOrDigitalBinding) ? static_cast<KyOrDigitalBinding*>(binding) : nullptr;
    m_actionOfBinding.push_back(BoundAction{binding, action, orBinding});
    ForgetReach();
}

void KyBaseGamePad::ForgetReach()
{
    // The lists name bindings by their place and leaves by their place in
    // their Or: a binding set or cleared makes them all stale.
    m_reachCount = 0;
    m_reachOldest = 0;
}

void KyBaseGamePad::ClearBindings()
{
    // Bindings are deleted through this list alone; m_bindingOfAction holds the same pointers and
    // is just emptied. Actions are dropped without being deleted.
    for (BoundAction& bound : m_actionOfBinding)
        delete bound.m_binding;
    m_actionOfBinding.clear();
    m_bindingOfAction.clear();
    m_actionsByName.clear();
    ForgetReach();
}

KyInputAction* KyBaseGamePad::FindAction(uint32_t nameHash) const
{
    auto it = m_actionsByName.find(nameHash);
    return it == m_actionsByName.end() ? nullptr : it->second;
}

KyDigitalBinding* KyBaseGamePad::FindBinding(const KyInputAction* action) const
{
    // The map is keyed by non-const pointers, so the cast serves the lookup and the action is not
    // modified.
    auto it = m_bindingOfAction.find(const_cast<KyInputAction*>(action));
    return it == m_bindingOfAction.end() ? nullptr : it->second;
}

const KyGamePadInputDeviceData* KyBaseGamePad::ConnectedPadData(const KyInputDevice* device)
{
    if (device == nullptr || !device->IsConnected())
        return nullptr;
    return KyDynamicCast<const KyGamePadInputDeviceData>(device->GetData());
}

KyInputDevice* KyBaseGamePad::GetDescribingDevice(int32_t inputType) const
{
    if (m_lastDevice != nullptr && m_lastDevice->IsConnected() &&
        KyInputUtils::AreInputTypesCompatible(PadInputTypeOf(m_lastDevice), inputType))
        return m_lastDevice;
    return nullptr;
}

KyDigitalBinding* KyBaseGamePad::BeginDescribe(uint32_t nameHash, int32_t inputType, KyInputOrigin* out,
                                               KyInputDevice*& device) const
{
    // The output is marked as having no origin before any lookup, so a caller that gets false for
    // an unknown or unbound action does not see an old kind.
    out->m_kind = -1;
    device = nullptr;
    KyInputAction* action = FindAction(nameHash);
    KyDigitalBinding* binding = action ? FindBinding(action) : nullptr;
    if (binding == nullptr)
        return nullptr;
    device = GetDescribingDevice(inputType);
    out->m_controllerType = device ? device->GetControllerType() : KyInputUtils::kDefaultControllerType;
    return binding;
}

bool KyBaseGamePad::DescribeAction(uint32_t nameHash, int32_t inputType, KyInputOrigin* out) const
{
    KyInputDevice* device = nullptr;
    const KyDigitalBinding* binding = BeginDescribe(nameHash, inputType, out, device);
    if (binding == nullptr)
        return false;
    return device ? binding->DescribeForDevice(device, out) : binding->DescribeForInputType(inputType, out);
}

bool KyBaseGamePad::DescribeActionNth(uint32_t nameHash, int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    KyInputDevice* device = nullptr;
    const KyDigitalBinding* binding = BeginDescribe(nameHash, inputType, out, device);
    if (binding == nullptr)
        return false;
    return device ? binding->DescribeNthForDevice(device, n, out) : binding->DescribeNthForInputType(inputType, n, out);
}

int32_t KyBaseGamePad::GetLastDeviceControllerType(int32_t inputType) const
{
    KyInputDevice* device = GetDescribingDevice(inputType);
    return device ? device->GetControllerType() : KyInputUtils::kDefaultControllerType;
}

void KyBaseGamePad::SetLastDevice(KyInputDevice* device)
{
    // Every pressed action names its device each frame: the same device keeps
    // its listener (taking it out and back would free and make a list node).
    if (device == m_lastDevice)
    {
        // The type is refreshed even for the same device, and for null it becomes kInputTypeAny.
        m_lastDeviceInputType = PadInputTypeOf(device);
        return;
    }
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyBaseGamePad::OnDeviceRemoved, this);
    m_lastDevice = device;
    m_lastDeviceInputType = PadInputTypeOf(device);
    if (device != nullptr)
        device->GetDestructionListeners().Add(&KyBaseGamePad::OnDeviceRemoved, this);
}

void KyBaseGamePad::ForgetLastDevice()
{
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyBaseGamePad::OnDeviceRemoved, this);
    m_lastDevice = nullptr;
    m_lastDeviceInputType = 0;
}

void KyBaseGamePad::OnDeviceRemoved(void* self, KyInputDevice* device)
{
    KyBaseGamePad* pad = static_cast<KyBaseGamePad*>(self);
    // Only the pointer is cleared. The remembered input type stays, which lets the next Update
    // notice that the type is gone and choose the first device.
    if (pad->m_lastDevice == device)
        pad->m_lastDevice = nullptr;
}
