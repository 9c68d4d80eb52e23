/*
 * Runs a beam as an entity that sweeps from its origin for hits, stretches its graphic to where
 * the beam stops, and deals damage in pulses. Fire, update and deactivate messages only record
 * aim, charge and flags under m_lock, and the work is done on PostTick by UpdateFrame under the
 * same lock. There a sweep sets the end point, the graphic is placed, and either a pulse or a
 * damage-free tracking pass fills a list of impact records. Those records are then matched to the
 * retained visual slots. The projectile data should be set before PostInitialize, which sizes the
 * slots from it and makes the first sweep.
 */
#include "game/actors/KyBeamWeaponComponent.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyGoreFlags.h"
#include "game/actors/KyExplodePushComponent.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/data/KyProjectileData.h"

KY_DEFINE_TYPE_RECORD(KyBeamWeaponComponent, KyComponentBase::GetStaticType())

namespace KyBeamLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kFire = KyHash::Compute("BeamWeaponFire");
constexpr uint32_t kUpdate = KyHash::Compute("BeamWeaponUpdate");
constexpr uint32_t kDeactivate = KyHash::Compute("BeamWeaponDeactivate");
constexpr uint32_t kInformDeflect = KyHash::Compute("InformDeflectProjectile");
constexpr uint32_t kDestroy = KyHash::Compute("Destroy");
// Set on the three beam messages by HandleMessage before it acts on them.
constexpr uint8_t kClaimed = 0x04;

// The factor is not clamped here. Callers pass m_charge, which SetAim and HandleMessage clamp to
// 0..1.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace KyBeamLocal

namespace BeamL = KyBeamLocal;

// Each beam owns its copy of the projectile data. A fire message overwrites the critical chance in
// it, which must not reach the data it was copied from.
KyBeamWeaponComponent::KyBeamWeaponComponent(int32_t priority)
    : KyComponentBase(priority), m_data(new (std::nothrow) KyProjectileData())
{
}

KyBeamWeaponComponent::~KyBeamWeaponComponent() = default;

KyComponentBase* KyBeamWeaponComponent::Create() { return new (std::nothrow) KyBeamWeaponComponent(); }

KyComponentBase* KyBeamWeaponComponent::Clone(const KyComponentBase* source)
{
    // Beams are built by code; a template copy carries only the base values.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyBeamWeaponComponent::SetProjectileData(const KyProjectileData& data)
{
    if (m_data != nullptr)
        *m_data = data;
}

// The direction is stored as given. RunSweep multiplies it by the range, so it must be a unit
// vector for the beam to have the intended length.
void KyBeamWeaponComponent::SetAim(const Math::KyVector2& origin, const Math::KyVector2& direction, float charge)
{
    std::lock_guard<KyCriticalSection> hold(m_lock);
    m_origin = origin;
    m_direction = direction;
    m_charge = std::clamp(charge, 0.0f, 1.0f);
}

// Measures to the point where the last sweep ended, so it is shorter than the range when something
// stopped the beam.
float KyBeamWeaponComponent::GetLength() const
{
    const float dx = m_end.x - m_origin.x, dy = m_end.y - m_origin.y;
    return std::sqrt(dx * dx + dy * dy);
}

void KyBeamWeaponComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (KyEntity* entity = GetEntity())
    {
        // Taken before PlaceGraphic overwrites the entity's scale. The x part is made positive
        // because PlaceGraphic adds the sign for the beam's side itself.
        m_baseScale = Math::KyVector2(std::fabs(entity->GetScale().x), entity->GetScale().y);
        m_explodePush = entity->GetComponent<KyExplodePushComponent>();
    }
    // One slot for each target the beam can pierce plus the one that ends it: a pierce of 2 gives
    // three slots, and a negative pierce still gives one.
    m_impactVisuals.assign(size_t(std::max(1, m_data->pierce + 1)), tImpactVisual());
    // This first sweep only finds the end point so that the graphic starts at the right length.
    // Its hits are discarded and no damage is dealt.
    KyHitSweepQuery query;
    RunSweep(query);
    PlaceGraphic();
    // m_subscribed keeps a repeated call from subscribing twice and tells RemoveEntity whether
    // there is a subscription to undo.
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), BeamL::kPostTick);
        m_subscribed = true;
    }
}

