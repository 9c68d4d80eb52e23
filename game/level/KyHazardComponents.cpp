/*
 * Implements hazards that hurt on contact, their networked variant, zones kept clear of hazards,
 * and a seeded height offset. Contacts are queued by the collision callback and turned into damage
 * after the physics step, while Tick runs down a cooldown for each victim. The networked variant
 * adds an angle, a template index and a slot index, which arrive by configure message or by
 * snapshot. The height component reacts to the same configure message and derives its lift from
 * the slot alone. Clear zones are placed at initialization and withdrawn on removal under their
 * zone id.
 */
#include "game/online/KyHealthUtils.h"
#include "game/level/KyHazardComponents.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/data/KySerialize.h"
#include "game/data/KyWeaponRecords.h"

namespace
{
constexpr uint32_t kHazardMsgEnable = KyHash::Compute("enableHazardComponent");
constexpr uint32_t kHazardMsgConfigure = KyHash::Compute("Hazard.ConfigureHazard");
constexpr uint32_t kHazardMsgOffScreen = KyHash::Compute("EnsureEntityIsOffScreen");
constexpr uint32_t kHazardMsgSetNetwork = KyHash::Compute("Prop.SetNetwork");
constexpr uint32_t kHazardSeedStart = 1234567u;
// One over the square root of two, so a direction with this size on both axes has length 1.
constexpr float kHazardDiagonal = 0.70710677f;

// A required child: logged (level 2) when missing.
const tinyxml2::XMLElement* HazardRequired(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* child = KySerialize::FindChild(element, name);
    if (child == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", name);
    return child;
}

// The configure record of a "Hazard.ConfigureHazard", or null.
const KyHazardMessage::tConfigureInfo* HazardConfigureInfo(const KyEntityMessage& message)
{
    return message.GetArgument<const KyHazardMessage::tConfigureInfo*>();
}

bool HazardIsAlive(const KyEntityHandle& handle)
{
    return KyHealthUtils::IsAlive(handle);
}
}  // namespace

namespace KyHazardSeeds
{
// Dropping the top bit keeps the value non-negative, and the result covers 0 to 1 with both ends
// included: 0x40000000 gives 0.5 and 0x7FFFFFFF gives 1.
float UnitDraw(uint32_t draw) { return float(double(draw & 0x7FFFFFFFu)) / float(double(0x7FFFFFFFu)); }
// Yields 0 to 30; a draw of 31 gives 0 and a draw of 33 gives 2.
int32_t OffsetDraw(uint32_t draw) { return int32_t((draw & 0x7FFFFFFFu) % 31u); }
}  // namespace KyHazardSeeds

// --- Contact hazard ------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHazardComponent, KyComponentBase::GetStaticType())

KyHazardComponent::KyHazardComponent(int32_t priority) : KyComponentBase(priority)
{
    // Room for eight entries up front spares the first contacts an allocation; both lists can
    // still grow past that.
    m_cooldowns.reserve(8);
    m_pending.reserve(8);
}

// The collision component holds delegates that point at this object, so they must be gone before
// it is.
KyHazardComponent::~KyHazardComponent() { Unhook(); }

KyComponentBase* KyHazardComponent::Create() { return new (std::nothrow) KyHazardComponent(); }

// Copies the configured settings only. Cooldowns, pending contacts, the enabled flag and the
// collision hook belong to one instance, and a copy starts with its own.
void KyHazardComponent::CopyHazardFrom(const KyHazardComponent& from)
{
    m_statusEffects = from.m_statusEffects;
    m_weaponTag = from.m_weaponTag;
    m_interval = from.m_interval;
    m_damage = from.m_damage;
    m_propDamageBonus = from.m_propDamageBonus;
    m_selfDamage = from.m_selfDamage;
}

KyComponentBase* KyHazardComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyHazardComponent*>(created)->CopyHazardFrom(*static_cast<const KyHazardComponent*>(source));
    return created;
}

