/*
 * Steers and fires for one computer-driven character by filling a word of control bits and sending
 * it as character messages. Work is split by thread: Tick follows the target, sets movement and
 * fire bits and sends them, while PostTick, on the game thread, does what Tick must not, such as
 * drawing a target, dressing, ride locks and network events. Tick leaves its target requests in
 * m_pendingChoice for the next PostTick. The peer with authority sets the focus and destination
 * points; others get them from snapshots, and target changes from events. Smaller y is higher
 * throughout, so jump heights are offsets added to y.
 */
#include "game/actors/KyDuvevAiComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tinyxml2.h>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyFauxDuvevUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyDuvevAIComponent, KyComponentBase::GetStaticType())

namespace KyDuvevAiLocal
{
// Hashing at compile time lets these ids serve as case labels in HandleMessage; two names with
// equal hashes used there would fail to compile.
constexpr uint32_t kAiMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kAiMsgQueryFlee = KyHash::Compute("FauxDuvev.QueryFleeMode");
constexpr uint32_t kAiMsgSetFlee = KyHash::Compute("FauxDuvev.SetFleeMode");
constexpr uint32_t kAiMsgInitClone = KyHash::Compute("InitWithCloneData");
constexpr uint32_t kAiMsgShotMoveDist = KyHash::Compute("Armory.GetCurrentWeaponBasicShotMoveDist");
constexpr uint32_t kAiMsgPressureData = KyHash::Compute("Armory.GetPressureWeaponData");
constexpr uint32_t kAiMsgWeaponId = KyHash::Compute("Armory.GetCurrentWeaponId");
constexpr uint32_t kAiMsgQueryPalette = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kAiMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kAiMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kAiMsgOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kAiMsgHasJumped = KyHash::Compute("CharacterQueryHasJumped");
constexpr uint32_t kAiMsgCanJumpAgain = KyHash::Compute("CharacterQueryCanJumpAgain");
constexpr uint32_t kAiMsgGrabFloors = KyHash::Compute("GrabFloorViewSamples");
constexpr uint32_t kAiMsgDisableRide = KyHash::Compute("Rudud.SetDisableRide");
constexpr uint32_t kAiStatDamage = KyHash::Compute("deltadamage");
constexpr uint32_t kAiStatSpeed = KyHash::Compute("deltaspeed");
constexpr float kAiFleeCannotRide = 1024.0f;
constexpr float kAiRiderTimeCap = 0.5f;
// Seconds between new destinations. Both the riding branch and the grounded-target branch of
// UpdateTargeting count down the same timer with it.
constexpr float kAiRetargetTime = 0.4f;
// Height difference, up or down, from which a point counts as being on another level: below it the
// alien walks, at or beyond it jumps or drops. It is also the vertical tolerance of the attack
// position.
constexpr float kAiHighStep = 1.5f;
constexpr float kAiBodyRadius = 0.5f;
// First byte of a network event, telling its kind. ApplyEvent ignores other values, so a new kind
// needs its own number and its own branch there.
constexpr uint8_t kAiEventTarget = 0;

// A range given by "min" and "max" children (base, max - base) or by the
// element's own text (spread 0); untouched when the element is missing.
void ReadRange(const tinyxml2::XMLElement* parent, const char* tag, KyRandomRange& range)
{
    // A null parent counts as a missing element, so the range keeps the value it had before the
    // call.
    const tinyxml2::XMLElement* element = parent != nullptr ? parent->FirstChildElement(tag) : nullptr;
    if (element == nullptr)
        return;
    if (element->FirstChildElement("min") == nullptr)
    {
        KySerialize::FromXML(parent, tag, range.m_base);
        range.m_spread = 0.0f;
        return;
    }
    float minimum = 0.0f;
    KySerialize::FromXML(element, "min", minimum);
    // With "min" but no "max" nothing is stored: the half-read minimum is dropped and the earlier
    // range stays whole.
    if (element->FirstChildElement("max") == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "max");
        return;
    }
    float maximum = 0.0f;
    KySerialize::FromXML(element, "max", maximum);
    // Stored as start and width, so min 2 and max 5 become base 2 and spread 3; Draw adds them
    // again to get the upper end.
    range.m_base = minimum;
    range.m_spread = maximum - minimum;
}

// The float travels as its raw 32 bits, so the reader gets exactly the same value back. memcpy is
// the defined way to reinterpret the bytes; a pointer cast would break the aliasing rules.
void WriteFloat(KyOutputStream& stream, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    stream.WriteU32(bits);
}

