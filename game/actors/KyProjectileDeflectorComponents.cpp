/*
 * Runs two kinds of shield that trail a character, almost wholly through messages. The follow
 * message moves a shield to its owner, and the deflect question is accepted unless the shot is
 * unstoppable. A deflector lives on a countdown: Tick posts a removal request, and the handler
 * tests the time again before destroying the entity. A reflector hands its parameters to the
 * projectile's Reflect, but launches beams itself and keeps a timed list of them. Configure
 * supplies the owner these answers rely on, and RemoveEntity undoes what Initialize and
 * PostInitialize registered.
 */
#include "game/actors/KyProjectileDeflectorComponents.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyProjectileData.h"

KY_DEFINE_TYPE_RECORD(KyProjectileDeflectorComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyProjectileReflectorComponent, KyComponentBase::GetStaticType())

namespace KyDeflectorLocal
{
constexpr uint32_t kFollowOwner = KyHash::Compute("InheritMotion.UpdateTravelerMovement");
constexpr uint32_t kQueryDeflect = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kQueryOwner = KyHash::Compute("QueryDeflectorOwner");
constexpr uint32_t kQueryReflectParams = KyHash::Compute("QueryReflectParams");
constexpr uint32_t kRefresh = KyHash::Compute("RefreshDeflector");
constexpr uint32_t kRequestRemove = KyHash::Compute("RequestRemoveDeflector");
constexpr uint32_t kClearDeflector = KyHash::Compute("Armory.ClearDeflector");
constexpr uint32_t kCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr float kUnstoppable = 256.0f;
constexpr uint32_t kReflectBeam = KyHash::Compute("BeamWeaponRequestReflectBeam");
// Reflected beams attack what the enemies' attacks hit.
constexpr uint16_t kEnemyAttackVolume = 512;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The direction turned by the angle in degrees.
Math::KyVector2 Rotated(const Math::KyVector2& v, float degrees)
{
    const float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
    return Math::KyVector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Moves the shield to its owner plus the offset, with the owner's velocity.
void FollowOwner(KyEntity* shield, const KyEntityHandle& owner, const Math::KyVector2& offset)
{
    KyEntity* character = owner.Get();
    // With the owner gone the shield stays where it was; removing it is left to others.
    if (shield == nullptr || character == nullptr)
        return;
    // The position is set even if the velocity request below goes unanswered.
    shield->SetPosition(character->GetPosition().x + offset.x, character->GetPosition().y + offset.y);
    // The owner's body answers into the vector the message points at.
    Math::KyVector2 velocity;
    KyEntityMessage request(kCachedVelocity);
    request.SetArgument(&velocity);
    request.SetResult(false);
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // The velocity is applied just when the owner handled the request. Otherwise the shield's body
    // keeps its speed instead of being stopped by the empty local vector.
    if (manager != nullptr && manager->SendMsg(owner, request) == kMsgResultHandled)
        if (KyComponentCollision* collision = shield->GetComponent<KyComponentCollision>())
            collision->SetLinearVelocity(velocity);
}

// Returns the resulting state for the caller to store in m_subscribed. Without a manager that is
// false, so a failed subscription isn't recorded as made and isn't undone later.
bool Subscribe(const KyEntityHandle& handle, bool on)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    if (on)
        manager->SubscribeToMsg(handle, kFollowOwner);
    else
        manager->UnSubscribeToMsg(handle, kFollowOwner);
    return on;
}

// A shot whose negation is 256 or more goes through every shield.
bool IsUnstoppable(const KyEntityMessage& message)
{
    // The value travels as raw bits and is read back as a float. 255.5 is still deflected and 256
    // is not; a message without data also counts as unstoppable.
    const auto* data = message.GetPointerArgument<KyDeflectData>();
    return data == nullptr || std::bit_cast<float>(data->values[1]) >= kUnstoppable;
}
}  // namespace KyDeflectorLocal

namespace DefL = KyDeflectorLocal;

// Gives null when memory runs out, since the allocation doesn't throw.
KyComponentBase* KyProjectileDeflectorComponent::Create() { return new (std::nothrow) KyProjectileDeflectorComponent(); }

KyComponentBase* KyProjectileDeflectorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// The time has to be above zero for the countdown to end the shield: Tick reacts to the step from
// above zero to zero or below, which a shield starting at zero doesn't make.
void KyProjectileDeflectorComponent::Configure(const KyEntityHandle& owner, const Math::KyVector2& offset, float time,
                                               const KyStringFixed<64>& sound)
{
    m_owner = owner;
    m_offset = offset;
    m_timeLeft = time;
    m_deflectSound = sound;
}

void KyProjectileDeflectorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (!m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), true);
}

void KyProjectileDeflectorComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

