/*
 * Gives leaping-robot brains an authority check, tunables with fallbacks for the leap and idle
 * wait, and a message subscription that RemoveEntity takes back before the base class removal
 * runs.
 */
#include "game/actors/robots/KyLeaperAiComponent.h"

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyLeaperBody.h"

KyLeaperAiComponent::KyLeaperAiComponent(const uint32_t* heard, size_t heardCount)
    : KyComponentBase(0), m_heard(heard), m_heardCount(heardCount)
{
}

KyLeaperAiComponent::~KyLeaperAiComponent() = default;

bool KyLeaperAiComponent::HasAuthority() const
{
    return m_owner.IsValid() && m_owner.Get() != nullptr && KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

void KyLeaperAiComponent::ReadLeapTuning()
{
    // Each range is a base and a spread; the fallbacks repeat the member defaults, so an entity
    // without these tunables behaves as declared.
    m_idleTime = KyLeaperBody::TunableRange(m_owner, "idletime", KyRandomRange{3.0f, 2.0f});
    m_attackRadius = KyLeaperBody::TunableScalar(m_owner, "attackradius", 6.0f);
    m_jumpHeight = KyLeaperBody::TunableRange(m_owner, "jumpheightrange", KyRandomRange{4.0f, 1.0f});
    m_maxRelativeJumpHeight = KyLeaperBody::TunableScalar(m_owner, "maxallowedrelativejumpheight", 20.0f);
}

void KyLeaperAiComponent::RemoveEntity()
{
    SubscribeHeard(false);
    KyComponentBase::RemoveEntity();
}

void KyLeaperAiComponent::SubscribeHeard(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Without an entity manager m_subscribed stays unchanged, so a later call can still do the
    // work.
    if (entities == nullptr || on == m_subscribed)
        return;
    for (size_t i = 0; i < m_heardCount; ++i)
    {
        if (on)
            entities->SubscribeToMsg(m_owner, m_heard[i]);
        else
            entities->UnSubscribeToMsg(m_owner, m_heard[i]);
    }
    // Set only after the whole list was handled, which makes a repeated call a no-op.
    m_subscribed = on;
}