float ReadFloat(KyInputStream& stream)
{
    const uint32_t bits = stream.ReadU32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Asks a yes/no question by sending a bare message id. The answer is yes only for
// kMsgResultHandled; an invalid handle, a vanished entity or any other result code counts as no,
// so callers need no check of their own.
bool AnswersYes(const KyEntityHandle& target, uint32_t id)
{
    KyEntity* entity = target.IsValid() ? target.Get() : nullptr;
    if (entity == nullptr)
        return false;
    KyEntityMessage message(id);
    return entity->HandleMessage(message) == kMsgResultHandled;
}

// How far from a point toward one side (-1 left, +1 right) a character can
// stand, up to the distance asked: the ray stops at a wall, and the body keeps
// its radius from it.
float RoomBeside(const Math::KyVector2& point, float side, float distance)
{
    // The ray is longer than the asked distance by the body radius, so a wall just past the spot
    // still counts. For a distance of 4 it runs 4.5 units; a wall 3 units away leaves 2.5, and one
    // 0.3 away clamps to 0. The distance must not be negative, since std::clamp needs its bounds
    // in order.
    Math::KyVector2 hit;
    KyRayCastPointParams ray;
    ray.m_start = point;
    ray.m_end = Math::KyVector2(point.x + side * (distance + kAiBodyRadius), point.y);
    ray.m_categoryBits = KyGameCollisionUtil::kCategoryTerrain;
    ray.m_outPoint = &hit;
    if (!KyGameCollisionUtil::RayCastPoint(ray))
        return distance;
    return std::clamp(std::fabs(hit.x - point.x) - kAiBodyRadius, 0.0f, distance);
}

// The distances a faux alien keeps from its target, from the current gun's
// shot range (its nearest and farthest reach): at least 2 and at most 4
// units, nearer for a gun that reaches less far. A gun whose shots have no
// range (answered as -1) counts as reaching 4.
KyRandomRange PreferredDistance(float nearest, float farthest)
{
    // Reach 1 to 3 gives 2 to 3. Reach 15 to 20 gives 3 to 4, as a fifth of the nearest reach
    // lifts the lower end. A farthest reach of 1.5 cannot hold the minimum of 2, so the lower end
    // becomes half of it and the range is 0.75 to 1.5. The lower end always stays below the upper,
    // so the spread is positive.
    const float hi = farthest > 0.0f ? std::min(4.0f, farthest) : 4.0f;
    float lo = std::max(2.0f, 0.2f * nearest);
    if (lo >= hi)
        lo = hi > 2.0f ? 2.0f : 0.5f * hi;
    return KyRandomRange{lo, hi - lo};
}

// Callers test the handle first; the default point returned for a missing entity is a fallback and
// does not tell them that the lookup failed.
Math::KyVector2 PositionOf(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    if (entity == nullptr)
        return Math::KyVector2();
    return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

}  // namespace KyDuvevAiLocal

using namespace KyDuvevAiLocal;

KyDuvevAIComponent::KyDuvevAIComponent(int32_t priority) : KyComponentBase(priority) { SetTickEnabled(true); }

KyComponentBase* KyDuvevAIComponent::Create() { return new (std::nothrow) KyDuvevAIComponent(); }

// Copies the settings that ReadXml fills and nothing else. Target, timers, random streams and the
// dressed and damage flags keep their initial values, and PostInitialize seeds the streams of the
// copy. A setting added to ReadXml must be added here too, or clones lose it. The source must be
// of this type, as the cast is unchecked.
KyComponentBase* KyDuvevAIComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    const auto* from = static_cast<const KyDuvevAIComponent*>(source);
    auto* to = static_cast<KyDuvevAIComponent*>(copy);
    to->m_shootTime = from->m_shootTime;
    to->m_rollTime = from->m_rollTime;
    to->m_sequenceTime = from->m_sequenceTime;
    to->m_shortAttackTime = from->m_shortAttackTime;
    to->m_shortAttackRest = from->m_shortAttackRest;
    to->m_holdCapacityPercentage = from->m_holdCapacityPercentage;
    to->m_maxAttackTime = from->m_maxAttackTime;
    to->m_deltaAttackTime = from->m_deltaAttackTime;
    to->m_attackSequenceChance = from->m_attackSequenceChance;
    to->m_damageModifier = from->m_damageModifier;
    to->m_fleeDespawnDistance = from->m_fleeDespawnDistance;
    to->m_riderForceDigTime = from->m_riderForceDigTime;
    to->m_weapons = from->m_weapons;
    return copy;
}

// Returns true even for a null element. A missing range tag or a missing sequence block leaves its
// settings as they were, so a partial definition is accepted.
bool KyDuvevAIComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    ReadRange(element, "shoottime", m_shootTime);
    ReadRange(element, "rolltime", m_rollTime);
    if (const tinyxml2::XMLElement* sequence = element->FirstChildElement("nonpressureattacksequence"))
    {
        ReadRange(sequence, "time", m_sequenceTime);
        ReadRange(sequence, "shortattacktime", m_shortAttackTime);
        ReadRange(sequence, "shortattackrest", m_shortAttackRest);
    }
    if (const tinyxml2::XMLElement* pressure = element->FirstChildElement("pressureattacksequence"))
    {
        KySerialize::FromXML(pressure, "holdcapacitypercentage", m_holdCapacityPercentage);
        KySerialize::FromXML(pressure, "maxattacktime", m_maxAttackTime);
        ReadRange(pressure, "deltaattacktimerange", m_deltaAttackTime);
    }
    KySerialize::FromXML(element, "attacksequencechance", m_attackSequenceChance);
    KySerialize::FromXML(element, "damagemodifier", m_damageModifier);
    KySerialize::FromXML(element, "fleedespawndist", m_fleeDespawnDistance);
    KySerialize::FromXML(element, "riderforcedigtime", m_riderForceDigTime);
    KyFauxDuvevUtils::ReadWeaponChoices(element, m_weapons);
    return true;
}

// --- life cycle ---------------------------------------------------------------------

void KyDuvevAIComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    // One list serves both directions, so whatever is subscribed is also unsubscribed. The flee
    // query and the clone message are answered in HandleMessage without a subscription made here.
    for (uint32_t id : {kAiMsgPostTick, kAiMsgSetFlee})
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

