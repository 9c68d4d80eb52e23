// Rides and bites: an alien lands on an enemy (or another rideable character)
// and rides it, shows off on it, leaps and bites with the vampire ability, or
// bounces off a shield carrier it would have landed on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyGrenadeData.h"
#include "game/actors/IKyNetworkPosition.h"
#include "game/components/KyComponentInterface.h"

namespace KyRideStatesLocal
{
using Machine = KyCharacterStateMachineComponent;

constexpr uint32_t kRideMsgRidingStart = KyHash::Compute("RidingEnemyStart");
constexpr uint32_t kRideMsgRidingEnd = KyHash::Compute("RidingEnemyEnd");
constexpr uint32_t kRideMsgIsVehicle = KyHash::Compute("Vehicle.RequestIsVehicle");
constexpr uint32_t kRideMsgNonStationary = KyHash::Compute("DuvevIsNonStationary");
constexpr uint32_t kRideMsgLifeform = KyHash::Compute("GetLifeformType");
constexpr uint32_t kRideMsgForceArmorBreak = KyHash::Compute("CharacterForceArmorBreak");
constexpr uint32_t kRideMsgCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr uint32_t kRideMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kRideMsgAbilityDeactivated = KyHash::Compute("AbilityDeactivatedNotification");
constexpr uint32_t kRideMsgRidingOther = KyHash::Compute("DuvevRidingOtherDuvevReported");
constexpr uint32_t kRideMsgMountUpdate = KyHash::Compute("InformMountPositionUpdate");
constexpr uint32_t kRideMsgFlipRestricted = KyHash::Compute("QueryFlipEnabledInRestrictedLevel");
// Names the melee entry that gives the bite its sound, reach and life gain, and is also the attack
// name its damage is reported under.
constexpr const char* kRideChomp = "vampire_chomp";

// The sweep below the owner that finds something to ride.
constexpr uint16_t kRideSweepCategories = 0x120;
// Both offsets are subtracted from the owner's y, and y grows downward. For an owner at y 10 the
// sweep runs down from 9.6 to 9.8, and its radius comes from the tuning.
constexpr float kRideSweepTop = 0.4f;
constexpr float kRideSweepBottom = 0.2f;
// What blocks the view to a ride or bite target: what players collide with.
constexpr uint16_t kRideSightCategories = 16;
// One of the two bits in the ride sweep's 0x120, so a bite looks at fewer things than a ride does.
constexpr uint16_t kRideBiteCategories = 256;
constexpr int32_t kRideSweepHits = 32;
// The shield bounce: full speed within 0.375 of the carrier's centre, the base
// speed from 0.75 on.
constexpr float kBounceNear = 0.75f;
constexpr float kBounceFalloff = 0.375f;
constexpr float kBounceExtra = 1.4141998f;
constexpr float kBounceBase = 4.2426f;
// A ride the mount ends throws the rider off diagonally.
constexpr float kRideLostDiagonal = 0.7071f;
constexpr float kRideLostHorizontal = 6.0f;
constexpr float kRideLostVertical = -4.2426f;

// Asks a yes or no question where handling the message means yes. A missing or dead target counts
// as no.
bool RideAsk(const KyEntityHandle& target, uint32_t id)
{
    KyEntity* entity = target.Get();
    if (entity == nullptr || !entity->IsAlive())
        return false;
    KyEntityMessage message(id);
    return entity->HandleMessage(message) == kMsgResultHandled;
}

bool RideIsVehicle(const KyEntityHandle& mount) { return RideAsk(mount, kRideMsgIsVehicle); }

// An entity whose authority has been asked for already counts as local. This machine then acts for
// it at once, and UpdateMountAuthority stops asking.
bool RideIsLocal(const KyEntity* entity)
{
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

bool RideFacesLeft(const KyEntity* entity) { return entity != nullptr && entity->GetScale().x < 0.0f; }

// Nothing that stops a player (terrain, platforms) lies on the segment; the
// looker's own body does not count.
bool RideClearSight(const KyEntityHandle& looker, const Math::KyVector2& from, const Math::KyVector2& to)
{
    // One hit is enough to block the view. The looker's own body is left out because the line
    // starts at or near it and could be stopped there.
    struct Seen
    {
        bool blocked = false;
        bool OnHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
        {
            blocked = true;
            return false;
        }
    } seen;
    KyCollisionQueryRayCast query;
    query.m_callback.Set<&Seen::OnHit>(&seen);
    query.m_maskFilter = kRideSightCategories;
    if (b2Body* own = KyCollisionMessage::QueryPhysicsBody(looker))
        query.AddExcludedBody(own);
    query.RunQuery(from, to);
    return !seen.blocked;
}

Math::KyVector2 RidePosition(const KyEntity* entity)
{
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y) : Math::KyVector2();
}

// "QueryFlipEnabledInRestrictedLevel" to the subscribers about the bottom of
// the rider's mount chain: allowed unless someone answers false.
bool RideFlipAllowedInRestrictedLevel(const KyEntityHandle& rider)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return true;
    // Starts as allowed because subscribers need not answer. They write through the pointer to
    // this local, so an answer has to come during the send itself.
    bool allowed = true;
    KyEntityMessage ask(kRideMsgFlipRestricted);
    ask.SetArgument(KyCharacterUtils::GetBottomMount(rider));
    ask.SetResult<bool*>(&allowed);
    entities->SendMsgToSubscribers(ask);
    return allowed;
}

bool RideMeleeEntry(KyMeleeData& out) { return KyArmoryUtils::GetMeleeData(KyHash(kRideChomp), out); }
}  // namespace KyRideStatesLocal

namespace RSL = KyRideStatesLocal;
using Machine = KyCharacterStateMachineComponent;
using State = KyCharacterStateMachineComponent::StateBase;

// --- shared operations ------------------------------------------------------------------

int32_t State::QueryLifeform(const KyEntityHandle& target)
{
    // The target writes its kind into the local string. Any word other than the three below gives
    // kLifeformNone, and so does a missing or dead target; the bite code treats that as something
    // it cannot bite.
    KyEntity* entity = target.Get();
    if (entity == nullptr || !entity->IsAlive())
        return kLifeformNone;
    KyStringFixed<64> lifeform;
    KyEntityMessage message(RSL::kRideMsgLifeform);
    message.SetArgument<KyStringFixed<64>*>(&lifeform);
    entity->HandleMessage(message);
    if (lifeform == KyStringFixed<64>("organic"))
        return kLifeformOrganic;
    if (lifeform == KyStringFixed<64>("juice"))
        return kLifeformJuice;
    if (lifeform == KyStringFixed<64>("straw"))
        return kLifeformStraw;
    return kLifeformNone;
}