// Takes the entity off the answerers and the follow message first, then tells the owner which
// deflector is going, by handle. The base class comes last, after the steps that need that handle.
void KyProjectileDeflectorComponent::RemoveEntity()
{
    m_deflectAnswerer.Leave();
    if (m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), false);
    if (m_owner.IsValid())
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage clear(DefL::kClearDeflector);
            clear.SetArgument(GetEntityHandle());
            manager->SendMsg(m_owner, clear);
        }
    KyComponentBase::RemoveEntity();
}

void KyProjectileDeflectorComponent::Tick(float dt)
{
    // Remembering the state before the subtraction makes the request go out once per expiry. With
    // 0.010 left and a dt of 0.016 the time falls to -0.006 and the request is posted; the next
    // tick finds it already expired.
    const bool wasAlive = m_timeLeft > 0.0f;
    m_timeLeft -= dt;
    // A refresh before the end of the frame keeps the deflector.
    if (wasAlive && !(m_timeLeft > 0.0f))
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->PostMsg(GetEntityHandle(), KyEntityMessage(DefL::kRequestRemove));
}

int32_t KyProjectileDeflectorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case DefL::kFollowOwner:
        DefL::FollowOwner(GetEntity(), m_owner, m_offset);
        return kMsgResultHandled;
    case DefL::kQueryDeflect:
        if (DefL::IsUnstoppable(message))
            return kMsgResultNoMatch;
        // The response is optional: without one the shot is still deflected, just with no sound
        // name passed back.
        if (auto* response = message.GetResult<KyDeflectResponseData*>())
            response->text = m_deflectSound;
        return kMsgResultHandled;
    case DefL::kQueryOwner:
        message.SetResult(m_owner);
        return kMsgResultHandled;
    case DefL::kRefresh:
        m_offset = message.GetArgument<Math::KyVector2>();
        // A refresh can lengthen the time but not cut it: with 0.3 left, 0.2 changes nothing and
        // 0.5 sets 0.5. The new time comes in the message's result slot, the offset in its
        // argument.
        m_timeLeft = std::max(m_timeLeft, message.GetResult<float>());
        return kMsgResultHandled;
    case DefL::kRequestRemove:
        // Tested again because a refresh may have arrived after the request was posted. A request
        // that comes while time is left is accepted but does nothing.
        if (!(m_timeLeft > 0.0f))
            if (KyEntity* entity = GetEntity())
                entity->Destroy();
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

KyComponentBase* KyProjectileReflectorComponent::Create() { return new (std::nothrow) KyProjectileReflectorComponent(); }

KyComponentBase* KyProjectileReflectorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileReflectorComponent::Configure(const KyEntityHandle& owner, const KyProjectileReflectParams& params)
{
    m_owner = owner;
    m_params = params;
}

void KyProjectileReflectorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (!m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), true);
}

void KyProjectileReflectorComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

// The beams in the list are kept up by this component's countdown, so they are switched off before
// the list is cleared; nothing here would end them afterwards.
void KyProjectileReflectorComponent::RemoveEntity()
{
    m_deflectAnswerer.Leave();
    if (m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), false);
    for (const tReflectedBeam& reflected : m_reflected)
        KyBeamWeaponMessage::Deactivate(reflected.beam);
    m_reflected.clear();
    KyComponentBase::RemoveEntity();
}

void KyProjectileReflectorComponent::Tick(float dt)
{
    // Expired beams are switched off in one pass and erased in a second, as erasing inside the
    // loop would invalidate it. Both passes use the same test. At 0.016 per tick, a beam that
    // isn't renewed goes on the fourth tick.
    for (tReflectedBeam& reflected : m_reflected)
    {
        reflected.timeLeft -= dt;
        if (reflected.timeLeft <= 0.0f)
            KyBeamWeaponMessage::Deactivate(reflected.beam);
    }
    std::erase_if(m_reflected, [](const tReflectedBeam& reflected) { return reflected.timeLeft <= 0.0f; });
}