// Undoes PostInitialize while the entity handle can still be used, then lets the base class
// finish. Retained visuals must be cleared here, since no later frame would remove them. The push
// component belongs to the entity, so its pointer is just forgotten.
void KyBeamWeaponComponent::RemoveEntity()
{
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
        manager->UnSubscribeToMsg(GetEntityHandle(), BeamL::kPostTick);
    m_subscribed = false;
    for (tImpactVisual& slot : m_impactVisuals)
        ClearVisual(slot);
    m_explodePush = nullptr;
    KyComponentBase::RemoveEntity();
}

void KyBeamWeaponComponent::RunSweep(KyHitSweepQuery& query)
{
    const KyProjectileData& d = *m_data;
    // The charge blends between the two ends of each value. A range from 4 to 10 at half charge
    // gives a length of 7. The shape's two extents serve as the widths at no charge and at full
    // charge.
    const float length = BeamL::Lerp(d.rangeMin.m_from, d.rangeMin.m_to, m_charge);
    const float width = BeamL::Lerp(d.attackshape.extentx, d.attackshape.extenty, m_charge);
    // The end starts at full range and is shortened only when the sweep succeeds, so a beam that
    // meets nothing is drawn at its whole length.
    m_end = Math::KyVector2(m_origin.x + m_direction.x * length, m_origin.y + m_direction.y * length);
    query.m_extraHits = std::max(d.pierce, 0);
    query.m_deflectValues[0] = d.deflectmult;
    query.m_deflectValues[1] = d.deflectnegation;
    // The beam ends at the first target that deflects it, plainly or not.
    query.m_anyDeflectBlocks = true;
    // Whatever the owner rides or carries in its ride chain is left out, so the beam does not hit
    // it.
    KyProjectileUtil::CollectRideChain(m_owner, query.m_excluded);
    if (length > 0.0f && query.Run(m_origin, m_end, width, m_sweepCategory, m_sweepMask, m_owner))
        query.GetStopPoint(m_end);
}

void KyBeamWeaponComponent::PlaceGraphic()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The graphic is centred on the beam, so the entity's position is the midpoint and not the
    // muzzle. ApplyBeamDamage measures its hit direction from this position.
    entity->SetPosition((m_origin.x + m_end.x) * 0.5f, (m_origin.y + m_end.y) * 0.5f);
    const float dx = m_end.x - m_origin.x, dy = m_end.y - m_origin.y;
    const float d2 = dx * dx + dy * dy;
    const float sign = m_direction.x >= 0.0f ? 1.0f : -1.0f;
    // The base scale is multiplied by the beam's length over the graphic's width: base 1, width 2
    // and length 10 give 5. A beam of no length or a graphic of no width gets a small fixed scale,
    // which also avoids dividing by zero.
    const float scaleX = d2 > 0.0f && m_graphicWidth > 0.0f ? m_baseScale.x * sign * std::sqrt(d2) / m_graphicWidth
                                                           : 0.125f * sign;
    // Without a positive pressure scale the height stays at the base value whatever the charge.
    const float scaleY = m_pressureScaleY > 0.0f ? BeamL::Lerp(m_baseScale.y, m_pressureScaleY, m_charge) : m_baseScale.y;
    entity->SetScale(scaleX, scaleY);
    float rotation;
    // A vertical beam is handled apart to avoid dividing by zero. Elsewhere atan stays between -90
    // and 90 degrees, because the sign of the x scale already mirrors beams that point left. A
    // direction of (-1, 0) gives rotation 0 with a negative scale.
    if (std::fabs(m_direction.x) <= 0.000001f)
        rotation = m_direction.y >= 0.0f ? 90.0f : -90.0f;
    else
        rotation = std::atan(m_direction.y / m_direction.x) * 180.0f / 3.14159265f;
    entity->SetRotation(rotation);
}

// Tells whether the slot is occupied, not whether its effect still plays. A finished particle
// keeps its slot occupied until ClearVisual, so the effect is not spawned anew while its impact
// lasts.
bool KyBeamWeaponComponent::tImpactVisual::IsAlive() const
{
    return !graphic.IsNull() || particle != nullptr;
}

