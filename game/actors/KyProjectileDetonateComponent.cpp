#include "game/actors/KyProjectileDetonateComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"

KY_DEFINE_TYPE_RECORD(KyProjectileDetonateComponent, KyComponentBase::GetStaticType())

namespace KyDetonateLocal
{
constexpr uint32_t kTrigger = KyHash::Compute("ProjectileDetonate.Trigger");
constexpr uint32_t kProcess = KyHash::Compute("ProjectileDetonate.Process");
constexpr uint32_t kRequestRemove = KyHash::Compute("Projectile.RequestRemove");
constexpr uint8_t kClaimed = 0x04;
}  // namespace KyDetonateLocal

namespace DetL = KyDetonateLocal;

KyComponentBase* KyProjectileDetonateComponent::Create() { return new (std::nothrow) KyProjectileDetonateComponent(); }

KyComponentBase* KyProjectileDetonateComponent::Clone(const KyComponentBase* source)
{
    // Configured by its creator only; a template copy carries the base values.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileDetonateComponent::Configure(const KyEntityHandle& attacker, float damage, float radius,
                                              uint16_t attackCategory, int32_t shotKind, uint32_t weaponTag)
{
    m_attacker = attacker;
    m_damage = damage;
    m_radius = radius;
    m_attackCategory = attackCategory;
    m_shotKind = shotKind;
    m_weaponTag = weaponTag;
}

void KyProjectileDetonateComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
        m_subscribed = true;
    }
}

void KyProjectileDetonateComponent::RemoveEntity()
{
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
        manager->UnSubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyProjectileDetonateComponent::Explode()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || m_exploded)
        return;
    m_exploded = true;
    if (!(m_radius > 0.0f))
        return;
    const Math::KyVector2 centre(entity->GetPosition().x, entity->GetPosition().y);
    KyAreaDamageQuery::tParams params;
    params.source = m_attacker;
    KyAreaDamageQuery query(params);
    query.Run(centre, m_radius, KyProjectileUtil::GetCollisionCategory(m_attackCategory), 0);
    for (const KyAreaDamageQuery::tHit& hit : query.GetHits())
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = hit.entity;
        info.attacker = m_attacker;
        info.attackName = KyHash::FromValue(m_weaponTag);
        info.sourceType = static_cast<eKyDamageSourceType>(m_shotKind);
        info.damage = m_damage;
        Math::KyVector2 direction(hit.hitPosition.x - centre.x, hit.hitPosition.y - centre.y);
        info.direction = direction;
        info.hitPoint = hit.hitPosition;
        info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_attacker);
        KyDamageMessage::ApplyDamage(info);
    }
}

int32_t KyProjectileDetonateComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == DetL::kTrigger)
    {
        message.SetFlag(DetL::kClaimed);
        if (!(message.GetArgument<KyEntityHandle>() == m_attacker) || m_attacker.IsNull())
            return kMsgResultNotHandled;
        message.SetResult(true);
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->PostMsg(GetEntityHandle(), KyEntityMessage(DetL::kProcess));
        return kMsgResultHandled;
    }
    if (id == DetL::kProcess)
    {
        KyEntityMgr* manager = KyEntityMgr::PeekInstance();
        if (manager != nullptr && m_subscribed)
            manager->UnSubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
        m_subscribed = false;
        KyEntityMessage remove(DetL::kRequestRemove);
        SendMsgToEntity(remove);
        Explode();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
