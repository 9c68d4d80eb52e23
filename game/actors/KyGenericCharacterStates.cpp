/*
 * Holds the behaviour of a simple character as a set of named states that work on one shared
 * component. On entry a state typically picks an acceleration and starts a clip; its tick then
 * steers the move speed and queues the next state by name. Walking runs through idle, run and turn
 * by way of MoveControl, a jump goes on to land and then idle, and an explosion push or a death
 * goes through tumble, which ends in faceplant or death. The states reach collision, jump data,
 * sound handles and network flags through the component, so one state's leftovers are visible to
 * the next. BuildStates registers the names before the first of them is entered.
 */
#include "game/actors/KyGenericCharacterStates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLogManager.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/media/KyAudioControl.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

using Generic = KyGenericCharacterStateMachineComponent;

namespace
{
constexpr uint32_t kGenericMsgInitJump = KyHash::Compute("SendInitJumpData");
constexpr uint32_t kGenericMsgEndJump = KyHash::Compute("SendEndJump");
constexpr uint32_t kGenericMsgInflictMelee = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kGenericMsgEndMelee = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr float kGenericFootStepInterval = 0.3f;

void GenericFace(const KyEntityHandle& owner, uint8_t side) { KyGameEntityUtils::SetEntityFacing(owner, side, true); }

// Marks the message as coming from the character's own entity and sends it to that entity. It
// carries no argument, so CalcJumpData, which has data to pass, builds its message itself.
void GenericSend(Generic& component, uint32_t id)
{
    KyEntityMessage message(id);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    component.SendMsgToEntity(message);
}
}  // namespace

// --- base ---------------------------------------------------------------------------

bool Generic::StateBase::OnDeath(const KyEntityHandle& killer)
{
    (void)killer;
    // A kill starts a tumble at once instead of the death clip. StateTumble::Tick checks at its
    // end whether the owner is alive, and that check leads a dead body on to "death".
    m_component.ChangeState("tumble", true);
    return true;
}

// Gives null when the entity, its emitter or the name is missing; SetAttachedParticle takes such a
// null as a detach.
KyParticleEffect* Generic::StateBase::AttachParticle(Generic& component, const char* name)
{
    const KyEntity* entity = component.GetEntityHandle().IsValid() ? component.GetEntityHandle().Get() : nullptr;
    auto* emitter = entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr;
    if (emitter == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    return emitter->AddEffect(name, "KyGenericCharacterStateMachineComponent::StateBase::AttachParticle");
}

KyEntity* Generic::StateBase::OwnerEntity() const { return Owner().IsValid() ? Owner().Get() : nullptr; }

void Generic::StateBase::Play(const char* label) const
{
    const KyEntity* entity = OwnerEntity();
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, false);
}

bool Generic::StateBase::AnimationStopped() const { return KyGameEntityUtils::IsEntityAnimationStopped(Owner()); }

// Stops the clip once it stands on its last frame, so it keeps the final pose instead of wrapping
// to the first. It acts on that frame alone, which is why the states call it every tick.
void Generic::StateBase::HoldGuyClip() const
{
    KyMovieClipRef guy;
    if (!KyGameEntityUtils::GetEntityMovieClip(guy, Owner()))
        return;
    if (guy.IsPlaying() && guy.GetCurrentFrame() == guy.GetTotalFrames())
        guy.Stop();
}

// Without movement stats the speed is 0: the character then turns and animates but gets no
// horizontal speed from walking or from a plain jump.
float Generic::StateBase::RunSpeed() const
{
    const KyMovementStatsComponent* stats = m_component.GetMovementStats();
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
}