KyParticleEffect* KyBeamWeaponComponent::tImpactVisual::LiveParticle() const
{
    // The manager is compared before the particle is touched, because a pointer from a manager
    // that has been replaced must not be dereferenced. The generation then tells a particle that
    // was reused for another effect from the one this slot spawned.
    if (particle == nullptr || particleManager == nullptr || particleManager != KyProjectileUtil::GetParticleManager())
        return nullptr;
    return particle->IsAlive() && particle->GetGeneration() == particleGeneration ? particle : nullptr;
}

// A retain flag counts only if there is something to show for it. TrackImpacts uses this to decide
// whether it needs to record hits at all.
bool KyBeamWeaponComponent::CanRetainImpacts() const
{
    const KyProjectileData& d = *m_data;
    return (m_retainImpactGraphic && !d.impactassets.empty()) ||
           (m_retainImpactParticle && !d.impactparticle.IsEmpty());
}

// The impact is drawn at the greater depth of beam and target, plus the data's offset. Depths of 3
// and 5 with an offset of 1 give 6.
int32_t KyBeamWeaponComponent::ImpactDepth(const KyEntityHandle& target) const
{
    const KyEntity* beam = GetEntity();
    const KyEntity* hit = target.Get();
    int32_t depth = beam != nullptr ? beam->GetDepth() : 0;
    if (hit != nullptr)
        depth = std::max(depth, hit->GetDepth());
    return depth + m_data->impactzoffset;
}

// Graphic and particle are handled separately: one that is not retained is spawned here once and
// then left alone. If either is retained, a single record is added for both, and
// UpdateRetainedVisuals creates or moves the visual.
void KyBeamWeaponComponent::SpawnImpact(bool blocks, const KyEntityHandle& target, const Math::KyVector2& point,
                                        const Math::KyVector2& normal, int32_t depth, bool facingLeft, bool floor,
                                        std::vector<tImpactRecord>& records)
{
    const KyProjectileData& d = *m_data;
    if (!m_retainImpactGraphic)
    {
        // Floor hits fall back to the ordinary impact names when no floor names are given.
        const KyShotNameList& names = floor && !d.impactfloorassets.empty() ? d.impactfloorassets : d.impactassets;
        KyStringFixed<64> name;
        KyShotRandom::PickRandomName(name, names);
        if (!name.IsEmpty())
        {
            bool flip = facingLeft;
            if (d.impactcanfliphorz && KyRandNonDetNumManager::GetInstance()->RandUnit() > 0.5f)
                flip = !flip;
            KyProjectileUtil::CreateImpactGraphic(point, normal, flip, depth, name.CStr(), 1, nullptr, floor ? 1 : 0,
                                                  true);
        }
    }
    if (!m_retainImpactParticle && !d.impactparticle.IsEmpty())
        KyProjectileUtil::CreateParticleEffect(d.impactparticle.CStr(), point, depth, 0);
    if (CanRetainImpacts())
    {
        tImpactRecord record;
        // A blocking hit is recorded without a target. Its visual therefore keeps its slot while
        // the beam slides from one blocking entity to the next, where a pierced target keeps a
        // visual of its own.
        record.target = blocks ? KyEntityHandle() : target;
        record.point = point;
        // A zero normal marks an impact that is not on a floor. MoveVisuals tests for it and
        // leaves such a visual unrotated.
        record.floorNormal = floor ? normal : Math::KyVector2();
        record.depth = depth;
        record.facingLeft = facingLeft;
        records.push_back(record);
    }
}

// Describes this beam to the reflector so that a matching one can be launched from the hit point.
// The direction passed is the incoming one. FirePulse calls this with fire true, and TrackImpacts
// with fire false to keep the reflection up to date between pulses.
void KyBeamWeaponComponent::RequestReflect(const KyEntityHandle& reflector, const Math::KyVector2& point, bool fire)
{
    KyBeamLaunchData launch;
    launch.origin = point;
    launch.direction = m_direction;
    // The definition is a plain pointer to data this beam still owns, so it must not be kept
    // beyond the beam's life.
    launch.definition = m_data.get();
    launch.graphicWidth = m_graphicWidth;
    launch.pressureScaleY = m_pressureScaleY;
    launch.fireInterval = m_fireInterval;
    launch.retainImpactGraphic = m_retainImpactGraphic;
    launch.retainImpactParticle = m_retainImpactParticle;
    launch.forceHorizontalImpactDir = m_forceHorizontalImpactDir;
    launch.owner = m_owner;
    launch.shotKind = m_shotKind;
    launch.weaponId = 0xFFFFFFFFu;
    launch.source = GetEntityHandle();
    KyBeamWeaponMessage::RequestReflectBeam(GetEntityHandle(), reflector, &launch, m_charge, fire);
}

