// The airborne agents' states. The jetpack agent's: hover, fly, dash and
// shoot in the air, and the two answers to a mounted alien (shake it off, or
// become its rocket). The parachutist's: floating down (through platforms
// until the landing roll lets one hold it), shooting on the way, and the two
// answers to a mounted alien (panic and fall faster, or throw it off); every
// landing drops the parachute.
#include "game/actors/fbi/KyFbiStates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <box2d/b2_body.h>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEnemyUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KySoundMessage.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
constexpr float kJetPi = 3.14159265f;
constexpr float kJetAimQuantum = 30.0f;
constexpr uint32_t kJetMsgIsLobShot = KyHash::Compute("ArmoryIsLobShot");
constexpr const char* kJetBoostSound = "sb_wep_flamethrower";
// The ridden rocket's collision bits beside the ridden agent's.
constexpr uint16_t kJetRideMaskBit = 0x200;
constexpr uint16_t kJetRideCategoryBit = 0x20;
constexpr uint16_t kJetRideMainMaskBit = 0x4;

void JetPlaySound(const KyEntityHandle& owner)
{
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, owner, owner, kJetBoostSound, true, false, true);
}

// The resisting flyer's "guy": the rider is thrown on its attack frame; true
// once it has played out (or when there is none).
bool AirResistPlayedOut(KyFbiStateMachineComponent::StateResistDuvevRide& state, const KyEntityHandle& owner)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    if (!guy.IsValid())
        return true;
    const int32_t frame = guy.GetCurrentFrame();
    const uint16_t attack = guy.GetFrameNumberFromLabel("attack");
    // A missing label comes back as frame 0 and is passed on as -1, so it is not taken for a
    // frame. The call stands before the end test, so an attack on the last frame is still
    // reported.
    state.ThrowOnAttackFrame(frame, attack != 0 ? attack : -1);
    if (frame < guy.GetTotalFrames())
        return false;
    guy.Stop();
    return true;
}

}  // namespace

// --- shared by the flying states --------------------------------------------------------------

bool Fbi::StateBase::JetpackRideStart()
{
    GotoStateNow(m_owner.OwnerHasArmor() ? "jetpackresistalienride" : "jetpackalienride");
    m_owner.RaiseReaction(kReactionRideStart);
    return true;
}

void Fbi::StateBase::BodyChildToFrame(uint16_t frame) const
{
    if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner()))
        if (KyMovieClipRef body = clip->GetChildByName("body"); body.IsValid())
            body.GotoFrame(frame, true);
}

void Fbi::StateBase::BodyChildToLabel(const char* label) const
{
    if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner()))
        if (KyMovieClipRef body = clip->GetChildByName("body"); body.IsValid())
            body.GotoLabel(label, true);
}

void Fbi::StateBase::Upright(float dt) const { KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, 0.0f); }

// --- the component's flight -------------------------------------------------------------------

bool KyFbiStateMachineComponent::IsJetpackTargetBeyondBoostDistance() const
{
    if (!m_hasJetpackTarget)
        return false;
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(m_owner);
    const float dx = m_jetpackTarget.x - at.x;
    const float dy = m_jetpackTarget.y - at.y;
    float distance = 10.0f;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("boostdistance"), 10.0f, distance);
    // Compares squares and so needs no root: an offset of (6, 9) gives 117 against 100 for the
    // default distance of 10, which is beyond. Exactly 10 is not.
    return dx * dx + dy * dy > distance * distance;
}

void KyFbiStateMachineComponent::SteerJetpack()
{
    // Called once per tick by the states that hover towards a target. It reworks the present
    // velocity rather than setting a fresh one, so the agent gathers speed and eases in over
    // several ticks.
    KyComponentCollision* collision = GetCollision();
    KyEntity* entity = FbiLiveEntity(m_owner);
    if (!m_hasJetpackTarget || collision == nullptr || entity == nullptr)
        return;
    entity->UpdateTransform();
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // A sixth of the way left is added to the present speed and 5 percent taken off: 12 units to
    // go at speed 1 and no push give 0.95 * (2 + 1) = 2.85. Below, the length is capped at 5.
    Math::KyVector2 v(0.95f * ((m_jetpackTarget.x - at.x) / 6.0f + collision->GetMoveSpeed() + collision->GetPushVelocity()),
                      0.95f * ((m_jetpackTarget.y - at.y) / 6.0f + collision->GetVerticalSpeed()));
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 5.0f)
        v = Math::KyVector2(v.x * 5.0f / length, v.y * 5.0f / length);
    const KyCollisionContactAccumulator& contacts = collision->GetContacts();
    if (contacts.m_hadContact || contacts.m_onGround)
    {
        // Slide along what it touches; a body that stalls there asks for a new spot.
        const Math::KyVector2 n = contacts.m_onGround ? contacts.m_groundNormal
                                  : (contacts.m_wallNormal.x != 0.0f || contacts.m_wallNormal.y != 0.0f)
                                      ? contacts.m_wallNormal
                                      : contacts.m_ceilingNormal;
        // A negative dot means the agent flies into the surface. Taking that part off leaves the
        // motion along it: with normal (0, -1) and v (3, 2) the dot is -2 and v becomes (3, 0).
        const float dot = n.x * v.x + n.y * v.y;
        if (n.x * n.x + n.y * n.y > 0.0f && dot < 0.0f)
        {
            v = Math::KyVector2(v.x - n.x * dot, v.y - n.y * dot);
            // 0.0625 is 0.25 squared: less speed than that along the surface counts as stalled.
            if (v.x * v.x + v.y * v.y < 0.0625f)
            {
                KyEntityMessage clear(KyHash::Compute("RequestClearRetargetTime"));
                clear.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
                SendMsgToEntity(clear);
            }
        }
        // Lifts the agent off what it touches, as negative y points up. This comes after the cap,
        // so the final speed may exceed 5.
        v.y -= 2.0f;
    }
    collision->SetMoveVelocity(v);
}

