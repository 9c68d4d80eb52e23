/*
 * Blows a projectile up in two steps when its shooter asks for it. The trigger message only checks
 * that the sender's handle is this projectile's attacker and posts a second message to its own
 * entity; handling that one ends the subscription, asks for the projectile's removal and runs the
 * explosion. Configure and SetExplosion must have stored the shot's values before then, because
 * the explosion reads nothing but these members and the entity's position and depth. Two flags
 * carry the state: one keeps subscribing and unsubscribing paired, the other lets the explosion
 * happen once.
 */
#include "game/actors/KyProjectileDetonateComponent.h"

#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/core/KyBounds2D.h"
#include "engine/media/KyAudioUtils.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyArmory_local.h"
#include "game/data/KyGoreFlags.h"

KY_DEFINE_TYPE_RECORD(KyProjectileDetonateComponent, KyComponentBase::GetStaticType())

namespace KyDetonateLocal
{
constexpr uint32_t kTrigger = KyHash::Compute("ProjectileDetonate.Trigger");
constexpr uint32_t kProcess = KyHash::Compute("ProjectileDetonate.Process");
constexpr uint32_t kRequestRemove = KyHash::Compute("Projectile.RequestRemove");
// Set on a trigger before the shooter is compared, so a trigger meant for another shooter carries
// it too.
constexpr uint8_t kClaimed = 0x04;
// The explosion's decals cover a box of this half-size around it.
constexpr float kDecalHalfSize = 0.25f;
}  // namespace KyDetonateLocal

namespace DetL = KyDetonateLocal;

// Held through a pointer, so the header gets by with forward declarations of the data and tint
// types.
struct KyProjectileDetonateComponent::tExplosion
{
    // Made and deleted with its component in bursts of fire: the memory of
    // the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(tExplosion, 2048)
    KyProjectileDetonateData detonate;
    KyImpactTint impactTint;
    // Explode reads these by index: life steal, replenish life, extra modifier, bonus against
    // robots.
    float attackValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float bonusPropDamage = 0.0f;
};

// The allocation may fail and leave m_explosion null; SetExplosion, ShowExplosion and Explode each
// test for that.
KyProjectileDetonateComponent::KyProjectileDetonateComponent(int32_t priority)
    : KyComponentBase(priority), m_explosion(new (std::nothrow) tExplosion())
{
}

// Defaulted here rather than in the header, because unique_ptr can delete tExplosion only where
// the type is complete.
KyProjectileDetonateComponent::~KyProjectileDetonateComponent() = default;

KyComponentBase* KyProjectileDetonateComponent::Create() { return new (std::nothrow) KyProjectileDetonateComponent(); }

KyComponentBase* KyProjectileDetonateComponent::Clone(const KyComponentBase* source)
{
    // Configured by its creator only; a template copy carries the base values.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// A null attacker makes the component deaf to triggers, and a radius that is not above zero leaves
// an explosion that is shown but hurts nothing.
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
    // The flag keeps a repeated call from subscribing twice.
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
        m_subscribed = true;
    }
}