// Used when a hit is deflected without being reflected. The target takes no damage from the pulse,
// only the status effects that remain after pruning.
void KyBeamWeaponComponent::DeflectedStatus(const KyEntityHandle& target, const Math::KyVector2& point,
                                            bool alternate)
{
    const KyProjectileData& d = *m_data;
    const KyApplyStatusEffectList& list = alternate ? d.altApplystatus : d.applystatus;
    if (list.empty() || target.IsNull())
        return;
    // The status-effect containers keep only what a deflection lets through.
    KyApplyStatusEffectList pruned;
    KyStatusEffectMessage::PruneStatusListForDeflectHit(&list, &pruned);
    KyDamageMessage::ApplyStatusForDeflectHit(target, m_owner, point, KyHash::FromValue(m_weaponId), pruned);
}

// Damages one target and, unless the hit is marked as having no impact, adds the visuals, the
// sound and the push. Returns false only when the beam or target entity no longer exists.
bool KyBeamWeaponComponent::ApplyBeamDamage(const KyHitSweepQuery& query, size_t index, float damage, bool alternate,
                                            bool facingLeft, std::vector<tImpactRecord>& records)
{
    const KyHitSweepQuery::tHit& hit = query.GetHits()[index];
    const KyProjectileData& d = *m_data;
    KyEntity* beam = GetEntity();
    KyEntity* target = hit.entity.Get();
    if (beam == nullptr || target == nullptr)
        return false;
    // The critical roll is made for each target, unlike the base damage, which the targets of a
    // pulse share.
    const bool critical = KyProjectileUtil::RollCriticalHit(m_owner, d.critchance);
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = hit.entity;
    info.attacker = m_owner;
    info.attackName = KyHash::FromValue(m_weaponId);
    info.sourceType = static_cast<eKyDamageSourceType>(m_shotKind);
    info.damage = damage * (critical ? KyGameServices::Get().m_damageSettings.critMult : 1.0f);
    info.statusEffects = alternate ? d.altApplystatus : d.applystatus;
    Math::KyVector2 dir(target->GetPosition().x - beam->GetPosition().x,
                        target->GetPosition().y - beam->GetPosition().y);
    // With a forced horizontal direction only the side counts: a target level with the beam's
    // position is pushed to the right.
    if (m_forceHorizontalImpactDir)
        dir = Math::KyVector2(target->GetPosition().x >= beam->GetPosition().x ? 1.0f : -1.0f, 0.0f);
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // When the two positions coincide there is no direction to scale, and the check avoids
    // dividing by zero.
    if (length > 1e-6f)
        dir = Math::KyVector2(dir.x / length, dir.y / length);
    info.direction = dir;
    info.hitPoint = hit.point;
    info.lifesteal = d.lifesteal;
    info.replenishLife = d.replenishlife;
    info.extraModifier = d.armordamagepercent;
    info.bonusAgainstRobots = m_armorDamageBonus;
    info.bonusAgainstProps = d.bonuspropdamage;
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_owner);
    info.goreTypes = ToBits(d.goretype);
    info.goreAllowed = info.goreTypes != 0;
    info.critical = critical;
    info.impactTint = d.impacttint;
    KyProjectileUtil::CheckDisplayCriticalHit(critical, hit.entity, hit.point);
    KyDamageMessage::ApplyDamage(info);
    // A negative blockPierce marks a hit that takes damage but shows no impact. FirePulse does not
    // count it for the damage loss, and TrackImpacts skips it.
    if (hit.blockPierce < 0)
        return true;
    // Normals that point up have a negative y, so a floor is a surface whose normal lies below the
    // ground limit. Pierced targets never count as floor here.
    const bool floor = hit.blocks && hit.normal.y < KyGameCollisionUtil::GetGroundLimit();
    SpawnImpact(hit.blocks, hit.entity, hit.point, hit.normal, ImpactDepth(hit.entity), facingLeft, floor, records);
    KySoundPlayHandle sound;
    KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), d.sound.impact.CStr(), true, false,
                                     false);
    if (m_explodePush != nullptr)
        m_explodePush->Explode(hit.entity, hit.point);
    return true;
}