void KyFbiStateMachineComponent::SetJetpackSmoke(bool on)
{
    // Two flags, because "off" is a wish too: one says that a change is pending, the other which
    // way.
    SetBodyFlag(kBodySmokeChange, true);
    SetBodyFlag(kBodySmokeWanted, on);
}

// --- spawn, idle, move, dash ---------------------------------------------------------------------

void Fbi::StateJetpackSpawn::OnEnter(const char* previous)
{
    (void)previous;
    Play("jetidle", false);
    GotoStateNow("jetpackidle");
}

void Fbi::StateJetpackIdle::OnEnter(const char* previous)
{
    Play("jetidle", false);
    if (previous != nullptr && std::strcmp(previous, "turn") == 0)
        Face(!FacesLeft());
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        ActivateBody(true);
        // Gravity off lets the agent hover. UpdateGravityScale has to follow a change of the flag,
        // as in the other places of the jetpack states that change it.
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    AllowRide(true);
}

void Fbi::StateJetpackIdle::Tick(float dt)
{
    Upright(dt);
    BodyChildToFrame(1);
}

void Fbi::StateJetpackIdle::OnMoveTo(const Math::KyVector2& point)
{
    (void)point;
    // The point is ignored: the distance test reads the target stored on the owner, which must be
    // set before this call. An agent in contact takes the plain move, as a dash would end at its
    // first tick.
    const KyComponentCollision* collision = m_owner.GetCollision();
    const bool touching = collision != nullptr && collision->GetContacts().m_hadContact;
    GotoStateNow(m_owner.IsJetpackTargetBeyondBoostDistance() && !touching ? "jetpackboostmove" : "jetpackmove");
}

bool Fbi::StateJetpackIdle::OnStartShoot()
{
    GotoStateNow("jetpackshoot");
    return true;
}

void Fbi::StateJetpackMove::OnEnter(const char* previous)
{
    // A dash that has just ended bars the next one for kBoostCooldown; otherwise OnMoveTo could
    // send the agent straight back into it.
    m_boostCooldown = previous != nullptr && std::strcmp(previous, "jetpackboostmove") == 0 ? kBoostCooldown : 0.0f;
    Play("jetidle", false);
    AllowRide(true);
}

void Fbi::StateJetpackMove::Tick(float dt)
{
    m_owner.SteerJetpack();
    Upright(dt);
    if (m_boostCooldown > 0.0f)
        m_boostCooldown -= dt;
    BodyChildToFrame(1);
}

void Fbi::StateJetpackMove::OnMoveTo(const Math::KyVector2& point)
{
    (void)point;
    const KyComponentCollision* collision = m_owner.GetCollision();
    const bool touching = collision != nullptr && collision->GetContacts().m_hadContact;
    if (m_boostCooldown <= 0.0f && m_owner.IsJetpackTargetBeyondBoostDistance() && !touching)
        GotoStateNow("jetpackboostmove");
}

void Fbi::StateJetpackBoostMove::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetJetpackSmoke(true);
    JetPlaySound(Owner());
    Play("jetidle", false);
}

void Fbi::StateJetpackBoostMove::Tick(float dt)
{
    if (!m_owner.HasJetpackTarget())
        return;
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(Owner());
    const Math::KyVector2 target = m_owner.GetJetpackTarget();
    const float dx = target.x - at.x;
    const float dy = target.y - at.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float speed = Tunable("boostspeed", 10.0f);
    KyComponentCollision* collision = m_owner.GetCollision();
    float targetAngle = 0.0f;
    // The dash ends when the rest of the way fits into one tick, so it does not overshoot: at
    // speed 10 and dt 0.1 that is within 1 unit. Contact ends it too.
    if (distance > speed * dt && collision != nullptr && !collision->GetContacts().m_hadContact)
    {
        const Math::KyVector2 v(speed * dx / distance, speed * dy / distance);
        if (v.x > 0.0f)
            Face(false);
        else if (v.x < 0.0f)
            Face(true);
        collision->SetMoveVelocity(v);
        // The clip points up at angle 0, hence the 90 degrees: flying right gives 0 + 90 = 90,
        // flying straight up -90 + 90 = 0.
        targetAngle = std::atan2(v.y, v.x) * 180.0f / kJetPi + 90.0f;
    }
    else
    {
        m_owner.SetJetpackSmoke(false);
        GotoStateNow("jetpackmove");
    }
    BodyChildToLabel("boost");
    KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, targetAngle);
}

void Fbi::StateJetpackBoostMove::OnExit(const char* next)
{
    (void)next;
    m_owner.SetJetpackSmoke(false);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // A quarter of the flight speed lives on as push, so the agent coasts out of the dash: (8,
        // -4) leaves (2, -1).
        const Math::KyVector2 v = collision->GetLinearVelocity();
        collision->AddPushVelocity(Math::KyVector2(v.x * 0.25f, v.y * 0.25f), nullptr);
    }
    // A living agent is turned upright step by step in the hovering states; a dead one gets no
    // such tick and is set straight at once.
    if (!IsAlive())
        if (KyEntity* entity = OwnerEntity())
            entity->SetRotation(0.0f);
}

