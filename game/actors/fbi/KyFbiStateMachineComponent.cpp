/*
 * Runs an FBI agent's body as a stack of named states. Messages are the input: orders go to the
 * top state, while hits, pushes, flips and status effects may switch the stack themselves. States
 * mostly leave requests behind (gun, smoke, parachute, depth, footstep) that the post-tick pass
 * serves after the top state has run. The role is read from the AI component on the same entity
 * and must be known before the states are built, since it picks the set. On remote copies a
 * juggle, flip or ride first claims authority, and only where the other party is local; a death
 * waits for the authority.
 */
#include "game/actors/fbi/KyFbiStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "game/actors/fbi/KyFbiSniperAiComponent.h"
#include "game/actors/fbi/KyFbiJetpackAiComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyArmoryLookups.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

KY_DEFINE_TYPE_RECORD(KyFbiStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace FbiMsg
{
// Ids are hashes of the exact strings. Most are answered in HandleMessage;
// SetNonAuthoritativePrediction, CheckMelee, CharacterHasArmor and the two despawn requests are
// only sent from here, and RequestExplodePush goes both ways.
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t ControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t StartShoot = KyHash::Compute("EnemyControlStartShoot");
constexpr uint32_t TackleCharge = KyHash::Compute("EnemyTackleCharge");
constexpr uint32_t MeleeAttack = KyHash::Compute("EnemyMeleeAttack");
constexpr uint32_t ControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestMeleeAttackState = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t DuvevRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t QueryInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t SetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t CheckMelee = KyHash::Compute("EnemyControlCheckMelee");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DuvevRideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t DuvevRideEnd = KyHash::Compute("DuvevRideEnd");
// The string, not the constant's name, makes the id: the triple p is part of it, and a sender must
// hash the same spelling to reach the handler.
constexpr uint32_t RequestGetFlipped = KyHash::Compute("RequestGetFlippped");
constexpr uint32_t RequestCanGetFlippedThrow = KyHash::Compute("RequestCanGetFlippedThrow");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t QueryDeathRequiresDeactivateColor =
    KyHash::Compute("StatusEffect.QueryDeathRequiresDeactivateColor");
constexpr uint32_t RequestExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t RequestZOrderChange = KyHash::Compute("RequestZOrderChange");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t CharacterHasArmor = KyHash::Compute("CharacterHasArmor");
constexpr uint32_t MoveTo = KyHash::Compute("EnemyControlMoveTo");
constexpr uint32_t TriggerJetpackHitGround = KyHash::Compute("TriggerJetpackHitGround");
constexpr uint32_t SendShieldDamageState = KyHash::Compute("BreakableShield.SendDamageState");
constexpr uint32_t SpawnDrivingVehicle = KyHash::Compute("Vehicle.SpawnDrivingVehicle");
}  // namespace FbiMsg

// The parachute generator's seed until a descent reseeds it.
constexpr uint32_t kParachuteSeed = 1234567;

}  // namespace

KyFbiStateMachineComponent::KyFbiStateMachineComponent(int32_t priority)
    : KyEnemyStateMachineComponent(priority)
{
    m_parachuteRandom.Reseed(kParachuteSeed);
}

KyFbiStateMachineComponent::~KyFbiStateMachineComponent() = default;

KyComponentBase* KyFbiStateMachineComponent::Create() { return CreateBody<KyFbiStateMachineComponent>(); }

KyComponentBase* KyFbiStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyFbiStateMachineComponent>(source);
}

// Write access with copy-on-write. CopySettings shares one record between components, so a writer
// first gets a record of its own: if three components share it and one calls this, that one
// receives a copy and the other two keep the original untouched. Use DeathInfo for reading, which
// never allocates or splits the record.
KyDeathStateInfo& KyFbiStateMachineComponent::GetDeathInfo()
{
    if (m_deathInfo == nullptr)
        m_deathInfo = std::make_shared<KyDeathStateInfo>();
    else if (m_deathInfo.use_count() > 1)
        m_deathInfo = std::make_shared<KyDeathStateInfo>(*m_deathInfo);
    return *m_deathInfo;
}

const KyDeathStateInfo& KyFbiStateMachineComponent::DeathInfo() const
{
    // One default record stands in for components without their own, so readers need no null
    // check.
    static const KyDeathStateInfo s_none;
    return m_deathInfo != nullptr ? *m_deathInfo : s_none;
}

// Copies the tunables that ReadXml fills, not the running state such as timers, the stack or
// network data. The fields are listed by hand, so a tunable added to ReadXml has to be added here
// as well, or a copy keeps its default.
void KyFbiStateMachineComponent::CopySettings(const KyFbiStateMachineComponent& from)
{
    std::copy(std::begin(from.m_accel), std::end(from.m_accel), std::begin(m_accel));
    m_juggle = from.m_juggle;
    m_slideOnHit = from.m_slideOnHit;
    // Only the pointer is shared; GetDeathInfo separates the records when one side writes.
    m_deathInfo = from.m_deathInfo;
    m_selfExplodeOverride = from.m_selfExplodeOverride;
    m_freakOutSpeed = from.m_freakOutSpeed;
    m_freakOutSteerChance = from.m_freakOutSteerChance;
    m_explodePushForceMultiplier = from.m_explodePushForceMultiplier;
    m_flinchChance = from.m_flinchChance;
    m_dramaDeathChance = from.m_dramaDeathChance;
    m_rideHitWallInvulnerable = from.m_rideHitWallInvulnerable;
    m_deathPushSpeedInc = from.m_deathPushSpeedInc;
    m_deathPushSpeedDecay = from.m_deathPushSpeedDecay;
    m_rideZAdjust = from.m_rideZAdjust;
    m_specialDeathDropGunSpeed = from.m_specialDeathDropGunSpeed;
    m_ignoreExplodePush = from.m_ignoreExplodePush;
    m_ignoreHazardPush = from.m_ignoreHazardPush;
    m_allowFlipThrow = from.m_allowFlipThrow;
    m_useTumbleRollSettings = from.m_useTumbleRollSettings;
    m_rollCheckRange = from.m_rollCheckRange;
    m_rollCheckInterval = from.m_rollCheckInterval;
    m_rollChance = from.m_rollChance;
    m_rollCooldown = from.m_rollCooldown;
    m_hopBackChance = from.m_hopBackChance;
    m_jumpChance = from.m_jumpChance;
    m_jumpThreshold = from.m_jumpThreshold;
    m_meleeCheckInterval = from.m_meleeCheckInterval;
    m_aimTime = from.m_aimTime;
    m_shotCooldown = from.m_shotCooldown;
    m_aimMaxDistance = from.m_aimMaxDistance;
    m_sniperPreFireTime = from.m_sniperPreFireTime;
    m_sniperAimSpeed = from.m_sniperAimSpeed;
    m_sniperTrailInterval = from.m_sniperTrailInterval;
}

