/*
 * Lets a rod entity search for a target in range and strike it with damage and a drawn bolt.
 * PostTick messages drive UpdateRod, which waits out a delay, queries the area, strikes at
 * intervals and then searches again. The peer with authority over the rod decides on these changes
 * and announces them through SendState; a peer without it takes its state from the
 * InformLightningRodState message. Each peer in the striking state runs its own arc and timers.
 */
#include "game/actors/KyLightningRodComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <new>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyCombat_local.h"

KY_DEFINE_TYPE_RECORD(KyLightningRodComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kRodMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kRodMsgActivate = KyHash::Compute("ActivateLightningRod");
constexpr uint32_t kRodMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kRodMsgRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kRodMsgChangeAttacker = KyHash::Compute("StatusEffectChangeWeaponAttacker");
constexpr uint32_t kRodMsgInformState = KyHash::Compute("InformLightningRodState");
constexpr uint32_t kRodMsgUnderground = KyHash::Compute("QueryCharacterUnderground");
constexpr uint32_t kRodMsgIsAi = KyHash::Compute("CharacterIsAI");
// The kind of damage a lightning strike deals.
constexpr int32_t kRodDamageKind = 6;
// Collision volumes of this kind give the rod's source point.
constexpr int32_t kRodVolumeKind = 1;

// The answer lies in whether the entity handles the message, not in a result value. A handle
// without an entity counts as no.
bool RodAsks(const KyEntityHandle& handle, uint32_t id)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr)
        return false;
    KyEntityMessage message(id);
    return entity->HandleMessage(message) == kMsgResultHandled;
}
}  // namespace

KyComponentBase* KyLightningRodComponent::Create() { return new (std::nothrow) KyLightningRodComponent(); }

// Copies the two values ReadXml sets; m_data, the handles and the running state are not carried
// over here.
KyComponentBase* KyLightningRodComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyLightningRodComponent*>(source);
        auto* to = static_cast<KyLightningRodComponent*>(copy);
        to->m_attachmentY = from->m_attachmentY;
        to->m_useVolumeAverage = from->m_useVolumeAverage;
    }
    return copy;
}

bool KyLightningRodComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("attachmenty"), m_attachmentY);
    KySerialize::FromXML(element->FirstChildElement("usevolumetypeaverage"), m_useVolumeAverage);
    return true;
}

void KyLightningRodComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    // When the rod is the owning entity itself, m_rod takes over the complete new handle; a rod
    // that is some other entity is kept.
    if (m_rod.GetIndex() == handle.GetIndex())
        m_rod = handle;
}

void KyLightningRodComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kRodMsgPostTick);
    // The subscription comes before the early return below, so a rod without an asset still
    // searches and deals damage, just with no bolt to see.
    m_arc.Stop();
    m_arc.SetClipName("");
    if (m_data.asset.IsEmpty())
        return;
    // The game's particles and layers, looked up when a segment is drawn.
    m_arc.SetParticleOutput(nullptr, nullptr);
    m_arc.SetClipName(m_data.asset.CStr());
    // The values pair up by position: arcDelayInc is the time between steps, arcSourceDelay the
    // rest between bolts and arcPushOffset the homing strength. The search range doubles as the
    // homing range.
    m_arc.Configure(m_data.arcDelayInc, m_data.arcSourceDelay, m_data.arcLifetime, m_data.range, m_data.arcMinAngle,
                    m_data.arcMaxAngle, m_data.arcPushOffset, m_data.arcMinScale, m_data.arcNumPerSpawn);
}

void KyLightningRodComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kRodMsgPostTick);
    m_arc.Stop();
    m_arc.SetClipName("");
    KyComponentBase::RemoveEntity();
}

// A peer whose request for authority is still pending counts as local, so it acts without waiting
// for the answer.
bool KyLightningRodComponent::IsRodLocal() const
{
    const KyEntity* rod = m_rod.Get();
    return rod != nullptr && (rod->GetAuthorityState() == kEntityAuthorityLocal ||
                              rod->GetAuthorityState() == kEntityAuthorityRequested);
}

void KyLightningRodComponent::SendState(int32_t state) const
{
    KyGameEntityUtils::SendRemoteLightningRod(m_rod, m_target, m_rodId, float(state));
}

// Also the way back from a finished strike. Without authority it changes nothing and returns
// false, so UpdateRod can call it on any peer.
bool KyLightningRodComponent::Activate()
{
    if (!IsRodLocal())
        return false;
    StartSearching();
    SendState(kStateSearching);
    return true;
}

void KyLightningRodComponent::Deactivate()
{
    if (!IsRodLocal())
        return;
    // The arc is not stopped here; the next UpdateRod does that on seeing the idle state.
    m_state = kStateIdle;
    m_target = KyEntityHandle();
    SendState(kStateIdle);
}