void KyDuvevAIComponent::PostInitialize()
{
    if (!GetEntityHandle().IsValid())
        return;
    // Two streams with different roles: m_random is seeded from the synchronised manager and
    // written into snapshots, and its seed also decides the looks. m_localRandom differs from peer
    // to peer and may be used only where that does no harm, as for the distance in
    // ChooseDestinationNearFocus, whose result is kept on the authority alone.
    m_random = KyRandomStream(KyRandNumManager::GetInstance()->Draw() & 0x7FFFFFFFu, 0);
    m_localRandom = KyRandomStream(KyRandNonDetNumManager::GetInstance()->Draw(), 0);
    Subscribe(true);
    ReadWeaponData();
    ApplyDamageModifier();
    KyEntity* owner = GetEntity();
    if (const auto* stats = owner != nullptr ? owner->GetComponent<KyMovementStatsComponent>() : nullptr)
    {
        // The jump speeds go in negated, pointing upward, and the results are used as offsets: a
        // place is within reach while its y is greater than the alien's y plus the height. Without
        // a stats component the heights keep their previous values.
        m_jumpHeight = KyLaunchDataTypes::CalcApexHeight(0.0f, -stats->GetSpeed(KyMovementStatsComponent::kJump));
        m_doubleJumpHeight =
            KyLaunchDataTypes::CalcApexHeight(0.0f, -stats->GetSpeed(KyMovementStatsComponent::kDoubleJump));
        m_totalJumpHeight = m_jumpHeight + m_doubleJumpHeight;
    }
}

// Unsubscribes before the base class takes the component off, while the entity handle is still
// there to unsubscribe with.
void KyDuvevAIComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void KyDuvevAIComponent::ReadWeaponData()
{
    // The message carries the answer back in its own fields: nearest reach in the argument,
    // farthest in the result. If nobody fills them in, the preset 1 and 4 give a preferred
    // distance of 2 to 4.
    KyEntityMessage distance(kAiMsgShotMoveDist);
    distance.SetArgument(1.0f);
    distance.SetResult(4.0f);
    SendMsgToEntity(distance);
    m_preferred = PreferredDistance(distance.GetArgument<float>(), distance.GetResult<float>());
    // Here only the argument matters, telling whether the gun is a pressure weapon. It decides
    // which shooting routine Tick calls, so this method has to run again after each change of gun.
    KyEntityMessage pressure(kAiMsgPressureData);
    pressure.SetArgument(false);
    pressure.SetResult(0.0f);
    SendMsgToEntity(pressure);
    m_pressureWeapon = pressure.GetArgument<bool>();
}

void KyDuvevAIComponent::ApplyDamageModifier()
{
    // Applied once: a clone's data must not stack a second modifier.
    if (m_damageApplied || !(std::fabs(m_damageModifier) > 0.000001f))
        return;
    KyFauxDuvevShared::ModifyStat(GetEntityHandle(), kAiStatDamage, m_damageModifier, true);
    m_damageApplied = true;
}

void KyDuvevAIComponent::Dress()
{
    // The seed alone decides the looks, so every peer dresses alike; the
    // decision stream itself is not drawn from.
    KyRandomStream looks(m_random.m_seed, 0);
    // On failure m_dressed stays false and PostTick tries again on its next run. On success the
    // gun may be a new one, hence the fresh weapon data.
    if (!KyFauxDuvevUtils::Dress(GetEntity(), looks, GetWeaponChoices()))
        return;
    m_dressed = true;
    ReadWeaponData();
}

// Takes over the look and gun of another entity. Each query is optional: if the source does not
// answer, that part is left alone and the rest goes on.
void KyDuvevAIComponent::InitFromClone(const KyEntityHandle& source)
{
    KyEntity* from = source.IsValid() ? source.Get() : nullptr;
    KyEntity* owner = GetEntity();
    if (from == nullptr || owner == nullptr)
        return;
    // It wears the source's palette and gun instead of a look of its own.
    m_dressed = true;
    KyPaletteHandle palette;
    KyEntityMessage queryPalette(kAiMsgQueryPalette);
    queryPalette.SetArgument<uint32_t>(0xFFFFFFFFu);
    queryPalette.SetResult<KyPaletteHandle*>(&palette);
    if (from->HandleMessage(queryPalette) == kMsgResultHandled)
    {
        KyEntityMessage set(kAiMsgSetPalette);
        set.SetArgument(palette);
        owner->HandleMessage(set);
    }
    KyEntityMessage weapon(kAiMsgWeaponId);
    // The result starts as null so that a message marked handled but left without an id can be
    // told from a real answer.
    weapon.SetResult<const char*>(nullptr);
    if (from->HandleMessage(weapon) == kMsgResultHandled && weapon.GetResult<const char*>() != nullptr)
    {
        // The armory takes the gun by its id and looks it up itself.
        KyEntityMessage change(kAiMsgChangeWeapon);
        change.SetArgument<const char*>(weapon.GetResult<const char*>());
        owner->HandleMessage(change);
    }
    // Must follow the weapon change, or the preferred distance and the pressure flag would still
    // describe the old gun. The damage call does nothing if PostInitialize has already applied the
    // modifier.
    ReadWeaponData();
    ApplyDamageModifier();
}

// A peer that has requested authority counts as having it and already makes decisions. Target
// draws asked for by Tick, both point setters and the outgoing target event depend on this.
bool KyDuvevAIComponent::IsAuthority() const
{
    const KyEntity* owner = GetEntity();
    return owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                owner->GetAuthorityState() == kEntityAuthorityRequested);
}

// Each call advances m_random, whose state goes into snapshots, so adding, removing or reordering
// draws shifts the decisions that follow.
float KyDuvevAIComponent::Draw(const KyRandomRange& range)
{
    return m_random.RangeFloat(range.m_base, range.m_base + range.m_spread);
}

// The two lowest bits of the network id pick one of four limits from 2.5 to 6.25, so neighbours do
// not all act at the same moment. Id 6 has low bits 2 and gets 5.0. The id gives the same limit on
// each peer without sending it.
float KyDuvevAIComponent::GetReturnLimit() const
{
    const KyEntity* owner = GetEntity();
    const uint32_t k = owner != nullptr ? uint32_t(owner->GetNetworkId()) & 3u : 0u;
    return 2.5f + 1.25f * float(k);
}