// Values are layered: member defaults first, then the AI director's settings, then this element's
// own entries. The order matters, since a later layer is meant to win. A null element changes
// nothing and still counts as success.
bool KyFbiStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    // Without loaded design data the member defaults stay. The hop-back chance comes from this
    // layer alone; the element has no entry for it.
    if (const KyGameDesignData* design = KyGameDesignData::PeekInstance())
        if (const KyAiDirectorSettings* settings = const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings())
        {
            m_jumpChance = settings->jumpchance;
            m_jumpThreshold = settings->jumpthreshold;
            m_rollCheckRange = settings->rollcheckrange;
            m_rollCheckInterval = settings->rollcheckinterval;
            m_rollChance = settings->rollchance;
            m_rollCooldown = settings->rollcooldown;
            m_hopBackChance = settings->hopbackchance;
        }
    ReadAccelTable(element, m_accel);
    KyStateMachineUtils::ReadXmlFloat(element, "freakoutspeed", m_freakOutSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "freakoutsteerchance", m_freakOutSteerChance);
    KyStateMachineUtils::ReadXmlFloat(element, "rollcheckrange", m_rollCheckRange);
    KyStateMachineUtils::ReadXmlFloat(element, "rollcheckinterval", m_rollCheckInterval);
    KyStateMachineUtils::ReadXmlFloat(element, "rollchance", m_rollChance);
    KyStateMachineUtils::ReadXmlFloat(element, "rollcooldown", m_rollCooldown);
    KyStateMachineUtils::ReadXmlFloat(element, "aimtime", m_aimTime);
    KyStateMachineUtils::ReadXmlFloat(element, "shotcooldown", m_shotCooldown);
    KyStateMachineUtils::ReadXmlFloat(element, "aimmaxdistance", m_aimMaxDistance);
    KyStateMachineUtils::ReadXmlFloat(element, "jumpchance", m_jumpChance);
    KyStateMachineUtils::ReadXmlFloat(element, "jumpthreshold", m_jumpThreshold);
    KyStateMachineUtils::ReadXmlFloat(element, "sniperprefiretime", m_sniperPreFireTime);
    KyStateMachineUtils::ReadXmlFloat(element, "sniperaimspeed", m_sniperAimSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "snipertrailinterval", m_sniperTrailInterval);
    KyStateMachineUtils::ReadXmlFloat(element, "explodepushforcemultiplier", m_explodePushForceMultiplier);
    KyStateMachineUtils::ReadXmlBool(element, "slideonhit", m_slideOnHit);
    KyStateMachineUtils::ReadXmlBool(element, "ignoreexplodepush", m_ignoreExplodePush);
    KyStateMachineUtils::ReadXmlBool(element, "ignorehazardpush", m_ignoreHazardPush);
    KyStateMachineUtils::ReadXmlBool(element, "allowflipthrow", m_allowFlipThrow);
    KyStateMachineUtils::ReadXmlFloat(element, "flinchchance", m_flinchChance);
    KyStateMachineUtils::ReadXmlFloat(element, "dramadeathchance", m_dramaDeathChance);
    KyStateMachineUtils::ReadXmlFloat(element, "ridehitwallinvulnerable", m_rideHitWallInvulnerable);
    KyStateMachineUtils::ReadXmlName(element, "selfexplodedeathtriggeroverride", m_selfExplodeOverride);
    KyStateMachineUtils::ReadXmlFloat(element, "deathpushspeedinc", m_deathPushSpeedInc);
    KyStateMachineUtils::ReadXmlFloat(element, "deathpushspeeddecay", m_deathPushSpeedDecay);
    KyStateMachineUtils::ReadXmlInt(element, "ridezadjust", m_rideZAdjust);
    KyStateMachineUtils::ReadXmlFloat(element, "meleecheckinterval", m_meleeCheckInterval);
    KyStateMachineUtils::ReadXmlBool(element, "usetumblerollsettings", m_useTumbleRollSettings);
    // The juggle settings sit in a child element. CheckJuggle asks m_juggle whether it is valid
    // and juggles nobody when it is not.
    if (const tinyxml2::XMLElement* juggle = element->FirstChildElement("juggle"))
    {
        KyStateMachineUtils::ReadXmlFloat(juggle, "pushvert", m_juggle.pushVert);
        KyStateMachineUtils::ReadXmlFloat(juggle, "decayvert", m_juggle.decayVert);
        KyStateMachineUtils::ReadXmlFloat(juggle, "minrefreshvert", m_juggle.minRefreshVert);
        KyStateMachineUtils::ReadXmlFloat(juggle, "time", m_juggle.time);
        KyStateMachineUtils::ReadXmlFloat(juggle, "reactivate", m_juggle.reactivate);
        KyStateMachineUtils::ReadXmlFloat(juggle, "movedecay", m_juggle.moveDecay);
        KyStateMachineUtils::ReadXmlFloat(juggle, "movedecaythreshold", m_juggle.moveDecayThreshold);
    }
    ReadDeathInfo(element->FirstChildElement("deathinfo"));
    if (const tinyxml2::XMLElement* speed = element->FirstChildElement("specialdeathdropgunspeed"))
    {
        KyStateMachineUtils::ReadXmlFloat(speed, "x", m_specialDeathDropGunSpeed.x);
        KyStateMachineUtils::ReadXmlFloat(speed, "y", m_specialDeathDropGunSpeed.y);
    }
    // Has to follow the table read, or the agent would start with the idle acceleration from
    // before the element was applied.
    m_currentAccel = m_accel[kAccelIdle];
    return true;
}

// Without an element the record is left alone, and a component that has none goes on reading the
// shared defaults.
void KyFbiStateMachineComponent::ReadDeathInfo(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return;
    // The named template first (from the design data's death-state library,
    // read directly: templates are read on the resource thread, where no
    // message may be sent), then the element itself, which may override it.
    KyStringFixed<64> name;
    KyStateMachineUtils::ReadXmlName(element, "template", name);
    if (!name.IsEmpty())
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            if (const KyDeathStateInfoLibrary* library = design->GetDeathStateInfoLibrary())
                library->PopulateDeathStateInfo(name.CStr(), GetDeathInfo());
    // Runs with or without a template, and goes through the write access again so that a record
    // shared with another component is never altered.
    GetDeathInfo().FromXML(element);
}

// --- owner parts and queries --------------------------------------------------------

KyMovementStatsComponent* KyFbiStateMachineComponent::GetMovementStats() const
{
    return m_movementStats.Get(FbiLiveEntity(m_owner));
}

KyFbiStateMachineComponent::StateBase* KyFbiStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

// The cast is unchecked, so whatever is put on the stack must derive from StateBase. An unknown
// name gives null, which callers test for: some states exist only for certain roles.
KyFbiStateMachineComponent::StateBase* KyFbiStateMachineComponent::FindState(const char* name) const
{
    return static_cast<StateBase*>(m_states->FindState(name));
}

// An order is welcome only while there is a top state, the owner lives and that state itself
// agrees.
bool KyFbiStateMachineComponent::IsReadyForCommand() const
{
    const StateBase* top = GetTopState();
    return top != nullptr && KyStateMachineUtils::IsOwnerAlive(*this) && top->IsReadyForCommand();
}

bool KyFbiStateMachineComponent::IsSpawning() const
{
    return m_states->IsTopState("spawn") || m_states->IsTopState("jetpackspawn");
}

