/*
 * Moves the frog bot through the states where something else has control of it: ridden, flipped
 * and thrown, tumbling, lying on its face, pushed by a blast, frozen, or running about on fire. A
 * blast push becomes a tumble after one tick; a tumble or a finished throw leads to "faceplant",
 * which returns to "idle", while a frog that is dead when its tumble ends goes to "death".
 * Shooting, riding and flip gravity are switched in OnEnter and put back in OnExit, so an exit by
 * another route still restores them. Random choices come from synchronised generators, so the
 * number and order of draws matter. Positive y points down.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/actors/robots/KyRobots_local.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFrogBotStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KySoundMessage.h"

using Frog = KyFrogBotStateMachineComponent;

namespace
{
constexpr uint32_t kFrogHopComplete = KyHash::Compute("DuvevRideFrogSmallHopComplete");

// One draw of the shared synchronised generator: the same on every peer that
// draws in the same order.
bool FrogOddDraw() { return (KyRandNumManager::GetInstance()->NextUInt32() & 1u) != 0; }

// Masking off the top bit leaves 31 bits, so the result runs from 0 to 1 with both ends possible.
float FrogUnitDraw() { return float(KyRandNumManager::GetInstance()->NextUInt32() & 0x7FFFFFFFu) / 2147483647.0f; }

void FrogFace(const KyEntityHandle& owner, bool right)
{
    KyGameEntityUtils::SetEntityFacing(owner, right ? KyGameEntityUtils::kFacingRight : KyGameEntityUtils::kFacingLeft,
                                       true);
}
}  // namespace

// --- alienride -----------------------------------------------------------------------------

float Frog::StateDuvevRide::Draw() { return float(m_random.NextUInt32() & 0x7FFFFFFFu) / 2147483647.0f; }

void Frog::StateDuvevRide::Steer(float steer)
{
    // The comparison needs the old m_steer, so it comes before the assignment. Repeating the
    // current direction raises no flag.
    if (steer != m_steer)
        m_frog.RaiseNetFlag(kNetSteer);
    m_steer = steer;
}

void Frog::StateDuvevRide::OnEnter(const char* previousState)
{
    (void)previousState;
    // Every peer reseeds from the frog's network id, so the random turns agree.
    m_random.Seed(uint32_t(Owner().GetNetworkId()));
    m_hops = 0;
    // Starting at 0 keeps the first tick from looking like a wrap from the last frame back to
    // frame 1.
    m_lastFrame = 0;
    Play("fbialien");
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelRun));
    // The wait before a random turn lies between 0.2 and 2 seconds; a draw of 0.5 gives 1.1
    // seconds.
    m_freakTimer = 0.2f + 1.8f * Draw();
    const KyEntity* entity = OwnerEntity();
    // The ride starts in the direction the frog already faces. A missing entity counts as facing
    // left.
    Steer(entity != nullptr && entity->GetScale().x > 0.0f ? 1.0f : -1.0f);
    m_frog.SetRiddenCollision(true);
    m_footStep = kFootStepInterval;
    // The default for exits that don't pass through OnRideEnd, which otherwise stores the caller's
    // choice here.
    m_dismount = true;
    m_frog.RequestRunSound(true);
    m_frog.AdjustRideDepth(true);
}

void Frog::StateDuvevRide::Tick(float dt)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
    KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    if (guy.IsValid())
    {
        const int32_t frame = guy.GetCurrentFrame();
        // Back on frame 1 after the last frame: one small hop has ended.
        if (guy.IsPlaying() && frame == 1 && m_lastFrame == int32_t(guy.GetTotalFrames()))
        {
            ++m_hops;
            KyEntityMessage hop(kFrogHopComplete);
            hop.SetArgument(m_hops);
            // The count travels as the argument, so a listener can tell the third hop from the
            // first without keeping its own tally.
            hop.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
            m_frog.SendMsgToEntity(hop);
        }
        m_lastFrame = frame;
    }
    // A steer chance of 1 or more turns the random turns off, leaving the direction to the rider's
    // requests.
    if (m_frog.GetFreakoutSteerChance() < 1.0f)
    {
        m_freakTimer -= dt;
        if (m_freakTimer < 0.0f)
        {
            // The timer is drawn before the direction. Both use the same generator as
            // OnRideRequestMove, so swapping or adding draws changes every later turn of this
            // ride.
            m_freakTimer = 0.2f + 1.8f * Draw();
            Steer((m_random.NextUInt32() & 1u) != 0 ? -1.0f : 1.0f);
        }
    }
    // Facing and speed are both taken from m_steer every tick, so a change made by Steer between
    // ticks needs no further call.
    FrogFace(Owner(), m_steer > 0.0f);
    m_frog.ApproachMoveSpeed(m_frog.GetFreakoutSpeed() * m_steer, true);
    m_footStep -= dt;
    if (m_footStep <= 0.0f)
    {
        m_frog.RequestFootStep();
        m_footStep = kFootStepInterval;
    }
}

void Frog::StateDuvevRide::OnExit(const char* nextState)
{
    // A leap keeps the rider: the ridden collision stays on and no dismount is sent. Other exits,
    // including one with no next state, throw the rider off. The run sound and the depth shift are
    // undone in both cases.
    if (nextState == nullptr || std::strcmp(nextState, "jump") != 0)
    {
        m_frog.SetRiddenCollision(false);
        KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
    }
    m_frog.RequestRunSound(false);
    m_frog.AdjustRideDepth(false);
}

bool Frog::StateDuvevRide::OnJump()
{
    // The rider's jump: the frog leaps carrying it.
    if (!m_frog.IsGrounded())
        return false;
    GoTo("jump");
    return true;
}

bool Frog::StateDuvevRide::OnRideRequestMove(bool right)
{
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_frog))
        return false;
    // The steer chance is how often the rider is obeyed: at 0.25 about one request in four turns
    // the frog. The request still counts as handled when the frog ignores it.
    if (m_frog.GetFreakoutSteerChance() > Draw())
        Steer(right ? 1.0f : -1.0f);
    return true;
}

bool Frog::StateDuvevRide::OnRideEnd(bool dismount)
{
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(1, 512, false);
        collision->GetInterface().SetVolumeCategoryBits(1, 32, false);
    }
    // Stored before GoTo, because OnExit passes it on to ForceDismount.
    m_dismount = dismount;
    // A dead frog, or one run by another peer, stays in its state here; the face plant is started
    // on the authority peer alone.
    if (KyHealthUtils::IsAlive(Owner()) && KyStateMachineUtils::OwnerHasLocalAuthority(m_frog))
        GoTo("faceplant");
    return true;
}

// --- getflipped ---------------------------------------------------------------------------

void Frog::StateGetFlipped::OnEnter(const char* previousState)
{
    (void)previousState;
    m_phase = 0;
    m_angle = 3.1415927f;
    // The half turn from pi to 0 takes m_spin sixtieths of a second: with m_spin 12 the rate is
    // 15.7 radians a second and the angle is used up after 0.2 seconds. A zero m_spin avoids the
    // division and gives the same rate as 4.
    m_spinRate = m_spin != 0 ? 188.49556f / float(m_spin) : 188.49556f * 0.25f;
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        collision->ApproachMoveSpeed(0.0f, 128.0f);
        collision->SetVerticalSpeed(0.0f);
        // The arc in Tick sets the full velocity itself, so gravity is off until release;
        // otherwise it would pull the frog away from the computed path.
        collision->m_characterMotion = true;
        KyLeaperBody::SetGravity(*collision, false);
    }
    KyStateMachineUtils::ApplyGravityPercent(m_frog, m_gravityPercent, true);
    Play("landing1");
    m_lastHit = KyStateMachineUtils::GetOwnerHitCenter(Owner());
}

void Frog::StateGetFlipped::Tick(float dt)
{
    const KyEntity* entity = OwnerEntity();
    // The negated test turns away a NaN step as well as zero, which would otherwise divide the
    // velocity below.
    if (m_phase != 0 || !(dt > 0.0f) || entity == nullptr)
        return;
    m_angle -= dt * m_spinRate;
    const Math::KyVector2 at = Position();
    const KyEntity* flipper = m_flipper.IsValid() ? m_flipper.Get() : nullptr;
    if (flipper == nullptr)
    {
        // Without its flipper the frog is held in place until the arc ends.
        if (KyComponentCollision* collision = m_frog.GetCollision())
            collision->SetMoveVelocity(Math::KyVector2());
        return;
    }
    const Math::KyVector2 centre = KyStateMachineUtils::GetOwnerHitCenter(m_flipper);
    // As m_angle falls from pi to 0, t runs from a quarter turn to three quarters. The offset
    // starts at (0, 0.5) below the centre, passes (-0.5, 0) halfway and ends at (0, -0.5) above
    // it. The clamp holds the end point if the angle overshoots zero.
    const float t = 4.712389f - std::max(m_angle, 0.0f);
    Math::KyVector2 offset(0.5f * std::cos(t), 0.5f * std::sin(t));
    // The arc is mirrored for a frog with negative x scale.
    if (entity->GetScale().x < 0.0f)
        offset.x = -offset.x;
    // The arc's centre sits 0.75 below the flipper's hit centre, so the frog travels from 1.25
    // below that point to 0.25 below it.
    const Math::KyVector2 target(centre.x + offset.x, centre.y + 0.75f + offset.y);
    if (KyComponentCollision* collision = m_frog.GetCollision())
        collision->SetMoveVelocity(Math::KyVector2((target.x - at.x) / dt, (target.y - at.y) / dt));
}

void Frog::StateGetFlipped::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    KyComponentCollision* collision = m_frog.GetCollision();
    if (m_phase == 0)
    {
        // Nothing below runs until ReleaseFlipped reports the release, so the held frog makes no
        // sweep attacks.
        if (!KyStateMachineUtils::ReleaseFlipped(m_phase, m_angle, collision, m_throw))
            return;
        if (collision != nullptr)
            KyLeaperBody::SetGravity(*collision, true);
        Play(FrogOddDraw() ? "tumble3" : "tumble1");
        // The sweep starts at the point of release, not at the place where the flip began.
        m_lastHit = KyStateMachineUtils::GetOwnerHitCenter(Owner());
        return;
    }
    // Thrown: the frog hits the enemies it passes, on the flipper's behalf.
    const Math::KyVector2 hit = KyStateMachineUtils::GetOwnerHitCenter(Owner());
    // The attack covers the line from the last tick's hit centre to this one, so a fast frog
    // doesn't skip enemies between two ticks.
    KyArmoryMessage::RequestMeleeSweepAttack(Owner(), "alienflipagentattack", m_lastHit, hit, 0.0f, true, 0.0f,
                                             m_flipper, 64);
    m_lastHit = hit;
    if (m_frog.IsGrounded())
    {
        // Once thrown, m_angle counts time on the ground instead of the arc. At 60 ticks a second
        // the second grounded tick in a row reaches 0.033 and ends the throw, while a one-tick
        // touch is forgotten as soon as the frog is airborne again.
        m_angle += dt;
        if (m_angle > 0.025f)
            GoTo("faceplant");
    }
    else
        m_angle = 0.0f;
}

void Frog::StateGetFlipped::OnExit(const char* nextState)
{
    (void)nextState;
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        KyLeaperBody::SetGravity(*collision, true);
        // A frog still held has a velocity meant to follow the arc, so it is dropped. After
        // release the throw's speed is kept and carries into the next state.
        if (m_phase == 0)
            collision->SetMoveVelocity(Math::KyVector2());
    }
    KyArmoryMessage::EndMeleeSweepAttack(Owner(), Owner());
    // Takes back the percentage applied in OnEnter, so m_gravityPercent must not change while the
    // state runs.
    KyStateMachineUtils::ApplyGravityPercent(m_frog, m_gravityPercent, false);
    // Cleared so that a later flip doesn't inherit this flipper, throw or spin; a spin of 0
    // selects the default rate again.
    m_flipper = KyEntityHandle();
    m_throw = Math::KyVector2();
    m_spin = 0;
}

// --- tumble and face plant -------------------------------------------------------------------

void Frog::StateTumble::PlayFlight()
{
    m_variant = FrogOddDraw();
    Play(m_variant ? "tumble3" : "tumble1");
    m_airborne = true;
}

void Frog::StateTumble::OnEnter(const char* previousState)
{
    (void)previousState;
    m_entry = Math::KyVector2();
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        const Math::KyVector2& push = m_frog.GetPushVector();
        // The vertical push lifts the frog whatever its sign, with 5 added on top. At rest, a push
        // of (6, 3) gives (6, -8), which starts the flight pose; falling at 4 with no vertical
        // push gives -1, which starts "tumble2". The length is clamped to 20 so a strong push
        // stays bounded.
        Math::KyVector2 v(collision->GetMoveSpeed() + push.x, collision->GetVerticalSpeed() - std::fabs(push.y) - 5.0f);
        v.ClampLength(20.0f);
        collision->SetMoveVelocity(v);
        KyLeaperBody::SetGravity(*collision, true);
        m_entry = v;
    }
    if (m_entry.y < -1.5f)
        PlayFlight();
    else
    {
        Play("tumble2");
        m_airborne = false;
    }
    AllowShooting(false);
    m_groundTime = 0.0f;
    m_airTime = 0.0f;
    m_stillTime = 0.0f;
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelTumbleMin));
    m_lastPosition = Position();
    KyStateMachineUtils::ForceOffRider(Owner());
}

void Frog::StateTumble::Tick(float dt)
{
    KyComponentCollision* collision = m_frog.GetCollision();
    if (collision == nullptr || OwnerEntity() == nullptr)
        return;
    Math::KyVector2 v(collision->GetMoveSpeed(), collision->GetVerticalSpeed());
    const Math::KyVector2 p = Position();
    const Math::KyVector2 moved(p.x - m_lastPosition.x, p.y - m_lastPosition.y);
    m_lastPosition = p;
    // A frog wedged in place may report no contact, so 0.15 seconds without moving more than 0.001
    // in a tick counts as touching the ground.
    m_stillTime = moved.Length() <= 0.001f ? m_stillTime + dt : 0.0f;
    bool finished = false;
    if (collision->GetContacts().m_hadContact || m_stillTime >= 0.15f)
    {
        v.x *= 0.9f;
        if (m_airTime >= 0.02f)
        {
            const float low = m_frog.GetAccel(kAccelTumbleMin);
            const float high = m_frog.GetAccel(kAccelTumbleMax);
            const float ground = m_frog.GetAccel(kAccelTumbleGround);
            if (ground > 0.0f)
                m_frog.SetAcceleration(low + (high - low) * std::clamp(m_groundTime / ground, 0.0f, 1.0f));
            // A hard landing bounces back up at half the speed.
            if (v.y >= 5.0f)
            {
                // Downward speed is positive, so a landing at 8 leaves at -4. Landings below 5
                // don't bounce, which lets the tumble settle.
                v.y *= -0.5f;
                PlayFlight();
            }
            m_stillTime = 0.0f;
        }
        else if (m_groundTime >= 0.02f)
        {
            m_airborne = false;
            // Contact must last before the tumble ends. At 60 ticks a second the landing tick and
            // the next only add to m_groundTime, and the third contact tick finds it above 0.02.
            // Leaving the ground in between starts the count again.
            finished = true;
        }
        m_airTime = 0.0f;
        m_groundTime += dt;
    }
    else
    {
        m_airTime += dt;
        m_groundTime = 0.0f;
    }
    FrogFace(Owner(), v.x > 0.0f);
    if (!finished)
    {
        // The friction and the bounce above work on a copy; they reach the body only here.
        collision->SetMoveVelocity(v);
        return;
    }
    // The frog may have died during the tumble, so this is checked at the end and not on entry.
    if (KyHealthUtils::IsAlive(Owner()))
    {
        m_flags = uint8_t(m_flags & ~1);
        KyCharacterUtils::RefreshHitBox(Owner());
        GoTo("faceplant");
    }
    else
        GoTo("death");
}

void Frog::StateTumble::OnExit(const char* nextState)
{
    (void)nextState;
    AllowShooting(true);
}

void Frog::StateFacePlant::OnEnter(const char* previousState)
{
    (void)previousState;
    Play("faceplant");
    m_frog.SetAcceleration(15.0f);
    KySoundMessage::PlayFacePlantSound(Owner(), Owner());
    AllowShooting(false);
    const KyComponentCollision* collision = m_frog.GetCollision();
    // The landing speed is read before Tick starts braking, and is stored before the flag goes up
    // so that it is in place when the flag is acted on.
    m_frog.SetFacePlantSpeed(collision != nullptr ? collision->GetMoveSpeed() : 0.0f);
    m_frog.RaiseNetFlag(kNetFacePlant);
}

void Frog::StateFacePlant::Tick(float dt)
{
    (void)dt;
    m_frog.ApproachMoveSpeed(0.0f, true);
    if (PoseDone())
        GoTo("idle");
}

void Frog::StateFacePlant::OnExit(const char* nextState)
{
    (void)nextState;
    AllowShooting(true);
}

// --- explode push, frozen, fire freak-out ----------------------------------------------------

void Frog::StateExplodePush::OnEnter(const char* previousState)
{
    (void)previousState;
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelExplodePush));
    if (KyComponentCollision* collision = m_frog.GetCollision())
        collision->SetPushVelocity(m_push, &collision->GetImpactDirectionSettings());
}

void Frog::StateExplodePush::Tick(float dt)
{
    (void)dt;
    // The state lasts until its first tick: OnEnter has already given the push to the collision,
    // and the tumble takes over the motion.
    GoTo("tumble");
}

void Frog::StateExplodePush::OnExit(const char* nextState)
{
    (void)nextState;
    // Emptied so that another entry can't repeat an old push.
    m_push = Math::KyVector2();
}

void Frog::StateFrozen::OnEnter(const char* previousState)
{
    (void)previousState;
    KyGameEntityUtils::StopEntityAnimation(Owner());
    AllowShooting(false);
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelIdle));
    if (KyComponentCollision* collision = m_frog.GetCollision())
        KyLeaperBody::SetGravity(*collision, true);
}

void Frog::StateFrozen::Tick(float dt)
{
    (void)dt;
    // The state has no way out of its own; it only brakes the frog until something else changes
    // the state.
    m_frog.ApproachMoveSpeed(0.0f, true);
}

void Frog::StateFrozen::OnExit(const char* nextState)
{
    (void)nextState;
    AllowShooting(true);
}

void Frog::StateFireFreakout::PickRun()
{
    // A run lasts 0.25 to 1.25 seconds. The length is drawn first and the side second, from the
    // generator shared with other users, so both draws must stay and keep their order.
    m_runTimer = FrogUnitDraw() + 0.25f;
    m_runLeft = FrogUnitDraw() < 0.5f;
    FrogFace(Owner(), !m_runLeft);
}

void Frog::StateFireFreakout::OnEnter(const char* previousState)
{
    (void)previousState;
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelRun));
    Play("hit");
    PickRun();
    m_frog.SetRidingAllowed(true);
}

void Frog::StateFireFreakout::Tick(float dt)
{
    m_runTimer -= dt;
    // The tick that picks a new run leaves the speed alone; movement in the new direction starts
    // on the next tick.
    if (m_runTimer > 0.0f)
        m_frog.ApproachMoveSpeed(m_runLeft ? -m_frog.GetFreakoutSpeed() : m_frog.GetFreakoutSpeed(), true);
    else
        PickRun();
}

void Frog::StateFireFreakout::OnExit(const char* nextState)
{
    (void)nextState;
    // Riding was opened in OnEnter for this state and is closed on every exit, including one into
    // the ride itself.
    m_frog.SetRidingAllowed(false);
}