// Turns one control decision into speed, facing and state. Move 1 is left, 2 is right, and other
// values mean stand. For a character facing right with a run speed of 6, move 1 queues "turn" if
// the clip has that label; otherwise the target speed becomes -6, the facing flips at once, and
// "run" is queued unless a wall is on the left.
void Generic::StateBase::MoveControl(const KyControlCharacterMessage::tControlData& control)
{
    const KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    const uint8_t facing = entity->GetScale().x > 0.0f ? KyGameEntityUtils::kFacingRight : KyGameEntityUtils::kFacingLeft;
    const uint8_t side = control.move == 1   ? KyGameEntityUtils::kFacingLeft
                         : control.move == 2 ? KyGameEntityUtils::kFacingRight
                                             : 0;
    if (side != 0 && side != facing && KyGameEntityUtils::EntityHasFrameLabel(Owner(), "turn"))
    {
        // Returns before speed and facing are touched, because StateTurn mirrors the entity itself
        // when its clip ends. Facing it here as well would flip it twice.
        m_component.ChangeState("turn", false);
        return;
    }
    const float speed = RunSpeed();
    m_component.SetMoveSpeed(side == KyGameEntityUtils::kFacingLeft ? -speed
                             : side == KyGameEntityUtils::kFacingRight ? speed
                                                                       : 0.0f);
    if (side != 0)
        GenericFace(Owner(), side);
    // The -1 given when there is no side is not used: the test below stops at side == 0. Pushing
    // against a wall counts as standing, so the run clip does not play on the spot.
    const float direction = side == KyGameEntityUtils::kFacingRight ? 1.0f : -1.0f;
    if (side == 0 || KyGameEntityUtils::IsMovingIntoWall(Owner(), direction))
        m_component.ChangeState("idle", false);
    else
        m_component.ChangeState("run", false);
}

// --- spawn, idle, run, turn -------------------------------------------------------------

void Generic::StateSpawn::OnEnter(const char* previous)
{
    (void)previous;
    if (KyComponentCollision* collision = m_component.GetCollision())
    {
        // The body is held out of the simulation while spawning. OnExit switches these four
        // settings on outright rather than restoring saved values, so a setting added here needs
        // its counterpart there.
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        collision->GetInterface().SetBodyActive(false);
        collision->SetUseGroundZ(false);
    }
    m_component.SetAcceleration(m_component.GetAccel(kAccelRun));
}

void Generic::StateSpawn::Tick(float dt)
{
    // Queued from the first tick: a request made while the stack enters the
    // state would be carried out in the same update, and the body would never
    // be held inactive for a frame.
    (void)dt;
    m_component.ChangeState("idle", false);
}

void Generic::StateSpawn::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component.GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        collision->GetInterface().SetBodyActive(true);
        collision->SetUseGroundZ(true);
        collision->SetUseAbsoluteZOrder(false);
    }
}

void Generic::StateIdle::OnEnter(const char* previous)
{
    (void)previous;
    m_component.SetAcceleration(m_component.GetAccel(kAccelIdle));
    Play(m_component.GetIdleAnim());
}

void Generic::StateIdle::Tick(float dt)
{
    (void)dt;
    // Repeated each tick because one call changes the speed by no more than acceleration times
    // frame time. With 60 and a 1/60 s frame that is 1 unit, so a run speed of 6 needs about six
    // ticks to reach zero.
    m_component.SetMoveSpeed(0.0f);
}

bool Generic::StateIdle::OnControlJump()
{
    m_component.ChangeState("jump", false);
    return true;
}

void Generic::StateRun::OnEnter(const char* previous)
{
    (void)previous;
    m_component.SetAcceleration(m_component.GetAccel(kAccelRun));
    Play(m_component.GetRunAnim());
    // Starts with a full interval, so the first foot-step particle comes about 0.3 s into the run
    // and not on entry.
    m_footStepTimer = kGenericFootStepInterval;
    m_component.RequestRunSoundStart();
}

void Generic::StateRun::Tick(float dt)
{
    // Sets no move speed, since MoveControl gives the target. The timer restarts from the full
    // interval and drops the overshoot: with 0.08 s ticks a step falls on the fourth tick, after
    // 0.32 s.
    m_footStepTimer -= dt;
    if (m_footStepTimer <= 0.0f)
    {
        m_component.RequestFootStepParticle();
        m_footStepTimer = kGenericFootStepInterval;
    }
}

void Generic::StateRun::OnExit(const char* next)
{
    (void)next;
    // Pairs with the start request in OnEnter, so the run sound ends whichever state comes next.
    m_component.RequestRunSoundStop();
}

bool Generic::StateRun::OnControlJump()
{
    m_component.ChangeState("jump", false);
    return true;
}

void Generic::StateTurn::OnEnter(const char* previous)
{
    (void)previous;
    Play("turn");
}