// --- shooting in the air ----------------------------------------------------------------------

void Fbi::StateJetpackShoot::AimFor(float t, uint16_t& frame, float& angle)
{
    // Reduces the angle to three poses: 42 degrees gives frame 4 and 30, -42 gives frame 2 and
    // -30. Exactly 30 still counts as level.
    if (t > kJetAimQuantum)
        frame = 4, angle = kJetAimQuantum;
    else if (t < -kJetAimQuantum)
        frame = 2, angle = -kJetAimQuantum;
    else
        frame = 3, angle = 0.0f;
}

void Fbi::StateJetpackShoot::PrepareShot() { PrepareAirShot(m_owner); }

// Works out one shot and stores it on the owner, where StartShot reads it. It takes the owner as
// an argument, so the parachutist's shooting state can use it too.
void Fbi::StateJetpackShoot::PrepareAirShot(KyFbiStateMachineComponent& owner)
{
    const KyEntityHandle& self = owner.GetEntityHandle();
    const KyEntity* entity = FbiLiveEntity(self);
    // Peers without authority leave the stored shot as it is, and StartShot plays what the owner
    // already holds.
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(owner))
        return;
    const KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyAiDirectorSettings* settings =
        design != nullptr ? const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings() : nullptr;
    float aim = owner.GetAimTimeDelta() + (settings != nullptr ? settings->aimtime : 0.0f);
    const float cooldown = settings != nullptr ? settings->aimcooldown : 0.0f;
    // A gun that cannot fire yet stretches the aiming to its cooldown, so the shot is not ordered
    // too early: 0.5 against 1.2 gives 1.2.
    if (!KyArmoryMessage::CanRequestShoot(self, self))
        aim = std::max(aim, KyArmoryMessage::GetMaxFireCooldown(self, self));
    Math::KyVector2 target;
    if (!KyEnemyUtils::RequestShootTarget(self, self, target))
        target = Math::KyVector2();
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const uint8_t facing = at.x > target.x ? KyGameEntityUtils::kFacingLeft : KyGameEntityUtils::kFacingRight;
    KyEntityMessage lob(kJetMsgIsLobShot);
    if (owner.SendMsgToEntity(lob) == kMsgResultHandled)
    {
        owner.SetAirShootData(0.0f, 2, aim, cooldown, facing);
        return;
    }
    float t = std::atan2(target.y - at.y, target.x - at.x) * 180.0f / kJetPi;
    // Mirrors an angle to the left into the range of the right side, so AimFor needs no second
    // case: 150 becomes 30 and -170 becomes -10.
    if (facing == KyGameEntityUtils::kFacingLeft)
        t = t > 0.0f ? 180.0f - t : -180.0f - t;
    uint16_t frame = 3;
    float angle = 0.0f;
    AimFor(t, frame, angle);
    owner.SetAirShootData(angle, frame, aim, cooldown, facing);
}

void Fbi::StateJetpackShoot::StartShot()
{
    const AirShootData& shot = m_owner.GetAirShootData();
    m_aimTimer = shot.aimTime;
    m_cooldown = shot.cooldown;
    m_fired = false;
    if (shot.facing == KyGameEntityUtils::kFacingLeft || shot.facing == KyGameEntityUtils::kFacingRight)
        Face(shot.facing == KyGameEntityUtils::kFacingLeft);
    BodyChildToFrame(shot.frame);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
}

void Fbi::StateJetpackShoot::OnEnter(const char* previous)
{
    (void)previous;
    m_aimTimer = 0.0f;
    m_cooldown = 0.0f;
    m_fired = false;
    m_shotsLeft = m_owner.GetShotsPerAttack();
    // PrepareShot has to come first: StartShot takes its timers, pose and facing from what it
    // stored.
    PrepareShot();
    m_owner.RaiseAction(kActionJetpackShoot);
    StartShot();
    AllowRide(true);
}

void Fbi::StateJetpackShoot::EndAttack()
{
    m_owner.RaiseAction(kActionShootEnd);
    GotoStateNow("jetpackidle");
}

void Fbi::StateJetpackShoot::Tick(float dt)
{
    m_owner.SteerJetpack();
    Upright(dt);
    // The other peers just steer; timers, shots and the end of the attack are run by the peer with
    // authority.
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return;
    m_aimTimer -= dt;
    if (m_aimTimer > 0.0f)
    {
        if (!m_fired && !IsTargetBeyondFireDistance())
            EndAttack();
        return;
    }
    if (!m_fired)
    {
        // An inactive entity waits here: the shot is neither fired nor taken off, and the next
        // tick tries again.
        if (const KyEntity* entity = OwnerEntity(); entity != nullptr && entity->IsActive())
        {
            KyControlEnemyMessage::Shoot(Owner(), Owner(), m_owner.GetAirShootData().angle, nullptr, false);
            --m_shotsLeft;
            m_fired = true;
        }
        return;
    }
    if (CoolingDown(m_cooldown, dt))
        return;
    if (m_shotsLeft > 0)
    {
        PrepareShot();
        m_owner.RaiseAction(kActionJetpackShoot);
        StartShot();
    }
    else
        EndAttack();
}

// --- the armoured agent shakes its rider off -----------------------------------------------------------

void Fbi::StateJetpackResistDuvevRide::OnEnter(const char* previous)
{
    (void)previous;
    m_lastFrame = 0;
    m_dismount = true;
    Play("jetidle", false);
    BodyChildToLabel("resist");
    m_owner.SetBlocked(true);
}