void KyProjectileDetonateComponent::RemoveEntity()
{
    // The process message may already have ended the subscription, in which case the flag is down
    // and nothing is undone twice.
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
        manager->UnSubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyProjectileDetonateComponent::SetExplosion(const KyProjectileDetonateData& detonate, const KyImpactTint& tint,
                                                 const float attackValues[4], float bonusPropDamage)
{
    if (m_explosion == nullptr)
        return;
    m_explosion->detonate = detonate;
    m_explosion->impactTint = tint;
    for (int i = 0; i < 4; ++i)
        m_explosion->attackValues[i] = attackValues[i];
    m_explosion->bonusPropDamage = bonusPropDamage;
}

// Each effect with an empty name is left out on its own. The decal box around a centre of (10, 5)
// runs from 9.75 to 10.25 across and from 4.75 to 5.25 down, top being the smaller y.
void KyProjectileDetonateComponent::ShowExplosion(const Math::KyVector2& centre, int32_t depth) const
{
    if (m_explosion == nullptr)
        return;
    const KyProjectileDetonateData& d = m_explosion->detonate;
    if (!d.explodegraphic.IsEmpty())
        KyProjectileUtil::CreateImpactGraphic(centre, Math::KyVector2(0.0f, -1.0f), false, depth + 2,
                                              d.explodegraphic.CStr(), 1, nullptr, 0, false);
    if (!d.explodeparticle.IsEmpty())
        KyProjectileUtil::CreateParticleEffect(d.explodeparticle.CStr(), centre, depth, 0);
    if (!d.explodesound.IsEmpty())
        KyAudioUtils::PlaySoundByName(d.explodesound.CStr());
    KyBounds2D area;
    area.m_left = centre.x - DetL::kDecalHalfSize;
    area.m_right = centre.x + DetL::kDecalHalfSize;
    area.m_top = centre.y - DetL::kDecalHalfSize;
    area.m_bottom = centre.y + DetL::kDecalHalfSize;
    area.m_valid = true;
    for (const KyStringFixed<64>* decal : {&d.walldecal, &d.floordecal})
        if (!decal->IsEmpty())
            KyDecalMessageDefs::CreateDecal(area, decal->CStr(), true);
}

void KyProjectileDetonateComponent::Explode()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || m_exploded)
        return;
    // Raised before any effect: two triggers handled before the first process message post two of
    // them, and the second must find the explosion done.
    m_exploded = true;
    const Math::KyVector2 centre(entity->GetPosition().x, entity->GetPosition().y);
    ShowExplosion(centre, entity->GetDepth());
    // Written as a negation so that a NaN radius also stops here, after the effects were shown.
    if (!(m_radius > 0.0f) || m_explosion == nullptr)
        return;
    const tExplosion& x = *m_explosion;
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
        // The full damage goes to each hit; distance from the centre does not reduce it.
        info.damage = m_damage;
        info.statusEffects = x.detonate.applystatus;
        info.impactTint = x.impactTint;
        // A victim that no longer resolves is replaced by the spot where the query hit it, so a
        // direction can still be worked out.
        const KyEntity* target = hit.entity.Get();
        const Math::KyVector2 at =
            target != nullptr ? Math::KyVector2(target->GetPosition().x, target->GetPosition().y) : hit.hitPosition;
        Math::KyVector2 direction(at.x - centre.x, at.y - centre.y);
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // A victim 3 to the right and 4 below has length 5 and gets (0.6, 0.8). One standing on
        // the centre has no direction, and the test avoids dividing by zero.
        info.direction = length > 1e-6f ? Math::KyVector2(direction.x / length, direction.y / length) : Math::KyVector2();
        info.hitPoint = centre;
        info.knockback = x.detonate.tumbleforce;
        info.lifesteal = x.attackValues[0];
        info.replenishLife = x.attackValues[1];
        info.extraModifier = x.attackValues[2];
        info.bonusAgainstRobots = x.attackValues[3];
        info.bonusAgainstProps = x.bonusPropDamage;
        info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_attacker);
        info.goreTypes = ToBits(x.detonate.goretype);
        info.goreAllowed = info.goreTypes != 0;
        KyDamageMessage::ApplyDamage(info);
    }
}

int32_t KyProjectileDetonateComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == DetL::kTrigger)
    {
        message.SetFlag(DetL::kClaimed);
        // The null test keeps a component without an attacker from matching a trigger that carries
        // a null handle.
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
        // Unsubscribing comes first, so no further trigger reaches a projectile that is already
        // going off.
        if (manager != nullptr && m_subscribed)
            manager->UnSubscribeToMsg(GetEntityHandle(), DetL::kTrigger);
        m_subscribed = false;
        KyEntityMessage remove(DetL::kRequestRemove);
        // Explode still reads the position and depth from the entity after this request; if the
        // entity no longer resolved, it would return without any effect.
        SendMsgToEntity(remove);
        Explode();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