bool KyFbiStateMachineComponent::IsMoving() const
{
    return m_states->IsTopState("run") || m_states->IsTopState("jetpackmove");
}

bool KyFbiStateMachineComponent::IsTurning() const { return m_states->IsTopState("turn"); }

bool KyFbiStateMachineComponent::IsShieldGuyCharging() const
{
    return m_states->IsTopState("shieldguychargetell") || m_states->IsTopState("shieldguycharge") ||
           m_states->IsTopState("shieldguychargeend");
}

bool KyFbiStateMachineComponent::IsShieldGuyMeleeing() const { return m_states->IsTopState("shieldguymelee"); }

bool KyFbiStateMachineComponent::OwnerHasArmor()
{
    // The armour answers 1 while it holds (its answer is the whole reply).
    KyEntityMessage armor(FbiMsg::CharacterHasArmor);
    armor.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return SendMsgToEntity(armor) == kMsgResultHandled;
}

// Names the state for an alien ride away from the parachute. Armour is asked for at each call, so
// the answer follows armour lost in the meantime. The shield guy and the bulldozer have one ride
// state each and skip the question; a jetpack agent or any other picks between resisting and
// panicking.
const char* KyFbiStateMachineComponent::GetGroundRideStateName()
{
    switch (m_role)
    {
    case kRoleJetpack:
        return OwnerHasArmor() ? "jetpackresistalienride" : "jetpackalienride";
    case kRoleShieldGuy:
        return "shieldguyalienride";
    case kRoleBulldozer:
        return "alienride";
    default:
        return OwnerHasArmor() ? "resistride" : "alienride";
    }
}

const char* KyFbiStateMachineComponent::GetDuvevRideStateName()
{
    // Agents of the three special roles never use the parachute rides. A plain agent with armour
    // gets "parachuteresistalienride" while its top state is a parachute one and "resistride" once
    // it is not.
    if (m_role != kRoleJetpack && m_role != kRoleShieldGuy && m_role != kRoleBulldozer)
        if (IsParachuteStateName(m_states->GetTopStateName()))
            return OwnerHasArmor() ? "parachuteresistalienride" : "parachutealienride";
    return GetGroundRideStateName();
}

// A death that is queued but not yet on top counts too; otherwise a second death or a flinch could
// slip in between the request and the change.
bool KyFbiStateMachineComponent::IsDeadOrDying() const
{
    return m_states->IsTopState("death") || m_states->IsStatePending("death");
}

// Only leaves a request; ServeDropGun throws the gun in the post-tick pass. An agent whose gun is
// already gone ignores it, and a second request before the pass merely replaces the velocity.
void KyFbiStateMachineComponent::RequestDropGun(float vx, float vy)
{
    if ((m_bodyFlags & kBodyHoldsGun) == 0 || m_owner.IsNull())
        return;
    m_droppedGunVelocity = Math::KyVector2(vx, vy);
    m_bodyFlags = uint8_t(m_bodyFlags | kBodyDropGun);
}

void KyFbiStateMachineComponent::RequestDuvevRideTumble(float value)
{
    m_rideTumbleValue = value;
    RaiseRide(kRideTumble);
}

// Pushes one entity both here and on the other peers. The same angle serves as the minimum on the
// ground and in the air. The push record is a local passed by pointer, so it is valid only while
// the message is being sent.
void KyFbiStateMachineComponent::SendExplodePush(const KyEntityHandle& target, const Math::KyVector2& from, float outer,
                                                 float inner, float minPower, float maxPower, float angle)
{
    KyEntity* entity = FbiLiveEntity(target);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity == nullptr || entities == nullptr)
        return;
    KyExplodePushData push;
    push.range = outer;
    push.rangemaxpower = inner;
    push.minpower = minPower;
    push.maxpower = maxPower;
    push.mingroundangle = angle;
    push.minairangle = angle;
    push.singletarget = true;
    KyEntityMessage message(FbiMsg::RequestExplodePush);
    message.SetArgument<const KyExplodePushData*>(&push);
    message.SetResult(from);
    entities->SendMsg(target, message);
    // The remote call takes the origin relative to the target, unlike the local message, which
    // takes it in world coordinates: an origin of (10, 2) and a target at (8, 1) give (2, 1).
    const Math::KyVector2 offset(from.x - entity->GetPosition().x, from.y - entity->GetPosition().y);
    KyGameEntityUtils::SendRemoteExplodePushWithData(target, offset, push);
}

void KyFbiStateMachineComponent::FaceOwner(bool left)
{
    KyGameEntityUtils::SetEntityFacing(m_owner, 1, left);
}

// Adjusts a wanted speed and the step used to reach it. When the body moves hard against the wish,
// the step grows by half: speed 4 with a measured -3 gives -12, below -8, while a measured -1
// gives -4 and changes nothing.
void KyFbiStateMachineComponent::ScaleMoveStep(float& speed, float& step, float measuredVx, float factor)
{
    if (std::fabs(speed) > 0.000001f && measuredVx * speed < -8.0f)
        step *= 1.5f;
    // The step scales with the square root, so it shrinks less than the speed: a factor of 0.25
    // quarters the speed but only halves the step. A factor of zero or less leaves both as they
    // are.
    if (factor > 0.0f)
    {
        speed *= factor;
        step *= std::sqrt(factor);
    }
}

void KyFbiStateMachineComponent::SetShootData(float angle, float aimTime, float cooldown, uint8_t facing, bool low,
                                              bool up)
{
    m_shoot = {angle, aimTime, cooldown, facing, low, up};
}

// Sends the periodic melee check. The countdown runs only while the agent is alive, on the ground,
// under local authority and in a state that allows the check; otherwise it pauses where it stands
// and is not restarted.
void KyFbiStateMachineComponent::UpdateMeleeCheck(float dt)
{
    const StateBase* top = GetTopState();
    const KyComponentCollision* collision = GetCollision();
    if (top == nullptr || collision == nullptr || !collision->IsOnGround() || !top->CanCheckMelee() ||
        !KyStateMachineUtils::OwnerHasLocalAuthority(*this) || !KyStateMachineUtils::IsOwnerAlive(*this))
        return;
    m_meleeCheckTimer -= dt;
    if (m_meleeCheckTimer > 0.0f)
        return;
    KyEntityMessage check(FbiMsg::CheckMelee);
    check.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(check);
    m_meleeCheckTimer = m_meleeCheckInterval;
}

void KyFbiStateMachineComponent::RequestDespawn(bool dueToDeath)
{
    KyEntityMessage despawn(dueToDeath ? FbiMsg::DespawnDueToDeath : FbiMsg::DespawnDueToDistance);
    SendMsgToEntity(despawn);
}

// --- life -------------------------------------------------------------------------