// Gives 0 for no mount, 1 for a mount that rides nothing and 2 for a mount that rides something
// itself. With A on B on C, A gets 2, B gets 1 and C gets 0.
int32_t State::GetMountKind() const
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle());
    if (!mount.IsValid())
        return 0;
    return KyCharacterUtils::GetMount(mount).IsValid() ? 2 : 1;
}

// True means the owner has been sent to shieldbounce, and the caller has to stop handling this
// target. False means the target carries no shield, or there is no owner, and nothing was changed.
bool State::BounceOffShield(KyEntity* owner, const KyEntityHandle& target)
{
    if (owner == nullptr ||
        !(KyShieldBatteryMessage::IsActiveTarget(target) || KyShieldBatteryMessage::IsAdoptingShieldBatteryFunctionality(target)))
        return false;
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        const KyEntity* carrier = target.Get();
        Math::KyVector2 push;
        if (carrier != nullptr)
        {
            const float distance = std::fabs(owner->GetPosition().x - carrier->GetPosition().x);
            // At distance 0.3 the factor is cut from 1.2 to 1 and the speed is about 5.66. At 0.5
            // the factor is about 0.67 and the speed about 5.19. From 0.75 on the speed stays at
            // 4.2426.
            const float f = std::clamp((RSL::kBounceNear - distance) / RSL::kBounceFalloff, 0.0f, 1.0f);
            const float speed = f * RSL::kBounceExtra + RSL::kBounceBase;
            // Sideways away from the carrier and up, with the same speed on both axes. An owner
            // exactly on the carrier's x goes left.
            push = Math::KyVector2(owner->GetPosition().x > carrier->GetPosition().x ? speed : -speed, -speed);
        }
        else
            push = Math::KyVector2(RSL::RideFacesLeft(owner) ? RSL::kBounceBase : -RSL::kBounceBase, -RSL::kBounceBase);
        collision->SetPushVelocity(push, &m_component->GetTuning().pushDecayTumble);
    }
    ChangeStateIfNotCurrent("shieldbounce");
    return true;
}

// Looks for something to ride under the owner and starts the ride with the first hit that passes.
// True means the mount link was made and the state change asked for. Remote copies are turned away
// here, as they get their rides from HandleRemoteRiding.
bool State::TryStartRide()
{
    KyEntity* owner = Owner();
    if (owner == nullptr || !m_component->QueryOwnerIsAlive() || m_component->IsRideDisabled() ||
        m_component->GetVisuals().extractTintTarget > 0.0f || !RSL::RideIsLocal(owner) ||
        m_component->FindState("ride") == nullptr)
        return false;
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(self);
    const Math::KyVector2 at = RSL::RidePosition(owner);
    KyHitSweepQuery sweep;
    sweep.m_extraHits = RSL::kRideSweepHits;
    sweep.Run(Math::KyVector2(at.x, at.y - RSL::kRideSweepTop), Math::KyVector2(at.x, at.y - RSL::kRideSweepBottom),
              m_component->GetTuning().checkRideRadius, RSL::kRideSweepCategories, 0, self);
    const bool network = KyGameEntityUtils::GetReplicationManager() != nullptr;
    for (const KyHitSweepQuery::tHit& hit : sweep.GetHits())
    {
        const KyEntity* candidate = hit.entity.Get();
        // The owner's own rider is passed over, since riding it would make a ring of two.
        if (candidate == nullptr || hit.entity.GetIndex() == rider.GetIndex() || !KyDuvevRideMessage::CanRide(hit.entity))
            continue;
        // A candidate that says it is on the move is skipped in a network game. Its own machine
        // puts the same question in HandleRemoteRideDeny and would refuse the ride, so this avoids
        // starting one that is soon taken back.
        if (network)
        {
            Math::KyVector2 position = at;
            KyEntityMessage moving(RSL::kRideMsgNonStationary);
            moving.SetArgument<const Math::KyVector2*>(&position);
            if (const_cast<KyEntity*>(candidate)->HandleMessage(moving) == kMsgResultHandled)
                continue;
        }
        const Math::KyVector2 target = RSL::RidePosition(candidate);
        // The target has to be lower than the owner, which means a larger y, and nothing solid may
        // lie between them.
        if (!(at.y < target.y) || !RSL::RideClearSight(self, at, target))
            continue;
        // A shield ends the whole search, even if later hits could be ridden. The result is false
        // because no ride began, though the owner's state has been sent to shieldbounce.
        if (BounceOffShield(owner, hit.entity))
            return false;
        // The link comes before the state change, because StateRide::OnEnter looks the mount up
        // and goes to idle when there is none.
        if (!KyCharacterUtils::Mount(self, hit.entity))
            return false;
        ChangeStateIfNotCurrent("ride");
        if (IsCurrentState("ride"))
            m_component->SnapNetworkPosition();
        if (IsCurrentState("ride") && RSL::RideIsLocal(owner))
        {
            // Numbers this ride so that a late refusal can be told from one for the present ride.
            // Zero is skipped when the counter wraps, as HandleRemoteRiding takes an id of 0 for
            // no number and sends no refusal for it.
            if (++m_component->m_rideCounter == 0)
                m_component->m_rideCounter = 1;
            KyCharacterUtils::SetRideId(self, m_component->m_rideCounter);
            KyGameEntityUtils::SendRemoteCharacterStateEvent(self, hit.entity, m_component->m_rideCounter, target);
        }
        return true;
    }
    return false;
}

