/*
 * Runs a mine through five states: idle until it has settled, arming, armed, warning and
 * exploding. Tick advances the state and the clip label, while the PostTick message handles
 * turning to the ground, the camera distance, the damage and the removal. The two halves talk
 * through m_explosionPending, which Explode sets and PostTick consumes, and m_done, after which
 * PostTick destroys the entity. Who gets credit for the damage arrives separately, in the attack
 * configuration message, and is read when the explosion is dealt.
 */
#include "game/actors/KyProximityMineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/data/KyStatusEffectSerializer.h"
#include "game/components/KyGraphicComponent.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyProximityMineComponent, KyComponentBase::GetStaticType())

namespace KyMineLocal
{
constexpr uint32_t kMineMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMineMsgConfigure = KyHash::Compute("Damage.ConfigureAttackInfo");
constexpr uint32_t kMineMsgDeltaDamage = KyHash::Compute("Armory.QueryDeltaDamageModifier");
constexpr float kMineTwoPi = 6.28318530718f;
constexpr float kMinePi = 3.14159265359f;

// Brings an angle into one turn starting at zero. fmod keeps the sign of its input, so a negative
// remainder is lifted by a full turn: -1.571 becomes about 4.712.
float WrapTwoPi(float angle)
{
    angle = std::fmod(angle, kMineTwoPi);
    return angle < 0.0f ? angle + kMineTwoPi : angle;
}

// Dereferences without a test, so callers check the entity first.
Math::KyVector2 PositionOf(const KyEntity* entity)
{
    return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}
}  // namespace KyMineLocal

using namespace KyMineLocal;

KyComponentBase* KyProximityMineComponent::Create() { return new (std::nothrow) KyProximityMineComponent(); }

// Copies the settings and nothing else. State, timers and attacker belong to a running mine, so
// the clone starts with its own fresh values. A null from CloneBase is passed on, and the source
// is not read in that case.
KyComponentBase* KyProximityMineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base != nullptr)
        static_cast<KyProximityMineComponent*>(base)->m_settings =
            static_cast<const KyProximityMineComponent*>(source)->m_settings;
    return base;
}

bool KyProximityMineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // The base class reads first, even for a null element. A null element is then accepted as
    // success and leaves the settings as they were.
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    Settings& s = m_settings;
    KySerialize::FromXML(element, "checkcollisionready", s.checkCollisionReady);
    KySerialize::FromXML(element, "armtime", s.armTime);
    KySerialize::FromXML(element, "lifetime", s.lifetime);
    KySerialize::FromXML(element, "triggertime", s.triggerTime);
    KySerialize::FromXML(element, "warningradius", s.warningRadius);
    KySerialize::FromXML(element, "triggerradius", s.triggerRadius);
    KySerialize::FromXML(element, "despawnradius", s.despawnRadius);
    // The file gives degrees per second while Align works in radians, so 180 is stored as about
    // 3.1416. The setting is replaced just when the attribute could be read.
    float degrees = 0.0f;
    if (KySerialize::FromXML(element, "alignnormalspeed", degrees))
        s.alignNormalSpeed = degrees * kMinePi / 180.0f;
    if (const tinyxml2::XMLElement* mask = element->FirstChildElement("attackmask"); mask != nullptr && mask->GetText())
    {
        // Both fields receive the category bits of the parsed text. The target and damage searches
        // in this class use attackCategory.
        const auto flags = KyGameCollisionUtil::SerializeStringToCollisionFlag(mask->GetText());
        s.attackFlags = flags.m_categoryBits;
        s.attackCategory = flags.m_categoryBits;
    }
    KySerialize::FromXML(element, "damageradius", s.damageRadius);
    KySerialize::FromXML(element, "damage", s.damage);
    // Entries that fail to read are dropped.
    for (const tinyxml2::XMLElement* status = element->FirstChildElement("applystatus"); status != nullptr;
         status = status->NextSiblingElement("applystatus"))
    {
        // A fresh object for each entry keeps values of one status from leaking into the next.
        // Entries are appended in document order.
        KyApplyStatusEffect apply;
        if (KySerialize::FromXML(status, apply))
            s.statuses.push_back(apply);
    }
    KySerialize::FromXML(element, "weapontag", s.weaponTag);
    KySerialize::FromXML(element, "triggersound", s.triggerSound);
    KySerialize::FromXML(element, "explodesound", s.explodeSound);
    if (const tinyxml2::XMLElement* tint = element->FirstChildElement("impacttint"))
        s.impactTint.FromXML(tint);
    // Read as a wide integer and clamped before narrowing: 300 becomes 255 and -5 becomes 0, where
    // a bare cast would give 44 and 251.
    int32_t gore = 0;
    if (KySerialize::FromXML(element, "goretype", gore))
        s.goreType = uint8_t(std::clamp(gore, 0, 255));
    KySerialize::FromXML(element, "tumbleforce", s.tumbleForce);
    return true;
}