bool KyHazardComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Reading again replaces the list instead of adding to it.
    m_statusEffects.clear();
    for (const tinyxml2::XMLElement* status = KySerialize::FindChild(element, "applystatus"); status != nullptr;
         status = status->NextSiblingElement("applystatus"))
    {
        // "type" and "value" are required (logged); an entry stays with a type and a value above 0.
        KyApplyStatusEffect effect;
        if (KySerialize::FromXML(status, effect))
            m_statusEffects.push_back(effect);
    }
    if (const tinyxml2::XMLElement* tag = KySerialize::FindChild(element, "weapontag"))
        m_weaponTag = KySerialize::TextOf(tag);
    KySerialize::ReadChild(element, "interval", m_interval);
    KySerialize::ReadChild(element, "damageamount", m_damage);
    KySerialize::ReadChild(element, "bonuspropdamage", m_propDamageBonus);
    KySerialize::ReadChild(element, "selfdamage", m_selfDamage);
    return true;
}

void KyHazardComponent::PostInitialize()
{
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // Without a collision component nothing is hooked, so the hazard gets no contacts from
    // physics.
    if (collision == nullptr)
        return;
    KyComponentCollision::Delegate step;
    step.Set<&KyHazardComponent::OnPhysicsStep>(this);
    // Post-step delegates form a list that others can share, while the contact handler below is a
    // single slot that this call takes over.
    collision->m_postStepDelegates.push_back(step);
    collision->m_attackContactHandler.Set<&KyHazardComponent::OnCollisionContact>(this);
    // Remembered only once the hooks are in place; Unhook uses it to find the collision component
    // again.
    m_hookedCollision = GetEntityHandle();
}

// Can run twice, from RemoveEntity and then from the destructor. The handle is cleared at the
// start, so the second run resolves no entity and returns early.
void KyHazardComponent::Unhook()
{
    KyEntity* entity = m_hookedCollision.Get();
    m_hookedCollision = KyEntityHandle();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    auto& steps = collision->m_postStepDelegates;
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [this](const KyComponentCollision::Delegate& d) { return d.IsBoundTo(this); }),
                steps.end());
    // Another object may have taken the single slot since, and its handler must stay.
    if (collision->m_attackContactHandler.IsBoundTo(this))
        collision->m_attackContactHandler.Clear();
}

void KyHazardComponent::RemoveEntity()
{
    Unhook();
    KyComponentBase::RemoveEntity();
}

void KyHazardComponent::OnCollisionContact(const KyCollisionHitRecord& hit) { OnContact(hit.m_entity); }

void KyHazardComponent::OnContact(const KyEntityHandle& other)
{
    // Only queues the victim: damage waits for OnPhysicsStep. The same victim can be queued
    // several times in one step, and the cooldown check there sorts that out.
    if (m_enabled && other.IsValid())
        m_pending.push_back(other);
}

void KyHazardComponent::OnPhysicsStep()
{
    KyEntity* self = GetEntity();
    if (!m_enabled || m_pending.empty() || self == nullptr)
        return;
    const Math::KyVector3& own = self->GetWorldPosition();
    const float ownX = own.x;
    // Each victim gets its cooldown entry inside this loop, so if one entity is queued twice, the
    // second entry finds the first one's cooldown and is skipped.
    for (const KyEntityHandle& victim : m_pending)
    {
        const bool cooling = std::any_of(m_cooldowns.begin(), m_cooldowns.end(), [&](const Cooldown& c) {
            return c.victim.GetIndex() == victim.GetIndex();
        });
        if (cooling)
            continue;
        if (KyEntity* entity = victim.Get())
        {
            const Math::KyVector3& at = entity->GetWorldPosition();
            // Pushes the victim sideways away from the hazard and towards negative y, which is up
            // here. With the hazard at x 10 and the victim at x 4, the direction is about (-0.71,
            // -0.71); at equal x it points to positive x.
            const Math::KyVector2 direction(ownX > at.x ? -kHazardDiagonal : kHazardDiagonal, -kHazardDiagonal);
            KyDamageMessage::ApplyDamage(victim, GetEntityHandle(), KyHash(m_weaponTag.CStr()), kDamageSourceHazard,
                                         m_damage, m_statusEffects, KyDamageFlags(), direction,
                                         Math::KyVector2(at.x, at.y), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         m_propDamageBonus, false, false, false, false);
        }
        // Charged once for each victim that was not cooling down, so three new victims in one step
        // cost the hazard three times the self damage. This also happens when the victim's handle
        // no longer resolves.
        ApplySelfDamage(victim);
        // With an interval of 0.5 and ticks of 0.25, the entry is dropped on the second tick and
        // the victim can be hurt again.
        m_cooldowns.push_back({victim, m_interval});
    }
    m_pending.clear();
}