// Works out the damage, adds the life gain and applies it all in one hit before the owner goes
// into the bite. The caller must have dealt with shield and armor first, since neither is looked
// at here.
void State::StartVampireBite(bool withDirection, int32_t lifeform, const KyEntityHandle& target)
{
    KyEntity* owner = Owner();
    const KyEntity* victim = target.Get();
    if (owner == nullptr || victim == nullptr)
        return;
    const KyVampireLeapSettings& leap = m_component->GetTuning().vampireLeap;
    float amount = 0.0f;
    // Juice and straw take a fixed amount from the tuning. For the rest the damage is the health
    // the target has left.
    if (lifeform == kLifeformJuice)
        amount = leap.juiceLifeformDamage;
    else if (lifeform == kLifeformStraw)
        amount = leap.strawLifeformDamage;
    else
    {
        float maximum = 0.0f;
        KyDamageMessage::QueryHealth(m_component->GetEntityHandle(), target, amount, maximum);
    }
    KyDamageMessage::tApplyDamageInfo info;
    KyEntityMessage recover(0);
    KyArmoryMessage::MakeQueryRecoverHealthModifiers(recover);
    // The owner's modifiers come first and the chomp entry adds to them: a lifesteal of 0.1 and
    // one of 0.2 give 0.3. Without a modifier answer or without the entry, that part adds nothing.
    if (owner->HandleMessage(recover) == kMsgResultHandled)
    {
        info.lifesteal = recover.GetArgument<float>();
        info.replenishLife = recover.GetResult<float>();
    }
    KyMeleeData chomp;
    if (RSL::RideMeleeEntry(chomp))
    {
        info.lifesteal += chomp.lifesteal;
        info.replenishLife += chomp.replenishlife;
        info.goreTypes = uint8_t(chomp.goretype);
    }
    Math::KyVector2 direction(RSL::RideFacesLeft(owner) ? -1.0f : 1.0f, 0.0f);
    if (withDirection)
    {
        const Math::KyVector2 from = RSL::RidePosition(owner), to = RSL::RidePosition(victim);
        Math::KyVector2 d(to.x - from.x, to.y - from.y);
        const float length = d.Length();
        // The unit vector is scaled on each axis by its own magnitude. For an offset of (3, 4) it
        // is (0.6, 0.8), and magnitudes of 10 and 5 make it (6, 4). A victim on the same spot has
        // no direction, so the facing set above stays.
        if (length > 1e-6f)
            direction = Math::KyVector2(d.x / length * leap.launchEnemyHorizMagnitude,
                                        d.y / length * leap.launchEnemyVertMagnitude);
    }
    info.victim = target;
    info.attacker = m_component->GetEntityHandle();
    info.attackName = KyHash(RSL::kRideChomp);
    info.sourceType = kDamageSourceVampireInstaKill;
    info.damage = amount;
    info.direction = direction;
    info.hitPoint = RSL::RidePosition(victim);
    info.showDamageNumber = true;
    KyDamageMessage::ApplyDamage(info);
    ChangeStateIfNotCurrent("vampirebite");
}

// Spends the bite on the target's armor. False means the target did not handle the request, and
// the caller goes on with an ordinary bite. True means the bite has already begun, so the caller
// must not start another.
bool State::TryArmorBreakBite(const KyEntityHandle& target, bool dismount)
{
    KyEntity* victim = target.Get();
    KyEntity* owner = Owner();
    if (victim == nullptr || owner == nullptr)
        return false;
    float armor = 0.0f;
    KyEntityMessage breakArmor(RSL::kRideMsgForceArmorBreak);
    breakArmor.SetArgument(m_component->GetEntityHandle());
    breakArmor.SetResult<float*>(&armor);
    if (victim->HandleMessage(breakArmor) != kMsgResultHandled)
        return false;
    KyUpdateStatsMessage::ArmorDamage(m_component->GetEntityHandle(), target, armor, true);
    if (dismount)
    {
        KyDuvevRideMessage::PostDuvevRideEnd(target, m_component->GetEntityHandle(), false);
        KyCharacterUtils::Dismount(m_component->GetEntityHandle(), target);
    }
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        const float recoil = m_component->GetTuning().vampireLeap.biteArmorHorz;
        // Pushes the owner back against its facing. This comes before the state change because the
        // bite's OnEnter reads the horizontal speed and scales it.
        collision->SetMoveVelocity(Math::KyVector2(RSL::RideFacesLeft(owner) ? recoil : -recoil, 0.0f));
    }
    ChangeStateIfNotCurrent("vampirebite");
    return true;
}

// --- ride -------------------------------------------------------------------------------

void Machine::StateRide::OnEnter(const char* previous)
{
    (void)previous;
    m_rideTarget = KyEntityHandle();
    m_riderFacesItself = false;
    m_flippedOff = false;
    m_pendingFlipDirection = 0;
    m_pendingFlipAim = 0;
    m_authorityRequestTimer = kAuthorityRequestFirst;
    m_lastMoveDirection = 0;
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    // The ride state does not make the mount link itself; whoever changes to it has to call Mount
    // first. Without a link nothing below is switched off, and the owner goes to idle.
    if (!mount.IsValid())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyCharacterStateMachineComponent::StateRide::OnEnter",
              "Tried to mount invalid entity");
        ChangeStateIfNotCurrent("idle");
        return;
    }
    // False when the show-off pose runs this code, so that the ride animation does not replace the
    // pose.
    if (m_playRideAnim)
        PlayAnim("alienride", false, false);
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        // The mount now moves the owner, so its own volume, ground probe and push are taken out of
        // play. EndRide puts the same volumes and mask bits back, and a change to one list needs
        // the same change in the other.
        collision->SetMainVolumeEnabled(false);
        collision->SetGroundProbeEnabled(false);
        collision->SetPushVelocity(Math::KyVector2(0.0f, 0.0f), nullptr);
        collision->GetInterface().SetVolumeMaskBits(1, 0x200, false);
        collision->GetInterface().SetVolumeMaskBits(0, 2, false);
    }
    m_component->m_fallOnlyToTerrain = false;
    KyDuvevRideMessage::Start(mount, self);
    SendToOwner("RidingEnemyStart");
    m_component->m_jumpsUsed = 0;
    m_component->m_downShotAllowed = true;
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->ResetSprint();
    m_component->EndLowerGravity();
    if (RSL::RideIsVehicle(mount))
    {
        SetSilhouetteActive(false);
        m_component->SetPushBlockFlags(8, true);
    }
    // Kept as a member because EndRide needs the bottom of the stack at a time when the link to
    // the mount may be gone. Tick brings it up to date.
    m_rideTarget = KyCharacterUtils::GetBottomMount(self);
}

void Machine::StateRide::Tick(float dt)
{
    UpdateGunArm();
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    if (mount.IsValid())
    {
        const KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(mount);
        m_rideTarget = bottom.IsValid() ? bottom : mount;
        if (KyGameEntityUtils::IsPlayerEntity(mount))
        {
            KyEntityMessage report(RSL::kRideMsgRidingOther);
            report.SetArgument(dt);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                entities->SendMsgToSubscribers(report);
        }
    }
    // The mount may have died, gone or begun to refuse its rider. OnMountLost goes first, which
    // lets the show-off pose carry on without a mount instead of tumbling.
    if (!KyDuvevRideMessage::CanContinueRide(mount, self))
    {
        if (OnMountLost())
            return;
        m_component->StartRemoteRideGuard();
        // Throws the owner backward: one that faces left gets a push of about (4.24, -4.24), to
        // the right and up.
        const float d = RSL::RideFacesLeft(Owner()) ? RSL::kRideLostDiagonal : -RSL::kRideLostDiagonal;
        if (!IsCurrentState("extract"))
        {
            // The push has to be stored before the change to tumble, so that the state finds it on
            // entry.
            if (auto* tumble = static_cast<StateTumble*>(m_component->FindState("tumble")))
                tumble->m_startPush = Math::KyVector2(d * RSL::kRideLostHorizontal, RSL::kRideLostVertical);
            m_component->ChangeState("tumble");
            m_component->SnapNetworkPosition();
        }
        return;
    }
    const KyEntityHandle rider = KyCharacterUtils::GetRider(self);
    // A rider that is also somewhere below the owner closes the stack into a ring, in which each
    // member would wait for the one under it to move. The owner gets off, and the ride delay keeps
    // it from landing straight back.
    if (rider.IsValid() && KyCharacterUtils::IsInMountChain(self, rider))
    {
        ChangeStateIfNotCurrent("idle");
        m_component->DisableRideFor(kRideEndDisableTime);
        m_component->StartRemoteRideGuard();
    }
}

