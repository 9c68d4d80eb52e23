#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/input/KyDigitalBinding.h"

class KyDigitalBinding;
class KyGamePadInputDeviceData;
class KyOrDigitalBinding;
class KyGameUserBase;
class KyInputAction;
class KyInputDevice;
struct KyInputOrigin;

// One user's set of input actions, each tied to one Or binding, updated once
// per game tick from the user's devices. The actions are members of the
// derived pad; the pad owns the bindings. Game thread only.
class KyBaseGamePad : public KyCoreObject
{
public:
    KyBaseGamePad();
    ~KyBaseGamePad() override;
    KyBaseGamePad(const KyBaseGamePad&) = delete;
    KyBaseGamePad& operator=(const KyBaseGamePad&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    virtual void BeginUpdate(float dt);
    virtual void Update(float dt, KyGameUserBase* user, float clock);
    virtual void UpdateFromDevice(float dt, KyInputDevice* device);
    virtual void Reset();
    virtual void ClearTransitions();

    void UpdateActions(float dt);
    // The first action registered under a name keeps it.
    void AddAction(uint32_t nameHash, KyInputAction* action);
    // Takes the binding; an action that has one keeps it (and the new one is deleted).
    void SetBinding(KyInputAction* action, KyDigitalBinding* binding);
    void ClearBindings();
    KyInputAction* FindAction(uint32_t nameHash) const;
    KyDigitalBinding* FindBinding(const KyInputAction* action) const;

    bool DescribeAction(uint32_t nameHash, int32_t inputType, KyInputOrigin* out) const;
    bool DescribeActionNth(uint32_t nameHash, int32_t inputType, uint32_t n, KyInputOrigin* out) const;

    KyInputDevice* GetLastDevice() const { return m_lastDevice; }
    int32_t GetLastDeviceInputType() const { return m_lastDeviceInputType; }
    void SetLastDevice(KyInputDevice* device);
    void ForgetLastDevice();
    int32_t GetLastDeviceControllerType(int32_t inputType) const;

    bool GetMouseMoveSelectsDevice() const { return m_mouseMoveSelectsDevice; }
    void SetMouseMoveSelectsDevice(bool selects) { m_mouseMoveSelectsDevice = selects; }
    float GetClock() const { return m_clock; }
    bool HadInput() const { return m_hadInput; }

protected:
    // The pad data of a connected game pad device; null for any other device.
    static const KyGamePadInputDeviceData* ConnectedPadData(const KyInputDevice* device);

    // One action's binding. m_or is the binding when it is an Or of exactly
    // that class, which the per-update loops drive without virtual calls;
    // null for any other binding.
    struct BoundAction
    {
        KyDigitalBinding* m_binding;
        KyInputAction* m_action;
        KyOrDigitalBinding* m_or;
    };

    std::map<uint32_t, KyInputAction*> m_actionsByName;
    std::map<KyInputAction*, KyDigitalBinding*> m_bindingOfAction;
    // Owns the bindings; every per-update loop walks them in the order they
    // were set, so which device a tick's presses leave last never depends on
    // where the bindings were allocated.
    std::vector<BoundAction> m_actionOfBinding;
    KyInputDevice* m_lastDevice = nullptr;
    int32_t m_lastDeviceInputType = 0;
    float m_clock = 0.0f;
    bool m_hadInput = false;
    bool m_mouseMoveSelectsDevice = true;

private:
    // What a device's data of one type may change, kept for the last few
    // types met (a user's devices bring a few: a pad's, a keyboard's, a
    // mouse's), the oldest replaced first, and found again when the bindings
    // or the children of any composite changed since. An Or of exactly that
    // class whose children the type reaches are all leaves it reads itself
    // has those leaves in one list, read there, the Or reached only when one
    // of them turns active; the other bindings the type may change (those
    // that are not such an Or, and the Or bindings with a child driven
    // through its virtual operations among those the type reaches) are
    // updated as they are, in the order they were set. An Or with no child
    // the type reaches is left as it was.
    struct Reached
    {
        uint32_t m_index;
        // For an Or, the children the type reaches (as its ReadersOf answered).
        uint32_t m_readers;
    };
    struct ReachedLeaf
    {
        uint32_t m_index;
        int32_t m_child;
        KyCompositeDigitalBinding::LeafRead m_read;
    };
    struct TypeReach
    {
        const KyTypeRecord* m_type = nullptr;
        std::vector<Reached> m_bindings;
        std::vector<ReachedLeaf> m_leaves;
    };
    const TypeReach& Reach(const KyTypeRecord* type);
    void ForgetReach();

    static constexpr int32_t kReachTypes = 4;
    TypeReach m_reach[kReachTypes];
    int32_t m_reachCount = 0;
    int32_t m_reachOldest = 0;
    uint32_t m_reachGeneration = 0;

    static void OnDeviceRemoved(void* self, KyInputDevice* device);
    // The last device when it is connected and its data suits the input type, else null.
    KyInputDevice* GetDescribingDevice(int32_t inputType) const;
    // Starts describing the named action: its binding (null, and false from
    // the caller, when it has none), the device to describe it on (null:
    // describe it for the input type) and the controller type in out.
    KyDigitalBinding* BeginDescribe(uint32_t nameHash, int32_t inputType, KyInputOrigin* out,
                                    KyInputDevice*& device) const;
};