// Deals one pulse along the sweep's hits in their order, stopping at a deflection or when the
// damage falls below zero.
void KyBeamWeaponComponent::FirePulse(const KyHitSweepQuery& query, std::vector<tImpactRecord>& records)
{
    // Cleared at the start so that one fire message gives one pulse. Later frames go to
    // TrackImpacts until the next message.
    m_firePending = false;
    const KyProjectileData& d = *m_data;
    const uint16_t altMask = KyProjectileUtil::GetCollisionCategoryBits(d.altHitCategory);
    const KyEntity* owner = m_owner.Get();
    const bool facingLeft = owner != nullptr && owner->GetScale().x < 0.0f;
    // The normal and alternate damage are each drawn once, when first needed.
    float damage = 0.0f, altDamage = 0.0f;
    bool drawn = false, altDrawn = false;
    // Both bounds follow the charge before the random draw. With a low bound of 10 to 20 and a
    // high bound of 14 to 30, half charge draws between 15 and 22.
    auto draw = [&](const KyFromToRange<float>& low, const KyFromToRange<float>& high) {
        return KyShotRandom::RangeFloat(BeamL::Lerp(low.m_from, low.m_to, m_charge),
                                        BeamL::Lerp(high.m_from, high.m_to, m_charge), m_owner,
                                        KyShotRandom::GetStreamMessageId());
    };
    const KyEntity* beam = GetEntity();
    const std::vector<KyHitSweepQuery::tHit>& hits = query.GetHits();
    for (size_t i = 0; i < hits.size(); ++i)
    {
        const KyHitSweepQuery::tHit& hit = hits[i];
        const bool alternate = (hit.category & altMask) != 0;
        if (hit.deflect != 0)
        {
            // A beam that deflection does not move skips the deflecting hit, without damage or
            // impact, and carries on to the next.
            if (d.unmovedbydeflection)
                continue;
            if (beam != nullptr)
            {
                const bool floor = hit.normal.y < KyGameCollisionUtil::GetGroundLimit();
                SpawnImpact(hit.blocks, hit.entity, hit.point, hit.normal, ImpactDepth(hit.entity), facingLeft, floor,
                            records);
                if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && hit.entity.IsValid())
                {
                    KyEntityMessage inform(BeamL::kInformDeflect);
                    inform.SetArgument(query.GetDirection());
                    inform.SetResult(0.0f);
                    manager->SendMsg(hit.entity, inform);
                }
            }
            // A value of 3 sends the beam back and 1 applies the reduced status effects. Either
            // way the pulse ends here, so targets behind the deflector are not hit.
            if (hit.deflect == 3)
                RequestReflect(hit.entity, hit.point, true);
            else if (hit.deflect == 1)
                DeflectedStatus(hit.entity, hit.point, alternate);
            break;
        }
        if (!alternate && !drawn)
            damage = draw(d.damageMin, d.damageMax), drawn = true;
        if (alternate && !altDrawn)
            altDamage = d.altHitCategory != 0 ? draw(d.altDamageMin, d.altDamageMax) : 0.0f, altDrawn = true;
        // Read before the damage is applied, to settle whether this hit weakens the pulse for
        // those that follow.
        const bool skipImpact = hit.blockPierce < 0;
        ApplyBeamDamage(query, i, alternate ? altDamage : damage, alternate, facingLeft, records);
        if (!skipImpact && d.lossperhit > 0.0f)
        {
            // The loss compounds: with 0.25 per hit, 100 becomes 75 and then 56.25. A loss above 1
            // makes the damage negative, which ends the pulse.
            damage *= 1.0f - d.lossperhit;
            altDamage = std::max(altDamage * (1.0f - d.lossperhit), 0.0f);
            if (damage < 0.0f)
                break;
        }
    }
}