void KyHazardComponent::ApplySelfDamage(const KyEntityHandle& toucher)
{
    // Written as a negated comparison so that a NaN amount is refused along with zero and negative
    // ones. A hazard that is already dead takes no more.
    if (!(m_selfDamage > 0.0f) || !HazardIsAlive(GetEntityHandle()))
        return;
    // The roles are reversed here: the hazard is the target and the entity that touched it is
    // passed as the source.
    KyDamageMessage::ApplyDamage(GetEntityHandle(), toucher, KyHash("hazardselfdamage"), kDamageSourceUnknown,
                                 m_selfDamage, KyApplyStatusEffectList(), KyDamageFlags(), Math::KyVector2(),
                                 Math::KyVector2(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false, false);
}

void KyHazardComponent::Tick(float dt)
{
    if (!m_enabled)
    {
        // Disabling forgets who was cooling down, so after enabling again a former victim can be
        // hurt at its next contact.
        m_cooldowns.clear();
        return;
    }
    for (Cooldown& cooldown : m_cooldowns)
        cooldown.time -= dt;
    // Entries whose victim handle has become invalid go too, whatever time they have left.
    m_cooldowns.erase(std::remove_if(m_cooldowns.begin(), m_cooldowns.end(),
                                     [](const Cooldown& c) { return !c.victim.IsValid() || c.time <= 0.0f; }),
                      m_cooldowns.end());
}

int32_t KyHazardComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kHazardMsgEnable)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Network hazard -----------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHazardNetworkComponent, KyHazardComponent::GetStaticType())

KyComponentBase* KyHazardNetworkComponent::Create() { return new (std::nothrow) KyHazardNetworkComponent(); }

KyComponentBase* KyHazardNetworkComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // Only the contact settings are carried over. Angle, template and slot describe one placement,
    // and the copy keeps their defaults until it is configured.
    if (created != nullptr)
        static_cast<KyHazardNetworkComponent*>(created)->CopyHazardFrom(
            *static_cast<const KyHazardNetworkComponent*>(source));
    return created;
}

void KyHazardNetworkComponent::PostInitialize()
{
    // The base call hooks the collision callbacks; without it this variant would deal no contact
    // damage.
    KyHazardComponent::PostInitialize();
    KyEntityMessage prediction = KyCollisionMessage::MakeSetNonAuthoritativePrediction(true, false);
    SendMsgToEntity(prediction);
    KyEntityMessage network(kHazardMsgSetNetwork);
    network.SetArgument(true);
    SendMsgToEntity(network);
}

int32_t KyHazardNetworkComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kHazardMsgConfigure)
    {
        // A message without a record leaves the stored placement as it was, yet still counts as
        // handled.
        if (const KyHazardMessage::tConfigureInfo* info = HazardConfigureInfo(message))
        {
            m_angle = info->rotation;
            m_templateIndex = info->groupIndex;
            m_slotIndex = info->variation;
        }
        return kMsgResultHandled;
    }
    return KyHazardComponent::HandleMessage(message);
}

bool KyHazardNetworkComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Every other mode writes nothing, so the placement is not part of those snapshots.
    if (mode != 2)
        return false;
    // Fixed point in steps of 1/256: 1.5 becomes 384. A non-finite angle is sent as 0, since
    // converting it to an integer would be undefined, and the clamp limits the range to -128 up to
    // just under 128.
    const float scaled = std::isfinite(m_angle) ? m_angle * 256.0f : 0.0f;
    const int32_t angle = int32_t(std::clamp(std::trunc(scaled), -32768.0f, 32767.0f));
    stream.WriteU16(uint16_t(int16_t(angle)));
    // As an unsigned number -1 is huge and is cut to 0xFFFF. Without the cut, an index of 65536
    // would wrap round to 0 and name a different template.
    stream.WriteU16(uint16_t(std::min<uint32_t>(uint32_t(m_templateIndex), 0xFFFFu)));
    stream.WriteU16(uint16_t(std::min<uint32_t>(uint32_t(m_slotIndex), 0xFFFFu)));
    return true;
}