void Generic::StateTurn::Tick(float dt)
{
    (void)dt;
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr || !AnimationStopped())
        return;
    // The mirroring waits until the turn clip has stopped, and the change to idle is immediate so
    // that the finished turn clip is not left showing mirrored.
    entity->SetScaleX(-entity->GetScale().x);
    m_component.ChangeState("idle", true);
}

// --- jump and land ----------------------------------------------------------------------

void Generic::StateJump::OnEnter(const char* previous)
{
    (void)previous;
    if (OwnerEntity() == nullptr)
        return;
    m_airTime = 0.0f;
    m_horizontalSpeed = 0.0f;
    m_component.SetJumping(true);
    // Must come before the sound below: it can invalidate the aimed jump, and the cue parameter (1
    // for aimed, 0 for plain) is read from that flag.
    CalcJumpData();
    Play(m_component.GetJumpAnim());
    KySoundPlayHandle& handle = m_component.GetJumpSoundHandle();
    KySoundMessage::RequestPlaySound(handle, Owner(), Owner(), m_component.GetJumpSound().CStr(), false, false, true);
    if (!handle.IsEmpty() && !m_component.GetJumpCue().IsEmpty())
        KyAudioControl::SetSoundParameter(handle, m_component.GetJumpCue().CStr(),
                                          m_component.IsAimedJumpValid() ? 1.0f : 0.0f);
}

// Fills the shared jump data from the aimed launch if there is a usable one, else from the stats,
// then applies it to the body and announces it. Negative vertical speed is upward. A plain jump
// with run speed 6 and jump speed 12, facing left, gives (-6, -12).
void Generic::StateJump::CalcJumpData()
{
    KyLaunchDataTypes::LaunchDataCalculationResults& jump = m_component.GetJumpData();
    jump.acceleration = m_component.GetAccel(kAccelJump);
    bool aimed = false;
    if (m_component.IsAimedJumpValid())
    {
        if (m_component.GetAimedJump().apexHeight >= 0.0f)
        {
            // CalcLaunch replaces the whole structure, so the acceleration set above is saved and
            // put back.
            const float acceleration = jump.acceleration;
            // The world's gravity; without a physics world to answer, its standard value.
            const float gravity = KyPhysicsUtils::QueryGravity().y;
            jump = KyLaunchDataTypes::CalcLaunch(m_component.GetAimedJump(), gravity > 0.0f ? gravity : 28.0f);
            jump.acceleration = acceleration;
            GenericFace(Owner(), jump.velocityX >= 0.0f ? KyGameEntityUtils::kFacingRight
                                                        : KyGameEntityUtils::kFacingLeft);
            aimed = true;
        }
        else
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyGenericCharacterStateMachineComponent::StateJump::CalcJumpData",
                  "Something caused our apex to be lower than our start position");
            // A negative apex height cannot be aimed at. Clearing the flag makes the rest of the
            // jump, its sound included, count as a plain one.
            m_component.InvalidateAimedJump();
        }
    }
    const KyMovementStatsComponent* stats = m_component.GetMovementStats();
    if (!aimed)
    {
        const KyEntity* entity = OwnerEntity();
        const float sign = entity != nullptr && entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
        jump.velocityX = RunSpeed() * sign;
        jump.velocityY = stats != nullptr ? -stats->GetSpeed(KyMovementStatsComponent::kJump) : 0.0f;
    }
    m_component.SetAcceleration(jump.acceleration);
    if (jump.velocityY < 0.0f)
    {
        // The slow factor scales the jump height, which grows with the square of the speed, hence
        // the root: a factor of 0.25 turns -12 into -6, a quarter of the height. Only the body
        // gets the slowed value; the jump data keeps -12.
        float vertical = jump.velocityY;
        if (stats != nullptr && stats->GetSlowFactor() > 0.0f)
            vertical *= std::sqrt(stats->GetSlowFactor());
        if (KyComponentCollision* collision = m_component.GetCollision())
            collision->SetVerticalSpeed(vertical);
    }
    else
        jump.velocityY = 0.0f;
    m_horizontalSpeed = jump.velocityX;
    m_component.SetMoveSpeed(m_horizontalSpeed);
    KyEntityMessage init(kGenericMsgInitJump);
    // The argument points at the component's own jump data, not at a copy, so the next jump
    // overwrites it. It is sent last, when both velocities are final.
    init.SetArgument<const KyLaunchDataTypes::LaunchDataCalculationResults*>(&jump);
    init.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    m_component.SendMsgToEntity(init);
}