// Keeps impacts and reflections in step with the beam on frames without a pulse, and deals no
// damage. Without retained visuals it only looks for the first deflecting hit. With them it
// records hits up to and including that one.
void KyBeamWeaponComponent::TrackImpacts(const KyHitSweepQuery& query, std::vector<tImpactRecord>& records)
{
    const KyEntity* beam = GetEntity();
    const KyEntity* owner = m_owner.Get();
    const bool facingLeft = owner != nullptr && owner->GetScale().x < 0.0f;
    const bool retain = CanRetainImpacts();
    for (const KyHitSweepQuery::tHit& hit : query.GetHits())
    {
        if (hit.blockPierce < 0)
            continue;
        if (!retain)
        {
            // Only a reflection needs keeping up between pulses.
            if (hit.deflect == 0)
                continue;
            if (hit.deflect == 3)
                RequestReflect(hit.entity, hit.point, false);
            return;
        }
        const bool floor = hit.normal.y < KyGameCollisionUtil::GetGroundLimit();
        tImpactRecord record;
        record.target = hit.blocks ? KyEntityHandle() : hit.entity;
        record.point = hit.point;
        record.depth = ImpactDepth(hit.entity);
        record.facingLeft = facingLeft;
        if (hit.deflect == 0)
        {
            // A pierced or blocked hit needs a living entity to be recorded, whereas the
            // deflecting hit below is recorded without that check and ends the pass.
            if (beam != nullptr && hit.entity.IsValid())
            {
                record.floorNormal = hit.blocks && floor ? hit.normal : Math::KyVector2();
                records.push_back(record);
            }
            continue;
        }
        if (beam != nullptr)
        {
            record.floorNormal = floor ? hit.normal : Math::KyVector2();
            records.push_back(record);
        }
        if (hit.deflect == 3)
            RequestReflect(hit.entity, hit.point, false);
        return;
    }
}

void KyBeamWeaponComponent::MoveVisuals(tImpactVisual& slot, const tImpactRecord& record) const
{
    const float n2 = record.floorNormal.x * record.floorNormal.x + record.floorNormal.y * record.floorNormal.y;
    // The quarter turn makes level ground the unrotated case: a normal of (0, -1) has an angle of
    // -90, which becomes 0.
    const float rotation = n2 > 0.000001f
                               ? std::atan2(record.floorNormal.y, record.floorNormal.x) * 180.0f / 3.14159265f + 90.0f
                               : 0.0f;
    if (KyEntity* graphic = slot.graphic.Get())
    {
        graphic->SetPosition(record.point.x, record.point.y);
        graphic->SetDepth(record.depth);
        graphic->SetRotation(rotation);
        // The size is taken without its sign, so repeated calls mirror the graphic without turning
        // it back and forth.
        const float sx = std::fabs(graphic->GetScale().x);
        graphic->SetScale(record.facingLeft ? -sx : sx, graphic->GetScale().y);
    }
    if (KyParticleEffect* particle = slot.LiveParticle())
    {
        particle->m_position = record.point;
        particle->m_depth = record.depth;
        particle->m_rotation = rotation;
    }
}

// The graphic is removed by a posted message, while the particle is reset at once if it is still
// the one this slot spawned. The slot is emptied in either case and can be used again.
void KyBeamWeaponComponent::ClearVisual(tImpactVisual& slot) const
{
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && slot.graphic.IsValid())
        manager->PostMsg(slot.graphic, KyEntityMessage(BeamL::kDestroy));
    // A pointer kept with its generation names only the use it was spawned in.
    if (KyParticleEffect* particle = slot.LiveParticle())
        particle->Reset();
    slot = tImpactVisual();
}