void KyLightningRodComponent::StartSearching()
{
    m_state = kStateSearching;
    m_timer = m_data.delay;
    m_target = KyEntityHandle();
    m_arc.Stop();
}

void KyLightningRodComponent::StartStrike(const KyEntityHandle& target)
{
    m_target = target;
    m_timer = m_data.time;
    m_state = kStateStriking;
    m_strikeTimer = m_data.damageInterval;
    m_arc.Start();
    Math::KyVector3 source, point;
    // The first hit lands at once instead of after an interval. If the target is already out of
    // range there is no hit, but the state stays striking until the next UpdateRod ends it.
    if (GetEndpoints(source, point))
    {
        // The bolt is drawn at the greater depth of the two ends plus the offset.
        m_arc.Update(0.0f, std::max(int32_t(source.z), int32_t(point.z)) + m_data.zOffset, source, point);
        Strike(source, point);
    }
}

bool KyLightningRodComponent::GetStrikePoint(const KyEntityHandle& handle, bool useVolumeAverage, float height,
                                             Math::KyVector3& out)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr)
        return false;
    const Math::KyVector3& world = entity->GetWorldPosition();
    // Height is taken off y, which moves the point up: an entity at y 5 with height 1 gives 4. The
    // z value carries the drawing depth, not a position.
    out = Math::KyVector3(world.x, world.y - height, float(entity->GetDepth()));
    if (useVolumeAverage)
        if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        {
            Math::KyVector2 centre;
            // A volume centre replaces both coordinates, and with them the height offset; without
            // such a volume the point from above stands.
            if (collision->GetInterface().GetVolumeCenter(false, kRodVolumeKind, centre))
            {
                out.x = centre.x;
                out.y = centre.y;
            }
        }
    return true;
}

bool KyLightningRodComponent::GetEndpoints(Math::KyVector3& source, Math::KyVector3& target) const
{
    if (!GetStrikePoint(m_rod, m_useVolumeAverage, m_attachmentY, source) ||
        !GetStrikePoint(m_target, true, 1.0f, target))
        return false;
    const float dx = target.x - source.x;
    const float dy = target.y - source.y;
    // Squares are compared, which spares a root, and the edge counts as in range: offsets of 3 and
    // 4 pass a range of 5. Both points have been written even when the answer is false.
    return dx * dx + dy * dy <= m_data.range * m_data.range;
}

void KyLightningRodComponent::GetTargetFilter(uint16_t& category, uint16_t& mask) const
{
    // A category left at 0 tells UpdateRod to skip the query, which is how a ridden or underground
    // rod is kept from finding targets.
    category = 0;
    mask = 0;
    if (m_data.disableWhenRidden && KyDuvevRideMessage::GetDuvevRider(m_rod).IsValid())
        return;
    if (m_data.disableWhenUnderground && RodAsks(m_rod, kRodMsgUnderground))
        return;
    bool friendly = false;
    switch (m_data.attackType)
    {
    case 0: friendly = KyGameEntityUtils::IsPlayerEntity(m_rod); break;
    case 1: friendly = RodAsks(m_rod, kRodMsgIsAi); break;
    default:
        // These are the two pairs below joined: 0x20 with 0x100, and 0x200 with 0x40.
        category = 0x120;
        mask = 0x240;
        return;
    }
    category = friendly ? 0x20 : 0x100;
    mask = friendly ? 0x200 : 0x40;
}

void KyLightningRodComponent::Strike(const Math::KyVector3& source, const Math::KyVector3& target)
{
    if (!m_target.IsValid())
        return;
    float damage = m_data.damageMin;
    // Equal limits take no number from the generator, so a rod with fixed damage does not advance
    // its sequence.
    if (m_data.damageMax != m_data.damageMin)
        damage = KyRandNumManager::GetInstance()->RandRange(m_data.damageMin, m_data.damageMax);
    Math::KyVector2 direction(target.x - source.x, target.y - source.y);
    direction.Normalize();
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = m_target;
    // The attacker may be another entity than the rod, as a message can replace it along with the
    // weapon.
    info.attacker = m_attacker;
    info.attackName = m_weaponId;
    info.sourceType = static_cast<eKyDamageSourceType>(kRodDamageKind);
    info.damage = damage;
    info.statusEffects = m_data.applyStatus;
    info.direction = direction;
    info.hitPoint = Math::KyVector2(target.x, target.y);
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_attacker);
    info.goreTypes = ToBits(m_data.goreFlags);
    KyDamageMessage::ApplyDamage(info);
    ++m_strikes;
    // The impact at the target: a one-shot graphic, unreplicated, at the
    // target's depth, made as projectile impacts are (impact graphics do not
    // turn or mirror yet).
    if (!m_data.impact.IsEmpty())
    {
        const float at[2] = {target.x, target.y};
        KyGameEntityUtils::CreateGenericEntityNonNetworked(at, int32_t(target.z), m_data.impact.CStr(), 1, true);
    }
}