void Fbi::StateJetpackResistDuvevRide::Tick(float dt)
{
    m_owner.SteerJetpack();
    Upright(dt);
    BodyChildToLabel("resist");
    if (AirResistPlayedOut(*this, Owner()))
        GotoStateNow("jetpackidle");
}

void Fbi::StateJetpackResistDuvevRide::OnExit(const char* next)
{
    (void)next;
    m_owner.SetBlocked(false);
    // Runs whichever way the state is left, so the rider does not stay on when the resistance is
    // cut short.
    KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
}

// --- the ridden rocket -------------------------------------------------------------------------

void Fbi::StateJetpackDuvevRideFreakout::OnEnter(const char* previous)
{
    (void)previous;
    Play("jetidle", false);
    // Ridden, it also collides with what the rider stands on, and may turn.
    SetRideCollision(true);
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->GetInterface().SetVolumeMaskBits(0, kJetRideMainMaskBit, true);
    // Box2D gives a body with fixed rotation no spin, so the steering's SetAngularVelocity needs
    // this. OnExit fixes the rotation again.
    if (b2Body* body = KyCollisionMessage::QueryPhysicsBody(Owner()))
        body->SetFixedRotation(false);
    m_drift = 0.0f;
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
    {
        const float m = Tunable("ridedriftmagnitude", 0.8f);
        // A positive tunable is the range of a random drift; zero or less is used as a fixed one,
        // so -0.5 gives a drift of 0.5. Peers without authority keep 0 here.
        m_drift = m > 0.0f ? KyRandNumManager::GetInstance()->RandRange(-m, m) : -m;
    }
    m_rider = KyDuvevRideMessage::GetDuvevRider(Owner());
    // The timer first counts this delay down, then RunBoostTimer loads it with the length of the
    // boost.
    m_boostTimer = Tunable("preboosttime", 0.25f);
    m_riderInput = 0.0f;
    m_predictedAngle = 0.0f;
    m_control = 0.0f;
    m_deadTimer = 0.0f;
    m_boosting = false;
    m_exploded = false;
    m_owner.RequestDropGun(0.0f, 0.0f);
    m_owner.SetBlocked(true);
}

bool Fbi::StateJetpackDuvevRideFreakout::OnDuvevRideRequestMove(bool right)
{
    // The input holds for one steering tick, since SteerLocal clears it; the rider has to ask
    // again to keep turning.
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        m_riderInput = right ? 1.0f : -1.0f;
    return true;
}

float Fbi::StateJetpackDuvevRideFreakout::DriftControl() const
{
    // The sign pushes the swing away from zero, so a small drift still steers: with the default
    // shift 0.3 gives 0.7375 and -0.3 gives -0.7375.
    const float sign = m_drift < 0.0f ? -1.0f : 1.0f;
    return (m_drift + sign * Tunable("ridenocontrolshift", 0.4375f)) *
           std::sin(Tunable("ridenocontrolcycle", -6.5f) * (m_boostTimer + m_drift));
}

float Fbi::StateJetpackDuvevRideFreakout::AngularVelocity(float control) const
{
    return control * Tunable("ridecontrolspeed", 10.0f) * kJetPi / 180.0f +
           (std::cos(5.0f * m_boostTimer) + m_drift) * Tunable("rideangledrift", 10.0f);
}

void Fbi::StateJetpackDuvevRideFreakout::SetBoosting(bool on)
{
    m_boosting = on;
    m_owner.SetJetpackSmoke(on);
    if (on)
        JetPlaySound(Owner());
}

void Fbi::StateJetpackDuvevRideFreakout::RunBoostTimer(float dt)
{
    // One timer serves the delay and the boost, and m_boosting says which is running. With the
    // defaults it runs 0.25 s, then 2 s. After that it is at or below zero with m_boosting off, so
    // neither branch runs and there is one boost per ride.
    if (!(dt > 0.0f))
        return;
    if (m_boosting)
    {
        m_boostTimer -= dt;
        if (m_boostTimer <= 0.0f)
            SetBoosting(false);
    }
    else if (m_boostTimer > 0.0f)
    {
        m_boostTimer -= dt;
        if (m_boostTimer <= 0.0f)
        {
            m_boostTimer = Tunable("rideboosttime", 2.0f);
            SetBoosting(true);
        }
    }
}

void Fbi::StateJetpackDuvevRideFreakout::SteerLocal(float dt)
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    m_control = m_rider.IsValid() ? m_riderInput : DriftControl();
    m_riderInput = 0.0f;
    // Taken before RunBoostTimer changes the timer that the swing is built on; SteerRemote keeps
    // the same order.
    const float w = AngularVelocity(m_control);
    RunBoostTimer(dt);
    const float angle = collision->GetAngle();
    if (m_boosting && (m_owner.GetBodyFlags() & kBodyExploded) == 0)
    {
        const float speed = std::max(Tunable("rideboostspeed", 15.0f), 1.0f);
        // The nose points up at angle 0, so a quarter turn comes off: angle 0 gives (0, -speed),
        // straight up.
        collision->SetMoveVelocity(
            Math::KyVector2(speed * std::cos(angle - kJetPi / 2.0f), speed * std::sin(angle - kJetPi / 2.0f)));
    }
    else if (m_boostTimer <= 0.0f)
    {
        // Before the boost the timer is still above zero and the agent hovers; once it has run out
        // the rocket falls.
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
    }
    collision->SetAngularVelocity(w);
    // Keeps the prediction at the real angle, where SteerRemote would pick it up if this peer lost
    // authority.
    m_predictedAngle = angle;
}

