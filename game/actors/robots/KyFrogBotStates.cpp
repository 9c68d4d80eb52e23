/*
 * Holds the helpers shared by the frog's states, the states for spawning, standing, running,
 * turning, leaping, melee and dying, and the registration of the whole state set with the machine.
 * The machine calls a state's hooks; a state answers by driving the body through m_frog and asking
 * for the next state by name, with GoTo or with GoNow. What a state switches on in its OnEnter it
 * has to undo in its OnExit, as with riding permission and the run sound, because the next state
 * does not clean up after it. Flags raised with RaiseNetFlag tell the other peers about ride
 * starts, and a leap's end is decided by the peer with authority.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/actors/robots/KyRobots_local.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFrogBotStates_local.h"
#include "game/online/KyHealthUtils.h"

using Frog = KyFrogBotStateMachineComponent;

namespace
{
constexpr uint32_t kFrogEndJump = KyHash::Compute("SendEndJump");
constexpr uint32_t kFrogInflictMelee = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kFrogEndMelee = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr uint32_t kFrogShootAllowance = KyHash::Compute("ForceEnableShootWeaponAllowance");
// The jump's landing is looked for only from this age on.
constexpr float kFrogLandingCheckTime = 0.1f;
// While the frog rises its "guy" child holds the pose past this frame.
constexpr uint16_t kFrogRisePoseFrame = 13;

// Gives an empty reference when the owner has no movie clip, so callers test IsValid before
// touching the result.
KyMovieClipRef FrogGuy(const KyEntityHandle& owner)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}
}  // namespace

// --- base ------------------------------------------------------------------------------

void Frog::StateBase::OnDeath(const KyEntityHandle& killer)
{
    // The killer is stored before the state change so that it is already in place when the tumble
    // begins.
    if (m_frog.ExplodesOnDeath())
        m_frog.KeepKiller(killer);
    GoNow("tumble");
}

KyEntity* Frog::StateBase::OwnerEntity() const { return Owner().IsValid() ? Owner().Get() : nullptr; }

Math::KyVector2 Frog::StateBase::Position() const { return KyStateMachineUtils::GetOwnerPosition(Owner()); }

void Frog::StateBase::Play(const char* label) const { KyStateMachineUtils::PlayAnimation(Owner(), label, false); }

void Frog::StateBase::HoldGuyPast(uint16_t frame) const
{
    KyMovieClipRef guy = FrogGuy(Owner());
    // The comparison is strict: with 13 the clip still runs on frame 13 and is stopped on 14, or
    // on the first later frame a tick sees. It then stays stopped until something calls Play on
    // it.
    if (guy.IsValid() && guy.GetCurrentFrame() > frame)
        guy.Stop();
}

bool Frog::StateBase::PoseDone() const
{
    // Either answer is enough, so a clip halted before its last frame also counts as played out.
    // Turn, melee and death wait on this and would otherwise never go on from such a clip.
    return KyGameEntityUtils::IsEntityAnimationAtEnd(Owner()) || KyGameEntityUtils::IsEntityAnimationStopped(Owner());
}

void Frog::StateBase::AllowShooting(bool allow)
{
    KyEntityMessage message(kFrogShootAllowance);
    message.SetArgument(allow);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    m_frog.SendMsgToEntity(message);
}

bool Frog::StateBase::StartRideNow()
{
    GoNow("alienride");
    m_frog.RaiseNetFlag(kNetRideStart);
    return true;
}

// --- spawn, idle, run, turn -------------------------------------------------------------

void Frog::StateSpawn::OnEnter(const char* previousState)
{
    (void)previousState;
    // While spawning, the body has no gravity and is inactive; OnExit gives both back, whichever
    // state comes next.
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        KyLeaperBody::SetGravity(*collision, false);
        collision->GetInterface().SetBodyActive(false);
    }
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelRun));
}

void Frog::StateSpawn::OnExit(const char* nextState)
{
    (void)nextState;
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        KyLeaperBody::SetGravity(*collision, true);
        collision->GetInterface().SetBodyActive(true);
    }
}

void Frog::StateIdle::OnEnter(const char* previousState)
{
    (void)previousState;
    // A rider may already be aboard when the frog falls back to idle. Only the authority redirects
    // to the ride, and it raises the flag so the peers follow. The early return leaves the idle
    // pose unplayed and riding permission off.
    if (KyDuvevRideMessage::GetDuvevRider(Owner()).IsValid() && KyStateMachineUtils::OwnerHasLocalAuthority(m_frog))
    {
        m_frog.RaiseNetFlag(kNetRideStart);
        GoTo("alienride");
        return;
    }
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelIdle));
    Play("idle");
    m_frog.SetRidingAllowed(true);
}

void Frog::StateIdle::Tick(float dt)
{
    (void)dt;
    m_frog.ApproachMoveSpeed(0.0f, true);
}

void Frog::StateIdle::OnExit(const char* nextState)
{
    (void)nextState;
    m_frog.SetRidingAllowed(false);
}

void Frog::StateIdle::OnControlMove(const KyControlCharacterMessage::tControlData& control)
{
    // Walk's result names the state to go to. StateRun inherits this handler and OnJump, so the
    // same rules steer a running frog.
    GoTo(m_frog.Walk(control, true));
}

bool Frog::StateIdle::OnJump()
{
    if (!m_frog.IsGrounded())
        return false;
    GoTo("jump");
    return true;
}

void Frog::StateRun::OnEnter(const char* previousState)
{
    (void)previousState;
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelRun));
    Play("run");
    m_footStep = kFootStepInterval;
    m_frog.SetRidingAllowed(true);
    m_frog.RequestRunSound(true);
}

void Frog::StateRun::Tick(float dt)
{
    m_footStep -= dt;
    // The timer is refilled, not carried over: a tick as long as three intervals still gives one
    // step, and the excess is dropped.
    if (m_footStep <= 0.0f)
    {
        m_frog.RequestFootStep();
        m_footStep = kFootStepInterval;
    }
}

void Frog::StateRun::OnExit(const char* nextState)
{
    (void)nextState;
    m_frog.SetRidingAllowed(false);
    m_frog.RequestRunSound(false);
}

void Frog::StateTurn::OnEnter(const char* previousState)
{
    (void)previousState;
    Play("turn");
    m_frog.SetRidingAllowed(true);
}

void Frog::StateTurn::Tick(float dt)
{
    (void)dt;
    if (!PoseDone())
        return;
    // The facing changes only once the turn clip has played out, and before idle starts its own
    // pose. A turn cut short, for instance by a ride start, keeps the old facing.
    const uint8_t facing = KyGameEntityUtils::GetEntityFacing(Owner());
    KyGameEntityUtils::SetEntityFacing(
        Owner(), facing == KyGameEntityUtils::kFacingLeft ? KyGameEntityUtils::kFacingRight : KyGameEntityUtils::kFacingLeft,
        true);
    GoNow("idle");
}

void Frog::StateTurn::OnExit(const char* nextState)
{
    (void)nextState;
    m_frog.SetRidingAllowed(false);
}

// --- jump ---------------------------------------------------------------------------------

void Frog::StateJump::OnEnter(const char* previousState)
{
    (void)previousState;
    // BuildStates creates each state once and it is entered again and again, so the values of the
    // last leap must be cleared here.
    m_elapsed = 0.0f;
    m_speed = 0.0f;
    m_copyGroundTime = 0.0f;
    m_dismount = true;
    m_frog.SetRidingAllowed(true);
    // Read before CalcJumpData runs, so the sound follows the aim as it stood at takeoff. An aimed
    // jump with a negative apex height sounds like a plain one.
    const bool aimed = m_frog.IsAimedJumpValid() && m_frog.GetAimedJump().apexHeight >= 0.0f;
    m_speed = m_frog.CalcJumpData("KyFrogBotStateMachineComponent::StateJump::CalcJumpData", true);
    Play("jump");
    // The sustained jump sound: its attack cue marks an aimed leap.
    m_frog.StartJumpSound(m_frog.GetAttackCue().CStr(), aimed ? 1.0f : 0.0f);
}

void Frog::StateJump::Tick(float dt)
{
    m_elapsed += dt;
    m_frog.ApproachMoveSpeed(m_speed, true);
    const KyComponentCollision* collision = m_frog.GetCollision();
    if (collision == nullptr)
        return;
    // Upward speed is negative, so this means "no longer rising", with a tiny tolerance around
    // zero. At 0.05 s the frog counts as rising whatever its speed, which keeps the ground it has
    // just left from passing as a landing. At 0.2 s a speed of -3 still holds the rise pose, while
    // +1 releases it and starts the search for ground.
    if (m_elapsed >= kFrogLandingCheckTime && collision->GetVerticalSpeed() > -0.000001f)
    {
        KyMovieClipRef guy = FrogGuy(Owner());
        if (guy.IsValid())
            guy.Play();
        if (!m_frog.IsGrounded())
            return;
        // A copy lands when the authority's landing arrives (the machine's
        // replay), unless it waited for it in vain.
        m_copyGroundTime += dt;
        // The authority passes on its first grounded tick. A copy adds up grounded ticks only, and
        // leaving the ground does not reset the sum: with ticks of 0.25 s the fourth one reaches
        // 1.0 and ends the jump.
        if (KyStateMachineUtils::OwnerHasLocalAuthority(m_frog) || m_copyGroundTime >= kCopyLandingWait)
        {
            m_frog.NoteLanding();
            GoTo(KyCharacterUtils::GetRider(Owner()).IsValid() ? "alienride" : "idle");
        }
        return;
    }
    HoldGuyPast(kFrogRisePoseFrame);
}

void Frog::StateJump::OnExit(const char* nextState)
{
    m_frog.SetRidingAllowed(false);
    m_frog.SendOwn(kFrogEndJump);
    // Only these two states count as a landing; a leap cut short by a tumble, or left with no next
    // state, ends its sound as not landed.
    const bool landed = nextState != nullptr && (std::strcmp(nextState, "idle") == 0 ||
                                                 std::strcmp(nextState, "alienride") == 0);
    m_frog.EndJumpSound(landed);
    // Going on to "alienride" must keep both the rider and the ridden collision filter. Any other
    // way out restores the filter and puts the rider off.
    if (nextState == nullptr || std::strcmp(nextState, "alienride") != 0)
    {
        m_frog.SetRiddenCollision(false);
        KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
    }
}

bool Frog::StateJump::OnRideStart()
{
    // The frog finishes its leap carrying the rider.
    m_frog.SetRiddenCollision(true);
    // The state stays "jump" here, unlike in StartRideNow; Tick finds the rider at touchdown and
    // moves on to "alienride".
    m_frog.RaiseNetFlag(kNetRideStart);
    return true;
}

bool Frog::StateJump::OnRideEnd(bool dismount)
{
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(1, 512, false);
        collision->GetInterface().SetVolumeCategoryBits(1, 32, false);
    }
    // Kept for OnExit, which hands it to ForceDismount, so it has to be set before the change to
    // "tumble".
    m_dismount = dismount;
    if (KyHealthUtils::IsAlive(Owner()) && KyStateMachineUtils::OwnerHasLocalAuthority(m_frog))
    {
        // The push is purely vertical and is set before the tumble is requested. A dead frog, or a
        // copy without authority, does not start the tumble from here.
        m_frog.SetPushVector(Math::KyVector2(0.0f, m_frog.GetMidAirRideEndLaunch()));
        GoTo("tumble");
    }
    return true;
}

// --- melee and death -------------------------------------------------------------------------

void Frog::StateMeleeAttack::OnEnter(const char* previousState)
{
    (void)previousState;
    // Whoever starts the attack must have filled in m_label before this state is entered.
    Play(m_label.CStr());
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelSlide));
    m_frog.SetRidingAllowed(true);
    m_lastFrame = -1;
}

void Frog::StateMeleeAttack::Tick(float dt)
{
    (void)dt;
    m_frog.ApproachMoveSpeed(0.0f, true);
    const int32_t frame = KyGameEntityUtils::GetEntityCurrentFrame(Owner());
    // Several ticks can show the same frame, and the hit must go out once: frames 7, 7, 8 with
    // "attack" at 7 send one message. The starting value of -1 makes even frame 0 count as new.
    if (frame != m_lastFrame)
    {
        m_lastFrame = frame;
        if (frame == KyGameEntityUtils::GetEntityFrameFromLabel(Owner(), "attack"))
            m_frog.SendOwn(kFrogInflictMelee);
    }
    if (PoseDone())
        GoTo("idle");
}

void Frog::StateMeleeAttack::OnExit(const char* nextState)
{
    (void)nextState;
    // Sent on every way out, including an attack interrupted before its "attack" frame, so an end
    // can arrive without a hit before it.
    m_frog.SendOwn(kFrogEndMelee);
    m_frog.SetRidingAllowed(false);
}

void Frog::StateDeath::OnEnter(const char* previousState)
{
    (void)previousState;
    if (KyComponentCollision* collision = m_frog.GetCollision())
    {
        KyLeaperBody::SetGravity(*collision, true);
        collision->GetInterface().SetVolumeMaskBits(0, 16, false);
    }
    Play("die");
    AllowShooting(false);
    m_frog.SetAcceleration(m_frog.GetAccel(kAccelSlide));
    m_timer = 0.0f;
    KyStateMachineUtils::ForceOffRider(Owner());
}

void Frog::StateDeath::Tick(float dt)
{
    m_frog.ApproachMoveSpeed(0.0f, true);
    if (!PoseDone())
        return;
    // Removal 0.4 s after the animation stops, asked again every tick until it happens.
    m_timer += dt;
    if (m_timer > 0.4f)
        m_frog.SendOwn(KyHash::Compute("RequestDespawnDueToDeath"));
}

// --- building ---------------------------------------------------------------------------------

void KyFrogBotStateMachineComponent::BuildStates()
{
    // These names are the keys that GoTo and GoNow use, and StateJump::OnExit compares against two
    // of them; renaming a state means changing those strings too.
    m_states->AddState("spawn", new StateSpawn(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("jump", new StateJump(*this));
    m_states->AddState("frozen", new StateFrozen(*this));
    m_states->AddState("firefreakout", new StateFireFreakout(*this));
    m_states->AddState("explodepush", new StateExplodePush(*this));
    m_states->AddState("tumble", new StateTumble(*this));
    m_states->AddState("meleeattack", new StateMeleeAttack(*this));
    m_states->AddState("alienride", new StateDuvevRide(*this));
    m_states->AddState("faceplant", new StateFacePlant(*this));
    m_states->AddState("getflipped", new StateGetFlipped(*this));
    m_states->AddState("turn", new StateTurn(*this));
    // Comes last because "spawn" has to be registered before it can be entered.
    m_states->ChangeState("spawn", 0.0f, true);
}