// Uses the same two bits as the return limit, but falling: 200, 175, 150 or 125. Id 6 gets 150.
float KyDuvevAIComponent::GetSpeedBoost() const
{
    const KyEntity* owner = GetEntity();
    const uint32_t k = owner != nullptr ? uint32_t(owner->GetNetworkId()) & 3u : 0u;
    return 200.0f - 25.0f * float(k);
}

void KyDuvevAIComponent::SetSpeedBoost(bool on)
{
    // The modifier is added or taken off on a change of state only; repeating the same request
    // would otherwise stack it. The amount is worked out anew both times, so the two low id bits
    // must stay the same between them for the removal to match.
    if (on == m_speedBoostOn)
        return;
    KyFauxDuvevShared::ModifyStat(GetEntityHandle(), kAiStatSpeed, GetSpeedBoost(), on);
    m_speedBoostOn = on;
}

// Ignored without authority, so callers need not check. On other peers the point comes from
// FromSnapshot, and a local guess would compete with it.
void KyDuvevAIComponent::SetDestination(const Math::KyVector2& point)
{
    if (!IsAuthority())
        return;
    m_destination = point;
    m_hasDestination = true;
}

void KyDuvevAIComponent::SetFocusPoint(const Math::KyVector2& point)
{
    if (!IsAuthority())
        return;
    m_focus = point;
    m_hasFocus = true;
}

// --- post tick (game thread) ----------------------------------------------------------

void KyDuvevAIComponent::ApplyFleeRideLock()
{
    const KyEntityHandle handle = GetEntityHandle();
    KyDuvevRideMessage::SetCannotRideTimer(handle, kAiFleeCannotRide);
    KyEntityMessage disable(kAiMsgDisableRide);
    disable.SetArgument(true);
    SendMsgToEntity(disable);
    KyDuvevRideMessage::ForceDismount(handle, true, Math::KyVector2(0.0f, 0.0f));
    // Looked up after the first dismount, so the second message goes out only if the alien still
    // has a mount by then.
    const KyEntityHandle mount = KyCharacterUtils::GetMount(handle);
    if (mount.IsValid())
        KyDuvevRideMessage::ForceDismount(mount, false, Math::KyVector2(0.0f, 0.0f));
}

void KyDuvevAIComponent::RunPendingChoice()
{
    const int32_t choice = m_pendingChoice;
    // Cleared before it is carried out, which opens the slot for the next request from Tick.
    m_pendingChoice = kChoiceNone;
    if (choice == kChoiceWithDestination)
        ChooseTarget(true);
    else if (choice == kChoiceAnother)
    {
        // Up to three tries for another player, then a destination near it.
        const int32_t before = m_target.GetIndex();
        for (int32_t attempt = 0; attempt < 3 && m_target.GetIndex() == before; ++attempt)
            ChooseTarget(false);
        if (m_target.GetIndex() != before)
            ChooseDestination();
    }
}

void KyDuvevAIComponent::PostTick(float dt, bool hold)
{
    if (!hold)
    {
        // Dressing comes first because it can change the gun, and the preferred distance read from
        // the gun is what a destination chosen just below is based on.
        if (!m_dressed)
            Dress();
        RunPendingChoice();
        const KyEntityHandle handle = GetEntityHandle();
        if (m_flee.load())
            ApplyFleeRideLock();
        const KyEntityHandle mount = KyCharacterUtils::GetMount(handle);
        // Kept in a member for SendControls, which runs in Tick and uses it to hold back rolls,
        // jumps and the up control.
        m_ridingPlayer = mount.IsValid() && KyGameEntityUtils::IsPlayerEntity(mount);
        if (m_riderForceDigTime > 0.0f)
        {
            if (KyCharacterUtils::GetRider(handle).IsValid())
                m_riderTime = std::min(m_riderTime + dt, m_riderForceDigTime + kAiRiderTimeCap);
            else
                m_riderTime = 0.0f;
        }
        UpdateScreenEdge(dt);
        if (m_target.IsValid())
        {
            m_targetOnGround = AnswersYes(m_target, kAiMsgOnGround);
            // Remembers where the target last stood. UpdateTargeting aims there when the target
            // has just left the ground, instead of following it into the air.
            if (m_targetOnGround)
                m_targetGround = PositionOf(m_target);
        }
    }
    const KyEntity* owner = GetEntity();
    // Outside the hold check, so a remote copy still learns of target changes while the game is
    // held.
    if (owner != nullptr && owner->GetAuthorityState() == kEntityAuthorityRemote)
        ReadNetworkEvents();
}

void KyDuvevAIComponent::UpdateScreenEdge(float dt)
{
    const KyFauxDuvevShared::eBoostRequest boost = KyFauxDuvevShared::UpdateScreenEdge(
        *this, m_flee.load(), m_fleeDespawnDistance, GetReturnLimit(), dt, m_offScreenTime, m_fleeRight);
    // The answer has three values; "keep" leaves the boost as it is, which a plain bool could not
    // express.
    if (boost != KyFauxDuvevShared::kBoostKeep)
        SetSpeedBoost(boost == KyFauxDuvevShared::kBoostOn);
}

// --- targets and destinations ---------------------------------------------------------

void KyDuvevAIComponent::ChooseTarget(bool updateDestination)
{
    const int32_t before = m_target.GetIndex();
    const bool hadTarget = m_target.IsValid();
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    // Validity is compared as well as the index, since a target can be gained or lost while the
    // index stays equal. Unchanged targets send nothing.
    if ((m_target.GetIndex() != before || hadTarget != m_target.IsValid()) && IsAuthority())
        SendTargetEvent();
    if (updateDestination)
        ChooseDestination();
}

