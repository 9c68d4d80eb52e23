/*
 * Gathers one action's leaf bindings under a fresh Or and hands the pair to the pad when the
 * action closes. BeginAction, Finish and the destructor close an action still open, so a chain of
 * calls needs no EndAction between actions. The hook runs in that closing step, while the action
 * and its Or are still current, so its bindings come after those the caller added.
 */
#include "engine/input/KyBindingBuilder.h"

#include "engine/core/KyHash.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyInputAction.h"

KyBindingBuilder::~KyBindingBuilder()
{
    // A builder abandoned without Finish still hands its open action over.
    Finish();
}

KyBindingBuilder& KyBindingBuilder::BeginAction(KyInputAction* action, uint32_t nameHash)
{
    // An action begun with a null pointer still has an Or open, so either field marks work to
    // close.
    if (m_action != nullptr || m_binding != nullptr)
        EndAction();
    m_action = action;
    if (action != nullptr)
        action->m_nameHash = nameHash;
    m_binding = new KyOrDigitalBinding();
    if (nameHash != KyHash::kInvalid && m_pad != nullptr && action != nullptr)
        m_pad->AddAction(nameHash, action);
    return *this;
}

KyBindingBuilder& KyBindingBuilder::Add(KyDigitalBinding* binding)
{
    // With no action open there is no Or to own the binding, so it is deleted here.
    if (m_binding == nullptr)
    {
        delete binding;
        return *this;
    }
    m_binding->AddChild(binding);
    return *this;
}

KyBindingBuilder& KyBindingBuilder::AddPadButton(uint32_t mask) { return Add(new KyPadButtonDigitalBinding(mask)); }

KyBindingBuilder& KyBindingBuilder::AddPadButtonRemap(uint32_t button, uint32_t alternateButton,
                                                      uint32_t controllerTypeMask)
{
    return Add(new KyPadButtonRemapDigitalBinding(button, alternateButton, controllerTypeMask));
}

KyBindingBuilder& KyBindingBuilder::AddPadStick(int32_t stick, int32_t axis, int32_t sign)
{
    return Add(new KyPadStickDigitalBinding(stick, axis, sign));
}

KyBindingBuilder& KyBindingBuilder::AddKey(uint32_t virtualKey) { return Add(new KyKeyDigitalBinding(virtualKey)); }

KyBindingBuilder& KyBindingBuilder::AddMouseButton(int32_t button, bool live)
{
    return Add(new KyMouseButtonDigitalBinding(button, live));
}

KyBindingBuilder& KyBindingBuilder::AddMouseWheel(int32_t direction)
{
    return Add(new KyMouseWheelDigitalBinding(direction));
}

KyBindingBuilder& KyBindingBuilder::AddSteamAction(uint32_t actionNameHash)
{
    return Add(new KySteamControllerDigitalBinding(actionNameHash));
}

void KyBindingBuilder::EndAction()
{
    // A hook with an object but no function does not count as empty, hence the second test.
    if (!m_hook.IsEmpty() && m_hook.m_function != nullptr)
        m_hook.m_function(m_hook.m_object, *this);
    // The pad takes the Or; without a pad nobody would, and deleting it deletes its children too.
    if (m_pad != nullptr)
        m_pad->SetBinding(m_action, m_binding);
    else
        delete m_binding;
    // With both cleared, a later Finish or the destructor finds nothing to close.
    m_binding = nullptr;
    m_action = nullptr;
}

void KyBindingBuilder::Finish()
{
    if (m_action != nullptr || m_binding != nullptr)
        EndAction();
}

uint32_t KyBindingBuilder::GetCurrentActionHash() const
{
    return m_action != nullptr ? m_action->m_nameHash : KyHash::kInvalid;
}