int32_t KyFbiStateMachineComponent::FindRole() const
{
    // An owner that does not resolve counts as plain, so the caller always has a usable role.
    const KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity == nullptr)
        return kRolePlain;
    // The first match wins: should an entity carry several of these AIs, the jetpack one decides
    // before the shield guy, sniper and bulldozer.
    if (entity->GetComponent<KyFbiJetpackAiComponent>() != nullptr)
        return kRoleJetpack;
    if (entity->GetComponent<KyFbiShieldGuyAiComponent>() != nullptr)
        return kRoleShieldGuy;
    if (entity->GetComponent<KyFbiSniperAiComponent>() != nullptr)
        return kRoleSniper;
    if (entity->GetComponent<KyFbiBulldogzerAiComponent>() != nullptr)
        return kRoleBulldozer;
    return kRolePlain;
}

// Safe to call again: AddStates always registers "idle", so finding it means the set exists and
// nothing is added or restarted.
void KyFbiStateMachineComponent::BuildStates()
{
    if (m_states->GetTopState() != nullptr || m_states->FindState("idle") != nullptr)
        return;
    AddStates(false);
    m_states->ChangeState("spawn", 0.0f, true);
}

// Registers the states of all roles but enters none. BuildStates leaves such a component alone
// afterwards, because it finds "idle" already there, so it does not enter "spawn" either.
void KyFbiStateMachineComponent::MakeStartUpBlocks()
{
    if (m_states->FindState("idle") == nullptr)
        AddStates(true);
}

// The names are a contract. Status effects and spawn orders look states up by them, and handlers
// cast the result of FindState to the class registered here, so a name and its class must stay
// paired.
void KyFbiStateMachineComponent::AddStates(bool allRoles)
{
    m_states->AddState("spawn", new StateSpawn(*this));
    // Both kinds of idle live under the one name, so code that returns an agent to "idle" need not
    // know its role.
    if (m_role == kRoleSniper)
        m_states->AddState("idle", new StateSniperIdle(*this));
    else
        m_states->AddState("idle", new StateIdle(*this));
    // "idle" can hold only one of the two classes, so the sniper's gets a name of its own when the
    // set has to cover every role.
    if (allRoles)
        m_states->AddState("sniperidle", new StateSniperIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("jump", new StateJump(*this));
    m_states->AddState("fall", new StateFall(*this));
    m_states->AddState("dive", new StateDive(*this));
    m_states->AddState("land", new StateLand(*this));
    m_states->AddState("shoot", new StateShoot(*this));
    m_states->AddState("snipershoot", new StateSniperShoot(*this));
    m_states->AddState("sniperflee", new StateSniperFlee(*this));
    m_states->AddState("shieldguychargetell", new StateShieldGuyChargeTell(*this));
    m_states->AddState("shieldguycharge", new StateShieldGuyCharge(*this));
    m_states->AddState("shieldguychargeend", new StateShieldGuyChargeEnd(*this));
    m_states->AddState("shieldguymelee", new StateShieldGuyMeleeAttack(*this));
    m_states->AddState("shieldguyalienride", new StateShieldGuyDuvevRide(*this));
    m_states->AddState("shieldguyalienridethrow", new StateShieldGuyDuvevRideThrow(*this));
    m_states->AddState("frozen", new StateFrozen(*this));
    m_states->AddState("firefreakout", new StateFireFreakout(*this));
    m_states->AddState("flinch", new StateFlinch(*this));
    m_states->AddState("explodepush", new StateExplodePush(*this));
    m_states->AddState("tumble", new StateTumble(*this));
    m_states->AddState("juggle", new StateJuggle(*this));
    m_states->AddState("recover", new StateRecover(*this));
    m_states->AddState("dodge", new StateDodge(*this));
    m_states->AddState("hopback", new StateHopBack(*this));
    m_states->AddState("meleeattack", new StateMeleeAttack(*this));
    m_states->AddState("alienride", new StateDuvevRideFreakout(*this));
    m_states->AddState("resistride", new StateResistDuvevRide(*this));
    m_states->AddState("faceplant", new StateFacePlant(*this));
    m_states->AddState("getflipped", new StateGetFlipped(*this));
    m_states->AddState("turn", new StateTurn(*this));
    m_states->AddState("assemble", new StateAssemble(*this));
    m_states->AddState("ride", new StateRide(*this));
    m_states->AddState("parachute", new StateParachute(*this));
    m_states->AddState("parachuteshoot", new StateParachuteShoot(*this));
    m_states->AddState("parachutealienride", new StateParachuteDuvevRideFreakout(*this));
    m_states->AddState("parachuteresistalienride", new StateParachuteResistDuvevRide(*this));
    // Other agents lack these names altogether. FindState returns null for them, and an order or
    // effect that names one finds no state to enter.
    if (m_role == kRoleJetpack || allRoles)
    {
        m_states->AddState("jetpackspawn", new StateJetpackSpawn(*this));
        m_states->AddState("jetpackidle", new StateJetpackIdle(*this));
        m_states->AddState("jetpackmove", new StateJetpackMove(*this));
        m_states->AddState("jetpackboostmove", new StateJetpackBoostMove(*this));
        m_states->AddState("jetpackshoot", new StateJetpackShoot(*this));
        m_states->AddState("jetpackalienride", new StateJetpackDuvevRideFreakout(*this));
        m_states->AddState("jetpackresistalienride", new StateJetpackResistDuvevRide(*this));
    }
}

void KyFbiStateMachineComponent::PostInitialize()
{
    SubscribePostTick(true);
    // Must come before BuildStates, which uses the role to choose the idle class and to decide on
    // the jetpack states.
    m_role = FindRole();
    BuildStates();
    ReserveGoreLists();
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = true;
        // Follows the gravity switch so that the scale is worked out with gravity already on.
        collision->UpdateGravityScale();
        // Without movement stats the collision component keeps the limits it has.
        if (const KyMovementStatsComponent* stats = GetMovementStats())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    KyEntityMessage prediction(FbiMsg::SetNonAuthoritativePrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    SendMsgToEntity(prediction);
}

void KyFbiStateMachineComponent::RemoveEntity()
{
    // Comes first, so that no post-tick pass can run on this component while its effects are being
    // let go.
    SubscribePostTick(false);
    // The emitter goes with the entity and takes its effects along.
    m_jetpackSmokeEffect = nullptr;
    m_timedEffect = nullptr;
    m_timedEffectTime = 0.0f;
    KyComponentBase::RemoveEntity();
}

// The states run first, so the effect timer, the flash and the network update work with what the
// states did in this same tick.
void KyFbiStateMachineComponent::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    if (m_timedEffect != nullptr)
    {
        m_timedEffectTime -= dt;
        if (m_timedEffectTime <= 0.0f)
            SetTimedEffect(nullptr, 0.0f);
    }
    UpdateHurtFlash(dt);
    UpdateNetwork();
}

// Holds at most one effect at a time: the previous one is taken off the emitter before the new one
// is stored. For that reason, never pass the effect that is already held, as it would be removed
// and then kept as a dangling entry. Null just ends the current effect and zeroes its time.
void KyFbiStateMachineComponent::SetTimedEffect(KyParticleEffect* effect, float seconds)
{
    if (m_timedEffect != nullptr)
    {
        const KyEntity* entity = FbiLiveEntity(m_owner);
        if (auto* emitter = entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr)
            emitter->RemoveEffect(m_timedEffect);
    }
    m_timedEffect = effect;
    m_timedEffectTime = effect != nullptr ? seconds : 0.0f;
}

void KyFbiStateMachineComponent::UpdateHurtFlash(float dt)
{
    // An orange flash that fades back to no tint.
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_graphic.Get(m_owner.IsValid() ? m_owner.Get() : nullptr),
                                                       m_hurtFlash, kHurtFlashFallPerSecond, dt);
}