void KyDuvevAIComponent::ChooseDestination()
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    // The focus is refreshed first, as both routines below place the destination relative to it.
    // Without a target the old focus is used. The high-focus routine itself falls back to the near
    // one when the focus is not at least 1.5 higher, so it also serves targets on the same level.
    if (m_target.IsValid())
        SetFocusPoint(PositionOf(m_target));
    const float y = owner->GetPosition().y;
    if (m_destination.y - y <= -kAiHighStep && m_destination.y >= y + m_totalJumpHeight)
        ChooseDestinationNearFocus();
    else
        ChooseDestinationForHighFocus();
}

// Picks a standing place beside the focus at gun distance, on the side where the alien already is.
// With the focus at x 10, the alien at 7 and a drawn distance of 3, it stays at 7; if a wall
// leaves 1.5 there and the other side is open, it goes to 13. Exactly on the focus counts as the
// right side.
void KyDuvevAIComponent::ChooseDestinationNearFocus()
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || !m_hasFocus)
        return;
    float side = owner->GetPosition().x - m_focus.x < 0.0f ? -1.0f : 1.0f;
    float d = m_localRandom.RangeFloat(m_preferred.m_base, m_preferred.m_base + m_preferred.m_spread);
    // A spot behind a wall cannot be reached: the alien would stand at the
    // wall, short of its distance or facing the wall. The other side of the
    // focus serves when it is open; with walls on both, the roomier side as
    // far as it goes.
    const float room = RoomBeside(m_focus, side, d);
    if (room < d)
    {
        const float otherRoom = RoomBeside(m_focus, -side, d);
        if (otherRoom >= d || otherRoom > room)
        {
            side = -side;
            d = otherRoom;
        }
        else
            d = room;
    }
    const float x = m_focus.x + side * d;
    // The ground height is taken only when it lies within 0.05 of the focus. A larger gap means
    // another level, and the destination then keeps the height of the focus.
    const float g = KyGameCollisionUtil::FindGroundHeightNear(x, m_focus.y);
    SetDestination(Math::KyVector2(x, std::fabs(g - m_focus.y) < 0.05f ? g : m_focus.y));
}

void KyDuvevAIComponent::ChooseDestinationForHighFocus()
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const Math::KyVector2 self(owner->GetPosition().x, owner->GetPosition().y);
    if (!(m_hasFocus && m_focus.y - self.y <= -kAiHighStep))
    {
        ChooseDestinationNearFocus();
        return;
    }
    // The message carries a pointer to this local vector, so the samples must be filled in before
    // the call returns.
    std::vector<Math::KyVector2> samples;
    KyEntityMessage grab(kAiMsgGrabFloors);
    grab.SetArgument(&samples);
    grab.SetResult(self.y - 0.5f);
    SendMsgToEntity(grab);
    if (samples.empty())
    {
        // With no floor to climb, the alien heads for the ground in line with the focus. Within 2
        // units of it the old destination stays, which avoids small steps to and fro underneath.
        if (std::fabs(m_focus.x - self.x) > 2.0f)
            SetDestination(Math::KyVector2(m_focus.x, KyGameCollisionUtil::CastVerticalRayFromTop(m_focus.x)));
        return;
    }
    // The first sample low enough to reach with both jumps wins, so the order of the samples
    // matters. With the alien at y 10 and a total height of -5, a floor at 6 will do and one at 4
    // will not. If none is in reach the destination stays as it was.
    for (const Math::KyVector2& sample : samples)
        if (sample.y > self.y + m_totalJumpHeight)
        {
            SetDestination(sample);
            return;
        }
}

// Gates shooting and rolling. Riding the target always counts; otherwise the alien must be within
// the preferred distance sideways and within 1.5 units in height of the focus.
bool KyDuvevAIComponent::IsInAttackPosition() const
{
    if (!m_hasFocus)
        return false;
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return false;
    const KyEntityHandle handle = owner->GetHandle();
    if (m_target.IsValid() && KyCharacterUtils::GetMount(handle).GetIndex() == m_target.GetIndex() &&
        KyCharacterUtils::GetMount(handle).IsValid())
        return true;
    const float x = owner->GetPosition().x;
    const float y = owner->GetPosition().y;
    float lo = m_preferred.m_base;
    const float hi = m_preferred.m_base + m_preferred.m_spread;
    if (AnswersYes(handle, kAiMsgOnGround))
    {
        const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
        // The alien is on the ground, yet more than 0.05 above the height found by the ray, so it
        // stands on something the ray does not report. The minimum distance is waived there: with
        // a range of 2 to 4, a target 1 unit away is accepted.
        if (ground != KyGameCollisionUtil::kNoHeight && ground > y + 0.05f)
            lo = 0.0f;
    }
    const float dx = std::fabs(x - m_focus.x);
    return lo <= dx && dx <= hi && std::fabs(y - m_focus.y) <= kAiHighStep;
}