// Places the owner on its mount's anchor for this tick and takes over the mount's depth and
// rotation. False means the ride cannot go on. Nothing has been moved by then, and ending the ride
// is left to the caller.
bool Machine::StateRide::HandleRideUpdateFromMount(float dt)
{
    KyEntity* owner = Owner();
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    KyDuvevRideMessage::tMountRideInfo info;
    if (owner == nullptr || !KyDuvevRideMessage::QueryMountRideInfo(mount, &info))
        return false;
    const Math::KyVector2 point(info.anchorX, info.anchorY);
    const Math::KyVector2 at = RSL::RidePosition(owner);
    const float dx = point.x - at.x, dy = point.y - at.y;
    // Applies to a local rider on a mount that another machine runs. The distance is compared
    // squared, which saves the root.
    if (RSL::RideIsLocal(owner) && !RSL::RideIsLocal(mount.Get()) && dx * dx + dy * dy > kMaxRemoteMountDistanceSq)
    {
        // The mount's copy lags behind on a slow network: the ride ends there,
        // which is no fault of this machine.
        KyLog(kLogWarning, g_logChannelDefault, "KyCharacterStateMachineComponent::StateRide::HandleRideUpdateFromMount",
              "Network Abort Mount - too far away");
        return false;
    }
    if (info.updateRiderFacing)
        m_component->FaceSide(info.scaleX >= 0.0f ? 2 : 1, owner);
    // Tells OnControlMove where the input goes: a rider that faces by itself turns on the spot,
    // otherwise the direction is passed on to the mount.
    m_riderFacesItself = !info.updateRiderFacing;
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->SetVerticalSpeed(0.0f);
        collision->SetGroundProbeEnabled(false);
    }
    Visuals& v = m_component->GetVisuals();
    v.depth = info.depth - 1;
    v.depthPending = true;
    owner->SetRotation(info.rotation);
    Math::KyVector2 target = point;
    // A remote copy moves toward the anchor by at most the follow speed times dt, which hides
    // jumps between network updates. A local rider is put right on the anchor.
    if (!RSL::RideIsLocal(owner))
    {
        const float length = std::sqrt(dx * dx + dy * dy);
        const float step = kRemoteFollowSpeed * dt;
        if (length > step && length > 0.0f)
            target = Math::KyVector2(at.x + dx / length * step, at.y + dy / length * step);
    }
    owner->Teleport(target, false);
    const KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(self);
    KyEntityMessage onGround(RSL::kRideMsgIsOnGround);
    // Ends the weakening that StateFlipDuvev applies to flips in a row: once the bottom of the
    // stack stands on the ground, the next flip has its full speed again.
    if (KyEntity* below = bottom.Get(); below != nullptr && below->HandleMessage(onGround) == kMsgResultHandled)
        m_component->m_flipSpeedFactor = 1.0f;
    // Sent after the teleport, so the rider above reads the new anchor and the stack moves as one
    // within the tick.
    if (KyEntity* rider = KyCharacterUtils::GetRider(self).Get())
    {
        KyEntityMessage update(RSL::kRideMsgMountUpdate);
        update.SetArgument(dt);
        rider->HandleMessage(update);
    }
    return true;
}

void Machine::SnapNetworkPosition()
{
    IKyNetworkPosition* position = KyFindComponentInterface<IKyNetworkPosition>(GetEntity());
    if (position == nullptr)
        return;
    position->IncrementSynchIndex();
    position->BoostCorrection();
}

void Machine::SetDropInVerticalSmoothing(bool on)
{
    if (IKyNetworkPosition* position = KyFindComponentInterface<IKyNetworkPosition>(GetEntity()))
        position->SetSyncVerticalVelocity(on);
}

// --- rides asked for by other machines ----------------------------------------------

bool Machine::HasRideRequest(const KyEntityHandle& other, uint32_t id) const
{
    for (const RideRequestSlot& slot : m_rideRequests)
        if (slot.other.IsValid() && slot.other.GetIndex() == other.GetIndex() && slot.id == id)
            return true;
    return false;
}

// Keeps one slot for each other character, and a newer number replaces the older one. The free
// slot is used after the full search, since an entry for the same character may come later in the
// table. With the table full it returns false and keeps nothing.
bool Machine::StoreRideRequest(const KyEntityHandle& other, uint32_t id)
{
    RideRequestSlot* free = nullptr;
    for (RideRequestSlot& slot : m_rideRequests)
    {
        if (slot.other.IsValid() && slot.other.GetIndex() == other.GetIndex())
        {
            slot.id = id;
            return true;
        }
        if (free == nullptr && !slot.other.IsValid())
            free = &slot;
    }
    if (free == nullptr)
        return false;
    free->other = other;
    free->id = id;
    return true;
}

void Machine::FreeRideRequest(const KyEntityHandle& other)
{
    for (RideRequestSlot& slot : m_rideRequests)
        if (slot.other.IsValid() && slot.other.GetIndex() == other.GetIndex())
            slot = RideRequestSlot();
}