// PostTick reaches this component through the subscription made here, and without it the mine
// would neither deal its damage nor be removed. RemoveEntity undoes it.
void KyProximityMineComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && GetEntity() != nullptr)
        entities->SubscribeToMsg(GetEntityHandle(), kMineMsgPostTick);
    m_state = kIdle;
    m_timer = 0.0f;
    ShowLabel("idle");
}

void KyProximityMineComponent::RemoveEntity()
{
    // Done before the base class call, while the entity handle needed for the lookup is still at
    // hand.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !GetEntityHandle().IsNull())
        entities->UnSubscribeToMsg(GetEntityHandle(), kMineMsgPostTick);
    KyComponentBase::RemoveEntity();
}

// The armed state calls this on each tick, so the label already showing is compared first. Without
// that test the animation would restart from the label's first frame again and again.
void KyProximityMineComponent::ShowLabel(const char* label)
{
    const KyEntity* owner = GetEntity();
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    KyMovieClipRef mine = clip->GetChildByName("mine");
    KyStringFixed<64> current;
    if (mine.GetCurrentFrameLabel(current) && std::strcmp(current.CStr(), label) == 0)
        return;
    mine.GotoAndPlayLabel(label);
}

// Written as a negated comparison so that a NaN radius is refused along with zero and negative
// ones. A radius of zero therefore switches the trigger or the warning off.
bool KyProximityMineComponent::HasTarget(float radius) const
{
    const KyEntity* owner = GetEntity();
    if (!(radius > 0.0f) || owner == nullptr)
        return false;
    KyAreaHitQuery query;
    return query.FindFirstInRange(PositionOf(owner), radius, m_settings.attackCategory, 0, GetEntityHandle());
}

// The owner here is the entity that carries this component, that is, the mine itself, and not the
// attacker stored in m_attacker.
bool KyProximityMineComponent::IsOwnerDead() const { return KyHealthUtils::IsDead(GetEntityHandle()); }

// Answers whether arming may start. A mine that does not ask for the check, has no collision
// component or has its main volume disabled counts as settled at once, since it could otherwise
// wait forever for a contact.
bool KyProximityMineComponent::IsSettled() const
{
    if (!m_settings.checkCollisionReady)
        return true;
    const KyEntity* owner = GetEntity();
    const KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr || !collision->IsMainVolumeEnabled())
        return true;
    return collision->GetContacts().m_hadContact || collision->IsOnGround();
}

// Starts the explosion but deals no damage itself; the pending flag leaves that to the next
// PostTick. Tick has no way out of this state, so the explosion is not started a second time.
void KyProximityMineComponent::Explode()
{
    m_state = kExploding;
    m_timer = 0.0f;
    m_explosionPending = true;
    ShowLabel("explode");
    if (!m_settings.explodeSound.IsEmpty())
        KyAudioUtils::PlaySoundByName(m_settings.explodeSound.CStr());
}

// Begins the countdown before the blast, for a target in range and for an expired lifetime alike.
// With a trigger time of 0 the next tick explodes.
void KyProximityMineComponent::Trigger()
{
    m_state = kWarning;
    m_timer = m_settings.triggerTime;
    ShowLabel("warn");
    if (!m_settings.triggerSound.IsEmpty())
        KyAudioUtils::PlaySoundByName(m_settings.triggerSound.CStr());
}