// Fits the records to the slots in three passes: slots keep the target they had, remaining records
// take free slots, and slots left without a record are cleared. Matching known targets first keeps
// a visual on its target instead of letting it jump to another. Records beyond the number of slots
// get no visual.
void KyBeamWeaponComponent::UpdateRetainedVisuals(std::vector<tImpactRecord>& records)
{
    const KyProjectileData& d = *m_data;
    for (tImpactVisual& slot : m_impactVisuals)
    {
        slot.inUse = false;
        if (!slot.IsAlive())
            continue;
        // Each record serves one slot, so several records without a target fill several slots.
        // Those are alike to this test, as their target indices are equal.
        for (tImpactRecord& record : records)
            if (record.unmatched && record.target.GetIndex() == slot.target.GetIndex())
            {
                slot.inUse = true;
                record.unmatched = false;
                MoveVisuals(slot, record);
                break;
            }
    }
    for (tImpactRecord& record : records)
    {
        if (!record.unmatched)
            continue;
        for (tImpactVisual& slot : m_impactVisuals)
        {
            if (slot.inUse)
                continue;
            // Only an empty slot spawns new visuals. An occupied slot whose target was lost is
            // taken over and moved to the new impact.
            if (!slot.IsAlive())
            {
                if (m_retainImpactGraphic)
                {
                    KyStringFixed<64> name;
                    KyShotRandom::PickRandomName(name, d.impactassets);
                    const float n2 = record.floorNormal.x * record.floorNormal.x +
                                     record.floorNormal.y * record.floorNormal.y;
                    if (!name.IsEmpty())
                        slot.graphic = KyProjectileUtil::CreateEffectGraphic(record.point, record.floorNormal,
                                                                             record.facingLeft, record.depth,
                                                                             name.CStr(), 1, nullptr,
                                                                             n2 > 0.000001f ? 1 : 0);
                }
                if (m_retainImpactParticle && !d.impactparticle.IsEmpty())
                    if ((slot.particle = KyProjectileUtil::CreateParticleEffect(
                             d.impactparticle.CStr(), record.point, record.depth, uint32_t(GetEntityHandle().GetIndex()))))
                    {
                        // Stored together with the pointer because LiveParticle needs both to tell
                        // whether it may still be used.
                        slot.particleGeneration = slot.particle->GetGeneration();
                        slot.particleManager = KyProjectileUtil::GetParticleManager();
                    }
                // Nothing could be spawned, so the record stays unmatched and the next slot is
                // tried.
                if (!slot.IsAlive())
                    continue;
            }
            slot.target = record.target;
            slot.inUse = true;
            record.unmatched = false;
            MoveVisuals(slot, record);
            break;
        }
    }
    for (tImpactVisual& slot : m_impactVisuals)
        if (slot.IsAlive() && !slot.inUse)
            ClearVisual(slot);
}

void KyBeamWeaponComponent::UpdateFrame()
{
    std::lock_guard<KyCriticalSection> hold(m_lock);
    // Tested before the sweep, so a beam told to stop does not deal a pulse that is still pending.
    if (m_deactivate)
    {
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return;
    }
    // The sweep must come first: it sets the end point that PlaceGraphic draws to, and its hits
    // feed the pulse or the tracking pass.
    KyHitSweepQuery query;
    RunSweep(query);
    PlaceGraphic();
    std::vector<tImpactRecord> records;
    records.reserve(query.GetHits().size());
    if (m_firePending)
        FirePulse(query, records);
    else
        TrackImpacts(query, records);
    UpdateRetainedVisuals(records);
}

int32_t KyBeamWeaponComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == BeamL::kPostTick)
    {
        // A PostTick whose result is already true skips the frame, and a pending pulse waits for
        // the next one.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        UpdateFrame();
        return kMsgResultHandled;
    }
    if (id != BeamL::kFire && id != BeamL::kUpdate && id != BeamL::kDeactivate)
        return KyComponentBase::HandleMessage(message);
    message.SetFlag(BeamL::kClaimed);
    std::lock_guard<KyCriticalSection> hold(m_lock);
    if (id == BeamL::kDeactivate)
    {
        // Only marks the beam. The entity is destroyed by the next UpdateFrame, not from within
        // this message.
        m_deactivate = true;
        return kMsgResultHandled;
    }
    KyBeamWeaponMessage::tBeamInfo info;
    KyBeamWeaponMessage::GetBeamInfo(info, message);
    if (id == BeamL::kFire)
    {
        // A fire message without a direction keeps the previous one. Two such messages before the
        // next frame still give a single pulse, with the values of the second.
        m_origin = info.origin;
        m_charge = std::clamp(info.level, 0.0f, 1.0f);
        m_fireInterval = info.launchValue;
        if (m_data != nullptr)
            m_data->critchance = info.damageValue;
        if (info.directionGiven)
            m_direction = info.direction;
        m_firePending = true;
        return kMsgResultHandled;
    }
    // An update carries either a direction or an origin with a charge, never both: when a
    // direction is given, the message's origin and level are ignored.
    if (info.directionGiven)
    {
        m_direction = info.direction;
    }
    else
    {
        m_origin = info.origin;
        m_charge = std::clamp(info.level, 0.0f, 1.0f);
    }
    if (info.end)
        m_deactivate = true;
    return kMsgResultHandled;
}