// The steps by which a mount's machine takes back a ride that another machine began. Kind 0
// reports the landing to the mount, kind 1 brings the refusal to the rider, and kind 2 drops a
// kept request.
int32_t Machine::HandleRemoteRideDeny(const KyDuvevRideMessage::tRemoteRideDenyStationaryInfo& info)
{
    const KyEntityHandle self = GetEntityHandle();
    const uint32_t id = uint32_t(info.rideNumber);
    switch (info.kind)
    {
    // Here info.mount names the character that landed, not a mount. The position is checked
    // because a value that is not finite cannot be compared with anything.
    case 0:
    {
        // Another machine's alien landed on this one: a character of this
        // machine that is on the move refuses it.
        if (KyGameEntityUtils::GetReplicationManager() == nullptr || !IsOwnerLocal() ||
            !std::isfinite(info.position.x) || !std::isfinite(info.position.y))
            return kMsgResultNotHandled;
        Math::KyVector2 position = info.position;
        KyEntityMessage moving(RSL::kRideMsgNonStationary);
        moving.SetArgument<const Math::KyVector2*>(&position);
        // Not handling the question means this character stands still, and the ride is left alone.
        if (HandleMessage(moving) != kMsgResultHandled)
            return kMsgResultNotHandled;
        StoreRideRequest(info.mount, id);
        // To the rider's machine: this mount refused it.
        KyGameEntityUtils::SendRemoteRideDenyStationary(info.mount, self, id, 0);
        return kMsgResultHandled;
    }
    case 1:
    {
        // The mount's machine refused this machine's latest ride.
        if (!IsOwnerLocal())
            return kMsgResultHandled;
        const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
        const bool riding = IsStateActiveOrPending("ride");
        // The refusal counts if it names the present mount and the latest ride. If ride 7 is
        // refused after the player has already begun ride 8, the numbers differ and ride 8 goes
        // on. The answer below is sent in either case.
        if (mount.IsValid() && mount.GetIndex() == info.mount.GetIndex() && id == m_rideCounter && riding &&
            QueryOwnerIsAlive())
        {
            ChangeState("idle");
            KyDuvevRideMessage::PostDuvevRideEnd(mount, self, false);
            KyCharacterUtils::Dismount(self, mount);
            // Without the delay the owner, still above the mount, could land on it again at once.
            DisableRideFor(1.0f);
        }
        // To the mount's machine: this rider took the refusal.
        KyGameEntityUtils::SendRemoteRideDenyStationary(self, info.mount, id, 1);
        return kMsgResultHandled;
    }
    case 2:
        if (KyEntity* rider = info.mount.Get(); rider != nullptr && RSL::RideIsLocal(rider))
            FreeRideRequest(info.mount);
        return kMsgResultHandled;
    default:
        return kMsgResultHandled;
    }
}

// Brings the remote copy of a rider in line with the mount its own machine reports. An invalid
// mount means the ride is over. A report that matches the present state does nothing, so it may
// arrive many times.
void Machine::HandleRemoteRiding(const KyEntityHandle& mount, uint32_t id)
{
    const KyEntityHandle self = GetEntityHandle();
    const KyEntityHandle current = KyCharacterUtils::GetMount(self);
    if (mount.IsValid() == current.IsValid() && (!mount.IsValid() || mount.GetIndex() == current.GetIndex()))
        return;
    if (mount.IsValid())
    {
        const bool online = KyGameEntityUtils::GetReplicationManager() != nullptr;
        // The owner must not already be below the reported mount, or the new link would close a
        // ring. In a network game that case is answered with a severed ride further down.
        if (!KyCharacterUtils::IsInMountChain(mount, self))
        {
            if (KyDuvevRideMessage::CanRide(mount))
            {
                // A ride this machine already refused stays refused.
                if (online && HasRideRequest(mount, id))
                    return;
                // As in TryStartRide, the link comes before the state change because
                // StateRide::OnEnter depends on it.
                if (KyCharacterUtils::Mount(self, mount))
                {
                    ChangeState("ride");
                    return;
                }
            }
            // The ride could not be set up here. The refusal is left to the machine that runs the
            // mount, and it is kept so that the same number is turned down at once next time.
            if (RSL::RideIsLocal(mount.Get()) && id != 0)
            {
                StoreRideRequest(mount, id);
                KyGameEntityUtils::SendRemoteRideDenyStationary(self, mount, id, 0);
            }
            return;
        }
        if (online)
            KyGameEntityUtils::SendRemoteRideSevered(self, mount);
        return;
    }
    ChangeState("fall");
    KyDuvevRideMessage::PostDuvevRideEnd(current, self, false);
    KyCharacterUtils::Dismount(self, current);
}

// The common way out when the mount can no longer place the owner: idle, a short time without
// rides so that it is not caught again at once, and the remote ride guard.
void Machine::StateRide::AbandonRide()
{
    ChangeStateIfNotCurrent("idle");
    m_component->DisableRideFor(kRideEndDisableTime);
    m_component->StartRemoteRideGuard();
}

// The way a rider higher up in a stack gets moved: its mount sends the update once it has been
// placed itself. PostTick does not move such a rider.
void Machine::StateRide::OnMountPositionUpdate(float dt)
{
    if (!HandleRideUpdateFromMount(dt))
    {
        m_component->StartRemoteRideGuard();
        m_component->DisableRideFor(kRideEndDisableTime);
        ChangeStateIfNotCurrent("idle");
    }
}

// Lets the machine of a vehicle's rider take the vehicle over. The timer starts again when a
// request goes out, not when a condition fails, so a vehicle that qualifies after it has run out
// is asked for on the next tick.
void Machine::StateRide::UpdateMountAuthority(float dt)
{
    m_authorityRequestTimer -= dt;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle());
    if (m_authorityRequestTimer > 0.0f || !RSL::RideIsLocal(Owner()) || RSL::RideIsLocal(mount.Get()) ||
        !RSL::RideIsVehicle(mount))
        return;
    m_authorityRequestTimer = kAuthorityRequestInterval;
    KyGameEntityUtils::RequestAuthorityChange(mount);
}

void Machine::StateRide::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle());
    // OnControlMove stores the flip and it is carried out here. A mount that allows a flip is
    // heaved, and otherwise one that can be thrown is thrown.
    if (m_pendingFlipDirection != 0 && mount.IsValid())
    {
        if (KyDuvevRideMessage::RequestCanFlipRide(mount) && RSL::RideIsLocal(Owner()))
        {
            // In a level without glow the bottom mount may forbid the flip.
            if (!m_component->m_levelWithoutGlow || RSL::RideFlipAllowedInRestrictedLevel(m_component->GetEntityHandle()))
            {
                // Tells EndRide to leave the mount link alone. Both flip states look the mount up
                // in OnEnter and take it apart themselves; without the link they would go straight
                // to idle.
                m_flippedOff = true;
                ChangeStateIfNotCurrent("flipalien");
                return;
            }
            m_pendingFlipDirection = 0;
        }
        else if (KyDuvevRideMessage::RequestCanGetFlippedThrow(mount))
        {
            if (auto* flip = static_cast<StateFlipEnemy*>(m_component->FindState("flipenemy")))
            {
                // Side and aim are handed over before the change, since StateFlipEnemy works out
                // its launch on entry.
                flip->m_side = m_pendingFlipDirection;
                flip->m_aim = m_pendingFlipAim;
            }
            m_flippedOff = true;
            ChangeStateIfNotCurrent("flipenemy");
            return;
        }
        // A press that the mount refuses is dropped, not tried again on each tick until it works.
        m_pendingFlipDirection = 0;
    }
    const int32_t kind = GetMountKind();
    // The mount rides something itself, so its own update will move the owner through
    // OnMountPositionUpdate. Moving it here as well could use an anchor that is about to change.
    if (kind == 2)
        return;
    if (kind == 1 && HandleRideUpdateFromMount(dt))
    {
        UpdateMountAuthority(dt);
        return;
    }
    AbandonRide();
}