// Makes at most one state change per call. A mine that finishes arming in this tick starts looking
// for targets in the next one.
void KyProximityMineComponent::Tick(float dt)
{
    switch (m_state)
    {
    case kIdle:
        if (IsOwnerDead())
            Explode();
        else if (IsSettled())
        {
            // The lifetime is loaded here but runs down in the armed state alone, so arming time
            // is not deducted. With an arm time of 1 and a lifetime of 10, an undisturbed mine
            // gives its warning after about 11 seconds.
            m_state = kArming;
            m_timer = m_settings.armTime;
            m_lifeLeft = m_settings.lifetime;
        }
        return;
    case kArming:
        if (IsOwnerDead())
        {
            Explode();
            return;
        }
        m_timer -= dt;
        if (m_timer <= 0.0f)
        {
            m_state = kArmed;
            m_timer = 0.0f;
            ShowLabel("armed");
        }
        return;
    case kArmed:
    {
        if (IsOwnerDead())
        {
            Explode();
            return;
        }
        // A target is looked for first, and the lifetime is reduced when there is none. A lifetime
        // of zero or less means that the mine does not expire.
        bool triggered = HasTarget(m_settings.triggerRadius);
        if (!triggered && m_settings.lifetime > 0.0f && dt > 0.0f)
        {
            m_lifeLeft -= dt;
            triggered = m_lifeLeft <= 0.0f;
        }
        // The warning radius changes nothing but the label; the mine stays armed, and the label
        // returns to normal once the target has left.
        if (triggered)
            Trigger();
        else
            ShowLabel(HasTarget(m_settings.warningRadius) ? "warn" : "armed");
        return;
    }
    // The death of the mine is not looked at here, so the countdown runs to its end once it has
    // begun.
    case kWarning:
        m_timer -= dt;
        if (m_timer <= 0.0f)
            Explode();
        return;
    default:
    {
        // Waits for the explosion clip to reach its last frame: at frame 23 of 24 it returns, at
        // 24 it goes on. A mine without a playing clip is done at once.
        const KyEntity* owner = GetEntity();
        const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
        KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        KyMovieClipRef mine = clip != nullptr ? clip->GetChildByName("mine") : KyMovieClipRef();
        if (mine.IsValid() && mine.IsPlaying() && mine.GetCurrentFrame() < mine.GetTotalFrames())
            return;
        // Held on the last frame so that the clip cannot run on until PostTick removes the entity.
        if (mine.IsValid() && mine.IsPlaying())
            mine.Stop();
        m_done = true;
        return;
    }
    }
}

// Turns the mine gradually until its upper side points along the ground normal. A speed of zero
// disables this. The test for a positive dt also keeps the step positive, which std::clamp needs
// for its bounds to be in order.
void KyProximityMineComponent::Align(float dt)
{
    KyEntity* owner = GetEntity();
    const KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    if (!(m_settings.alignNormalSpeed > 0.0f) || !(dt > 0.0f) || collision == nullptr || !collision->IsMainVolumeEnabled())
        return;
    Math::KyVector2 normal = collision->GetContacts().m_groundNormal;
    // Without a ground contact the normal is taken as straight up, which makes the goal angle
    // zero, so the mine rights itself.
    if (normal.x == 0.0f && normal.y == 0.0f)
        normal = Math::KyVector2(0.0f, -1.0f);
    // The quarter turn is added because an unrotated mine points up: normal (0, -1) gives 0
    // degrees, normal (1, 0) gives 90.
    const float goal = WrapTwoPi(std::atan2(normal.y, normal.x) + kMinePi * 0.5f);
    const float current = WrapTwoPi(owner->GetRotation() * kMinePi / 180.0f);
    // Picks the shorter way round. From 350 degrees to 10 the plain difference is -340, which
    // becomes +20.
    float difference = goal - current;
    if (difference > kMinePi)
        difference -= kMineTwoPi;
    else if (difference < -kMinePi)
        difference += kMineTwoPi;
    const float step = m_settings.alignNormalSpeed * dt;
    const float turned = WrapTwoPi(current + std::clamp(difference, -step, step));
    owner->SetRotation(turned * 180.0f / kMinePi);
}