void Fbi::StateJetpackDuvevRideFreakout::SteerRemote(float dt)
{
    // Peers without authority predict: they turn an angle of their own with the same formula and
    // pull the body after it, rather than setting the body's angle outright.
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    if (m_rider.IsValid())
    {
        // The rider's input is not read here, so the last control fades: from 1 to 0 takes 0.75 s,
        // and dt 0.15 takes off 0.2.
        const float step = dt > 0.0f ? dt / 0.75f : 0.0f;
        m_control = m_control > 0.0f ? std::max(m_control - step, 0.0f) : std::min(m_control + step, 0.0f);
    }
    else
        m_control = DriftControl();
    const float w = AngularVelocity(m_control);
    RunBoostTimer(dt);
    m_predictedAngle += w * dt;
    const float twoPi = 2.0f * kJetPi;
    auto wrap = [&](float a) {
        a = std::fmod(a, twoPi);
        return a < 0.0f ? a + twoPi : a;
    };
    float difference = wrap(m_predictedAngle) - wrap(collision->GetAngle());
    // Picks the shorter way round: 0.1 against 6.2 differs by -6.1, which becomes about 0.18.
    if (difference > kJetPi)
        difference -= twoPi;
    else if (difference < -kJetPi)
        difference += twoPi;
    // The farther the body lags behind the prediction, the faster it is turned; w keeps it turning
    // once they agree.
    collision->SetAngularVelocity(30.0f * difference + w);
    if (m_boosting && (m_owner.GetBodyFlags() & kBodyExploded) == 0 && m_boostTimer > 0.0f)
    {
        const float speed = std::max(Tunable("rideboostspeed", 15.0f), 1.0f);
        collision->SetMoveVelocity(Math::KyVector2(speed * std::cos(m_predictedAngle - kJetPi / 2.0f),
                                                   speed * std::sin(m_predictedAngle - kJetPi / 2.0f)));
    }
}

void Fbi::StateJetpackDuvevRideFreakout::Tick(float dt)
{
    BodyChildToLabel("freakout");
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        SteerLocal(dt);
    else
        SteerRemote(dt);
}

void Fbi::StateJetpackDuvevRideFreakout::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    // After the blast contacts are no longer looked at. A dead agent waits 0.25 s and then
    // tumbles; the hurt push and the gore check are set before the change of state, so that
    // "tumble" finds them on entry.
    if ((m_owner.GetBodyFlags() & kBodyExploded) != 0)
    {
        if (IsAlive())
            return;
        m_deadTimer += dt;
        if (m_deadTimer >= 0.25f)
        {
            m_owner.SetHurtPush(Math::KyVector2());
            m_owner.SetTumbleGoreCheck(true);
            GotoStateNow("tumble");
        }
        return;
    }
    const KyComponentCollision* collision = m_owner.GetCollision();
    if (collision != nullptr && collision->GetContacts().m_hadContact)
        Explode();
}

// Explode sets m_exploded before it deals its damage, so the death caused by the blast itself
// already reaches DefaultDeath.
bool Fbi::StateJetpackDuvevRideFreakout::OnDeath(const KyEntityHandle& killer)
{
    // Until the crash the rocket flies on; the crash decides.
    return m_exploded ? DefaultDeath(killer) : true;
}

bool Fbi::StateJetpackDuvevRideFreakout::OnDuvevRideEnd(bool flag)
{
    // A living agent loses the ride's collision at once. The state is not left: the rocket flies
    // on without its rider.
    if (IsAlive())
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->GetInterface().SetVolumeMaskBits(1, kJetRideMaskBit, false);
            collision->GetInterface().SetVolumeCategoryBits(1, kJetRideCategoryBit, false);
        }
    KyDuvevRideMessage::ForceDismount(Owner(), flag, Math::KyVector2());
    return true;
}

// Does nothing and returns false without authority or while kBodyExploded is set, so a second call
// brings no second blast. The order below matters: the rider must be pushed while still mounted,
// and the flags and the death trigger must be set before the damage that kills.
bool Fbi::StateBase::BlowUpJetpack(const KyEntityHandle& attacker)
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) ||
        (m_owner.GetBodyFlags() & kBodyExploded) != 0)
        return false;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // The blast throws the rider off.
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(Owner());
    if (rider.IsValid())
        m_owner.SendExplodePush(rider, Math::KyVector2(at.x, at.y + 0.5f), 2.8f, 0.8f,
                                Tunable("explodepushminpower", 8.0f), Tunable("explodepushmaxpower", 22.0f), 65.0f);
    m_owner.SetBodyFlag(kBodyExploded, true);
    // Cleared so that StateDeath::PostTick does not blow up the rigged agent a second time.
    m_owner.SetBodyFlag(kBodyExplodeOnDeath, false);
    KyStringFixed<64> grenade;
    KyTunableUtils::GetString(Owner(), KyHash::Compute("explodedeathgrenade"), KyStringFixed<64>("none"), grenade);
    const KyEntityHandle killer = m_owner.GetLastKiller();
    m_owner.DismountAndThrowGrenade(KyStateMachineUtils::GetOwnerPosition(killer.IsValid() ? killer : Owner()),
                                    grenade.CStr());
    SendOwn("RemoveBackpack");
    // Recorded before the kill, because ChooseDeathState looks up the recorded trigger.
    if (const char* override = m_owner.GetSelfExplodeDeathTriggerOverride(); override != nullptr && override[0] != 0)
        m_owner.SetRecordedDeathTrigger(KyHash::Compute(override));
    // The blast kills the agent.
    const KyEntityHandle source = attacker.IsValid() ? attacker : Owner();
    // An agent can already be dead here, since the ridden rocket's OnDeath holds the death back
    // until the crash. It takes no more damage and goes to DefaultDeath directly.
    if (IsAlive())
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = Owner();
        info.attacker = source;
        info.attackName = KyHash("alienride");
        info.sourceType = kDamageSourceDeathImpact;
        info.damage = 100.0f;
        info.hitPoint = at;
        KyDamageMessage::ApplyDamage(info);
    }
    else
        DefaultDeath(source);
    return true;
}