bool KyHazardNetworkComponent::FromSnapshot(KyInputStream& stream)
{
    // An empty stream leaves the placement untouched and reports failure.
    if (stream.IsEndOfStream())
        return false;
    // The three reads must keep the order and widths of ToSnapshot. The cast to a signed type
    // restores negative angles: -1.5 is sent as 0xFE80, read as -384 and divided back to -1.5.
    const int16_t angle = int16_t(stream.ReadU16());
    const uint16_t group = stream.ReadU16();
    const uint16_t slot = stream.ReadU16();
    // The writer's clamp makes 0xFFFF the "none" of both indices; the manager
    // checks them against its templates and slots before use.
    m_angle = float(angle) / 256.0f;
    m_templateIndex = group == 0xFFFFu ? -1 : int32_t(group);
    m_slotIndex = slot == 0xFFFFu ? -1 : int32_t(slot);
    KyHazardMessage::ConfigureHazard(GetEntityHandle(), m_angle, m_templateIndex, m_slotIndex);
    const KyHazardMessage::tConfigureInfo info{m_angle, m_templateIndex, m_slotIndex};
    KyHazardMessage::RegisterHazard(GetEntityHandle(), info);
    return true;
}

// --- Clear zone -----------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHazardClearZoneComponent, KyComponentBase::GetStaticType())

KyHazardClearZoneComponent::KyHazardClearZoneComponent(int32_t priority) : KyComponentBase(priority)
{
    // The zone does its work at initialization, on messages and on removal, so it needs no tick.
    SetTickEnabled(false);
}

KyComponentBase* KyHazardClearZoneComponent::Create() { return new (std::nothrow) KyHazardClearZoneComponent(); }

KyComponentBase* KyHazardClearZoneComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyHazardClearZoneComponent*>(created);
    const auto* from = static_cast<const KyHazardClearZoneComponent*>(source);
    copy->m_zoneId = from->m_zoneId;
    copy->m_range = from->m_range;
    copy->m_halfWidth = from->m_halfWidth;
    copy->m_halfHeight = from->m_halfHeight;
    copy->m_placeOnGround = from->m_placeOnGround;
    copy->m_ignoreSelfCollision = from->m_ignoreSelfCollision;
    return copy;
}

bool KyHazardClearZoneComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* id = HazardRequired(element, "zoneid");
    if (id == nullptr)
        return false;
    KySerialize::FromXML(id, m_zoneId);
    // Read into locals first, so that a box is taken only when both half sizes are positive. With
    // a half width of 50 and no half height, the members stay as they are and the range is read
    // instead; with a full box the range is ignored.
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    KySerialize::ReadChild(element, "halfwidth", halfWidth);
    KySerialize::ReadChild(element, "halfheight", halfHeight);
    if (halfWidth > 0.0f && halfHeight > 0.0f)
    {
        m_halfWidth = halfWidth;
        m_halfHeight = halfHeight;
    }
    else
        KySerialize::ReadChild(element, "range", m_range);
    KySerialize::ReadChild(element, "placeonground", m_placeOnGround);
    KySerialize::ReadChild(element, "ignoreselfcollision", m_ignoreSelfCollision);
    return true;
}

// Returns false only when the entity does not resolve. The centre is the entity's position, with y
// replaced by the ground's height when placement on the ground is asked for and the ray hits.
bool KyHazardClearZoneComponent::GetZoneCenter(Math::KyVector2& center)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    const Math::KyVector3& position = entity->GetWorldPosition();
    center = Math::KyVector2(position.x, position.y);
    if (!m_placeOnGround)
        return true;
    KyRayCastRequest ray;
    // Otherwise the ray could stop at the entity's own body and take that for the ground.
    if (m_ignoreSelfCollision)
        ray.AddIgnoredBody(KyCollisionMessage::QueryPhysicsBody(GetEntityHandle()));
    // The ray runs over a fixed span at the entity's x, whatever the entity's own y is. A hit
    // fraction of 0.25 gives 0.25 x 800 - 400 = -200; a miss keeps the entity's y.
    if (ray.Cast(0xFFFF, 1, Math::KyVector2(position.x, -400.0f), Math::KyVector2(position.x, 400.0f)))
        center.y = std::clamp(ray.m_bestFraction, 0.0f, 1.0f) * 800.0f - 400.0f;
    return true;
}