void KyDuvevAIComponent::UpdateTargeting(float dt)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const KyEntityHandle self = owner->GetHandle();
    // The validity tests matter beside the index comparison, since two handles without an entity
    // could carry equal indices and pass for a ride.
    const bool alienRidesTarget =
        m_target.IsValid() && KyCharacterUtils::GetRider(m_target).GetIndex() == self.GetIndex() &&
        KyCharacterUtils::GetRider(m_target).IsValid();
    const bool targetRidesAlien =
        m_target.IsValid() && KyCharacterUtils::GetMount(m_target).GetIndex() == self.GetIndex() &&
        KyCharacterUtils::GetMount(m_target).IsValid();
    if (alienRidesTarget || targetRidesAlien)
    {
        m_retargetTimer -= dt;
        if (m_retargetTimer > 0.0f)
            return;
        ChooseDestination();
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        // Carried by the target while there are other players, the alien asks for a different one;
        // the draw waits for PostTick. When it is the one being ridden, or there is a single
        // player, it just takes a new place near the focus.
        if (targetRidesAlien || players.count == 1)
            ChooseDestinationNearFocus();
        else
        {
            m_pendingChoice = kChoiceAnother;
        }
        m_retargetTimer = kAiRetargetTime;
        return;
    }
    if (m_target.IsValid() && AnswersYes(m_target, kAiMsgOnGround))
    {
        // In position, only the aim follows the target. The destination and the timer are left
        // alone, so the alien does not walk off to a freshly drawn spot.
        if (IsInAttackPosition())
        {
            SetFocusPoint(PositionOf(m_target));
            return;
        }
        // Arrival uses the same 0.5 units within which UpdateMovement stops walking. A narrower
        // limit here could leave the alien standing short of a destination that is never cleared.
        if (m_hasDestination && std::fabs(m_destination.x - owner->GetPosition().x) <= 0.5f &&
            std::fabs(m_destination.y - owner->GetPosition().y) <= 1.0f)
            m_hasDestination = false;
        m_retargetTimer -= dt;
        if (m_retargetTimer <= 0.0f)
        {
            ChooseDestination();
            m_retargetTimer = kAiRetargetTime;
        }
        return;
    }
    // With the target in the air no destination is chosen; only the aim moves. m_targetOnGround
    // dates from the last PostTick, so right after a jump it is still true and the last standing
    // place is used.
    if (m_target.IsValid())
        SetFocusPoint(m_targetOnGround ? m_targetGround : PositionOf(m_target));
}

// --- tick (job threads) ----------------------------------------------------------------

void KyDuvevAIComponent::Tick(float dt)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const KyEntityHandle self = owner->GetHandle();
    // The target draw comes from the synchronised generator, which only the
    // game thread may use: it is made at the next "PostTick".
    if (IsAuthority() && (!m_target.IsValid() || !KyHealthUtils::IsAlive(self)) && m_pendingChoice == kChoiceNone)
        m_pendingChoice = kChoiceWithDestination;
    // Until the first contact with the ground no controls are sent at all. The flag then stays
    // set, so later jumps do not stop the steering.
    if (!m_hasLanded)
    {
        if (!KyGameEntityUtils::IsCollisionFlagSet(self))
            return;
        m_hasLanded = true;
    }
    // The order matters: targeting sets focus and destination, movement turns them into bits and
    // works out m_facingAway, pressure shooting reads that flag, and sending comes last.
    UpdateTargeting(dt);
    UpdateMovement(dt);
    if (m_pressureWeapon)
        UpdatePressureShooting(dt);
    else
        UpdateShooting(dt);
    SendControls();
}

// Sent on every tick once landed, even with no bits set, as an empty control word is what stops a
// movement or releases the trigger.
void KyDuvevAIComponent::SendControls()
{
    const KyEntityHandle self = GetEntityHandle();
    const int32_t horizontal = int32_t(m_control & kHorizontalMask);
    const int32_t roll = m_ridingPlayer ? 0 : int32_t((m_control & kRollMask) >> kRollShift);
    const bool up = !m_ridingPlayer && (m_control & kUp) != 0;
    const bool down = (m_control & kDown) != 0;
    KyControlCharacterMessage::Move(self, self, horizontal, roll, 0, up, down, 0);
    if ((m_control & kJump) != 0 && !m_ridingPlayer)
        KyControlCharacterMessage::Jump(self, self, down);
    const bool fire = (m_control & kFire) != 0;
    const bool any = (m_control & (kFire | kFireAlt | kFireVertical)) != 0;
    // A pressure weapon counts as held while any of the three fire bits is set, so a vertical shot
    // charges too, although kFire is clear then.
    KyControlCharacterMessage::Shoot(self, self, fire, m_pressureWeapon && any, fire, (m_control & kFireAlt) != 0,
                                     (m_control & kFireVertical) != 0);
}

void KyDuvevAIComponent::UpdateMovement(float dt)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    // Movement bits are rebuilt on each tick, but the fire bits are kept, since a burst or a
    // charge lasts over many ticks and belongs to the shooting routines.
    m_control &= uint16_t(~(kHorizontalMask | kRollMask | kJump | kDown));
    if (m_flee.load())
    {
        const uint16_t side = m_fleeRight ? 2 : 1;
        // A fleeing alien jumps on about 2 percent of ticks: 4 in 100, halved by a second draw.
        // That second draw is made only if the first succeeds, so the number of draws per tick
        // varies.
        if (m_random.Next() % 100u < 4u && (m_random.Next() & 1u) == 0u)
            m_control |= kJump;
        if (m_random.Next() % 100u < 50u)
            m_control |= kDown;
        // The side is 1 for left and 2 for right, the same code in the horizontal bits and,
        // shifted, in the roll bits.
        m_control |= uint16_t(side | (side << kRollShift));
        return;
    }
    const float x = owner->GetPosition().x;
    const float y = owner->GetPosition().y;
    const bool facesRight = owner->GetScale().x > 0.0f;
    if (!IsInAttackPosition())
    {
        // The timer runs only outside the attack position, so the alien does not roll out of a
        // good place; on leaving it the countdown goes on from where it stopped.
        m_rollTimer -= dt;
        if (m_rollTimer <= 0.0f)
        {
            m_control |= uint16_t((facesRight ? 2u : 1u) << kRollShift);
            m_rollTimer = Draw(m_rollTime);
        }
    }
    float fx = 0.0f;
    if (m_hasFocus)
    {
        fx = m_focus.x - x;
        // Standing exactly on the focus counts as having it to the right. A zero is thereby left
        // to mean that there is no focus, in which case the alien is not facing away.
        if (fx == 0.0f)
            fx = 1.0f;
    }
    m_facingAway = (facesRight && fx < 0.0f) || (!facesRight && fx > 0.0f);
    if (m_hasDestination)
    {
        const float dx = m_destination.x - x;
        if (std::fabs(dx) > 0.5f)
            m_control |= dx < 0.0f ? 1u : 2u;
        const KyEntityHandle self = owner->GetHandle();
        if (m_destination.y - y <= -kAiHighStep)
        {
            bool jump = false;
            // With a first jump of -3, a second of -2 and the alien at y 10, a destination at 6 is
            // too high for one jump (7) but within both (5), so it jumps. Once in the air only the
            // second jump counts, measured from the present height.
            if (!AnswersYes(self, kAiMsgHasJumped))
                jump = m_destination.y > y + m_jumpHeight || m_destination.y > y + m_totalJumpHeight;
            else if (AnswersYes(self, kAiMsgCanJumpAgain))
                jump = m_destination.y > y + m_doubleJumpHeight;
            if (jump)
                m_control |= kJump;
        }
        else if (m_destination.y - y >= kAiHighStep && AnswersYes(self, kAiMsgOnGround))
            m_control |= kJump | kDown;
    }
    // If nothing else moves the alien, a step toward the focus turns it around. Without this it
    // would stand with its back to the target.
    if ((m_control & kHorizontalMask) == 0 && m_hasFocus && m_facingAway)
        m_control |= fx < 0.0f ? 1u : 2u;
}