void Fbi::StateJetpackDuvevRideFreakout::Explode()
{
    const KyEntity* entity = OwnerEntity();
    // The same tests as in BlowUpJetpack, made first so that m_exploded and the count stay
    // untouched when there will be no blast.
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) ||
        (m_owner.GetBodyFlags() & kBodyExploded) != 0)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    m_owner.SetJetpackSmoke(false);
    m_exploded = true;
    ++m_explosions;
    BlowUpJetpack(KyDuvevRideMessage::GetDuvevRider(Owner()));
    // The blast throws the body itself to one side.
    const float side = (KyRandNumManager::GetInstance()->Draw() & 1u) != 0 ? -0.5f : 0.5f;
    m_owner.SendExplodePush(Owner(), Math::KyVector2(at.x + side, at.y - 0.5f), 4.0f, 0.8f,
                            2.0f * Tunable("explodepushminpower", 8.0f), 2.0f * Tunable("explodepushmaxpower", 22.0f),
                            0.0f);
}

void Fbi::StateJetpackDuvevRideFreakout::OnExit(const char* next)
{
    (void)next;
    KyEntity* entity = OwnerEntity();
    // From here on the body gets back what OnEnter changed: ride collision, mask bit, fixed
    // rotation. Angle and spin are cleared before the rotation is fixed, so that it is not frozen
    // at a slant.
    SetRideCollision(false);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(0, kJetRideMainMaskBit, false);
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        collision->GetInterface().SetBodyAngle(0.0f);
        collision->SetAngularVelocity(0.0f);
    }
    if (b2Body* body = KyCollisionMessage::QueryPhysicsBody(Owner()))
        body->SetFixedRotation(true);
    if (entity != nullptr)
    {
        // The body turns upright round its middle, 0.96 above its origin.
        const float angle = entity->GetRotation() * kJetPi / 180.0f;
        const Math::KyVector3& at = entity->GetPosition();
        // At angle 90 an agent at (10, 5) has its middle at (10.96, 5), so its origin moves to
        // (10.96, 5.96). An upright agent stays where it was.
        const float mx = at.x + 0.96f * std::sin(angle);
        const float my = at.y - 0.96f * std::cos(angle);
        entity->SetRotation(0.0f);
        entity->Teleport(Math::KyVector2(mx, my + 0.96f), false);
    }
    KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2());
    m_owner.SetBlocked(false);
    m_boosting = false;
    m_owner.SetJetpackSmoke(false);
}

// --- the parachutist -----------------------------------------------------------------------------

namespace
{
constexpr const char* kFbiParachuteDownParticle = "fbi.parachute.down";

const KyAiDirectorSettings* ParachuteSettings()
{
    // May give null; the callers then fall back to a speed multiplier of 1, a tumble time of 0 and
    // no landing roll.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

}  // namespace

// --- the component's descent --------------------------------------------------------------------

bool KyFbiStateMachineComponent::IsParachuteStateName(const char* name)
{
    if (name == nullptr)
        return false;
    // A new descending state has to be added here. EndParachuteLanding takes a name outside this
    // list as the end of the descent and turns platform collision on again.
    for (const char* parachute : {"parachute", "parachuteshoot", "parachutealienride", "parachuteresistalienride"})
        if (std::strcmp(parachute, name) == 0)
            return true;
    return false;
}

float KyFbiStateMachineComponent::ParachuteRandomUnit()
{
    // Each draw moves the sequence that BeginParachuteLanding seeds, so the peers stay alike just
    // as long as they draw in the same order.
    return m_parachuteRandom.RandRange(0.0f, 1.0f);
}

void KyFbiStateMachineComponent::SetPlatformCollision(bool on) const
{
    if (KyComponentCollision* collision = GetCollision())
        collision->GetInterface().SetVolumeMaskBits(0, kParachutePlatformMaskBit, on);
}

void KyFbiStateMachineComponent::BeginParachuteLanding()
{
    // Starts the descent once: the four parachute states call this on entry, and after the first
    // call the phase is no longer armed, so the timer and the random sequence run on across state
    // changes.
    if (m_parachuteLanding != kParachuteLandingArmed)
        return;
    m_parachuteLanding = kParachuteLandingDescending;
    m_parachuteCheckTimer = kParachuteCheckInterval;
    // The network id, not the local slot, so that every peer lands alike.
    m_parachuteRandom.Reseed(uint32_t(m_owner.GetNetworkId()));
    SetPlatformCollision(false);
}

void KyFbiStateMachineComponent::CheckRollParachutePlatformLandChance(float dt)
{
    // Rolls once per kParachuteCheckInterval until one roll succeeds; after that the phase is none
    // and platforms hold the agent.
    if (m_parachuteLanding != kParachuteLandingDescending)
        return;
    m_parachuteCheckTimer -= dt;
    if (m_parachuteCheckTimer > 0.0f)
        return;
    m_parachuteCheckTimer = kParachuteCheckInterval;
    const KyAiDirectorSettings* settings = ParachuteSettings();
    if (settings == nullptr || GetCollision() == nullptr)
        return;
    const float u = ParachuteRandomUnit();
    // The setting counts in thousandths: 250 gives 0.25, so a draw of 0.2 lets a platform hold the
    // agent and 0.3 lets it float on through.
    if (settings->parachuteplatformlandchance / 1000.0f >= u)
    {
        m_parachuteLanding = kParachuteLandingNone;
        SetPlatformCollision(true);
    }
}

void KyFbiStateMachineComponent::EndParachuteLanding(const char* next)
{
    // A change between parachute states keeps the descent going. For another state, or a null
    // name, platforms become solid again even though no roll succeeded.
    if (m_parachuteLanding != kParachuteLandingDescending || IsParachuteStateName(next))
        return;
    m_parachuteLanding = kParachuteLandingNone;
    SetPlatformCollision(true);
}

void KyFbiStateMachineComponent::DropParachute()
{
    // Turns the worn parachute into a request that ServeDropParachute carries out. Without the
    // spawn flag nothing happens, so the several calls around one landing drop it once.
    if ((m_bodyFlags & kBodyParachuteSpawn) == 0)
        return;
    m_bodyFlags = uint8_t((m_bodyFlags & ~kBodyParachuteSpawn) | kBodyParachuteDown);
}

void KyFbiStateMachineComponent::ServeDropParachute()
{
    if ((m_bodyFlags & kBodyParachuteDown) == 0)
        return;
    m_bodyFlags = uint8_t(m_bodyFlags & ~kBodyParachuteDown);
    const KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity == nullptr)
        return;
    ++m_parachutesDropped;
    const Math::KyVector3& at = entity->GetPosition();
    if (KyParticleEffect* effect = KyParticleUtil::SpawnEffect(kFbiParachuteDownParticle, at.x, at.y, entity->GetDepth(),
                                                               "KyFbiStateMachineComponent::CheckDropParachute"))
        effect->m_forceFlipHorizontal = entity->GetScale().x < 0.0f ? 1 : 0;
}