void Machine::StateRide::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    KyEntity* owner = Owner();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle());
    if (!mount.IsValid())
        return;
    if (move.move != 0 && move.move != m_lastMoveDirection)
        SendMoveActionMetric();
    // The two numberings run opposite ways: move 1 becomes kRideMove2 and move 2 becomes
    // kRideMove1. No direction is passed on as well, so the mount learns that the stick was let
    // go.
    if (!m_riderFacesItself)
        KyDuvevRideMessage::PostRequestMove(mount, move.move == 1   ? KyDuvevRideMessage::kRideMove2
                                                   : move.move == 2 ? KyDuvevRideMessage::kRideMove1
                                                                    : KyDuvevRideMessage::kRideMoveNone);
    else
        m_component->FaceSide(move.move, owner);
    // On a vehicle a roll gets the rider off instead of flipping the mount, so this comes before
    // the flip below.
    if (move.roll != 0 && RSL::RideIsVehicle(mount))
    {
        m_component->ClearRemoteRideGuard();
        m_component->FaceSide(move.roll, owner);
        ChangeStateIfNotCurrent("roll");
        return;
    }
    if (move.roll != 0 && m_pendingFlipDirection == 0 && m_component->m_flipCooldown <= 0.0f)
    {
        // A held direction decides the side and the roll's own is used without one: roll 2 with
        // move 1 gives 1. Once stored, it stays until PostTick has dealt with it, and further
        // presses do not change it.
        m_pendingFlipDirection = move.move == 0 ? move.roll : (move.move == 1 ? 1 : 2);
        m_pendingFlipAim = move.vertical;
    }
    m_lastMoveDirection = move.move;
}

void Machine::StateRide::OnControlJump(bool dropDown)
{
    const KyCharacterTuning& tuning = m_component->GetTuning();
    const char* target = dropDown ? "dropdown" : "jump";
    const float disable = dropDown ? tuning.rideDropDisableTime : tuning.rideJumpDisableTime;
    // A jump takes the mount's speed along, while dropping down does not. The value is copied now
    // because leaving the state cuts the link to the mount.
    if (!dropDown)
    {
        KyEntityMessage velocity(RSL::kRideMsgCachedVelocity);
        KyEntity* mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle()).Get();
        if (mount != nullptr && mount->HandleMessage(velocity) == kMsgResultHandled)
        {
            if (const auto* pushed = velocity.GetPointerArgument<Math::KyVector2>())
            {
                m_component->m_pendingJumpPush = *pushed;
                m_component->m_pendingJumpPushSet = true;
            }
        }
    }
    // Keeps the owner from landing on the mount it is just leaving. The guard is cleared here
    // because the player chose to get off; rides that are lost start it instead.
    if (disable > 0.0f)
        m_component->DisableRideFor(disable);
    m_component->ClearRemoteRideGuard();
    ChangeStateIfNotCurrent(target);
}

// On a mount that can be bitten the bite happens right here without a leap. Armor is tried first,
// and a mount that has it loses the armor instead of taking the bite's damage.
bool Machine::StateRide::OnRequestLeapKill()
{
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    const int32_t lifeform = mount.IsValid() ? QueryLifeform(mount) : kLifeformNone;
    if (lifeform == kLifeformNone)
    {
        ChangeStateIfNotCurrent("leapkill");
        return true;
    }
    if (TryArmorBreakBite(mount, true))
        return true;
    // The owner gets off before the damage is dealt, so a mount that dies from it no longer
    // carries anyone. With no leap there is no direction to measure, and the bite uses the owner's
    // facing.
    KyDuvevRideMessage::PostDuvevRideEnd(mount, self, false);
    KyCharacterUtils::Dismount(self, mount);
    StartVampireBite(false, lifeform, mount);
    return true;
}

bool Machine::StateRide::OnRequestShowOffPose()
{
    ChangeStateIfNotCurrent("rideshowoffpose");
    return true;
}

void Machine::StateRide::OnExtract()
{
    // The bottom of the stack decides, so an alien on an alien on an enemy cannot be extracted
    // either.
    const KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(m_component->GetEntityHandle());
    if (bottom.IsValid() && !KyGameEntityUtils::IsPlayerEntity(bottom))
        return;  // an alien on an enemy cannot be extracted
    ChangeStateIfNotCurrent("extract");
}

// Ends the ride for both ride states: it moves the owner clear, cuts the link unless a flip needs
// it, and gives back what OnEnter switched off. The free spot is looked for first, while the
// target and the owner are still where the ride left them.
void Machine::StateRide::EndRide(const char* next)
{
    KyEntity* owner = Owner();
    const KyEntityHandle self = m_component->GetEntityHandle();
    const KyCharacterTuning& tuning = m_component->GetTuning();
    // Out of whatever the ride carried the owner into.
    const KyEntity* target = m_rideTarget.Get();
    Math::KyVector2 centre;
    const KyComponentCollision* body = m_component->GetCollision();
    if (owner != nullptr && target != nullptr && body != nullptr && body->GetInterface().GetVolumeCenter(true, 1, centre))
    {
        const Math::KyVector2 from = RSL::RidePosition(target);
        Math::KyVector2 d(centre.x - from.x, centre.y - from.y);
        const float length = d.Length();
        // If both points are the same there is no direction to search in, and the owner stays
        // where it is.
        if (length >= 1e-6f)
        {
            d = Math::KyVector2(d.x / length, d.y / length);
            const float radius = tuning.checkDismountRadius;
            KyQueryAttackRayCast ray;
            Math::KyVector2 hit;
            // The ray runs from the ride target through the body's centre and one radius on. If it
            // is stopped, the owner is set two radii before that point. With radius 0.5, a target
            // at y 10 and the centre at 8, the ray ends at 7.5; stopped at 8.2, it puts the owner
            // at 9.2.
            if (ray.FindTargets(from, Math::KyVector2(centre.x + d.x * radius, centre.y + d.y * radius),
                                d.y < 0.0f ? 3 : 7, self) &&
                ray.GetStopPoint(hit))
                owner->Teleport(Math::KyVector2(hit.x - d.x * 2.0f * radius, hit.y - d.y * 2.0f * radius), false);
        }
    }
    if (!m_flippedOff)
    {
        const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
        KyDuvevRideMessage::PostDuvevRideEnd(mount, self, true);
        KyCharacterUtils::Dismount(self, mount);
        // A tumble is how a lost mount throws its rider off, so the owner may get a moment without
        // damage, as long as the tuning sets.
        if (next != nullptr && std::strcmp(next, "tumble") == 0 && tuning.exitRideIntoTumbleInvincible > 0.0f)
            m_component->AddInvulnerability(tuning.exitRideIntoTumbleInvincible, true);
    }
    SendToOwner("RidingEnemyEnd");
    if (owner != nullptr)
        owner->SetRotation(0.0f);
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->SetMainVolumeEnabled(true);
        collision->SetGroundProbeEnabled(true);
        collision->GetInterface().SetVolumeMaskBits(1, 0x200, true);
        collision->GetInterface().SetVolumeMaskBits(0, 2, true);
    }
    // Both are set back without asking what was ridden. OnEnter changes them for vehicles, but by
    // now the mount may be gone and could not be asked.
    SetSilhouetteActive(true);
    m_component->SetPushBlockFlags(8, false);
}