// Chooses between a vertical and a forward shot. Vertical needs the focus within 0.5 units
// sideways and no more than 1.5 below, and is ruled out while the target rides the alien. kFire is
// left unset in that case.
void KyDuvevAIComponent::StartFire()
{
    const KyEntity* owner = GetEntity();
    const KyEntityHandle self = GetEntityHandle();
    const bool targetRidesAlien = m_target.IsValid() && KyCharacterUtils::GetMount(m_target).IsValid() &&
                                  KyCharacterUtils::GetMount(m_target).GetIndex() == self.GetIndex();
    if (owner != nullptr && m_hasFocus && !targetRidesAlien && m_focus.y - owner->GetPosition().y <= kAiHighStep &&
        std::fabs(m_focus.x - owner->GetPosition().x) <= 0.5f)
        m_control |= kFireVertical;
    if ((m_control & kFireVertical) == 0)
        m_control = uint16_t((m_control | kFire) & ~kFireAlt);
}

void KyDuvevAIComponent::UpdateShooting(float dt)
{
    // The pause runs down outside the attack position too, so an alien that has walked long enough
    // can open fire as soon as it arrives.
    if (m_shootTimer > 0.0f)
        m_shootTimer -= dt;
    if (!IsInAttackPosition())
        return;
    if (m_shootTimer <= 0.0f)
    {
        m_shootTimer = Draw(m_shootTime);
        // The chance is a percentage: the remainder runs from 0 to 99, so 30 succeeds for 0 to 29,
        // 0 fails always and 100 succeeds always. A failed draw waits a full new pause before the
        // next. An expired pause also replaces a sequence still running.
        m_inSequence = m_random.Next() % 100u < m_attackSequenceChance;
        if (m_inSequence)
        {
            m_sequenceTimeLeft = Draw(m_sequenceTime);
            m_burstTimer = Draw(m_shortAttackTime);
            StartFire();
        }
    }
    else if (m_inSequence)
    {
        m_sequenceTimeLeft -= dt;
        if (m_sequenceTimeLeft <= 0.0f)
            m_inSequence = false;
        else
        {
            m_burstTimer -= dt;
            if (m_burstTimer <= 0.0f)
            {
                // Flips between shooting and resting, and the new state picks the next duration: a
                // bit just set draws an attack time, a bit just cleared a rest.
                m_control ^= kFire;
                m_burstTimer = Draw((m_control & kFire) != 0 ? m_shortAttackTime : m_shortAttackRest);
            }
        }
    }
    // Also reached in the tick in which the sequence runs out, so the trigger is released at once.
    if (!m_inSequence)
        m_control &= uint16_t(~(kFire | kFireVertical));
}

// m_shootTimer has two meanings here: during a sequence it is how long the trigger stays held,
// otherwise the pause before the next attempt. m_inSequence tells which one applies.
void KyDuvevAIComponent::UpdatePressureShooting(float dt)
{
    if (m_shootTimer > 0.0f)
        m_shootTimer -= dt;
    // Turning away ends the charge. The fire bits are then cleared at the bottom, or by a failed
    // draw if the timer ran out in the same tick.
    if (m_inSequence && m_facingAway)
        m_inSequence = false;
    if (!IsInAttackPosition())
    {
        m_inSequence = false;
        m_control &= uint16_t(~(kFire | kFireVertical));
        return;
    }
    if (m_shootTimer <= 0.0f)
    {
        // The hold time is over: dropping the bits releases the trigger, and the timer starts
        // again as a pause.
        if (m_inSequence)
        {
            m_inSequence = false;
            m_control &= uint16_t(~(kFire | kFireVertical));
            m_shootTimer = Draw(m_shootTime);
            return;
        }
        m_inSequence = m_random.Next() % 100u < m_attackSequenceChance;
        if (m_inSequence)
        {
            KyEntityMessage pressure(kAiMsgPressureData);
            pressure.SetArgument(false);
            pressure.SetResult(0.0f);
            SendMsgToEntity(pressure);
            // Holding lasts for a share of the gun's capacity plus a drawn variation, up to a
            // maximum. With 50 percent, a capacity of 2 and a variation of 0.3 the result is 1.3,
            // or 1.0 if that is the maximum. An unanswered query leaves the capacity at 0 and only
            // the variation counts.
            m_shootTimer = std::min(m_holdCapacityPercentage / 100.0f * pressure.GetResult<float>() +
                                        Draw(m_deltaAttackTime),
                                    m_maxAttackTime);
            StartFire();
        }
        else
        {
            m_control &= uint16_t(~(kFire | kFireVertical));
            m_shootTimer = Draw(m_shootTime);
        }
        return;
    }
    if (!m_inSequence)
        m_control &= uint16_t(~(kFire | kFireVertical));
}