// --- shared by the descending states ----------------------------------------------------------

bool Fbi::StateBase::ParachuteRideStart()
{
    GotoStateNow(m_owner.OwnerHasArmor() ? "parachuteresistalienride" : "parachutealienride");
    m_owner.RaiseReaction(kReactionRideStart);
    return true;
}

void Fbi::StateBase::ParachuteLanded(bool paused)
{
    if (paused || !m_owner.IsOwnerCollisionFlagSet())
        return;
    // A landing may come before a roll has succeeded, so platform collision is switched on here in
    // either case.
    m_owner.SetPlatformCollision(true);
    m_owner.DropParachute();
    GotoStateNow("idle");
}

// --- "parachute" -----------------------------------------------------------------------------

void Fbi::StateParachute::OnEnter(const char* previous)
{
    (void)previous;
    Play("parachute", false);
    // Has to come before the random draw below: on the first entry it seeds the generator, and the
    // drift takes the first number of the sequence. The drift lies between -0.5 and 0.5.
    m_owner.BeginParachuteLanding();
    // A small sideways drift that the first tick replaces.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(Math::KyVector2(m_owner.ParachuteRandomUnit() - 0.5f, 0.0f));
    AllowRide(true);
}

void Fbi::StateParachute::Tick(float dt)
{
    m_owner.CheckRollParachutePlatformLandChance(dt);
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(m_owner.GetParachuteSpeed());
    BodyChildToFrame(1);
}

bool Fbi::StateParachute::OnStartShoot()
{
    GotoStateNow("parachuteshoot");
    return true;
}

void Fbi::StateParachute::OnExit(const char* next)
{
    m_owner.EndParachuteLanding(next);
    AllowRide(false);
    // A dead agent does not reach the landing code, so its parachute goes here.
    if (!IsAlive())
        m_owner.DropParachute();
}

// --- "parachuteshoot" ----------------------------------------------------------------------

// The jetpack agent's air shot: the same aim, frames and angles.
void Fbi::StateParachuteShoot::PrepareShot() { StateJetpackShoot::PrepareAirShot(m_owner); }

void Fbi::StateParachuteShoot::StartShot()
{
    const AirShootData& shot = m_owner.GetAirShootData();
    m_aimTimer = shot.aimTime;
    m_cooldown = shot.cooldown;
    // Phase 0 is aiming, 1 a shot ordered, 2 a shot that the armoury reports as complete.
    m_phase = 0;
    if (shot.facing == KyGameEntityUtils::kFacingLeft || shot.facing == KyGameEntityUtils::kFacingRight)
        Face(shot.facing == KyGameEntityUtils::kFacingLeft);
    BodyChildToFrame(shot.frame);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
}

void Fbi::StateParachuteShoot::OnEnter(const char* previous)
{
    (void)previous;
    m_aimTimer = 0.0f;
    m_cooldown = 0.0f;
    m_phase = 0;
    m_shotsLeft = m_owner.GetShotsPerAttack();
    PrepareShot();
    m_owner.RaiseAction(kActionParachuteShoot);
    StartShot();
    // The descent may begin with this state, so it starts the landing phase as well; after
    // "parachute" the call changes nothing.
    m_owner.BeginParachuteLanding();
    AllowRide(true);
}