// Keeps one reflected beam per incoming source. The first firing request launches it; later
// requests find it in the list and then either pulse it or just update it.
void KyProjectileReflectorComponent::ReflectBeam(const KyBeamLaunchData& incoming, float strength, bool fire)
{
    const Math::KyVector2 back(-incoming.direction.x, -incoming.direction.y);
    const float range = m_params.inaccuracy;
    auto held = std::find_if(m_reflected.begin(), m_reflected.end(), [&](const tReflectedBeam& reflected) {
        return reflected.incoming.GetIndex() == incoming.source.GetIndex();
    });
    if (held != m_reflected.end())
    {
        // Renewed by firing and non-firing requests alike, so a beam held without pulsing stays
        // alive too.
        held->timeLeft = kReflectKeepAlive;
        held->strength = strength;
        KyBeamWeaponMessage::tBeamInfo info;
        info.origin = incoming.origin;
        info.level = strength;
        info.launchValue = incoming.fireInterval;
        info.damageValue = incoming.definition != nullptr ? incoming.definition->critchance : 0.0f;
        if (!fire)
        {
            KyBeamWeaponMessage::Update(GetEntityHandle(), held->beam, info);
            return;
        }
        // At least 10 degrees off the way the beam came, to either side.
        const float e = KyShotRandom::RangeFloat(-1.0f, 1.0f, m_owner, KyShotRandom::GetStreamMessageId());
        // The single draw gives both side and size. With a range of 30 and e = -0.5 the angle is
        // 20 * 0.5 + 10 = 20, turned to the negative side. A range of 10 or less still leaves one
        // degree of spread, from 10 to 11.
        const float angle = std::max(range - 10.0f, 1.0f) * std::fabs(e) + 10.0f;
        info.direction = DefL::Rotated(back, e < 0.0f ? -angle : angle);
        info.directionGiven = true;
        KyBeamWeaponMessage::Fire(GetEntityHandle(), held->beam, info);
        return;
    }
    KyMeleeData melee;
    // A new beam needs a firing request, a definition to copy, an owner and melee data for the
    // configured weapon. If one is lacking nothing is listed, so a later firing request tries
    // again.
    if (!fire || incoming.definition == nullptr || m_owner.IsNull() ||
        !KyArmoryUtils::GetMeleeData(KyHash(m_params.weaponid.CStr()), melee))
        return;
    // A strength of zero or less would wipe out the damage, so it scales by 1; the launch charge
    // below still gets the raw strength.
    const float scale = strength > 0.0f ? strength : 1.0f;
    // Changes go into a copy, since the incoming definition belongs to the beam being answered.
    // Damage comes from the reflector's melee weapon, while statuses stay the beam's own, scaled.
    KyProjectileData definition = *incoming.definition;
    const float low = melee.damage.Min() * scale, high = melee.damage.Max() * scale;
    // Both ends of each range are equal, which pins the limits: melee damage of 10 to 20 at
    // strength 1.5 gives a minimum of 15 and a maximum of 30.
    definition.damageMin = KyFromToRange<float>{low, low};
    definition.damageMax = KyFromToRange<float>{high, high};
    for (KyApplyStatusEffect& status : definition.applystatus)
        status.value *= scale;
    KyBeamLaunchData launch = incoming;
    // Points at the local copy, which lives until this function returns.
    launch.definition = &definition;
    launch.attackCategory = DefL::kEnemyAttackVolume;
    // The kReflectBeam case turns away beams whose owner is m_owner, so this assignment is what
    // keeps the shield from answering its own beams.
    launch.owner = m_owner;
    launch.source = KyEntityHandle();
    // The launch direction may fall anywhere within the range, straight back included; the minimum
    // of 10 degrees applies to later pulses.
    launch.direction = DefL::Rotated(back, KyShotRandom::RangeFloat(-range, range, m_owner,
                                                                    KyShotRandom::GetStreamMessageId()));
    launch.charge = strength;
    const KyEntityHandle beam = KyProjectileUtil::CreateBeamProjectile(launch);
    if (!beam.IsNull())
        m_reflected.push_back(tReflectedBeam{incoming.source, beam, strength, kReflectKeepAlive});
}

int32_t KyProjectileReflectorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case DefL::kFollowOwner:
        DefL::FollowOwner(GetEntity(), m_owner, m_params.offset);
        return kMsgResultHandled;
    case DefL::kQueryDeflect:
        if (DefL::IsUnstoppable(message))
            return kMsgResultNoMatch;
        if (auto* response = message.GetResult<KyDeflectResponseData*>())
        {
            response->text = m_params.sound;
            // Both flags are set by the reflector alone; the deflector leaves them as the asker
            // had them, which tells the two answers apart.
            response->firstFlag = response->secondFlag = true;
        }
        return kMsgResultHandled;
    case DefL::kQueryOwner:
        message.SetResult(m_owner);
        return kMsgResultHandled;
    case DefL::kQueryReflectParams:
        // Copies the parameters into the struct the asker points at. This is what
        // KyProjectileComponent::Reflect reads for weapon, speed and inaccuracy.
        if (auto* out = message.GetResult<KyProjectileReflectParams*>())
            *out = m_params;
        return kMsgResultHandled;
    case DefL::kReflectBeam:
    {
        const KyBeamLaunchData* incoming = KyBeamWeaponMessage::GetLaunchData(message);
        const KyBeamWeaponMessage::tReflectAdditionalInfo* info = KyBeamWeaponMessage::GetReflectAdditionalInfo(message);
        // The owner's own beams (a reflection of a reflection) pass through.
        if (incoming == nullptr || info == nullptr || incoming->source.IsNull() ||
            incoming->owner.GetIndex() == m_owner.GetIndex())
            return kMsgResultNotHandled;
        // The level becomes the strength and the start flag decides between firing and keeping up.
        // The message counts as handled even if ReflectBeam launches nothing.
        ReflectBeam(*incoming, info->level, info->start);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
