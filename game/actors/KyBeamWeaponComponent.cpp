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
#include "game/actors/KyGameServices.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/data/KyProjectileData.h"

KY_DEFINE_TYPE_RECORD(KyBeamWeaponComponent, KyComponentBase::GetStaticType())

namespace KyBeamLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kFire = KyHash::Compute("BeamWeaponFire");
constexpr uint32_t kUpdate = KyHash::Compute("BeamWeaponUpdate");
constexpr uint32_t kDeactivate = KyHash::Compute("BeamWeaponDeactivate");
constexpr uint8_t kClaimed = 0x04;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace KyBeamLocal

namespace BeamL = KyBeamLocal;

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

void KyBeamWeaponComponent::SetAim(const Math::KyVector2& origin, const Math::KyVector2& direction, float charge)
{
    std::lock_guard<KyCriticalSection> hold(m_lock);
    m_origin = origin;
    m_direction = direction;
    m_charge = std::clamp(charge, 0.0f, 1.0f);
}

float KyBeamWeaponComponent::GetLength() const
{
    const float dx = m_end.x - m_origin.x, dy = m_end.y - m_origin.y;
    return std::sqrt(dx * dx + dy * dy);
}

void KyBeamWeaponComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (const KyEntity* entity = GetEntity())
        m_baseScale = Math::KyVector2(std::fabs(entity->GetScale().x), entity->GetScale().y);
    KyHitSweepQuery query;
    RunSweep(query);
    PlaceGraphic();
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), BeamL::kPostTick);
        m_subscribed = true;
    }
}