void Machine::StateRide::OnExit(const char* next)
{
    m_playRideAnim = true;
    // The pose keeps the mount link and the collision settings, and its OnEnter runs the ride's
    // OnEnter again. Ending the ride here would leave it without a mount.
    if (next != nullptr && std::strcmp(next, "rideshowoffpose") == 0)
        return;  // the ride goes on
    EndRide(next);
}

// --- rideshowoffpose ----------------------------------------------------------------------

void Machine::StateRideShowOff::OnEnter(const char* previous)
{
    // Has to be cleared before the ride's OnEnter runs, which would otherwise start the ride
    // animation over the pose.
    m_playRideAnim = false;
    PlayAnim("pose", false, false);
    StateRide::OnEnter(previous);
    m_component->m_controlDisabled = true;
    m_component->ResetSprint();
}

bool Machine::StateRideShowOff::OnMountLost()
{
    // Takes the place of the tumble: the pose goes on without the mount. True tells
    // StateRide::Tick that the loss has been dealt with.
    ChangeStateIfNotCurrent("showoffpose");
    return true;
}

void Machine::StateRideShowOff::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    // When the pose is over the owner goes back to riding if it still has a mount. The paths that
    // keep the ride return early, so the two calls at the end are reached when it is over.
    if (IsAnimOnLastFrame())
    {
        if (GetMountKind() != 0)
        {
            ChangeStateIfNotCurrent("ride");
            return;
        }
        ChangeStateIfNotCurrent("idle");
    }
    else if (HandleRideUpdateFromMount(dt))
    {
        UpdateMountAuthority(dt);
        return;
    }
    else
        ChangeStateIfNotCurrent("showoffpose");
    m_component->DisableRideFor(kRideEndDisableTime);
    m_component->StartRemoteRideGuard();
}

void Machine::StateRideShowOff::OnExit(const char* next)
{
    // Going back to ride ends the ability but keeps the mount. Going to showoffpose ends the ride
    // but not the ability, as the pose is still running. Any other state ends both.
    const bool backToRide = next != nullptr && std::strcmp(next, "ride") == 0;
    const bool toPose = next != nullptr && std::strcmp(next, "showoffpose") == 0;
    if (!toPose)
    {
        KyEntityMessage done(RSL::kRideMsgAbilityDeactivated);
        done.SetArgument(true);
        m_component->SendMsgToEntity(done);
    }
    m_component->m_controlDisabled = false;
    if (backToRide)
        return;
    m_playRideAnim = true;
    EndRide(next);
}

// --- vampirebite -----------------------------------------------------------------------------

void Machine::StateVampireBite::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("vampbite", false, false);
    // These flags, together with the drop-down one, hold until KyRideEndBite takes them back in
    // OnExit. One that is added here needs its reset there.
    m_component->m_diveAvailable = false;
    m_component->m_downShotAllowed = false;
    m_component->m_shootDirectionOverride = true;
    m_component->m_headClipsFrozen = true;
    m_component->m_headLookDisabled = true;
    m_component->m_controlDisabled = true;
    KyComponentCollision* collision = m_component->GetCollision();
    if (collision != nullptr)
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    KyMeleeData chomp;
    if (RSL::RideMeleeEntry(chomp) && !chomp.sound.IsEmpty())
    {
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                         chomp.sound.CStr(), true, false, false);
    }
    // Read before the speed is replaced below and sent on unscaled. With a speed of 4 and a
    // multiplier of 0.5 the owner goes on at 2, while the message carries 4.
    const float horizontal = m_component->GetMoveVelocityX();
    if (m_component->IsOwnerLocal())
    {
        KyEntityMessage replicate(KyHash::Compute("PlayerControl.RequestRemoteVampireBiteState"));
        replicate.SetArgument(horizontal);
        m_component->SendMsgToEntity(replicate);
    }
    if (collision != nullptr)
    {
        const KyVampireLeapSettings& leap = m_component->GetTuning().vampireLeap;
        collision->SetMoveVelocity(Math::KyVector2(leap.biteHorzMult * horizontal, leap.biteVert));
    }
}

void Machine::StateVampireBite::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    // Keeps the clip on its last frame so that PostTick finds it there and can choose between
    // landing and falling.
    HoldAnimOnLastFrame();
}

void Machine::StateVampireBite::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused || !IsAnimOnLastFrame())
        return;
    if (m_component->IsOwnerOnGround())
        Land();
    else
        ChangeStateIfNotCurrent("fall");
}