void Generic::StateJump::Tick(float dt)
{
    m_airTime += dt;
    m_component.SetMoveSpeed(m_horizontalSpeed);
    const KyEntity* entity = OwnerEntity();
    const KyComponentCollision* collision = m_component.GetCollision();
    if (entity == nullptr || collision == nullptr || entity->GetComponent<KyGraphicComponent>() == nullptr)
        return;
    // The first 0.1 s is skipped so that ground still touched at take-off is not taken for a
    // landing. After that a speed of -3 is still rising and waits, while 0 or 2 means the top is
    // passed: the clip plays on, and touching ground queues "land".
    if (m_airTime >= 0.1f && collision->GetVerticalSpeed() > -0.000001f)
    {
        KyMovieClipRef guy;
        if (KyGameEntityUtils::GetEntityMovieClip(guy, Owner()))
            guy.Play();
        if (collision->IsOnGround())
            m_component.ChangeState("land", false);
    }
}

void Generic::StateJump::OnExit(const char* next)
{
    m_component.SetJumping(false);
    // Sent however the jump ends, also when a tumble cuts it short.
    GenericSend(m_component, kGenericMsgEndJump);
    KySoundPlayHandle& handle = m_component.GetJumpSoundHandle();
    // Going to idle only keys the sound off and keeps its handle. Any other next state, or none,
    // stops the sound and empties the handle.
    if (next != nullptr && std::strcmp(next, "idle") == 0)
    {
        if (!handle.IsEmpty())
            KyAudioControl::KeyOffSound(handle);
        return;
    }
    KySoundMessage::RequestStopSound(Owner(), Owner(), handle);
    handle = KySoundPlayHandle();
}

void Generic::StateLand::OnEnter(const char* previous)
{
    (void)previous;
    Play(m_component.GetLandAnim());
}

void Generic::StateLand::Tick(float dt)
{
    (void)dt;
    // Holding comes before the test: a clip that wraps round would not come to rest by itself, and
    // this state leaves only when the animation has stopped.
    HoldGuyClip();
    if (AnimationStopped())
        m_component.ChangeState("idle", false);
}

// --- melee, frozen, face plant, death ---------------------------------------------------

void Generic::StateMeleeAttack::OnEnter(const char* previous)
{
    (void)previous;
    // The label has to be stored before the state is entered. The slide acceleration lets earlier
    // motion fade: at its default of 12 a 1/60 s frame takes off 0.2, so a speed of 6 lasts about
    // half a second.
    Play(m_attackLabel);
    m_component.SetAcceleration(m_component.GetAccel(kAccelSlide));
}

void Generic::StateMeleeAttack::Tick(float dt)
{
    (void)dt;
    m_component.SetMoveSpeed(0.0f);
    const int32_t frame = KyGameEntityUtils::GetEntityCurrentFrame(Owner());
    // A clip frame can stay up for several ticks. Comparing with the last one seen sends the hit
    // once when the "attack" frame comes up, not on each tick it is shown.
    if (frame != m_lastFrame)
    {
        m_lastFrame = frame;
        if (frame == KyGameEntityUtils::GetEntityFrameFromLabel(Owner(), "attack"))
            GenericSend(m_component, kGenericMsgInflictMelee);
    }
    if (AnimationStopped())
        m_component.ChangeState("idle", false);
}

void Generic::StateMeleeAttack::OnExit(const char* next)
{
    (void)next;
    // Also sent when the attack is interrupted, so a listener can rely on it to close the attack.
    GenericSend(m_component, kGenericMsgEndMelee);
}

void Generic::StateFrozen::OnEnter(const char* previous)
{
    (void)previous;
    const KyEntity* entity = OwnerEntity();
    // Stops the clip on whatever frame it shows. The tick below only brakes and queues no next
    // state, so the thaw has to come from outside this state.
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->StopAnim();
    m_component.SetAcceleration(m_component.GetAccel(kAccelIdle));
}

void Generic::StateFrozen::Tick(float dt)
{
    (void)dt;
    m_component.SetMoveSpeed(0.0f);
}