bool KyHazardClearZoneComponent::IsOffScreen(const Math::KyAABB& view)
{
    Math::KyVector2 center;
    // Without an entity there is nothing to see, so the zone counts as off screen.
    if (!GetZoneCenter(center))
        return true;
    if (IsCircle())
    {
        // Growing the view by the range turns the circle test into a point test. The grown
        // rectangle has square corners, so a circle that narrowly misses a corner of the view
        // still counts as on screen.
        Math::KyAABB grown = view;
        grown.Inflate(m_range);
        return !grown.Contains(center);
    }
    // A zone with no size at all is reported as not off screen.
    if (!IsBox())
        return false;
    // A gap on one axis is enough to separate box and view. With a half width of 10 and a right
    // view edge at 100, a centre at x 120 is apart, while one at 110 only touches the edge and
    // counts as on screen.
    const bool apartX = center.x + m_halfWidth < view.m_minX || center.x - m_halfWidth > view.m_maxX;
    const bool apartY = center.y + m_halfHeight < view.m_minY || center.y - m_halfHeight > view.m_maxY;
    return apartX || apartY;
}

void KyHazardClearZoneComponent::PostInitialize()
{
    Math::KyVector2 center;
    // Placed once, from the position the entity has at this moment; this component does not move
    // the zone along with the entity later.
    if ((!IsCircle() && !IsBox()) || !GetZoneCenter(center))
        return;
    if (IsBox())
        KyHazardMessage::PlaceClearZone(uint32_t(m_zoneId), center, Math::KyVector2(m_halfWidth, m_halfHeight), false);
    else
        KyHazardMessage::PlaceClearZone(uint32_t(m_zoneId), center, m_range, false);
}

void KyHazardClearZoneComponent::RemoveEntity()
{
    // Same shape test as in PostInitialize: a zone without a size was never placed, so there is
    // nothing to withdraw.
    if (IsCircle() || IsBox())
        KyHazardMessage::RemoveClearZone(uint32_t(m_zoneId));
    KyComponentBase::RemoveEntity();
}

int32_t KyHazardClearZoneComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kHazardMsgOffScreen)
    {
        const Math::KyAABB* view = message.GetArgument<const Math::KyAABB*>();
        // A query without a view rectangle is answered as off screen.
        const bool off = view != nullptr ? IsOffScreen(*view) : true;
        message.SetResult(off);
        // The answer is given twice, as the message's result and as the return code, so a visible
        // zone returns no match although the message was understood.
        return off ? kMsgResultHandled : kMsgResultNoMatch;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Height ------------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHazardHeightComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHazardHeightComponent::Create() { return new (std::nothrow) KyHazardHeightComponent(); }

KyComponentBase* KyHazardHeightComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyHazardHeightComponent*>(created)->m_height =
            static_cast<const KyHazardHeightComponent*>(source)->m_height;
    return created;
}

bool KyHazardHeightComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* height = HazardRequired(element, "height");
    // Fails both when the tag is missing and when its content cannot be read.
    return height != nullptr && KySerialize::FromXML(height, m_height);
}

float KyHazardHeightComponent::LiftForSlot(const KyRandomRange& height, int32_t slot)
{
    // A fixed height needs no generator and is the same for all slots.
    if (height.m_spread == 0.0f)
        return height.m_base;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(kHazardSeedStart);
    // Slot 2 reseeds with 2 x 1251 + 265 = 2767. The generator is local, so the lift depends on
    // the slot and not on earlier draws. Changing the seeds or their order on one peer alone could
    // put the same hazard at different heights.
    generator.Reseed(KyHazardSeeds::HeightSeed(slot));
    // The result lies between base and base plus spread: base 10, spread 4 and a unit draw of 0.5
    // give 12.
    return height.m_base + KyHazardSeeds::UnitDraw(generator.NextUInt32()) * height.m_spread;
}

int32_t KyHazardHeightComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kHazardMsgConfigure)
    {
        KyEntity* entity = GetEntity();
        // With a height of zero there is nothing to lift, and the message is reported as not
        // handled.
        if ((m_height.m_base == 0.0f && m_height.m_spread == 0.0f) || entity == nullptr)
            return kMsgResultNotHandled;
        const KyHazardMessage::tConfigureInfo* info = HazardConfigureInfo(message);
        // A message without a record falls back to slot 0.
        const float lift = LiftForSlot(m_height, info != nullptr ? info->variation : 0);
        const Math::KyVector3& position = entity->GetPosition();
        // Up is negative y, so the lift is subtracted: y 50 with a lift of 12 becomes 38. It is
        // relative to the entity's position when the message arrives, so the entity has to be in
        // place before it is configured.
        entity->Teleport(Math::KyVector2(position.x, position.y - lift), true);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