// The common end of the bite and the leap.
static void KyRideEndBite(Machine* m, bool shootOverride)
{
    // The bite sets this flag and the leap does not, so the leap passes false and leaves a value
    // set elsewhere alone.
    if (shootOverride)
        m->m_shootDirectionOverride = false;
    m->m_headClipsFrozen = false;
    m->m_headLookDisabled = false;
    if (KyComponentCollision* collision = m->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
    // The dive's cooldown starts here when the owner is on the ground; in the air it is left as it
    // is.
    if (m->IsOwnerOnGround())
        m->m_diveCooldown = m->GetTuning().diveCooldown;
    KyEntityMessage done(RSL::kRideMsgAbilityDeactivated);
    done.SetArgument(true);
    m->SendMsgToEntity(done);
    m->m_controlDisabled = false;
}

void Machine::StateVampireBite::OnExit(const char* next)
{
    (void)next;
    KyRideEndBite(m_component, true);
}

// --- leapkill --------------------------------------------------------------------------------

Math::KyVector2 Machine::StateVampireLeapKill::BitePoint() const
{
    // Mirrors the sideways offset with the facing: an offset of (0.5, -0.2) on an owner at (10, 5)
    // that faces left gives (9.5, 4.8).
    const KyEntity* owner = Owner();
    if (owner == nullptr)
        return Math::KyVector2();
    const float side = RSL::RideFacesLeft(owner) ? -1.0f : 1.0f;
    return Math::KyVector2(owner->GetPosition().x + m_biteOffset.x * side, owner->GetPosition().y + m_biteOffset.y);
}

void Machine::StateVampireLeapKill::OnEnter(const char* previous)
{
    (void)previous;
    // A leap begun inside the extraction beam gets -1. PostTick advances the timer from 0 up, so
    // it stays there, and the beam does not cut such a leap short in Tick.
    m_airTimer = m_component->GetVisuals().extractTintTarget > 0.0f ? -1.0f : 0.0f;
    m_minimumAirTime = kMinimumAirTime;
    KyMeleeData chomp;
    const bool known = RSL::RideMeleeEntry(chomp);
    m_biteOffset = known ? chomp.attackoffset : Math::KyVector2();
    // Without the entry, or with a negative range, the radius is 0. FindBiteTarget then finds
    // nothing, and the leap is just a jump.
    m_biteRadius = known ? std::max(chomp.attackrange, 0.0f) : 0.0f;
    PlayAnim("vampjump", false, false);
    m_component->m_diveAvailable = false;
    m_component->m_headClipsFrozen = true;
    m_component->m_headLookDisabled = true;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    const KyVampireLeapSettings& leap = m_component->GetTuning().vampireLeap;
    m_component->SetMoveAccel(m_component->GetTuning().accel[KyCharacterTuning::kAccelRoll]);
    m_component->SetVerticalVelocity(m_component->IsOwnerOnGround() ? leap.launchSpeedGroundVert
                                                                     : leap.launchSpeedVert);
    m_component->AddDiveInvulnerability(true);
    m_component->m_controlDisabled = true;
    // Taken once the offset is known, so that the first sweep starts at this leap's own bite point
    // and not where the last one ended.
    m_lastBitePoint = BitePoint();
}

void Machine::StateVampireLeapKill::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    m_component->SetSprintFromMove();
    HoldAnimOnLastFrame();
    // A leap that came into the beam after it began is broken off once it has been in the air long
    // enough. The dive comes back and at most one jump counts as used.
    if (m_component->GetVisuals().extractTintTarget > 0.0f && m_airTimer > kExtractionBeamTime)
    {
        m_component->m_diveAvailable = true;
        m_component->m_jumpsUsed = std::min(m_component->m_jumpsUsed, 1);
        ChangeStateIfNotCurrent("fall");
        return;
    }
    const float speed = m_component->GetTuning().vampireLeap.launchSpeedHoriz;
    m_component->SetMoveVelocity(RSL::RideFacesLeft(Owner()) ? -speed : speed);
}

void Machine::StateVampireLeapKill::PostTick(float dt, bool paused)
{
    if (paused || Owner() == nullptr)
        return;
    if (m_airTimer >= 0.0f && dt > 0.0f)
        m_airTimer += dt;
    if (m_minimumAirTime > 0.0f)
        m_minimumAirTime -= dt;
    // For the first moments the owner may still touch the ground it leaps from. Without the
    // minimum time the leap would end as a landing on its first tick.
    if (m_minimumAirTime <= 0.0f && m_component->IsOwnerOnGround())
    {
        Land();
        return;
    }
    const Math::KyVector2 point = BitePoint();
    KyEntityHandle target;
    int32_t lifeform = kLifeformNone;
    const bool found = FindBiteTarget(m_lastBitePoint, point, target, lifeform);
    // Stored whether or not something was found, so the next sweep joins onto this one and covers
    // the path without gaps.
    m_lastBitePoint = point;
    if (found)
        StartVampireBite(true, lifeform, target);
}

// Sweeps the bite circle along the path since the last tick and picks the first target that can be
// bitten. False can also mean that the owner has already bounced off a shield or broken armor, and
// in those cases the next state has been asked for.
bool Machine::StateVampireLeapKill::FindBiteTarget(const Math::KyVector2& from, const Math::KyVector2& to,
                                                   KyEntityHandle& target, int32_t& lifeform)
{
    KyEntity* owner = Owner();
    if (!(m_biteRadius > 0.0f) || owner == nullptr || !m_component->QueryOwnerIsAlive() ||
        m_component->GetVisuals().extractTintTarget > 0.0f || !RSL::RideIsLocal(owner))
        return false;
    KyHitSweepQuery sweep;
    sweep.m_extraHits = RSL::kRideSweepHits;
    sweep.Run(from, to, m_biteRadius, RSL::kRideBiteCategories, 0, m_component->GetEntityHandle());
    for (const KyHitSweepQuery::tHit& hit : sweep.GetHits())
    {
        if (!KyHealthUtils::IsAlive(hit.entity))
            continue;
        // The view is checked from the place on the sweep where the hit happened, with the
        // distance as a fraction of the path: a sweep from x 0 to 2 with a hit at 0.25 looks from
        // 0.5.
        const Math::KyVector2 along(from.x + (to.x - from.x) * hit.distance, from.y + (to.y - from.y) * hit.distance);
        if (!RSL::RideClearSight(m_component->GetEntityHandle(), along, RSL::RidePosition(hit.entity.Get())))
            continue;
        if (BounceOffShield(owner, hit.entity))
            return false;
        const int32_t type = QueryLifeform(hit.entity);
        // A target without a known lifeform is passed over and the search goes on, while a shield
        // or armor ends it.
        if (type == kLifeformNone)
            continue;
        if (TryArmorBreakBite(hit.entity, false))
            return false;
        target = hit.entity;
        lifeform = type;
        return true;
    }
    return false;
}

void Machine::StateVampireLeapKill::OnExtract() { ChangeStateIfNotCurrent("extract"); }

void Machine::StateVampireLeapKill::OnDeactivateAbility()
{
    // The speed is handed to the fall before the change, so that a leap broken off in the air does
    // not lose its forward motion.
    if (auto* fall = static_cast<StateFall*>(m_component->FindState("fall")))
        fall->m_carriedSpeed = m_component->GetMoveVelocityX();
    ChangeStateIfNotCurrent("fall");
}

void Machine::StateVampireLeapKill::OnExit(const char* next)
{
    (void)next;
    KyRideEndBite(m_component, false);
}
