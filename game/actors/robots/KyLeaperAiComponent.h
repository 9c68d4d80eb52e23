#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// What the brains of the leaping robots (the frog bot, the digestor) share:
// their internal state, the target they face and leap at, the leap's landing
// point, the idle wait and walk, the leap tunables read from the entity, the
// authority check, and the subscription of their entity to the messages they
// hear (subscribed by the brain, taken back on removal). Each brain has its
// own states, decisions and messages.
class KyLeaperAiComponent : public KyComponentBase
{
public:
    int32_t GetInternalState() const { return m_state; }
    const Math::KyVector2& GetJumpTarget() const { return m_jumpTarget; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    void SetTarget(const KyEntityHandle& target) { m_target = target; }

    void RemoveEntity() override;

protected:
    // The messages the brain hears while it lives (the array outlives it).
    KyLeaperAiComponent(const uint32_t* heard, size_t heardCount);
    ~KyLeaperAiComponent() override;

    // The owner's entity exists and this peer has its authority.
    bool HasAuthority() const;
    // Reads "idletime", "attackradius", "jumpheightrange" and
    // "maxallowedrelativejumpheight" from the entity's tunables.
    void ReadLeapTuning();
    // Subscribes the entity to the messages it hears (on) or takes them back
    // (off); a repeated call changes nothing.
    void SubscribeHeard(bool on);

    int32_t m_state = -1;
    bool m_walking = false;
    bool m_targetInRadius = false;
    Math::KyVector2 m_jumpTarget;
    float m_idleTimer = 0.0f;
    float m_attackRadius = 6.0f;
    KyRandomRange m_jumpHeight{4.0f, 1.0f};
    float m_maxRelativeJumpHeight = 20.0f;
    KyEntityHandle m_target;
    KyRandomRange m_idleTime{3.0f, 2.0f};

private:
    const uint32_t* m_heard;
    size_t m_heardCount;
    bool m_subscribed = false;
};