void Generic::StateFacePlant::OnEnter(const char* previous)
{
    (void)previous;
    Play("faceplant");
    m_component.SetAcceleration(15.0f);
    KySoundMessage::PlayFacePlantSound(Owner(), Owner());
    const KyComponentCollision* collision = m_component.GetCollision();
    // Taken on entry, before the first tick starts braking, so it is the speed at which the body
    // hit the ground. The flag raised next marks the face plant for the network.
    m_component.SetFacePlantSpeed(collision != nullptr ? collision->GetMoveSpeed() : 0.0f);
    m_component.RaiseNetFlag(kNetFacePlant);
}

void Generic::StateFacePlant::Tick(float dt)
{
    (void)dt;
    m_component.SetMoveSpeed(0.0f);
    if (AnimationStopped())
        m_component.ChangeState("idle", false);
}

void Generic::StateDeath::OnEnter(const char* previous)
{
    (void)previous;
    Play(m_component.GetDeathAnim());
    m_component.SetAcceleration(m_component.GetAccel(kAccelSlide));
    m_timer = 0.0f;
}

void Generic::StateDeath::Tick(float dt)
{
    m_component.SetMoveSpeed(0.0f);
    HoldGuyClip();
    if (!AnimationStopped())
        return;
    // Counts only once the clip is at rest, so the body lies still for a little over 0.4 s before
    // it goes. The request is repeated on later ticks while the state lasts.
    m_timer += dt;
    if (m_timer > 0.4f)
        m_component.RequestDespawn(true);
}

// --- pushes and tumbles -----------------------------------------------------------------

void Generic::StateExplodePush::OnEnter(const char* previous)
{
    (void)previous;
    m_component.SetAcceleration(m_component.GetAccel(kAccelExplodePush));
    if (KyComponentCollision* collision = m_component.GetCollision())
    {
        // The default impact settings: a generic character reads none of its own.
        const KyImpactDirectionSettings settings;
        // The push must be stored in m_push before the state is entered. The state ends at its
        // first tick, and OnExit clears the push so a later entry cannot reuse it.
        collision->SetPushVelocity(m_push, &settings);
    }
}

void Generic::StateExplodePush::Tick(float dt)
{
    (void)dt;
    m_component.ChangeState("tumble", false);
}

void Generic::StateExplodePush::OnExit(const char* next)
{
    (void)next;
    m_push = Math::KyVector2();
}

void Generic::StateTumble::PlayThrownTumble()
{
    // A cosmetic pick: the tumble can start on a job thread (a death during
    // the world tick), so it never draws from the shared seeded generator.
    m_lastRandomBit = int32_t(KyRandNonDetNumManager::GetInstance()->Draw() & 0x7FFFFFFFu) & 1;
    // The lowest bit decides: 0 plays "tumble1" and 1 plays "tumble3". "tumble2" is left for the
    // weak entry in OnEnter.
    Play(m_lastRandomBit == 0 ? "tumble1" : "tumble3");
}

void Generic::StateTumble::OnEnter(const char* previous)
{
    (void)previous;
    m_entryVelocity = Math::KyVector2();
    if (KyComponentCollision* collision = m_component.GetCollision())
    {
        const Math::KyVector2& hurt = m_component.GetHurtVelocity();
        // The hurt velocity adds to the present motion, with its vertical part always turned
        // upward and 5 more added. A hurt of (8, 3) on a body moving at (2, 0) gives (10, -8). The
        // clamp keeps the direction: (30, -40), of length 50, becomes (12, -16).
        Math::KyVector2 v(hurt.x + collision->GetMoveSpeed(), -std::fabs(hurt.y) - 5.0f + collision->GetVerticalSpeed());
        v.ClampLength(20.0f);
        collision->SetMoveVelocity(v);
        // Set for the length of the tumble and taken off again in OnExit; the two calls must stay
        // paired.
        collision->SetPushVectorLockBits(KyComponentCollision::kPushVectorLockIgnore, true);
        m_entryVelocity = v;
    }
    // Upward is negative, so a clear lift gets a thrown clip. A body that was falling fast, or has
    // no collision component, gets "tumble2".
    if (m_entryVelocity.y < -1.5f)
        PlayThrownTumble();
    else
        Play("tumble2");
    m_groundTime = 0.0f;
    m_airTime = 0.0f;
    m_component.SetAcceleration(m_component.GetAccel(kAccelTumbleMin));
    const KyEntity* entity = OwnerEntity();
    // Gives the first tick a position to measure its movement from.
    m_lastPosition = entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                                       : Math::KyVector2();
}