void KyBeamWeaponComponent::RemoveEntity()
{
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
        manager->UnSubscribeToMsg(GetEntityHandle(), BeamL::kPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyBeamWeaponComponent::RunSweep(KyHitSweepQuery& query)
{
    const KyProjectileData& d = *m_data;
    const float length = BeamL::Lerp(d.rangeMin.m_from, d.rangeMin.m_to, m_charge);
    const float width = BeamL::Lerp(d.attackshape.extentx, d.attackshape.extenty, m_charge);
    m_end = Math::KyVector2(m_origin.x + m_direction.x * length, m_origin.y + m_direction.y * length);
    query.m_extraHits = std::max(d.pierce, 0);
    query.m_deflectValues[0] = d.deflectmult;
    query.m_deflectValues[1] = d.deflectnegation;
    KyProjectileUtil::CollectRideChain(m_owner, query.m_excluded);
    if (length > 0.0f && query.Run(m_origin, m_end, width, m_sweepCategory, m_sweepMask, m_owner))
        query.GetStopPoint(m_end);
}

void KyBeamWeaponComponent::PlaceGraphic()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    entity->SetPosition((m_origin.x + m_end.x) * 0.5f, (m_origin.y + m_end.y) * 0.5f);
    const float dx = m_end.x - m_origin.x, dy = m_end.y - m_origin.y;
    const float d2 = dx * dx + dy * dy;
    const float sign = m_direction.x >= 0.0f ? 1.0f : -1.0f;
    const float scaleX = d2 > 0.0f && m_graphicWidth > 0.0f ? m_baseScale.x * sign * std::sqrt(d2) / m_graphicWidth
                                                           : 0.125f * sign;
    const float scaleY = m_pressureScaleY > 0.0f ? BeamL::Lerp(m_baseScale.y, m_pressureScaleY, m_charge) : m_baseScale.y;
    entity->SetScale(scaleX, scaleY);
    float rotation;
    if (std::fabs(m_direction.x) <= 0.000001f)
        rotation = m_direction.y >= 0.0f ? 90.0f : -90.0f;
    else
        rotation = std::atan(m_direction.y / m_direction.x) * 180.0f / 3.14159265f;
    entity->SetRotation(rotation);
}

void KyBeamWeaponComponent::FirePulse(const KyHitSweepQuery& query)
{
    m_firePending = false;
    const KyProjectileData& d = *m_data;
    const uint16_t altMask = KyProjectileUtil::GetCollisionCategoryBits(d.altHitCategory);
    const KyEntity* owner = m_owner.Get();
    const bool facingLeft = owner != nullptr && owner->GetScale().x < 0.0f;
    (void)facingLeft;
    // The normal and alternate damage are each drawn once, when first needed.
    float damage = 0.0f, altDamage = 0.0f;
    bool drawn = false, altDrawn = false;
    auto draw = [&](const KyFromToRange<float>& low, const KyFromToRange<float>& high) {
        return KyShotRandom::RangeFloat(BeamL::Lerp(low.m_from, low.m_to, m_charge),
                                        BeamL::Lerp(high.m_from, high.m_to, m_charge), m_owner,
                                        KyShotRandom::GetStreamMessageId());
    };
    const KyEntity* beam = GetEntity();
    for (const KyHitSweepQuery::tHit& hit : query.GetHits())
    {
        if (hit.deflect > 1)
        {
            if (d.unmovedbydeflection)
                continue;
            break;
        }
        const bool alternate = (hit.category & altMask) != 0;
        if (!alternate && !drawn)
            damage = draw(d.damageMin, d.damageMax), drawn = true;
        if (alternate && !altDrawn)
            altDamage = d.altHitCategory != 0 ? draw(d.altDamageMin, d.altDamageMax) : 0.0f, altDrawn = true;
        const bool skipImpact = hit.blockPierce < 0;
        KyEntity* target = hit.entity.Get();
        if (beam != nullptr && target != nullptr && !hit.blocks)
        {
            const bool critical = KyProjectileUtil::RollCriticalHit(m_owner, d.critchance);
            KyDamageMessage::tApplyDamageInfo info;
            info.victim = hit.entity;
            info.attacker = m_owner;
            info.attackName = KyHash::FromValue(m_weaponId);
            info.sourceType = static_cast<eKyDamageSourceType>(m_shotKind);
            info.damage = (alternate ? altDamage : damage) *
                          (critical ? KyGameServices::Get().m_damageSettings.critMult : 1.0f);
            info.statusEffects = alternate ? d.altApplystatus : d.applystatus;
            Math::KyVector2 dir(target->GetPosition().x - beam->GetPosition().x,
                                target->GetPosition().y - beam->GetPosition().y);
            const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
            if (length > 1e-6f)
                dir = Math::KyVector2(dir.x / length, dir.y / length);
            info.direction = dir;
            info.hitPoint = hit.point;
            info.lifesteal = d.lifesteal;
            info.replenishLife = d.replenishlife;
            info.extraModifier = d.armordamagepercent;
            info.bonusAgainstProps = d.bonuspropdamage;
            info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_owner);
            info.goreTypes = ToBits(d.goretype);
            info.goreAllowed = info.goreTypes != 0;
            info.critical = critical;
            info.impactTint = d.impacttint;
            KyProjectileUtil::CheckDisplayCriticalHit(critical, hit.entity, hit.point);
            KyDamageMessage::ApplyDamage(info);
        }
        if (!skipImpact && d.lossperhit > 0.0f)
        {
            damage *= 1.0f - d.lossperhit;
            altDamage = std::max(altDamage * (1.0f - d.lossperhit), 0.0f);
            if (damage < 0.0f)
                break;
        }
    }
}

void KyBeamWeaponComponent::UpdateFrame()
{
    std::lock_guard<KyCriticalSection> hold(m_lock);
    if (m_deactivate)
    {
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return;
    }
    KyHitSweepQuery query;
    RunSweep(query);
    PlaceGraphic();
    if (m_firePending)
        FirePulse(query);
}

int32_t KyBeamWeaponComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == BeamL::kPostTick)
    {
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
        m_deactivate = true;
        return kMsgResultHandled;
    }
    KyBeamWeaponMessage::tBeamInfo info;
    KyBeamWeaponMessage::GetBeamInfo(info, message);
    if (id == BeamL::kFire)
    {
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