// --- messages ------------------------------------------------------------------------

int32_t KyFbiStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    // The top state is read once, before any branch changes the stack. It is null while the stack
    // is empty, so each use below tests it.
    const uint32_t id = message.GetId();
    StateBase* top = GetTopState();
    if (id == FbiMsg::ControlMove)
    {
        if (const auto* move = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
        {
            // Copied, because the argument points into the sender's memory, and recorded even if
            // there is no state to take the order.
            m_net.current = *move;
            m_net.moveSeen = true;
            if (top != nullptr)
                top->OnControlMove(*move);
        }
        return kMsgResultHandled;
    }
    if (id == FbiMsg::ControlJump)
    {
        // The action is raised only when the state accepts the jump; a refused order is still
        // reported as handled.
        if (top != nullptr && top->OnControlJump())
            RaiseAction(kActionJump);
        return kMsgResultHandled;
    }
    if (id == FbiMsg::StartShoot)
    {
        // The shield guy carries no gun: an order to shoot finds nothing to fire.
        if (m_role == kRoleShieldGuy)
            return 0;
        return top != nullptr && top->OnStartShoot() ? kMsgResultHandled : 0;
    }
    if (id == FbiMsg::MoveTo)
    {
        // A target that is not a number is refused before it is stored, since m_jetpackTarget
        // outlives this message.
        const Math::KyVector2 point = KyControlEnemyMessage::GetMoveData(message).position;
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return 0;
        m_jetpackTarget = point;
        m_hasJetpackTarget = true;
        if (top != nullptr)
            top->OnMoveTo(point);
        return kMsgResultHandled;
    }
    if (id == FbiMsg::TriggerJetpackHitGround)
    {
        if (top != nullptr)
            top->OnJetpackHitGround();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::TackleCharge)
    {
        if (top != nullptr)
            top->OnTackleCharge();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::MeleeAttack)
    {
        if (top != nullptr)
            top->OnMeleeAttack();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::InformTeleport)
    {
        if (top != nullptr)
            top->OnTeleport();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::InformHurt)
        return HandleHurt(message);
    if (id == FbiMsg::InformDeath)
        return HandleDeath(message);
    if (id == FbiMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == FbiMsg::RequestMeleeAttackState)
    {
        // Senders may pass the label by pointer or by value; the pointer is tried first.
        if (const auto* label = message.GetPointerArgument<KyStringFixed<64>>())
            return HandleMeleeRequest(label->CStr());
        return HandleMeleeRequest(message.GetArgument<KyStringFixed<64>>().CStr());
    }
    if (id == FbiMsg::ApplyStatModifier)
        return ApplyShooterStat(message.GetPointerArgument<KyStatModifier>(), 1.0f, m_aimTimeDelta, m_shotsPerAttack);
    if (id == FbiMsg::DuvevRideStart)
    {
        // The peer whose alien mounted takes the agent over first. On a copy
        // mounted by another peer's rider (or none) the ride is the agent's
        // peer's to start: its ride-start update brings it here, after
        // whatever the agent did before (its shot).
        const KyEntityHandle rider = message.GetArgument<KyEntityHandle>();
        const KyEntity* owner = FbiLiveEntity(m_owner);
        const KyEntity* riding = FbiLiveEntity(rider);
        if (owner != nullptr && owner->GetAuthorityState() == kEntityAuthorityRemote)
        {
            if (riding == nullptr || riding->GetAuthorityState() == kEntityAuthorityRemote)
                return kMsgResultHandled;
            // After the request the ride starts within this same call.
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        }
        if (top != nullptr)
            top->OnDuvevRideStart();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::DuvevRideEnd)
    {
        // Copies take the message but leave the end of the ride to the peer with authority.
        if (KyStateMachineUtils::OwnerHasLocalAuthority(*this) && top != nullptr)
            top->OnDuvevRideEnd(message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::DuvevRideRequestMove)
    {
        const KyDuvevRideMessage::eRideMove code = message.GetArgument<KyDuvevRideMessage::eRideMove>();
        if (code == KyDuvevRideMessage::kRideMoveNone || top == nullptr)
            return 0;
        // The state learns only whether the rider's request was kRideMove1; it sees every other
        // move as false.
        return top->OnDuvevRideRequestMove(code == KyDuvevRideMessage::kRideMove1) ? kMsgResultHandled : 0;
    }
    if (id == FbiMsg::RequestGetFlipped)
        return HandleFlip(message);
    if (id == FbiMsg::RequestCanGetFlippedThrow)
    {
        // A jetpack agent being ridden still counts as alive here, whatever its health says.
        // HandleFlip makes the same exception, and the two must agree or an agent offered for a
        // throw would refuse it.
        const bool alive = KyStateMachineUtils::IsOwnerAlive(*this) || m_states->IsTopState("jetpackalienride");
        return m_allowFlipThrow && !OwnerHasArmor() && alive ? kMsgResultHandled : 0;
    }
    if (id == FbiMsg::StatusEffectRequestState)
        return HandleStatusEffect(message);
    if (id == FbiMsg::QueryDeathRequiresDeactivateColor)
    {
        // Set whichever way the answer goes, so a "no" is marked as answered as well.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_deathState.deactivateStatusColor ? kMsgResultHandled : 0;
    }
    if (id == FbiMsg::RequestExplodePush)
        return HandleExplodePush(message);
    if (id == FbiMsg::RequestZOrderChange)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Only noted here; HandlePostTick applies the depth.
        RequestZOrder(message.GetArgument<int32_t>());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::QueryCarryingEntity)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == FbiMsg::ControlSpawn)
    {
        // The AIs send the spawn record (KyControlEnemyMessage::Spawn); a bare
        // name is read too.
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        KyStringFixed<64> value = name != nullptr ? *name : message.GetArgument<KyStringFixed<64>>();
        if (value.IsEmpty())
            value = KyControlEnemyMessage::GetSpawnData(message).spawnName;
        // A name this agent lacks is dropped though the order counts as handled, for example
        // "jetpackspawn" on an agent built without the jetpack states.
        if (!value.IsEmpty() && FindState(value.CStr()) != nullptr)
            KyStateMachineUtils::GotoState(*m_states, value.CStr());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::QueryInvulnerability)
        return top != nullptr && top->IsInvulnerable() ? kMsgResultHandled : 0;
    if (id == FbiMsg::InformAuthPeer)
    {
        // Acts only on the change to 1. A repeated message must not wipe the network state
        // gathered since then. The authority value is written after the reset so that the reset
        // cannot undo it.
        if (message.GetArgument<int32_t>() == 1 && m_net.authority != 1)
        {
            m_net.Reset();
            m_net.authority = 1;
        }
        return kMsgResultHandled;
    }
    if (id == FbiMsg::SendShieldDamageState)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The "ride" state object is told directly, whether or not it is on top.
        if (auto* ride = static_cast<StateRide*>(FindState("ride")))
            ride->SetShieldDamage(message.GetArgument<float>(), message.GetResult<KyStringFixed<64>>().CStr());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::SpawnDrivingVehicle)
    {
        CheckSpawnVehicleRide(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::SetSpawnInfo)
    {
        // The info goes to the "spawn" state object itself, so it can be delivered while another
        // state is on top.
        if (auto* spawn = static_cast<StateSpawn*>(FindState("spawn")))
            return spawn->HandleSetSpawnInfoMessage(message.GetPointerArgument<KyEnemyCharacterSpawnInfo>(),
                                                    message.GetResult<bool>());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the ids HandleMessage compares against; keep the two in step when a branch is added or
// removed.
KY_DEFINE_HANDLED_MESSAGES(KyFbiStateMachineComponent, FbiMsg::ControlMove, FbiMsg::ControlJump, FbiMsg::StartShoot,
                           FbiMsg::MoveTo, FbiMsg::TriggerJetpackHitGround, FbiMsg::TackleCharge, FbiMsg::MeleeAttack,
                           FbiMsg::InformTeleport, FbiMsg::InformHurt, FbiMsg::InformDeath, FbiMsg::PostTick,
                           FbiMsg::RequestMeleeAttackState, FbiMsg::ApplyStatModifier, FbiMsg::DuvevRideStart,
                           FbiMsg::DuvevRideEnd, FbiMsg::DuvevRideRequestMove, FbiMsg::RequestGetFlipped,
                           FbiMsg::RequestCanGetFlippedThrow, FbiMsg::StatusEffectRequestState,
                           FbiMsg::QueryDeathRequiresDeactivateColor, FbiMsg::RequestExplodePush,
                           FbiMsg::RequestZOrderChange, FbiMsg::QueryCarryingEntity, FbiMsg::ControlSpawn,
                           FbiMsg::QueryInvulnerability, FbiMsg::InformAuthPeer, FbiMsg::SendShieldDamageState,
                           FbiMsg::SpawnDrivingVehicle, FbiMsg::SetSpawnInfo)

int32_t KyFbiStateMachineComponent::HandleHurt(const KyEntityMessage& message)
{
    m_hurtFlash = kHurtFlashStart;
    const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
    const Math::KyVector2 direction = info != nullptr ? info->direction : Math::KyVector2();
    // Directions that are not finite or are almost zero take the fallback below, which keeps bad
    // values out of the collision speed.
    const bool finite = std::isfinite(direction.x) && std::isfinite(direction.y);
    if (info != nullptr && finite && direction.x * direction.x + direction.y * direction.y > 0.000001f)
    {
        // The damage sets the strength within limits: 0.001 becomes 1/64, 50 becomes 10, and a
        // value that is not finite counts as 1.
        const float strength = std::isfinite(info->damage) ? std::clamp(info->damage, 1.0f / 64.0f, 10.0f) : 1.0f;
        // Damage 4 along (1, 0) gives a push of (6, 0). The vector is kept for later use, for
        // instance by HandleStatusEffect, which may scale it.
        m_hurtPush = Math::KyVector2(strength * direction.x * 1.5f, strength * direction.y * 1.5f);
        // Just the horizontal part moves the body, and only for agents set to slide when hit.
        if (KyComponentCollision* collision = GetCollision(); collision != nullptr && m_slideOnHit)
            collision->AddMoveSpeed(m_hurtPush.x);
    }
    else
    {
        // With no direction to go by, the push is a tiny one the way the agent faces. It is small
        // but not zero, so HandleStatusEffect can still stretch it to a minimum length.
        const KyEntity* entity = FbiLiveEntity(m_owner);
        const bool left = entity != nullptr && entity->GetScale().x < 0.0f;
        m_hurtPush = Math::KyVector2(left ? -1.0f / 64.0f : 1.0f / 64.0f, 0.0f);
    }
    // A hit that took health may make the agent flinch; a hit in the air
    // from a juggling weapon juggles it.
    if ((message.GetResult<uint32_t>() & KyDamageMessage::kInformHurtApplied) != 0)
        CheckFlinchState();
    if (info != nullptr)
        CheckJuggle(int32_t(info->sourceType), info->attacker);
    return kMsgResultHandled;
}

void KyFbiStateMachineComponent::CheckFlinchState()
{
    const KyEntity* entity = FbiLiveEntity(m_owner);
    // Written as a negated comparison so that a chance that is not a number is turned away along
    // with zero and negative ones. Copies never roll: the peer with authority decides.
    if (!(m_flinchChance > 0.0f) || m_flinchBlocked || entity == nullptr ||
        entity->GetAuthorityState() == kEntityAuthorityRemote || !KyGameEntityUtils::IsCollisionFlagSet(m_owner) ||
        IsDeadOrDying())
        return;
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // With a chance of 0.3 a roll of 0.25 flinches and one of 0.31 does not.
    if (random.RandUnit() > m_flinchChance)
        return;
    auto* flinch = static_cast<StateFlinch*>(FindState("flinch"));
    if (flinch == nullptr)
        return;
    // Picks variant 0, 1 or 2 from the non-deterministic generator, leaving the sequence of the
    // one used for the roll untouched. It is stored before the change so that the state starts
    // with it, and the same number goes into the flinch event.
    flinch->m_variant = int32_t(KyRandNonDetNumManager::GetInstance()->Draw() % 3);
    m_states->ChangeState("flinch", 0.0f, true);
    SetFlinchEvent(flinch->m_variant);
}

void KyFbiStateMachineComponent::CheckJuggle(int32_t damageKind, const KyEntityHandle& attacker)
{
    // Only damage kinds 1 and 2 juggle, and only an agent whose collision flag is clear and whose
    // juggle settings are valid.
    if ((damageKind != 1 && damageKind != 2) || m_juggleBlocked || !m_juggle.IsValid() ||
        KyGameEntityUtils::IsCollisionFlagSet(m_owner))
        return;
    const KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity == nullptr)
        return;
    // Several peers may see the same hit on their copies. Only the one where the attacker is not
    // remote claims the agent, so they do not compete for it. A copy that is already juggling is
    // left as it is.
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
    {
        const KyEntity* hitter = FbiLiveEntity(attacker);
        if (m_juggling || hitter == nullptr || hitter->GetAuthorityState() == kEntityAuthorityRemote)
            return;
        KyGameEntityUtils::RequestAuthorityChange(m_owner);
    }
    // A further hit prolongs the running juggle instead of entering the state again. If the flag
    // is set while another state is on top, the hit changes nothing.
    if (m_juggling)
    {
        if (auto* juggle = static_cast<StateJuggle*>(FindState("juggle")); juggle != nullptr && m_states->IsTopState("juggle"))
            juggle->Refresh(false);
        return;
    }
    if (FindState("juggle") != nullptr && !m_states->IsTopState("juggle"))
        m_states->ChangeState("juggle", 0.0f, true);
}

// Takes a vertical speed from the caller, with none of CheckJuggle's tests. The speed is stored
// before the state is entered or refreshed so that either path finds it. The refresh passes true
// here, where CheckJuggle passes false.
void KyFbiStateMachineComponent::ApplyJuggle(float verticalSpeed)
{
    m_juggleSpeed = verticalSpeed;
    auto* juggle = static_cast<StateJuggle*>(FindState("juggle"));
    if (juggle == nullptr)
        return;
    if (m_states->IsTopState("juggle"))
        juggle->Refresh(true);
    else
        m_states->ChangeState("juggle", 0.0f, true);
}

int32_t KyFbiStateMachineComponent::HandleDeath(KyEntityMessage& message)
{
    // A repeated death must not restart the death state or replace the killer.
    if (IsDeadOrDying())
        return kMsgResultHandled;
    // The killing damage may name the death to die (the armory's death
    // trigger of its weapon, e.g. a blast's "explosion").
    if (const auto* info = message.GetResult<KyInformDeathInfo*>(); info != nullptr && info->damageName != 0)
    {
        KyStringFixed<64> trigger;
        if (KyArmoryUtils::GetDeathTriggerForDamageSource(KyHash::FromValue(info->damageName),
                                                          eKyDamageSourceType(info->deathKind), trigger) &&
            !trigger.IsEmpty())
            m_recordedTrigger = KyHash::Compute(trigger.CStr());
    }
    const KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
    {
        // The death reaches a copy as soon as the authority's health says so,
        // ahead of the replay of what its agent did just before (a flinch
        // from the killing hit): the copy dies when the authority's death
        // event replays, or after a short wait when none comes.
        if (m_deathReplayed)
            m_deathReplayed = false;  // the authority's death event came first and was taken
        else if (!m_deferredDeath.pending)
            m_deferredDeath = {true, message.GetArgument<KyEntityHandle>(), kDeferredDeathTicks};
        return kMsgResultHandled;
    }
    StateBase* top = GetTopState();
    if (top != nullptr)
        top->OnDeath(message.GetArgument<KyEntityHandle>());
    // Reached only where the owner is not remote, so a copy never announces a death.
    m_deathToSend = true;
    return kMsgResultHandled;
}

// Carries out a copy's postponed death, either on the authority's event (fromEvent) or without
// one. If health spoke first, the wait is pending and the stored killer is used. If the event
// comes first, nothing is pending, m_deathReplayed is set and the killer is an empty handle.
void KyFbiStateMachineComponent::ApplyDeferredDeath(bool fromEvent)
{
    if (!m_deferredDeath.pending && !fromEvent)
        return;
    // The authority's death event ahead of the health that says so: the
    // copy dies now and lets the death it hears of next go by.
    m_deathReplayed = fromEvent && !m_deferredDeath.pending;
    // Taken out before the reset on the next step clears it.
    const KyEntityHandle killer = m_deferredDeath.killer;
    m_deferredDeath = DeferredDeath();
    // The bookkeeping above is settled even if the copy is already dying by another route.
    if (IsDeadOrDying())
        return;
    if (StateBase* top = GetTopState())
        top->OnDeath(killer);
}

// While a death is pending the health already says dead, but the copy's states must carry on as if
// alive until the death is applied.
bool KyFbiStateMachineComponent::IsAliveForStates() const
{
    return m_deferredDeath.pending || KyStateMachineUtils::IsOwnerAlive(*this);
}

int32_t KyFbiStateMachineComponent::HandleStatusEffect(KyEntityMessage& message)
{
    if (!KyStateMachineUtils::IsOwnerAlive(*this))
        return kMsgResultNotHandled;
    const bool activate = message.GetArgument<bool>();
    const KyStatusEffectStateChange* change = message.GetResult<const KyStatusEffectStateChange*>();
    if (change == nullptr)
        return kMsgResultHandled;
    const char* name = change->stateName.CStr();
    // Multiplies the last hurt push, then stretches it to a minimum length. With push (3, 4),
    // factor 0.5 and minimum 5, it becomes (1.5, 2) of length 2.5, is scaled by 2 and ends at (3,
    // 4) again. Unless both values are positive, nothing happens and the gore check is not set.
    auto scalePush = [&] {
        const float length = change->minMagnitude;
        const float factor = change->tumbleForce;
        if (!(length > 0.0f) || !(factor > 0.0f))
            return;
        m_hurtPush = Math::KyVector2(m_hurtPush.x * factor, m_hurtPush.y * factor);
        const float squared = m_hurtPush.x * m_hurtPush.x + m_hurtPush.y * m_hurtPush.y;
        if (squared > 0.0f && length * length > squared)
        {
            const float scale = length / std::sqrt(squared);
            m_hurtPush = Math::KyVector2(m_hurtPush.x * scale, m_hurtPush.y * scale);
        }
        m_tumbleGoreCheck = true;
    };
    const char* target = nullptr;
    // An effect either names a state of this agent directly or is "knockaway", which is no state
    // and is translated further down. Other unknown names are taken without effect.
    if (FindState(name) != nullptr)
    {
        // A juggled agent refuses these two, so that the juggle is not cut short.
        if (activate && m_juggling && (std::strcmp(name, "tumble") == 0 || std::strcmp(name, "flinch") == 0))
            return kMsgResultNotHandled;
        if (activate)
            scalePush();
        if (!activate && change->skipDeactivate)
            return kMsgResultHandled;
        // An effect that ends leads back to idle only if its state is still on top; an agent that
        // has since moved to something else is not pulled out of it. Starting an effect whose
        // state is already on top does not restart it.
        if ((activate && m_states->IsTopState(name)) || (!activate && !m_states->IsTopState(name)))
            return kMsgResultHandled;
        target = activate ? name : (m_role == kRoleJetpack ? "jetpackidle" : "idle");
    }
    else
    {
        if (!activate || std::strcmp(name, "knockaway") != 0)
            return kMsgResultHandled;
        if (m_juggling)
            return kMsgResultNotHandled;
        scalePush();
        if (m_role == kRoleJetpack)
        {
            // A jetpack agent is not knocked over: it sheds its rider and stays in its current
            // state.
            KyStateMachineUtils::ForceOffRider(m_owner);
            return kMsgResultHandled;
        }
        // The shield guy keeps his state as well; only the push has been scaled.
        if (m_role == kRoleShieldGuy)
            return kMsgResultHandled;
        // Agents that can flinch and have their collision flag set fall on their face; the rest
        // tumble.
        target = m_flinchChance > 0.0f && KyGameEntityUtils::IsCollisionFlagSet(m_owner) ? "faceplant" : "tumble";
        if (m_states->IsTopState(target))
            return kMsgResultHandled;
        // A rider is put off before the fall. The tumble instead withdraws the gore check that
        // scalePush may have just set.
        if (std::strcmp(target, "faceplant") == 0)
            KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2());
        else
            m_tumbleGoreCheck = false;
    }
    if (FindState(target) != nullptr)
        m_states->ChangeState(target, 0.0f, true);
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandleExplodePush(KyEntityMessage& message)
{
    const auto* data = message.GetPointerArgument<KyExplodePushData>();
    const KyEntity* entity = FbiLiveEntity(m_owner);
    // Agents proof against pushes report the message as not handled, unlike a push that comes out
    // as nothing, which returns 0.
    if (m_pushProof || m_ignoreExplodePush)
        return kMsgResultNotHandled;
    // Immunity to hazard pushes holds only while nobody rides the agent; with a rider on it the
    // push applies.
    if (m_ignoreHazardPush && data != nullptr && data->hazardpush && !KyDuvevRideMessage::GetDuvevRider(m_owner).IsValid())
        return kMsgResultNotHandled;
    if (entity == nullptr || data == nullptr)
        return kMsgResultNotHandled;
    auto* state = static_cast<StateExplodePush*>(FindState("explodepush"));
    if (state == nullptr)
        return 0;
    const KyComponentCollision* collision = GetCollision();
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // The result depends on the agent's position, the origin carried by the message and whether
    // the agent stands on the ground.
    const Math::KyVector2 raw =
        data->ComputePush(at, message.GetResult<Math::KyVector2>(), collision != nullptr && collision->IsOnGround());
    const Math::KyVector2 push(raw.x * m_explodePushForceMultiplier, raw.y * m_explodePushForceMultiplier);
    // Tested after scaling, so a multiplier of 0 switches pushes off: (2, 0) becomes (0, 0) and is
    // refused, while 0.5 gives (1, 0) and passes. Infinite or undefined pushes are refused too.
    if (!(push.x * push.x + push.y * push.y > 0.000001f) || !std::isfinite(push.x) || !std::isfinite(push.y))
        return 0;
    // Set before the change, so the state starts with this push and not with that of an earlier
    // blast.
    state->m_push = push;
    m_states->ChangeState("explodepush", 0.0f, true);
    // The push's particle rides on the agent for the push's particle time.
    if (!data->pushparticle.IsEmpty())
        SetTimedEffect(state->AttachParticle(data->pushparticle.CStr()), data->particleposttime);
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandleFlip(KyEntityMessage& message)
{
    // Matches the answer to RequestCanGetFlippedThrow: a ridden jetpack agent may be flipped even
    // when its health says dead.
    if (!m_states->IsTopState("jetpackalienride") && !KyStateMachineUtils::IsOwnerAlive(*this))
        return 0;
    const auto* data = message.GetResult<const KyDuvevRideMessage::tGetFlippedInfo*>();
    if (message.GetArgument<KyDuvevRideMessage::eGetFlippedMode>() != KyDuvevRideMessage::kGetFlippedByPlayer ||
        data == nullptr)
        return 0;
    const KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
    {
        // On a copy, only the peer where the flipping player is not remote claims the agent and
        // goes on. Elsewhere the message is taken and nothing changes.
        const KyEntity* flipper = FbiLiveEntity(data->flipper);
        if (flipper == nullptr || flipper->GetAuthorityState() == kEntityAuthorityRemote)
            return kMsgResultHandled;
        KyGameEntityUtils::RequestAuthorityChange(m_owner);
    }
    auto* flipped = static_cast<StateGetFlipped*>(FindState("getflipped"));
    if (flipped == nullptr)
        return 0;
    // All four values are handed over before the state is entered. They are copied out of the
    // message's record, which belongs to the sender.
    flipped->m_flipper = data->flipper;
    flipped->m_throw = data->launch;
    flipped->m_spins = data->value1;
    flipped->m_gravityPercent = data->value2;
    m_states->ChangeState("getflipped", 0.0f, true);
    RaiseReaction(kReactionFlipped);
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    // The top state goes first, so whatever it requests in this call is served below in the same
    // pass.
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    if (m_zOrderPending)
    {
        m_zOrderPending = false;
        m_owner.Get()->SetDepth(m_zOrder);
    }
    ServeJetpackSmoke();
    ServeDropGun();
    ServeDropParachute();
    if (m_footstepRequest)
    {
        // Cleared whatever follows: a step with no ground material, or on a material without a
        // walk particle, is dropped and not kept for later.
        m_footstepRequest = false;
        const KyComponentCollision* collision = GetCollision();
        const KyCollisionMaterial* material = collision != nullptr ? collision->GetContacts().m_groundMaterial : nullptr;
        if (material != nullptr && !material->m_walkParticle.IsEmpty())
        {
            const Math::KyVector3& at = m_owner.Get()->GetPosition();
            KyParticleUtil::SpawnEffect(material->m_walkParticle.CStr(), at.x, at.y, 0,
                                        "KyFbiStateMachineComponent::ProcessRequestFootStepParticle");
        }
    }
    return kMsgResultHandled;
}

void KyFbiStateMachineComponent::ServeJetpackSmoke()
{
    // One bit says that something changed and another what is wanted, so several switches between
    // two passes collapse into the last one: on and then off serves only the off.
    if ((m_bodyFlags & kBodySmokeChange) == 0)
        return;
    m_bodyFlags = uint8_t(m_bodyFlags & ~kBodySmokeChange);
    KyStateMachineUtils::SwitchOwnEffect(m_owner, (m_bodyFlags & kBodySmokeWanted) != 0, m_jetpackSmokeName,
                                         m_jetpackSmokeEffect, "KyFbiStateMachineComponent::HandlePostTickMessage");
}

void KyFbiStateMachineComponent::ServeDropGun()
{
    // Needs both the request and the gun. Clearing the two together makes sure the gun is thrown
    // once and that later requests are ignored.
    if ((m_bodyFlags & (kBodyDropGun | kBodyHoldsGun)) != (kBodyDropGun | kBodyHoldsGun))
        return;
    m_bodyFlags = uint8_t(m_bodyFlags & ~(kBodyDropGun | kBodyHoldsGun));
    const KyEntity* entity = FbiLiveEntity(m_owner);
    KySpawnDroppedGunMessage::tDroppedGunInfo gun;
    gun.offsetX = 0.0f;
    gun.offsetY = -0.5f;
    gun.values[0] = m_droppedGunVelocity.x;
    gun.values[1] = m_droppedGunVelocity.y;
    gun.layerOffset = 1;
    // A negative horizontal scale means the agent faces left.
    gun.facingLeft = entity != nullptr && entity->GetScale().x < 0.0f ? 1 : 0;
    KySpawnDroppedGunMessage::Send(m_owner, &gun);
}

int32_t KyFbiStateMachineComponent::HandleMeleeRequest(const char* label)
{
    const KyComponentCollision* collision = GetCollision();
    // Melee is for living agents standing on the ground; others report the request as not handled,
    // while a label that cannot be used gives 0.
    if (!KyStateMachineUtils::IsOwnerAlive(*this) || collision == nullptr || !collision->IsOnGround())
        return kMsgResultNotHandled;
    auto* melee = static_cast<StateMeleeAttack*>(FindState("meleeattack"));
    // The label must exist on the owner's graphic, so the state is never entered for an attack
    // that has no frames to play.
    if (melee == nullptr || label == nullptr || !KyGameEntityUtils::EntityHasFrameLabel(m_owner, label))
        return 0;
    // Stored before the change, so the state has its label when it starts.
    melee->m_attackLabel = label;
    m_states->ChangeState("meleeattack", 0.0f, false);
    return kMsgResultHandled;
}