// The attacker writes a percentage into the local through the pointer in the message: damage 40
// with a modifier of 25 gives 50. If the attacker is gone or leaves the value at zero, the
// configured damage is used.
float KyProximityMineComponent::GetExplosionDamage() const
{
    float damage = m_settings.damage;
    if (KyEntity* attacker = m_attacker.IsValid() ? m_attacker.Get() : nullptr)
    {
        float modifier = 0.0f;
        KyEntityMessage query(kMineMsgDeltaDamage);
        query.SetArgument<float*>(&modifier);
        attacker->HandleMessage(query);
        if (std::fabs(modifier) > 1e-6f)
            damage *= 1.0f + modifier / 100.0f;
    }
    return damage;
}

void KyProximityMineComponent::DealExplosion()
{
    const KyEntity* owner = GetEntity();
    // A mine with no damage still goes on if it has status effects to apply; a radius of zero
    // stops both.
    if (owner == nullptr || !(m_settings.damageRadius > 0.0f) ||
        (!(m_settings.damage > 0.0f) && m_settings.statuses.empty()))
        return;
    const Math::KyVector2 at = PositionOf(owner);
    KyAreaHitQuery query;
    query.FindAllInRange(at, m_settings.damageRadius, m_settings.attackCategory, 0, GetEntityHandle());
    // Worked out once before the loop, so the victims of one blast share the same amount and the
    // attacker is queried a single time.
    const float damage = GetExplosionDamage();
    for (const KyEntityHandle& victim : query.GetEntities())
    {
        // Resolved right before use, because hits dealt earlier in this loop may have removed the
        // entity.
        const KyEntity* target = victim.Get();
        if (target == nullptr)
            continue;
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = victim;
        info.attacker = m_attacker;
        info.attackName = KyHash(m_settings.weaponTag.CStr());
        info.sourceType = kDamageSourceHazard;
        info.damage = damage;
        info.statusEffects = m_settings.statuses;
        info.impactTint = m_settings.impactTint;
        Math::KyVector2 direction(target->GetPosition().x - at.x, target->GetPosition().y - at.y);
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // A victim at (30, 40) from the mine has length 50 and direction (0.6, 0.8). One exactly
        // on the mine keeps a zero direction, which avoids dividing by zero.
        if (length > 0.0f)
            direction = Math::KyVector2(direction.x / length, direction.y / length);
        info.direction = direction;
        info.hitPoint = at;
        info.knockback = m_settings.tumbleForce;
        info.lifesteal = m_attackValues[0];
        info.replenishLife = m_attackValues[1];
        info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_attacker);
        info.goreTypes = m_settings.goreType;
        KyDamageMessage::ApplyDamage(info);
    }
}

void KyProximityMineComponent::PostTick(float dt)
{
    if (m_state == kIdle || m_state == kArming)
        Align(dt);
    const KyEntity* owner = GetEntity();
    // Measures from the centre of the camera's view and compares squares, which saves the root. At
    // radius 500, a mine 300 by 400 away is exactly on the limit and stays. One beyond it is
    // removed without dealing damage, even with an explosion pending.
    if (m_settings.despawnRadius > 0.0f && !m_done && owner != nullptr)
        if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
        {
            float left, right, top, bottom;
            camera->GetBounds(left, right, top, bottom);
            const float dx = owner->GetPosition().x - (left + right) * 0.5f;
            const float dy = owner->GetPosition().y - (top + bottom) * 0.5f;
            if (dx * dx + dy * dy > m_settings.despawnRadius * m_settings.despawnRadius)
                m_done = true;
        }
    if (!m_done)
    {
        if (m_explosionPending)
        {
            // Cleared before the damage goes out, so a message arriving back here during the hits
            // cannot deal the explosion twice.
            m_explosionPending = false;
            DealExplosion();
        }
        return;
    }
    // Kept as the last step, so that no member is used after the entity has been told to go.
    if (KyEntity* entity = GetEntity())
        entity->Destroy();
}

int32_t KyProximityMineComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMineMsgPostTick:
        // A message whose result is already true is passed over, with no work done for that tick.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        PostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case kMineMsgConfigure:
        // A later message replaces the earlier attacker and values; the set in place at the moment
        // of the blast counts. A message without data changes nothing but is still reported as
        // handled.
        if (const auto* info = message.GetPointerArgument<KyDamageMessage::tConfigureAttackInfo>())
        {
            m_attacker = info->owner;
            m_attackValues[0] = info->lifesteal;
            m_attackValues[1] = info->replenishLife;
        }
        return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}