void Fbi::StateParachuteShoot::Tick(float dt)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(m_owner.GetParachuteSpeed());
    m_owner.CheckRollParachutePlatformLandChance(dt);
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return;
    m_aimTimer -= dt;
    if (m_aimTimer > 0.0f)
        return;
    if (m_phase == 0)
    {
        if (const KyEntity* entity = OwnerEntity(); entity != nullptr && entity->IsActive())
            KyControlEnemyMessage::Shoot(Owner(), Owner(), m_owner.GetAirShootData().angle, nullptr, false);
        --m_shotsLeft;
        m_phase = 1;
        return;
    }
    // The cooldown runs just on ticks when the gun reports that it has finished firing.
    if (KyArmoryMessage::IsFiringComplete(&m_owner, Owner()))
    {
        m_phase = 2;
        m_cooldown -= dt;
    }
    if (m_cooldown > 0.0f)
        return;
    if (m_shotsLeft < 1)
    {
        m_owner.RaiseAction(kActionShootEnd);
        GotoStateNow("parachute");
        return;
    }
    PrepareShot();
    m_owner.RaiseAction(kActionParachuteShoot);
    StartShot();
}

void Fbi::StateParachuteShoot::OnExit(const char* next)
{
    m_owner.EndParachuteLanding(next);
    AllowRide(false);
    // A shot ordered but not reported fired is called off.
    if (m_phase == 1)
        KyArmoryMessage::CancelShoot(Owner());
    if (!IsAlive())
        m_owner.DropParachute();
}

// --- "parachutealienride" -------------------------------------------------------------------

void Fbi::StateParachuteDuvevRideFreakout::OnEnter(const char* previous)
{
    (void)previous;
    SetRideCollision(true);
    m_owner.BeginParachuteLanding();
    BodyChildToLabel("freakout");
    // Compared on landing with the ride time that decides between a faceplant and a normal
    // landing.
    m_rideTime = 0.0f;
    m_thrown = false;
    m_owner.SetBlocked(true);
}

void Fbi::StateParachuteDuvevRideFreakout::Tick(float dt)
{
    m_rideTime += dt;
    const KyAiDirectorSettings* settings = ParachuteSettings();
    // Just the fall is scaled: (1, 4) with a multiplier of 1.5 becomes (1, 6). Without settings
    // the speed stays as it is.
    const float multiplier = settings != nullptr ? settings->parachuteridespeedmultiplier : 1.0f;
    const Math::KyVector2& speed = m_owner.GetParachuteSpeed();
    // The rider's weight changes how fast the parachutist falls.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(Math::KyVector2(speed.x, speed.y * multiplier));
    m_owner.CheckRollParachutePlatformLandChance(dt);
    BodyChildToFrame(1);
}

void Fbi::StateParachuteDuvevRideFreakout::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    if (m_owner.IsOwnerCollisionFlagSet())
    {
        m_owner.SetPlatformCollision(true);
        const KyAiDirectorSettings* settings = ParachuteSettings();
        const float tumbleTime = settings != nullptr ? settings->parachutetumbleridetime : 0.0f;
        // A rider who held on long enough brings the agent down on its face. With no settings the
        // limit is 0, so a ridden landing then ends this way.
        if (m_rideTime >= tumbleTime)
        {
            m_thrown = true;
            KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2());
            GotoStateNow("faceplant");
        }
        else
            GotoStateNow("idle");
        // On the faceplant path OnExit may have dropped the parachute already; the flag test in
        // DropParachute makes this second call do nothing.
        m_owner.DropParachute();
        return;
    }
    // Catches a rider who is gone without OnDuvevRideEnd having changed the state.
    if (IsAlive() && !KyDuvevRideMessage::GetDuvevRider(Owner()).IsValid())
        GotoStateNow("parachute");
}

bool Fbi::StateParachuteDuvevRideFreakout::OnDuvevRideEnd(bool flag)
{
    (void)flag;
    if (IsAlive())
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->GetInterface().SetVolumeMaskBits(1, 0x200, false);
            collision->GetInterface().SetVolumeCategoryBits(1, 0x20, false);
        }
        GotoStateNow("parachute");
    }
    m_rideTime = 0.0f;
    return true;
}

void Fbi::StateParachuteDuvevRideFreakout::OnExit(const char* next)
{
    SetRideCollision(false);
    m_owner.EndParachuteLanding(next);
    // An agent that lands in "idle" early is neither thrown nor dead, so this exit does not send
    // its rider off.
    if (m_thrown || !IsAlive())
    {
        KyDuvevRideMessage::ForceDismount(Owner(), false, Math::KyVector2());
        m_owner.DropParachute();
    }
    m_owner.SetBlocked(false);
}

// --- "parachuteresistalienride" ------------------------------------------------------------------

void Fbi::StateParachuteResistDuvevRide::OnEnter(const char* previous)
{
    (void)previous;
    m_lastFrame = 0;
    m_dismount = true;
    BodyChildToLabel("resist");
    m_owner.BeginParachuteLanding();
    m_owner.SetBlocked(true);
}

void Fbi::StateParachuteResistDuvevRide::Tick(float dt)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(m_owner.GetParachuteSpeed());
    m_owner.CheckRollParachutePlatformLandChance(dt);
    BodyChildToLabel("resist");
    if (AirResistPlayedOut(*this, Owner()))
        GotoStateNow("parachute");
}

void Fbi::StateParachuteResistDuvevRide::OnExit(const char* next)
{
    m_owner.SetBlocked(false);
    m_owner.EndParachuteLanding(next);
    // The rider goes whichever way the state ends, also when a death cuts the resistance short.
    KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
}