void Generic::StateTumble::Tick(float dt)
{
    KyComponentCollision* collision = m_component.GetCollision();
    const KyEntity* entity = OwnerEntity();
    if (collision == nullptr || entity == nullptr)
        return;
    Math::KyVector2 v(collision->GetMoveSpeed(), collision->GetVerticalSpeed());
    const Math::KyVector2 p(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 moved(p.x - m_lastPosition.x, p.y - m_lastPosition.y);
    m_lastPosition = p;
    // The limit is on the squared distance, so moving about 0.03 units or less in a tick counts as
    // still. After 0.15 s of that the body is treated as grounded even without a contact, which
    // keeps a wedged body from tumbling forever.
    m_stillTime = moved.LengthSquared() <= 0.001f ? m_stillTime + dt : 0.0f;
    bool finished = false;
    const bool contact = collision->GetContacts().m_hadContact;
    if (!contact && m_stillTime < 0.15f)
    {
        m_airTime += dt;
        m_groundTime = 0.0f;
    }
    else
    {
        // Drag is applied per grounded tick and not scaled by dt: 10 becomes 9, then 8.1.
        v.x *= 0.9f;
        // The air time is cleared only at the end of this block, so the first grounded tick after
        // a flight comes in here and the following ones go to the else. At 1/60 s per tick the
        // ground time seen is 0, then 0.017, then 0.033, and the third grounded tick ends the
        // tumble.
        if (m_airTime >= 0.02f)
        {
            const float minAccel = m_component.GetAccel(kAccelTumbleMin);
            const float maxAccel = m_component.GetAccel(kAccelTumbleMax);
            const float groundTime = m_component.GetAccel(kAccelTumbleGround);
            if (groundTime > 0.0f)
                m_component.SetAcceleration(minAccel +
                                            (maxAccel - minAccel) * std::clamp(m_groundTime / groundTime, 0.0f, 1.0f));
            if (v.y >= 5.0f)
            {
                // A fall of 5 or faster bounces with half its speed: 12 down becomes 6 up, with a
                // fresh thrown clip. Slower landings settle.
                v.y *= -0.5f;
                PlayThrownTumble();
            }
            // A body held still without a contact keeps its still time, so it
            // lands on the next tick instead of flying and stopping forever.
            if (contact)
                m_stillTime = 0.0f;
        }
        else if (m_groundTime >= 0.02f)
            finished = true;
        m_groundTime += dt;
        m_airTime = 0.0f;
    }
    // Facing follows the horizontal speed; exactly 0 counts as left.
    GenericFace(Owner(), v.x > 0.0f ? KyGameEntityUtils::kFacingRight : KyGameEntityUtils::kFacingLeft);
    if (finished)
        m_component.ChangeState(KyHealthUtils::IsAlive(Owner()) ? "faceplant" : "death", false);
    else
        collision->SetMoveVelocity(v);
}

void Generic::StateTumble::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component.GetCollision())
        collision->SetPushVectorLockBits(KyComponentCollision::kPushVectorLockIgnore, false);
}

// --- building -----------------------------------------------------------------------------

void KyGenericCharacterStateMachineComponent::BuildStates()
{
    // These names are the strings the ChangeState calls use, so a renamed state must be renamed at
    // its callers too. Each state works on this component by reference and must not outlive it.
    m_states->AddState("spawn", new StateSpawn(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("jump", new StateJump(*this));
    m_states->AddState("land", new StateLand(*this));
    m_states->AddState("frozen", new StateFrozen(*this));
    m_states->AddState("explodepush", new StateExplodePush(*this));
    m_states->AddState("tumble", new StateTumble(*this));
    m_states->AddState("meleeattack", new StateMeleeAttack(*this));
    m_states->AddState("faceplant", new StateFacePlant(*this));
    m_states->AddState("turn", new StateTurn(*this));
    // Comes last because "spawn" has to be registered before it can be entered.
    m_states->ChangeState("spawn", 0.0f, true);
}