void KyLightningRodComponent::UpdateRod(float dt)
{
    switch (m_state)
    {
    case kStateIdle:
        m_arc.Stop();
        return;
    case kStateStarting:
        // Tried again on each tick until this peer has authority, or a message sets another state.
        Activate();
        return;
    case kStateSearching:
    {
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        KyEntityHandle candidate;
        Math::KyVector3 source;
        uint16_t category = 0, mask = 0;
        GetTargetFilter(category, mask);
        if (category != 0 && GetStrikePoint(m_rod, m_useVolumeAverage, m_attachmentY, source))
        {
            KyAreaHitQuery query;
            if (query.FindAllInRange(Math::KyVector2(source.x, source.y), m_data.range, category, mask, m_rod))
                candidate = query.GetEntities().front();
        }
        if (!candidate.IsValid())
        {
            // Finding nothing, or being filtered out, puts off the next query by kSearchInterval
            // instead of repeating it on each tick.
            m_timer = kSearchInterval;
            return;
        }
        if (IsRodLocal())
        {
            // StartStrike has to come first, because SendState sends m_target, which is set there.
            StartStrike(candidate);
            SendState(kStateStriking);
        }
        return;
    }
    case kStateStriking:
    {
        Math::KyVector3 source, point;
        // Checked on each tick, so a target that dies or leaves the range ends the strike before
        // its time.
        if (KyHealthUtils::IsAlive(m_target) && GetEndpoints(source, point))
        {
            m_timer -= dt;
            if (m_timer > 0.0f)
            {
                m_arc.Update(dt, std::max(int32_t(source.z), int32_t(point.z)) + m_data.zOffset, source, point);
                // An interval of zero or less leaves just the opening hit. With a time of 2, an
                // interval of 0.5 and ticks of 0.25, hits fall at 0, 0.5, 1 and 1.5; at 2 the
                // strike is over before this test is reached.
                if (m_strikeTimer > 0.0f)
                {
                    m_strikeTimer -= dt;
                    if (m_strikeTimer <= 0.0f)
                    {
                        m_strikeTimer = m_data.damageInterval;
                        Strike(source, point);
                    }
                }
                return;
            }
        }
        // Starts the next delay and announces it. A peer without authority stays in the striking
        // state here until a message moves it on.
        Activate();
        return;
    }
    default: return;
    }
}

int32_t KyLightningRodComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kRodMsgPostTick:
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        UpdateRod(message.GetArgument<float>());
        return kMsgResultHandled;
    case kRodMsgActivate:
    {
        const bool self = message.GetResult<bool>();
        // The flag chooses between rods that are their own attacker and rods that act for another
        // entity. A rod of the other sort takes the message as handled and does nothing.
        if (self != (m_rod.GetIndex() == m_attacker.GetIndex()))
            return kMsgResultHandled;
        if (message.GetArgument<bool>())
            Activate();
        else
            Deactivate();
        return kMsgResultHandled;
    }
    case kRodMsgInformDeath:
        Deactivate();
        return kMsgResultHandled;
    case kRodMsgRideStart:
        // A searching rod looks for a target on the next tick, and a striking one finds its time
        // used up and goes back to searching.
        m_timer = 0.0f;
        m_target = KyEntityHandle();
        return kMsgResultHandled;
    case kRodMsgChangeAttacker:
    {
        const KyEntityHandle* attacker = message.GetPointerArgument<KyEntityHandle>();
        const KyHash* const* weapon = message.Result().Cast<const KyHash*>();
        // The attacker comes in the argument and the weapon in the result, and both must be
        // present. Each is then taken on its own: index 0 or an invalid weapon leaves the old
        // value in place.
        if (attacker != nullptr && weapon != nullptr && *weapon != nullptr)
        {
            if (attacker->GetIndex() != 0)
                m_attacker = *attacker;
            if ((*weapon)->IsValid())
                m_weaponId = **weapon;
        }
        return kMsgResultHandled;
    }
    case kRodMsgInformState:
    {
        using namespace KyInformLightningRodStateMessage;
        const tInformInfo* inform = message.GetPointerArgument<tInformInfo>();
        // The id picks the rod that is meant; a message for another id is still reported as
        // handled.
        if (inform != nullptr && inform->rodId == m_rodId)
        {
            // The start methods are called directly, since Activate would refuse without authority
            // and would send the state out again.
            if (inform->state == kStateSearching)
                StartSearching();
            else if (inform->state == kStateStriking)
                StartStrike(inform->target);
            else
            {
                m_state = kStateIdle;
                m_target = KyEntityHandle();
            }
        }
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