// --- network ---------------------------------------------------------------------------

void KyDuvevAIComponent::SendTargetEvent()
{
    const KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // A serial of 0 counts as having no address on the channel, so nothing is sent;
    // ReadNetworkEvents applies the same test.
    if (entity == nullptr || channel == nullptr || GetSerial() == 0)
        return;
    // No target is sent as -1, four bytes of 255. The id goes lowest byte first, so 258 becomes 2,
    // 1, 0, 0 after the kind byte, whatever the byte order of the machine.
    const uint32_t id = uint32_t(m_target.IsValid() ? m_target.GetNetworkId() : -1);
    const uint8_t body[5] = {kAiEventTarget, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    channel->Send(*entity, uint8_t(GetSerial()), body, sizeof(body));
}

// Called back by Replay with the component as a plain pointer. Events that are too short or of
// another kind are skipped. The entity need not exist here yet, so users of m_target test IsValid
// each time.
void KyDuvevAIComponent::ApplyEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyDuvevAIComponent*>(component);
    if (size < 5 || data[0] != kAiEventTarget)
        return;
    const uint32_t id = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    self->m_target = KyEntityHandle::FromNetworkId(int32_t(id));
}

void KyDuvevAIComponent::ReadNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetSerial() == 0)
        return;
    // The member holds the last frame read plus one, leaving 0 to mean that nothing has been read.
    // After frame 41 it is 42, and the next call passes 41 again as the last one seen.
    const uint32_t last = m_nextEventFrame == 0 ? 0 : m_nextEventFrame - 1;
    m_nextEventFrame = KyComponentNetEvents::Replay(*channel, GetEntityHandle(), uint8_t(GetSerial()), last,
                                                    &ApplyEvent, this) +
                       1;
}

int32_t KyDuvevAIComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kAiMsgPostTick:
        if (!GetEntityHandle().IsValid())
            return kMsgResultNotHandled;
        // The tick length arrives in the argument and the hold flag in the result field.
        PostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kAiMsgQueryFlee:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Both answers are flagged as handled; the result code alone carries yes or no. A caller
        // that tests for kMsgResultHandled, as AnswersYes does, reads the no-match code as no.
        return m_flee.load() ? kMsgResultHandled : kMsgResultNoMatch;
    case kAiMsgSetFlee:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_flee.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kAiMsgInitClone:
    {
        const KyEntityHandle source = message.GetArgument<KyEntityHandle>();
        if (source.IsValid())
            InitFromClone(source);
        return kMsgResultHandled;
    }
    default: return KyComponentBase::HandleMessage(message);
    }
}

// The flags say which points follow, and focus comes before destination. FromSnapshot reads in
// exactly this order, so a change here needs the same change there. The target is not among the
// fields; it travels by event.
bool KyDuvevAIComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    KyFauxDuvevShared::tSnapshotHead head;
    head.flags = uint8_t((m_fleeRight ? 2u : 0u) | (m_flee.load() ? 4u : 0u) | (m_hasFocus ? 8u : 0u) |
                         (m_hasDestination ? 16u : 0u));
    head.random = m_random;
    head.timers[0] = m_shootTimer;
    head.timers[1] = m_rollTimer;
    head.timers[2] = m_riderTime;
    head.timers[3] = m_offScreenTime;
    if (!KyFauxDuvevShared::WriteSnapshotHead(stream, mode, GetSerial(), head))
        return false;
    // Mode 2 ends after the head, even if the point flags are set; the reader must not expect
    // points in that case.
    if (mode == 2)
        return true;
    if (m_hasFocus)
    {
        WriteFloat(stream, m_focus.x);
        WriteFloat(stream, m_focus.y);
    }
    if (m_hasDestination)
    {
        WriteFloat(stream, m_destination.x);
        WriteFloat(stream, m_destination.y);
    }
    return true;
}

bool KyDuvevAIComponent::FromSnapshot(KyInputStream& stream)
{
    KyFauxDuvevShared::tSnapshotHead head;
    // The creation form carries no timers or points to take over, so the fields below keep their
    // values.
    if (!KyFauxDuvevShared::ReadDriverSnapshotHead(stream, head, m_random, m_dressed))
        return true;  // creation data
    const uint8_t header = head.flags;
    m_shootTimer = head.timers[0];
    m_rollTimer = head.timers[1];
    m_riderTime = head.timers[2];
    m_offScreenTime = head.timers[3];
    m_fleeRight = (header & 2u) != 0;
    m_flee.exchange((header & 4u) != 0);
    // A point that is not a finite number would send the alien nowhere; it
    // counts as absent.
    auto readPoint = [&stream](bool present, bool& has, Math::KyVector2& point) {
        has = false;
        if (!present)
            return;
        // Both numbers are read before they are checked. Skipping them for a bad focus would leave
        // the stream out of step and spoil the destination after it.
        const float x = ReadFloat(stream);
        const float y = ReadFloat(stream);
        if (std::isfinite(x) && std::isfinite(y))
        {
            point = Math::KyVector2(x, y);
            has = true;
        }
    };
    readPoint((header & 8u) != 0, m_hasFocus, m_focus);
    readPoint((header & 16u) != 0, m_hasDestination, m_destination);
    return true;
}
