#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCollisionVolume.h"

// A volume that reports who is inside: "Trigger" goes to its owner with flag 0
// while a contact touches (or has just begun) and with flag 1 when it ends or
// the volume is disabled. An owner may also hook the start of each contact
// (the roll's bullet dodger counts the shots that pass through it).
class KyTriggerCollisionVolume : public KyCollisionVolume
{
public:
    // A shot makes one and drops it when it ends: the memory of the last
    // ones dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyTriggerCollisionVolume, 2048)
    // Called once for a contact that has just begun while the volume is
    // enabled: this volume, then the other one.
    using ContactHook = KyCollisionHook<void(KyTriggerCollisionVolume*, KyCollisionVolume*)>;

    KyTriggerCollisionVolume() : KyCollisionVolume(kCollisionVolumeTrigger) {}

    template <auto Method, class T>
    void SetContactHook(T* object)
    {
        m_contactHook.template Set<Method>(object);
    }
    // Takes the hook out only when it calls into that object.
    void ClearContactHook(const void* object)
    {
        if (m_contactHook.IsBoundTo(object))
            m_contactHook.Clear();
    }
    bool HasContactHook() const { return m_contactHook.IsSet(); }

    void OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override;

private:
    ContactHook m_contactHook;
};
