#pragma once

#include <cstdint>

class KyBaseGamePad;
class KyBindingBuilder;
class KyDigitalBinding;
class KyInputAction;
class KyOrDigitalBinding;

// A hook that completes each action's bindings before the builder stores
// them (the control table adds the player's keys). Empty when both are null.
struct KyBindingBuilderHook
{
    using Function = void (*)(void* object, KyBindingBuilder& builder);

    void* m_object = nullptr;
    Function m_function = nullptr;

    bool IsEmpty() const { return m_object == nullptr && m_function == nullptr; }
};

// Defines a pad's actions and their Or bindings, one action at a time:
// BeginAction, any number of Add calls (at most six bindings per action),
// EndAction or the next BeginAction, and Finish at the end.
class KyBindingBuilder
{
public:
    explicit KyBindingBuilder(KyBaseGamePad* pad) : m_pad(pad) {}
    ~KyBindingBuilder();
    KyBindingBuilder(const KyBindingBuilder&) = delete;
    KyBindingBuilder& operator=(const KyBindingBuilder&) = delete;

    KyBindingBuilder& BeginAction(KyInputAction* action, uint32_t nameHash);
    KyBindingBuilder& AddPadButton(uint32_t mask);
    KyBindingBuilder& AddPadButtonRemap(uint32_t button, uint32_t alternateButton, uint32_t controllerTypeMask);
    KyBindingBuilder& AddPadStick(int32_t stick, int32_t axis, int32_t sign);
    KyBindingBuilder& AddKey(uint32_t virtualKey);
    KyBindingBuilder& AddMouseButton(int32_t button, bool live);
    KyBindingBuilder& AddMouseWheel(int32_t direction);
    KyBindingBuilder& AddSteamAction(uint32_t actionNameHash);
    void EndAction();
    void Finish();

    uint32_t GetCurrentActionHash() const;

    KyBindingBuilderHook m_hook;

private:
    KyBindingBuilder& Add(KyDigitalBinding* binding);

    KyBaseGamePad* m_pad;
    KyInputAction* m_action = nullptr;
    KyOrDigitalBinding* m_binding = nullptr;
};
