#include "game/actors/KyEnemyStateMachineComponent.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCombat_local.h"
#include "game/components/KyStateStack_local.h"

namespace
{
constexpr uint32_t kEnemyBodyPostTick = KyHash::Compute("PostTick");
}  // namespace

KyEnemyStateMachineComponent::KyEnemyStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

KyEnemyStateMachineComponent::~KyEnemyStateMachineComponent() = default;

const char* KyEnemyStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

IBaseState* KyEnemyStateMachineComponent::TopState() const { return m_states->GetTopState(); }

KyComponentCollision* KyEnemyStateMachineComponent::GetCollision() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

void KyEnemyStateMachineComponent::Tick(float dt) { m_states->Update(dt); }

void KyEnemyStateMachineComponent::SubscribePostTick(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || on == m_subscribed || (on && !m_owner.IsValid()))
        return;
    if (on)
        entities->SubscribeToMsg(m_owner, kEnemyBodyPostTick);
    else
        entities->UnSubscribeToMsg(m_owner, kEnemyBodyPostTick);
    m_subscribed = on;
}

KyComponentBase* KyEnemyStateMachineComponent::CloneBaseFields(const KyComponentBase* source, const KyTypeRecord* type,
                                                               const char* typeName)
{
    return KyComponentFactory::CloneBase(source, type, typeName);
}
