// The Bustletron's thirteen states: it spawns, idles, runs (jumping over
// walls), revs and dashes, spins on its raised wheel, transforms into a gun
// tower, waits and drives in gun mode, fires its sweeps and ladders,
// transforms back, and dies.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/bosses/KyBustletronStates_local.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KySoundMessage.h"

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace BustletronStatesLocal
{
using Machine = KyBustletronStateMachineComponent;
using StateBase = Machine::StateBase;
using Def = KyBustletronGunAttackDef;
using Vec2 = Math::KyVector2;

// Message ids are compile-time hashes of these strings, so the spelling must match the receiver's
// exactly; a typo still compiles and simply yields another id.
constexpr uint32_t kMsgTurbine = KyHash::Compute("TurbineZone.Activate");
constexpr uint32_t kMsgDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
constexpr uint32_t kMsgDespawn = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t kMsgCancelShoot = KyHash::Compute("Armory.CancelShoot");
// This is compared with the product of current speed and target speed, not with a speed. A
// negative product means the two point in opposite directions.
constexpr float kFastReverse = -8.0f;
// Sentinel for "no flip scheduled". Real flip frames are compared against it with less-than, so a
// label at frame 1024 or later would not count as scheduled.
constexpr uint32_t kNoFlipFrame = 1024;

// Direction 1 is left, the negative x side, and 2 is right. Every other value, 0 included, also
// gives +1, so a caller that can have no direction must handle that itself.
float Sign(uint8_t direction) { return direction == 1 ? -1.0f : 1.0f; }

void SendFlag(Machine& machine, uint32_t id, bool value)
{
    KyEntityMessage message(id);
    message.SetArgument(value);
    machine.SendMsgToEntity(message);
}

void Send(Machine& machine, uint32_t id)
{
    KyEntityMessage message(id);
    machine.SendMsgToEntity(message);
}

// Changing to the state that is already on top would run its exit and entry again, so the request
// is dropped in that case.
void ChangeIfDifferent(Machine& machine, const char* name, bool immediate)
{
    if (!machine.GetStateStack().IsTopState(name))
        machine.GetStateStack().ChangeState(name, 0.0f, immediate);
}

// The state base's ApproachSpeed: the machine's acceleration, half as hard
// again on a fast reversal, scaled by a slow-move factor.
void ApproachSpeed(Machine& machine, float target)
{
    // The step is the largest speed change for this frame: an acceleration of 80 at 1/64 s gives
    // 1.25.
    KyComponentCollision* collision = machine.GetCollision();
    if (collision == nullptr)
        return;
    float step = machine.GetAcceleration() * machine.GetFrameTime();
    // At speed 4 with target -3 the product is -12, below -8, so the step grows by half. At speed
    // 2 the product is -6 and the normal step stays. A target of zero is plain braking and never
    // gets the boost.
    if (std::fabs(target) > 1e-6f && collision->GetMoveSpeed() * target < kFastReverse)
        step *= 1.5f;
    const KyEntity* entity = machine.GetEntity();
    // A slow factor of 0.25 cuts the target to a quarter but the step only to half, through the
    // square root. A factor of zero or less is ignored, which also keeps the square root in range.
    if (const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr)
        if (const float m = stats->GetSlowFactor(); m > 0.0f)
        {
            target *= m;
            step *= std::sqrt(m);
        }
    collision->ApproachMoveSpeed(target, step);
}

float GetRunSpeed(Machine& machine, uint8_t direction)
{
    // The base stays 0 when the boss is not retreating and has no entity or no movement stats, so
    // the caller then brakes to a stop.
    float base = 0.0f;
    if (machine.IsRetreating())
        base = machine.GetSettings().retreatSpeed * machine.GetSpeedMultiplier();
    else if (const KyEntity* entity = machine.GetEntity())
        if (const auto* stats = entity->GetComponent<KyMovementStatsComponent>())
            base = stats->GetSpeed(KyMovementStatsComponent::kRun) * machine.GetSpeedMultiplier();
    // The result is signed: negative for left, positive for right, and 0 when no direction is
    // asked for.
    return direction == 1 ? -base : (direction == 2 ? base : 0.0f);
}

uint8_t Facing(const Machine& machine) { return KyGameEntityUtils::GetEntityFacing(machine.GetEntityHandle()); }

void SetVolumes(Machine& machine, std::initializer_list<std::pair<const char*, bool>> volumes)
{
    if (KyComponentCollision* collision = machine.GetCollision())
        for (const auto& [name, on] : volumes)
            collision->SetVolumeEnabledByName(name, on);
}

// Riding the wheel: the body's own volume and ground search off.
void RideWheel(Machine& machine, bool riding, const char* volume)
{
    // Entering and leaving a wheel state must call this with the same volume name, because the
    // flag is the only thing that switches that volume on and off again. The body's main volume
    // and ground probe take the opposite value. "main_hit" also needs the boss alive, so leaving
    // the wheel through death does not bring it back.
    if (KyComponentCollision* collision = machine.GetCollision())
    {
        collision->SetMainVolumeEnabled(!riding);
        collision->SetGroundProbeEnabled(!riding);
        collision->SetVolumeEnabledByName("main_hit", !riding && machine.IsAlive());
        collision->SetVolumeEnabledByName(volume, riding);
    }
}

// Leaves the wheel where it stands: the boss onto it, the wheel removed.
void LeaveWheel(Machine& machine)
{
    // The wheel's position has to be read before RemoveWheel. The exits that use this call it
    // ahead of RideWheel with false, so the body's own volume comes back on at the wheel's place
    // and not at the old one.
    if (const KyEntity* wheel = machine.GetWheel().IsValid() ? machine.GetWheel().Get() : nullptr)
        if (KyEntity* entity = machine.GetEntity())
            entity->Teleport(Vec2(wheel->GetPosition().x, wheel->GetPosition().y), true);
    machine.RemoveWheel();
}

// Returns 0 when there is no clip or no valid "guy" child, and callers read 0 as "no such frame".
// The label is looked up in the clip now showing, so Play must come first.
uint16_t GuyLabelFrame(const Machine& machine, const char* label)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(machine.GetEntityHandle());
    const KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    return guy.IsValid() ? guy.GetFrameNumberFromLabel(label) : 0;
}

uint16_t GuyFrame(const Machine& machine)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(machine.GetEntityHandle());
    const KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    return guy.IsValid() ? guy.GetCurrentFrame() : 0;
}

// Sweeps from the last recorded position to the present one, so a fast move leaves no gap between
// two ticks. The caller owns the previous position and must set it on entry, or the first sweep
// would start wherever the last attack ended.
void MeleeSweep(Machine& machine, const KyStringFixed<64>& weapon, float expire, Vec2& previous)
{
    const KyEntity* entity = machine.GetEntity();
    if (weapon.IsEmpty() || entity == nullptr)
        return;
    const Vec2 at(entity->GetPosition().x, entity->GetPosition().y);
    KyArmoryMessage::RequestMeleeSweepAttack(machine.GetEntityHandle(), weapon.CStr(), previous, at, 0.0f, false, expire);
    previous = at;
}

void EndSweep(Machine& machine, const KyStringFixed<64>& weapon, float expire)
{
    if (!weapon.IsEmpty())
        KyArmoryMessage::EndMeleeSweepAttack(machine.GetEntityHandle(), machine.GetEntityHandle(), expire);
}

// Only the machine with local authority asks for the shot; elsewhere this does nothing, so callers
// can call it every tick without checking.
void Shoot(Machine& machine, float aim, const KyStringFixed<64>& weapon, bool useBeam)
{
    if (!weapon.IsEmpty() && machine.HasLocalAuthority())
        KyControlEnemyMessage::Shoot(machine.GetEntityHandle(), machine.GetEntityHandle(), aim, weapon.CStr(), useBeam);
}

void StopFire(Machine& machine, bool useBeam)
{
    // A beam and ordinary fire are ended by different messages, so the flag must agree with how
    // the fire was started.
    if (!machine.HasLocalAuthority())
        return;
    if (useBeam)
        KyControlEnemyMessage::EndBeamShoot(machine.GetEntityHandle(), machine.GetEntityHandle());
    else
        Send(machine, kMsgCancelShoot);
}

// The clip's rotation is mirrored with the facing: a rotation of 30 gives an aim of 30 facing
// right and -30 facing left. Without a clip the aim is level.
float ArmAim(const Machine& machine)
{
    const KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(machine.GetEntityHandle());
    const float rotation = clip != nullptr ? clip->GetRotation() : 0.0f;
    return Facing(machine) == 1 ? -rotation : rotation;
}

// The start of a gun-mode shot: the gun pose, facing the requested side, an
// attack in progress, the gun mode's acceleration.
void StartGunShot(Machine& machine)
{
    // The pose is set before the turn, and both shot states run this before they read the current
    // shot, so it also applies when there is no shot to fire.
    machine.Play("gunidle");
    machine.TurnTo(machine.GetFacing());
    machine.SetAttackInProgress(true);
    machine.SetAcceleration(80.0f);
}

// Segment growth and shrinking toward a count, shared by the tower states.
struct SegmentTimer
{
    // Seconds until the next change. The owning state sets it on entry: a full interval delays the
    // first change, zero lets it happen on the first step.
    float timer = 0.0f;
    // Adds segments up to the target one interval apart; true when done.
    bool Grow(Machine& machine, uint32_t target, float interval, float dt)
    {
        return Step(machine, target, interval, dt, true);
    }
    // Takes segments off down to one above the target one interval apart;
    // true when done.
    bool Shrink(Machine& machine, uint32_t target, float interval, float dt)
    {
        return Step(machine, target, interval, dt, false);
    }
    // One step of either: between changes the progress runs from 0 to 1
    // while growing and from 1 to 0 while shrinking.
    bool Step(Machine& machine, uint32_t target, float interval, float dt, bool grow)
    {
        // The countdown is scaled by the speed multiplier, so at a multiplier of 2 the tower moves
        // twice as fast as the interval says.
        timer -= machine.GetSpeedMultiplier() * dt;
        if (timer > 0.0f)
        {
            // With an interval of 0.5 and 0.2 left, growing shows (0.5 - 0.2) / 0.5 = 0.6 and
            // shrinking shows 0.2 / 0.5 = 0.4. An interval of zero or less is shown as complete,
            // which avoids the division.
            const float part = grow ? interval - timer : timer;
            machine.SetSegmentProgress(interval > 0.0f ? std::clamp(part / interval, 0.0f, 1.0f) : 1.0f);
            Lerp(machine);
            return false;
        }
        // The timer restarts at the full interval and any overshoot is dropped, so one call
        // changes one segment at most, even after a long frame.
        timer = interval;
        uint32_t count = 0;
        uint32_t maximum = 0;
        KyBustleWheelMessage::QuerySegmentCount(machine.GetWheel(), count, maximum);
        // Shrinking stops one above the target. From 3 segments with target 0 it takes off one,
        // then another, and ends at 1 with the progress at 0, whereas growing ends on the target
        // itself with the progress at 1. A count taken after shrinking is therefore one higher
        // than the target asked for.
        if (grow ? count < target : count > target + 1)
        {
            // Progress jumps back to its starting end before the new segment count is sent, so the
            // back panel begins the next interval from the right side.
            machine.SetSegmentProgress(grow ? 0.0f : 1.0f);
            KyBustleWheelMessage::AlterSegment(machine.GetWheel(), grow, false);
            Lerp(machine);
            return false;
        }
        machine.SetSegmentProgress(grow ? 1.0f : 0.0f);
        Lerp(machine);
        return true;
    }
    static void Lerp(Machine& machine)
    {
        KyBustleWheelMessage::SetBackPanelLerp(machine.GetWheel(), machine.GetSegmentProgress(), false);
    }
};

// --- spawn, idle, run --------------------------------------------------------------------------

class StateSpawn final : public StateBase
{
public:
    explicit StateSpawn(Machine& owner) : StateBase(owner, false) {}
    // Spawn has no work of its own; entering it asks at once for idle.
    void OnEnter(const char*) override { ChangeIfDifferent(m_owner, "idle", false); }
};

// Rest state: it brakes to a stop and checks every tick for a pending request, which is the way
// out of it here.
class StateIdle final : public StateBase
{
public:
    explicit StateIdle(Machine& owner) : StateBase(owner, false) {}
    void OnEnter(const char*) override
    {
        m_owner.Play("idle");
        m_owner.SetAcceleration(80.0f);
    }
    void Tick(float) override
    {
        ApproachSpeed(m_owner, 0.0f);
        if (m_owner.HasPendingRequest())
            m_owner.ApplyPendingRequest();
    }
};

// The jump over walls of the run and the dash: the answer of the check.
enum eJumpCheck
{
    kJumpNone,
    kJumpWall,
    kJumpAirborne,
    kJumpLanded
};

// Called once per tick at most, because it counts down the ground wait as it answers. The order of
// the tests follows the jump: not yet started, waiting for the liftoff frame, just launched, in
// the air, landed.
eJumpCheck CheckJump(Machine& machine)
{
    Machine::Jump& jump = machine.m_jump;
    // With no jump active, a wall avoid direction other than 0 asks for a new one. The caller
    // fills in the jump; this function does not start it.
    if (!jump.active)
        return machine.GetWallAvoidDirection() != 0 ? kJumpWall : kJumpNone;
    if (jump.liftoffFrame != 0)
        return kJumpAirborne;
    // Right after launch the body may still touch the floor. With a wait of 2, two calls answer
    // airborne without looking (2 to 1, 1 to 0), and the collision flag is first read on the
    // third.
    if (jump.groundWait > 0)
    {
        --jump.groundWait;
        return kJumpAirborne;
    }
    if (jump.groundWait == 0 && !KyGameEntityUtils::IsCollisionFlagSet(machine.GetEntityHandle()))
        return kJumpAirborne;
    // The value -1 latches the landing: later calls skip both ground tests and keep answering
    // landed until the caller clears the jump.
    jump.groundWait = -1;
    return kJumpLanded;
}

void Launch(Machine& machine)
{
    // The vertical speed is set, not added, so the take-off does not depend on how the body was
    // moving up or down before.
    if (KyComponentCollision* collision = machine.GetCollision())
        collision->SetVerticalSpeed(machine.JumpVelocity());
}

// A turn comes first, then a jump, then plain movement. Pending requests are applied only in the
// last case, so neither a turn nor a jump is cut short by this state's own tick.
class StateRun final : public StateBase
{
public:
    explicit StateRun(Machine& owner) : StateBase(owner, false) {}
    void OnEnter(const char*) override
    {
        m_turning = false;
        PlayMoveClip();
        m_owner.SetAcceleration(m_owner.GetSettings().accel);
        m_drives = m_owner.GetMoveDirection() != 0;
        // The jump record lives on the machine and is shared with the dash, so it is cleared on
        // entry and on exit; a leftover active jump would otherwise be continued here.
        m_owner.m_jump = Machine::Jump();
    }
    void Tick(float) override
    {
        // Finishing a turn and starting one are branches of one test, so they cannot share a tick.
        // After a finished turn the code falls through, and the boss may jump or move in that same
        // tick.
        if (m_turning && m_owner.ClipAtEnd())
        {
            m_owner.TurnTo(m_turnTo);
            m_turning = false;
            m_owner.SetAcceleration(m_owner.GetSettings().accel);
        }
        else if (!m_turning && m_owner.GetFacing() != 0 && m_owner.GetFacing() != Facing(m_owner))
        {
            m_turning = true;
            // The side is latched for the whole clip. If the requested facing changes again during
            // the turn, the old turn is completed first and a new one starts on a later tick.
            m_turnTo = m_owner.GetFacing();
            m_owner.Play("turn", true);
            m_owner.SetAcceleration(m_owner.GetSettings().turnAccel);
        }
        if (m_turning)
        {
            // While turning, the boss brakes with the turn acceleration and the wall check is not
            // run, so a jump cannot begin in the middle of the turn clip.
            m_drives = false;
            ApproachSpeed(m_owner, 0.0f);
            return;
        }
        if (UpdateJump())
        {
            m_drives = false;
            // In the air the run speed follows the direction stored at take-off, so a new move
            // request cannot pull the boss back onto the wall's near side.
            ApproachSpeed(m_owner, GetRunSpeed(m_owner, m_owner.m_jump.direction));
            return;
        }
        m_drives = m_owner.GetMoveDirection() != 0;
        ApproachSpeed(m_owner, GetRunSpeed(m_owner, m_owner.GetMoveDirection()));
        PlayMoveClip();
        if (m_owner.HasPendingRequest())
            m_owner.ApplyPendingRequest();
    }
    void OnExit(const char*) override { m_owner.m_jump = Machine::Jump(); }

private:
    void PlayMoveClip()
    {
        const uint8_t move = m_owner.GetMoveDirection();
        // Moving against the present facing plays "reverse": facing right with move 1 drives
        // backwards, and only the turn logic changes the facing.
        m_owner.Play(move == 0 ? "idle" : (move == Facing(m_owner) ? "run" : "reverse"));
    }
    // True while a jump is active.
    bool UpdateJump()
    {
        Machine::Jump& jump = m_owner.m_jump;
        switch (CheckJump(m_owner))
        {
        case kJumpWall:
        {
            // The frames start at 0 and are filled in below once the clip is playing. The 2 is the
            // ground wait that CheckJump counts down, and the move direction is frozen here for
            // the whole jump.
            jump = Machine::Jump{true, 0, 0, 2, m_owner.GetMoveDirection()};
            m_owner.Play("jump", true);
            jump.liftoffFrame = GuyLabelFrame(m_owner, "liftoff");
            const uint16_t land = GuyLabelFrame(m_owner, "land");
            // The clip is held one frame before the label: a landing label at 12 gives 11. A label
            // at 0 or 1 has no usable frame before it and gives 0, meaning the clip is not held.
            jump.landingFrame = land >= 2 ? land - 1u : 0u;
            // Without a liftoff frame there is no wind-up to wait for, so the jump launches in the
            // same tick.
            if (jump.liftoffFrame == 0)
                Launch(m_owner);
            return true;
        }
        case kJumpAirborne:
            // While liftoffFrame is set the boss is still winding up on the ground. Clearing it
            // launches him and also lets CheckJump begin its ground wait.
            if (jump.liftoffFrame != 0 && GuyFrame(m_owner) >= jump.liftoffFrame)
            {
                jump.liftoffFrame = 0;
                Launch(m_owner);
            }
            else if (jump.liftoffFrame == 0 && jump.landingFrame != 0 && GuyFrame(m_owner) >= jump.landingFrame)
            {
                jump.landingFrame = 0;
                KyGameEntityUtils::StopEntityAnimation(m_owner.GetEntityHandle());
            }
            return true;
        case kJumpLanded:
            // The held clip resumes on touchdown and plays out. Until it ends the jump still
            // counts as active, so steering and pending requests stay blocked; then the record is
            // cleared and normal movement returns.
            if (!m_owner.ClipAtEnd())
            {
                KyGameEntityUtils::ResumeEntityAnimation(m_owner.GetEntityHandle());
                return true;
            }
            jump = Machine::Jump();
            return false;
        default:
            return false;
        }
    }

    bool m_turning = false;
    uint8_t m_turnTo = 0;
};

// --- spin top ---------------------------------------------------------------------------------

class StateSpinTopAttack final : public StateBase
{
public:
    // The boss raises the tower segment by segment and lowers it again, once per cycle, while the
    // wheel drives to and fro within the camera view. Tick steers and moves the segments, PostTick
    // seats the boss and sweeps the weapon.
    explicit StateSpinTopAttack(Machine& owner) : StateBase(owner, false) {}
    // Must run before the state is entered, since OnEnter resets neither value. Counts of 0 and 1
    // both give one cycle, because the count is taken down and tested only after a full raise and
    // lower.
    void Prepare(uint32_t count, float raiseTime)
    {
        m_cycles = int32_t(count);
        m_raiseTime = raiseTime;
    }
    void OnEnter(const char*) override
    {
        m_owner.Play("idle");
        m_phase = 0;
        m_previous = Vec2(m_owner.GetEntity()->GetPosition().x, m_owner.GetEntity()->GetPosition().y);
        m_owner.SetAttackInProgress(true);
        m_owner.SetDeflectModifier(true);
        m_owner.SetAcceleration(80.0f);
        m_drives = true;
        SendFlag(m_owner, kMsgTurbine, true);
    }
    void PostTick(float dt) override
    {
        // The wheel is made in the first PostTick, not on entry. Until then the phase is 0, and
        // Tick steers without touching the segments.
        if (m_phase == 0)
        {
            const Machine::Settings& s = m_owner.GetSettings();
            m_owner.CreateWheel(s.spinTopWheel.IsEmpty() ? "bustletronwheel" : s.spinTopWheel.CStr());
            uint32_t count = 0;
            uint32_t maximum = 0;
            KyBustleWheelMessage::QuerySegmentCount(m_owner.GetWheel(), count, maximum);
            m_maximum = maximum;
            m_phase = 1;
            // The raise time is shared out over the tower's maximum: 2 s for 8 segments gives 0.25
            // s each. An empty tower or a raise time of zero or less falls back to 1/16 s.
            m_interval = maximum > 0 && m_raiseTime > 0.0f ? m_raiseTime / float(maximum) : 0.0625f;
            m_segments.timer = m_interval;
            // The first segment is added by hand and grows in during the first interval. Lowering
            // leaves one segment at progress 0, so later cycles start from the same picture.
            KyBustleWheelMessage::AlterSegment(m_owner.GetWheel(), true, false);
            RideWheel(m_owner, true, "spin_hit");
            m_owner.Play("spintop");
        }
        // The sweep is made only after the boss has been seated, so it runs along the path of the
        // seat and not from a stale position.
        if (m_owner.UpdateSeat(dt))
            MeleeSweep(m_owner, m_owner.GetSettings().spinTopWeapon, m_owner.GetSettings().spinTopAttackExpire, m_previous);
    }
    void Tick(float dt) override
    {
        ApproachSpeed(m_owner, 0.0f);
        // A wall outranks the camera edge: when both apply, the wall's direction is taken and the
        // view is not looked at.
        if (const uint8_t away = m_owner.GetWallAvoidDirection(); away != 0)
            m_owner.SetMoveDirectionNow(away);
        else if (const KyBounds2D& view = m_owner.GetCameraBounds(); view.m_valid)
        {
            float x = 0.0f;
            float y = 0.0f;
            bool ground = false;
            m_owner.GetDrivePosition(x, y, ground);
            const uint8_t move = m_owner.GetMoveDirection();
            // Distance to the edge ahead. Moving right at x 19.5 with the right edge at 20 leaves
            // 0.5, less than 1, so the direction becomes 1. When moving left the left edge is
            // measured instead.
            const float edge = move == 1 ? x - view.m_left : view.m_right - x;
            if (edge < 1.0f)
            {
                m_owner.SetMoveDirectionNow(move == 1 ? 2 : 1);
                m_owner.ReportMoveDirection(m_owner.GetMoveDirection());
            }
        }
        // A pending request stops the wheel by driving it with direction 0, while the machine's
        // own move direction is left unchanged.
        const uint8_t move = m_owner.HasPendingRequest() ? 0 : m_owner.GetMoveDirection();
        KyBustleWheelMessage::Drive(m_owner.GetWheel(), move, move, m_owner.GetSpeedMultiplier(), true);
        m_drives = m_owner.GetMoveDirection() != 0;
        if (m_drives)
            m_owner.TurnTo(m_owner.GetMoveDirection());
        if (m_phase == 1)
        {
            // A request cuts the raising short but not the lowering: the tower comes down first,
            // and only then is the request applied below.
            if (m_owner.HasPendingRequest())
            {
                m_phase = 2;
                return;
            }
            if (m_segments.Grow(m_owner, m_maximum, m_interval, dt))
                m_phase = 2;
        }
        else if (m_phase == 2 && m_segments.Shrink(m_owner, 0, m_interval, dt))
        {
            --m_cycles;
            // With a count of 3 the values after each lowering are 2, 1 and 0, so the tower rises
            // three times. A request ends the attack at the next lowering, whatever is left.
            if (m_cycles > 0 && !m_owner.HasPendingRequest())
            {
                m_phase = 1;
                m_owner.SetSegmentProgress(0.0f);
            }
            else
                m_owner.ApplyPendingRequest();
        }
    }
    void OnExit(const char*) override
    {
        // Leaving the wheel comes before RideWheel, so that the body is already at the wheel's
        // place when its volume and ground probe return.
        LeaveWheel(m_owner);
        m_owner.SetAttackInProgress(false);
        m_owner.SetDeflectModifier(false);
        SendFlag(m_owner, kMsgTurbine, false);
        RideWheel(m_owner, false, "spin_hit");
        EndSweep(m_owner, m_owner.GetSettings().spinTopWeapon, m_owner.GetSettings().spinTopAttackExpire);
    }
    float GetInterval() const { return m_interval; }
    int32_t GetCycles() const { return m_cycles; }

private:
    // 0 before the wheel exists, 1 while raising, 2 while lowering.
    int32_t m_phase = 0;
    float m_interval = 0.0625f;
    SegmentTimer m_segments;
    int32_t m_cycles = 1;
    float m_raiseTime = 0.0f;
    uint32_t m_maximum = 0;
    Vec2 m_previous;
};

// --- dash -------------------------------------------------------------------------------------

class StateDashRev final : public StateBase
{
public:
    // A standing wind-up of revTime seconds that leads into the dash. It already swaps the hit
    // volume and sets the deflect modifier.
    explicit StateDashRev(Machine& owner) : StateBase(owner, false) {}
    void OnEnter(const char*) override
    {
        m_timer = m_owner.GetSettings().revTime;
        m_owner.Play("rev");
        m_owner.SetAttackInProgress(true);
        m_owner.SetDeflectModifier(true);
        m_owner.SetAcceleration(80.0f);
        // OnExit undoes this swap even when the dash follows, and the dash makes it again on
        // entry. Each state thus cleans up after itself, whichever state comes next.
        SetVolumes(m_owner, {{"main_hit", false}, {"dash_hit", true}});
    }
    void Tick(float dt) override
    {
        ApproachSpeed(m_owner, 0.0f);
        // The time runs on plain dt, so the speed multiplier does not shorten the wind-up.
        m_timer -= dt;
        if (m_timer < 0.0f)
            ChangeIfDifferent(m_owner, "dashattack", false);
    }
    void OnExit(const char*) override
    {
        SetVolumes(m_owner, {{"main_hit", m_owner.IsAlive()}, {"dash_hit", false}});
        m_owner.SetAttackInProgress(false);
        m_owner.SetDeflectModifier(false);
    }

private:
    float m_timer = 0.0f;
};

// Drives at dash speed until the time runs out or a request arrives, jumping over walls on the
// way. It uses the same jump record as the run but has no wind-up or landing clip.
class StateDashAttack final : public StateBase
{
public:
    explicit StateDashAttack(Machine& owner) : StateBase(owner, false) {}
    void OnEnter(const char*) override
    {
        const Machine::Settings& s = m_owner.GetSettings();
        m_timer = s.dashTime;
        m_owner.Play("revdash");
        // Starts the sweep path at the present position; otherwise the first sweep would reach
        // back to where the previous dash ended.
        m_previous = Vec2(m_owner.GetEntity()->GetPosition().x, m_owner.GetEntity()->GetPosition().y);
        m_owner.SetAttackInProgress(true);
        m_owner.SetDeflectModifier(true);
        m_owner.SetAcceleration(80.0f);
        SetVolumes(m_owner, {{"main_hit", false}, {"dash_hit", true}});
        SendFlag(m_owner, kMsgTurbine, true);
        KySoundMessage::RequestPlaySound(m_sound, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(),
                                         "sb_bustletron_spinattack", true, false, true);
        m_owner.m_jump = Machine::Jump();
    }
    void Tick(float dt) override
    {
        const float speed = m_owner.GetSpeedMultiplier() * m_owner.GetSettings().dashSpeed;
        m_timer -= dt;
        // The answer is kept in a local because asking again would count the ground wait down
        // twice in one tick.
        const eJumpCheck jump = CheckJump(m_owner);
        if (jump == kJumpWall)
        {
            // Both clip frames stay 0, so there is no liftoff frame to wait for and the launch
            // follows at once.
            m_owner.m_jump = Machine::Jump{true, 0, 0, 2, m_owner.GetMoveDirection()};
            Launch(m_owner);
        }
        // Returning here means the dash cannot end in the air. Its time still runs down meanwhile,
        // so a dash that expires during a jump ends on landing.
        if (jump == kJumpWall || jump == kJumpAirborne)
        {
            ApproachSpeed(m_owner, speed * Sign(m_owner.m_jump.direction));
            return;
        }
        // The landing is cleared straight away and the dash goes on in the same tick; a wall still
        // ahead starts a new jump on the next one.
        if (jump == kJumpLanded)
            m_owner.m_jump = Machine::Jump();
        if (m_timer > 0.0f && !m_owner.HasPendingRequest())
            ApproachSpeed(m_owner, speed * Sign(m_owner.GetMoveDirection()));
        else
            m_owner.ApplyPendingRequest();
    }
    void PostTick(float) override
    {
        MeleeSweep(m_owner, m_owner.GetSettings().dashWeapon, m_owner.GetSettings().dashAttackExpire, m_previous);
    }
    void OnExit(const char*) override
    {
        m_owner.SetAttackInProgress(false);
        m_owner.SetDeflectModifier(false);
        SetVolumes(m_owner, {{"main_hit", m_owner.IsAlive()}, {"dash_hit", false}});
        SendFlag(m_owner, kMsgTurbine, false);
        EndSweep(m_owner, m_owner.GetSettings().dashWeapon, m_owner.GetSettings().dashAttackExpire);
        // The handle from entry is what allows this sound to be stopped. It is reset afterwards so
        // that a later exit cannot refer to the old sound.
        if (!m_sound.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), m_sound);
        m_sound = KySoundPlayHandle();
        m_owner.m_jump = Machine::Jump();
    }

private:
    Vec2 m_previous;
    float m_timer = 0.0f;
    KySoundPlayHandle m_sound;
};

// --- gun mode ---------------------------------------------------------------------------------

class StateGunModeEnter final : public StateBase
{
public:
    // The boss climbs onto a new wheel and turns into the tower. The clip and the growing segments
    // run side by side, and the state is left only when both are finished. The states that pass
    // true to the base are the five gun-mode classes.
    explicit StateGunModeEnter(Machine& owner) : StateBase(owner, true) {}
    void OnEnter(const char*) override
    {
        const Machine::Settings& s = m_owner.GetSettings();
        m_segments.timer = s.addSegmentTime;
        m_phase = 0;
        m_delay = s.transformAnimDelay;
        m_panelFrame = s.createBackPanelFrame;
        m_firstTick = true;
        m_complete = false;
        m_panelCreated = false;
        m_owner.Play("idle");
        m_owner.SetAcceleration(80.0f);
        m_owner.SetAttackInProgress(true);
        // The handle is local and dropped on return, so this state cannot stop the sound later if
        // the transformation is cut short.
        KySoundPlayHandle sound;
        KySoundMessage::RequestPlaySound(sound, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(),
                                         "sb_bustletron_transform", true, false, false);
    }
    void PostTick(float dt) override
    {
        if (m_phase == 0)
        {
            m_owner.CreateWheel("bustletronwheel");
            m_owner.SetSegmentProgress(0.0f);
            m_owner.Play("transform", true);
            if (m_delay > 0.0f)
            {
                m_phase = 1;
                // With a delay, the transform clip is started and then parked on frame 1, so the
                // first pose shows until Tick lets it play.
                if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner.GetEntityHandle()))
                    clip->GetChildByName("guy").GotoFrame(1, false);
            }
            else
                m_phase = 2;
            RideWheel(m_owner, true, "gun_hit");
        }
        m_owner.UpdateSeat(dt);
        if (m_firstTick)
        {
            // The first seating moves the boss from the ground to the wheel in one go. Clearing
            // the previous transform once, after that move, keeps the old place from being used as
            // the earlier position.
            m_firstTick = false;
            if (KyEntity* entity = m_owner.GetEntity())
                entity->ClearPreviousTransform();
        }
    }
    void Tick(float dt) override
    {
        ApproachSpeed(m_owner, 0.0f);
        // Phase 0 ends in PostTick, where the wheel is made; before that there is no wheel to ask
        // for segments.
        if (m_phase == 0 && !m_owner.GetWheel().IsValid())
            return;
        if (m_phase == 1)
        {
            m_delay -= dt;
            if (m_delay <= 0.0f)
            {
                m_phase = 2;
                if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner.GetEntityHandle()))
                    clip->GetChildByName("guy").GotoAndPlay(1);
            }
        }
        if (m_phase == 2)
        {
            // Compared with "at or past", so a frame skipped by the clip does not lose the panel.
            // Setting the frame to 0 makes this happen once; a setting of zero or less leaves the
            // panel to OnExit.
            if (m_panelFrame > 0 && GuyFrame(m_owner) >= m_panelFrame)
            {
                m_panelFrame = 0;
                m_panelCreated = true;
                KyBustleWheelMessage::CreateBackPanel(m_owner.GetWheel(), false);
            }
            if (m_owner.ClipAtEnd())
            {
                m_phase = 3;
                m_owner.Play("gunidle");
            }
        }
        // Growth does not wait for the delay or the clip. Once complete it is not stepped again,
        // so the progress stays at 1.
        if (!m_complete)
        {
            uint32_t count = 0;
            uint32_t maximum = 0;
            KyBustleWheelMessage::QuerySegmentCount(m_owner.GetWheel(), count, maximum);
            m_complete = m_segments.Grow(m_owner, maximum, m_owner.GetSettings().addSegmentTime, dt);
        }
        if (!m_complete || m_phase != 3)
            return;
        // A pending request wins over a shot, and with no shot the boss idles on the tower.
        const Def* shot = m_owner.GetCurrentShot();
        const char* next = m_owner.HasPendingRequest()                     ? "gunmodeleave"
                           : shot != nullptr && shot->kind == Def::kSweeper ? "gunmodeshootsweep"
                           : shot != nullptr && shot->kind == Def::kLadder  ? "gunmodeshootladder"
                                                                            : "gunmodeidle";
        ChangeIfDifferent(m_owner, next, false);
    }
    void OnExit(const char*) override
    {
        // An early exit may come before the panel frame or full growth. Creating the panel and
        // setting the progress to 1 here gives the next state the same finished tower either way.
        if (!m_panelCreated)
            KyBustleWheelMessage::CreateBackPanel(m_owner.GetWheel(), false);
        m_owner.SetSegmentProgress(1.0f);
        KyBustleWheelMessage::SetBackPanelLerp(m_owner.GetWheel(), 1.0f, false);
        m_owner.SetAttackInProgress(false);
    }

private:
    SegmentTimer m_segments;
    // 0 before the wheel exists, 1 while the clip is held, 2 while it plays, 3 once it has ended.
    int32_t m_phase = 0;
    float m_delay = 0.0f;
    int32_t m_panelFrame = 1;
    bool m_firstTick = true;
    bool m_complete = false;
    bool m_panelCreated = false;
};

// One class serves two registered states, waiting and driving. They run the same tick and hand
// over to each other when the move direction starts or stops.
class StateGunModeWait final : public StateBase
{
public:
    StateGunModeWait(Machine& owner, bool moving) : StateBase(owner, true), m_moving(moving) { m_drives = moving; }
    void OnEnter(const char*) override
    {
        m_owner.Play("gunidle");
        m_owner.SetAcceleration(80.0f);
        if (m_moving)
            m_owner.TurnTo(m_owner.GetFacing());
    }
    void Tick(float) override
    {
        // Requests are not applied in gun mode; the boss first leaves through "gunmodeleave",
        // which applies the request when the tower is down.
        if (m_owner.HasPendingRequest())
        {
            ChangeIfDifferent(m_owner, "gunmodeleave", true);
            return;
        }
        ApproachSpeed(m_owner, 0.0f);
        KyBustleWheelMessage::Drive(m_owner.GetWheel(), m_owner.GetMoveDirection(), m_owner.GetFacing(),
                                    m_owner.GetSpeedMultiplier(), true);
        // Driving has already been sent this tick, so the wheel answers the new direction at once
        // and the change of state does not delay it.
        if (!m_moving && m_owner.GetMoveDirection() != 0)
            ChangeIfDifferent(m_owner, "gunmodemove", true);
        else if (m_moving && m_owner.GetMoveDirection() == 0)
            ChangeIfDifferent(m_owner, "gunmodeidle", true);
    }
    void PostTick(float dt) override
    {
        // A false answer means the boss could not be seated on the wheel, so there is nothing to
        // ride and gun mode ends.
        if (!m_owner.UpdateSeat(dt))
            ChangeIfDifferent(m_owner, "gunmodeleave", false);
    }

private:
    bool m_moving = false;
};

// Moves the arm to the start angle, then alternates holds and moves up to the end angle, firing
// throughout both, and finally levels the arm. The phases run 3, then 1 and 2 in turn, then 0.
class StateGunModeShootSweep final : public StateBase
{
public:
    explicit StateGunModeShootSweep(Machine& owner) : StateBase(owner, true) {}
    void OnEnter(const char*) override
    {
        StartGunShot(m_owner);
        m_recoil = false;
        const Def* shot = m_owner.GetCurrentShot();
        // The definition is copied, so the sweep keeps its own values even if the machine's
        // current shot changes while it runs.
        m_shot = shot != nullptr ? *shot : Def();
        if (shot != nullptr)
        {
            m_phase = 3;
            m_timer = 0.0f;
            // A sweep needs a start and an end, so at least two stops are made. With numHolds 0
            // the hold time is taken as 0 further down, and the arm passes from start to end
            // without resting.
            m_holdsLeft = std::max(m_shot.numHolds, 2);
            // From -40 to 40 with 5 holds the step is 80 / 4 = 20, giving stops at -40, -20, 0, 20
            // and 40. With one hold or none the step is the whole range.
            m_step = (m_shot.endAngle - m_shot.startAngle) / float(m_shot.numHolds > 1 ? m_shot.numHolds - 1 : 1);
            m_angle = m_shot.startAngle;
            // The speed is chosen so that one step lasts moveTime: 20 in 0.5 s is 40 per second.
            // The lower limit of 1/64 s prevents a division by zero.
            m_armSpeed = std::fabs(m_step) / std::max(m_shot.moveTime, 1.0f / 64.0f);
            // Angles are written for a boss facing right; facing left, both the start and the step
            // are mirrored.
            if (Facing(m_owner) == 1)
            {
                m_angle = -m_angle;
                m_step = -m_step;
            }
        }
        else
        {
            // Without a shot the state waits briefly with a level arm and then passes on to the
            // next gun step, so the sequence does not stall.
            m_phase = 0;
            m_timer = 1.0f / 64.0f;
            m_holdsLeft = 0;
            m_angle = m_step = 0.0f;
            m_armSpeed = 180.0f;
        }
        m_owner.SetArmTarget(m_angle, 180.0f);
        m_drives = false;
    }
    void Tick(float dt) override
    {
        ApproachSpeed(m_owner, 0.0f);
        KyBustleWheelMessage::Drive(m_owner.GetWheel(), m_owner.GetMoveDirection(), m_owner.GetFacing(),
                                    m_owner.GetSpeedMultiplier(), true);
        m_drives = m_owner.GetMoveDirection() != 0;
        // Fire is asked for on each tick of a hold and of a move between holds, but not while the
        // arm is still on its way to the start angle.
        if (m_phase == 1 || m_phase == 2)
            Shoot(m_owner, ArmAim(m_owner), m_shot.weapon, m_shot.useBeam);
        if (m_recoil && m_owner.ClipAtEnd())
        {
            m_recoil = false;
            m_owner.Play("gunidle");
        }
        if (m_phase == 3 || m_phase == 2)
        {
            m_timer -= dt;
            // Both the arm and the time must be done. In phase 3 the time is already 0, so the arm
            // alone decides; between holds the later of the two does.
            if (m_owner.IsArmAtTarget() && m_timer <= 0.0f)
            {
                m_phase = 1;
                m_timer = m_holdsLeft > 0 && m_shot.numHolds > 0 ? m_shot.holdTime : 0.0f;
                --m_holdsLeft;
            }
        }
        else if (m_phase == 1)
        {
            m_timer -= dt;
            if (m_timer <= 0.0f)
            {
                // With 5 holds the count is 4 after the first stop and 0 after the fifth, so four
                // moves are made and the fifth hold leads to the end.
                if (m_holdsLeft > 0)
                {
                    m_phase = 2;
                    m_timer = m_shot.moveTime;
                    m_angle += m_step;
                    m_owner.SetArmTarget(m_angle, m_armSpeed);
                }
                else
                {
                    m_phase = 0;
                    m_timer = 0.125f;
                    m_owner.SetArmTarget(0.0f, 180.0f);
                    StopFire(m_owner, m_shot.useBeam);
                }
            }
        }
        else if (m_owner.IsArmAtTarget())
        {
            m_timer -= dt;
            if (m_timer <= 0.0f)
                m_owner.NextGunStep();
        }
    }
    void PostTick(float dt) override
    {
        bool flipped = false;
        if (!m_owner.UpdateSeat(dt, &flipped))
        {
            ChangeIfDifferent(m_owner, "gunmodeleave", false);
            return;
        }
        if (!flipped)
            return;
        // When the seat flips, the angle and step change sign, as do the clip's rotation and a
        // moving arm's target. An angle of 20 with step 10 becomes -20 and -10, and since ArmAim
        // mirrors with the facing too, the aim stays the same relative to the boss.
        m_angle = -m_angle;
        m_step = -m_step;
        if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner.GetEntityHandle()))
            clip->SetRotation(-clip->GetRotation());
        if (m_owner.GetArmSpeed() > 0.0f)
            m_owner.NegateArmTarget();
    }
    // The recoil clip is restarted for each call; Tick puts the gun pose back once it has played
    // out.
    void ActivateGunArm() override
    {
        if (!m_shot.playRecoil)
            return;
        m_owner.Play("recoil", true);
        m_recoil = true;
    }
    void OnExit(const char*) override
    {
        m_owner.SetAttackInProgress(false);
        m_owner.SetArmTarget(0.0f, 720.0f);
    }
    // The holds left and the phase, for the tests.
    int32_t GetPhase() const { return m_phase; }
    float GetAngle() const { return m_angle; }

private:
    Def m_shot;
    // 3 moving to the start angle, 1 holding, 2 moving to the next stop, 0 levelling the arm
    // before the next gun step.
    int32_t m_phase = 0;
    float m_timer = 0.0f;
    int32_t m_holdsLeft = 0;
    float m_angle = 0.0f;
    float m_step = 0.0f;
    float m_armSpeed = 180.0f;
    bool m_recoil = false;
};

// Fires from two tower heights in turn. Phase 1 moves to the first height, 2 fires there, 3 moves
// to the second, 4 fires there, and 0 brings the tower back to its full height before the next gun
// step. A turn of the gun can run alongside any of these.
class StateGunModeShootLadder final : public StateBase
{
public:
    explicit StateGunModeShootLadder(Machine& owner) : StateBase(owner, true) {}
    void OnEnter(const char*) override
    {
        StartGunShot(m_owner);
        m_turning = m_shooting = m_flipPending = m_recoil = false;
        m_flipFrame = kNoFlipFrame;
        const Def* shot = m_owner.GetCurrentShot();
        m_shot = shot != nullptr ? *shot : Def();
        if (shot != nullptr)
        {
            // When the tower already has the right count there is nothing to animate, and firing
            // begins with the first tick.
            if (SetTargetSegments(m_shot.oneSegment))
                m_phase = 1;
            else
            {
                m_phase = 2;
                m_timer = m_shot.oneTime;
            }
        }
        else
        {
            m_phase = 0;
            m_timer = 1.0f / 64.0f;
        }
        m_owner.SetShotAllowsMovement(m_shot.allowTurn);
        m_owner.SetArmTarget(0.0f, 180.0f);
        // Set after the arm was levelled just above, which it replaces. When the tower has to move
        // first, the wobble starts at the end of phase 1 instead.
        if (shot != nullptr && m_phase == 2 && m_shot.HasWobble())
            m_owner.SetArmTarget(m_shot.wobbleAngle, m_shot.wobbleRate);
        m_drives = false;
    }
    void Tick(float dt) override
    {
        // The turn is updated first, because a flip in this tick changes the facing that is sent
        // to the wheel below.
        UpdateTurn();
        ApproachSpeed(m_owner, 0.0f);
        // During the turn clip the wheel keeps the old facing until Flip stores the new one, so
        // wheel and gun change sides together.
        uint8_t facing = m_turning ? m_facingBefore : m_owner.GetFacing();
        uint8_t move = m_owner.GetMoveDirection();
        float speed = m_owner.GetSpeedMultiplier();
        // While it fires, the recoil overrides the requested direction and pushes the wheel away
        // from the side the boss faces: facing left it drives right, at a scaled speed.
        if (m_shot.recoilSpeedMult > 0.0f && (m_phase == 2 || m_phase == 4 || (m_phase == 3 && m_shot.fireDuringTransition)))
        {
            move = Facing(m_owner) == 1 ? 2 : 1;
            speed *= m_shot.recoilSpeedMult;
        }
        KyBustleWheelMessage::Drive(m_owner.GetWheel(), move, facing, speed, true);
        m_drives = move != 0;
        if (m_recoil && m_owner.ClipAtEnd())
        {
            m_owner.Play("gunidle");
            m_recoil = false;
        }
        switch (m_phase)
        {
        case 1:
            if (UpdateSegments(dt))
            {
                m_phase = 2;
                m_timer = m_shot.oneTime;
                Wobble();
            }
            break;
        case 2:
            m_timer -= dt;
            if (m_timer > 0.0f)
            {
                Fire();
                break;
            }
            // Without fire during the transition, firing stops and the arm levels before the tower
            // moves. With it, this tick fires as well, so there is no gap between phases 2 and 3.
            if (!m_shot.fireDuringTransition)
            {
                Stop();
                m_owner.SetArmTarget(0.0f, 360.0f);
            }
            else
                Fire();
            if (SetTargetSegments(m_shot.twoSegment))
                m_phase = 3;
            else
            {
                m_phase = 4;
                m_timer = m_shot.twoTime;
                // The wobble is started again only if it was stopped; in the other case the arm is
                // still swinging and a restart would break its rhythm.
                if (!m_shot.fireDuringTransition)
                    Wobble();
            }
            break;
        case 3:
            if (m_shot.fireDuringTransition)
                Fire();
            if (UpdateSegments(dt))
            {
                m_phase = 4;
                m_timer = m_shot.twoTime;
                if (!m_shot.fireDuringTransition)
                    Wobble();
            }
            break;
        case 4:
            m_timer -= dt;
            if (m_timer > 0.0f)
            {
                Fire();
                break;
            }
            m_owner.SetArmTarget(0.0f, 360.0f);
            Stop();
            m_phase = 0;
            // The count is clamped to the tower's maximum, so 1024 simply means full height.
            if (!SetTargetSegments(1024))
                m_timer = 0.125f;
            break;
        default:
            if (UpdateSegments(dt))
                m_owner.NextGunStep();
            break;
        }
    }
    void PostTick(float dt) override
    {
        if (!m_owner.UpdateSeat(dt))
        {
            ChangeIfDifferent(m_owner, "gunmodeleave", false);
            return;
        }
        // With no fire under way there are no shots to turn, so a flip that was waiting is
        // dropped.
        if (!m_shooting)
        {
            m_flipOffset = 0.0f;
            m_flipPending = false;
        }
        // Shots in flight turn with the gun when it flips.
        if (m_flipPending && !(m_turning && !m_owner.m_followSeatFacing))
        {
            KyEntityMessage flip(KyHash::Compute("Projectile.FlipOrientOnCommand"));
            flip.SetArgument(uint32_t(Facing(m_owner)));
            // The sum of the old and new muzzle x is twice the midpoint between them. With 10 and
            // 14 the sum is 24, and 24 minus 10 gives 14, so the old muzzle maps onto the new one.
            flip.SetResult(MuzzleX() + m_flipOffset);
            m_owner.SendMsgToEntity(flip);
            m_flipPending = false;
            m_flipOffset = 0.0f;
        }
        else if (m_flipPending || m_flipFrame < kNoFlipFrame)
            m_flipOffset = MuzzleX();
    }
    void ActivateGunArm() override
    {
        // A recoil clip during the turn would replace "gunturn", whose frames decide when the flip
        // happens.
        if (!m_shot.playRecoil || m_turning)
            return;
        m_owner.Play("recoil", true);
        m_recoil = true;
    }
    void OnExit(const char*) override
    {
        if (m_shooting)
        {
            m_shooting = false;
            StopFire(m_owner, false);
        }
        m_owner.SetAttackInProgress(false);
        m_owner.SetShotAllowsMovement(false);
        m_owner.SetArmTarget(0.0f, 720.0f);
        // A flip may have switched this off in the last tick; the machine is shared, so the next
        // state must find it on again.
        m_owner.m_followSeatFacing = true;
    }

private:
    void UpdateTurn()
    {
        if (!m_shot.allowTurn)
            return;
        // Restored every tick, so a flip turns it off only until the next update.
        m_owner.m_followSeatFacing = true;
        if (m_turning)
        {
            if (m_owner.ClipAtEnd())
            {
                // If the clip ends without the flip frame having been seen, the flip is made now,
                // so the turn does not end on the old side.
                if (m_flipFrame < kNoFlipFrame)
                    Flip();
                m_turning = false;
                m_owner.Play("gunidle");
            }
            else if (m_flipFrame < kNoFlipFrame && GuyFrame(m_owner) >= m_flipFrame)
                Flip();
            return;
        }
        const uint8_t facing = m_owner.GetFacing();
        if (facing != 0 && facing != Facing(m_owner))
        {
            m_turning = true;
            // The old facing must be stored before the clip turns the boss, as Tick drives the
            // wheel with it until the flip.
            m_facingBefore = Facing(m_owner);
            m_recoil = false;
            m_owner.Play("gunturn", true);
            const uint16_t frame = GuyLabelFrame(m_owner, "flip");
            m_flipFrame = frame != 0 ? frame : kNoFlipFrame;
        }
    }
    void Flip()
    {
        // Only a flip during fire needs the message to shots in flight. The scheduled frame is
        // cleared here, so the same turn cannot flip twice.
        m_flipPending = m_shooting;
        m_flipFrame = kNoFlipFrame;
        m_owner.m_followSeatFacing = false;
        m_owner.TurnTo(m_owner.GetFacing());
        m_facingBefore = m_owner.GetFacing();
    }
    void Fire()
    {
        if (!m_shot.weapon.IsEmpty())
        {
            m_shooting = true;
            Shoot(m_owner, 0.0f, m_shot.weapon, m_shot.useBeam);
        }
        // Each time the arm reaches its target the target changes sign: with an angle of 10 it
        // swings to 10, then -10, then 10 again. This happens only on ticks that fire.
        if (m_owner.IsArmAtTarget() && m_shot.HasWobble())
            m_owner.SetArmTarget(-m_owner.GetArmTargetAngle(), m_shot.wobbleRate);
    }
    void Stop()
    {
        m_shooting = false;
        StopFire(m_owner, false);
    }
    void Wobble()
    {
        if (m_shot.HasWobble())
            m_owner.SetArmTarget(m_shot.wobbleAngle, m_shot.wobbleRate);
    }
    float Interval(bool grow) const
    {
        const Machine::Settings& s = m_owner.GetSettings();
        const float own = grow ? m_shot.addSegmentTime : m_shot.removeSegmentTime;
        // A shot may set its own interval; zero or less means it has none and the boss's settings
        // apply.
        return own > 0.0f ? own : (grow ? s.addSegmentTime : s.removeSegmentTime);
    }
    // Aims the tower at n segments (clamped); false when it is there already.
    bool SetTargetSegments(int32_t n)
    {
        uint32_t count = 0;
        uint32_t maximum = 0;
        KyBustleWheelMessage::QuerySegmentCount(m_owner.GetWheel(), count, maximum);
        // With a maximum of 8, a request for 1024 becomes 8 and one for -1 becomes 0.
        m_target = uint32_t(std::clamp<int32_t>(n, 0, int32_t(maximum)));
        if (count == m_target)
            return false;
        m_grow = m_target > count;
        // Starting with a full interval means the first segment changes only after that time has
        // passed.
        m_segments.timer = Interval(m_grow);
        return true;
    }
    bool UpdateSegments(float dt)
    {
        return m_grow ? m_segments.Grow(m_owner, m_target, Interval(true), dt)
                      : m_segments.Shrink(m_owner, m_target, Interval(false), dt);
    }
    float MuzzleX() const
    {
        Math::KyVector2 offset(0.0f, 0.0f);
        const KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return 0.0f;
        // The offset starts at zero, and adding the entity's position turns it into a world x, so
        // values from two different ticks can be compared.
        KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "muzzle");
        return entity->GetPosition().x + offset.x;
    }

    Def m_shot;
    int32_t m_phase = 0;
    float m_timer = 0.0f;
    uint32_t m_target = 0;
    bool m_grow = false;
    SegmentTimer m_segments;
    bool m_shooting = false;
    bool m_recoil = false;
    bool m_turning = false;
    // The facing sent to the wheel during a turn: the old side up to the flip, the new one after
    // it.
    uint8_t m_facingBefore = 0;
    uint32_t m_flipFrame = kNoFlipFrame;
    float m_flipOffset = 0.0f;
    bool m_flipPending = false;
};

// Plays the revert clip while the segments come off, then applies the request that brought the
// boss here. Both must be finished first.
class StateGunModeLeave final : public StateBase
{
public:
    explicit StateGunModeLeave(Machine& owner) : StateBase(owner, true) {}
    void OnEnter(const char*) override
    {
        m_owner.Play("revert", true);
        m_owner.SetAcceleration(80.0f);
        m_phase = 1;
        // Zero lets the first segment come off on the first tick, with no interval of waiting
        // before it.
        m_segments.timer = 0.0f;
        m_panelFrame = m_owner.GetSettings().destroyBackPanelFrame;
    }
    void Tick(float dt) override
    {
        ApproachSpeed(m_owner, 0.0f);
        const bool atEnd = m_owner.ClipAtEnd();
        if (m_phase == 1)
        {
            if (m_segments.Shrink(m_owner, 0, m_owner.GetSettings().removeSegmentTime, dt))
                m_phase = 2;
        }
        else if (atEnd)
            m_owner.ApplyPendingRequest();
    }
    void PostTick(float dt) override
    {
        m_owner.UpdateSeat(dt);
        if (m_panelFrame > 0 &&
            (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()) || GuyFrame(m_owner) >= m_panelFrame))
        {
            m_panelFrame = 0;
            KyBustleWheelMessage::DestroyBackPanel(m_owner.GetWheel(), false);
        }
    }
    void OnExit(const char*) override
    {
        // The boss takes over the wheel's position before his own volume and ground probe are
        // switched on.
        LeaveWheel(m_owner);
        RideWheel(m_owner, false, "gun_hit");
    }

private:
    int32_t m_phase = 1;
    SegmentTimer m_segments;
    int32_t m_panelFrame = 1;
};

// --- death ------------------------------------------------------------------------------------

class StateDeath final : public StateBase
{
public:
    // The last state: it never asks for another one, and brakes until the clip ends.
    explicit StateDeath(Machine& owner) : StateBase(owner, false) {}
    void OnEnter(const char*) override
    {
        m_owner.Play("die", true);
        // The wheel is removed without moving the boss to it, so he dies where he is.
        m_owner.RemoveWheel();
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            // Main volume and ground probe are needed so the body rests on the ground, as they are
            // off while riding the wheel. "main_hit" is left alone.
            collision->SetMainVolumeEnabled(true);
            collision->SetGroundProbeEnabled(true);
        }
        Send(m_owner, kMsgDeathEffect);
        m_owner.SetAcceleration(80.0f);
    }
    void Tick(float) override { ApproachSpeed(m_owner, 0.0f); }
    void PostTick(float) override
    {
        // The despawn waits for the end of the die clip, so the whole animation is shown first.
        if (m_owner.ClipAtEnd())
            Send(m_owner, kMsgDespawn);
    }
};
}  // namespace BustletronStatesLocal

void KyBustletronStates::AddStates(KyBustletronStateMachineComponent& machine, KyStateStack& stack)
{
    namespace L = BustletronStatesLocal;
    // These names are the keys that ChangeIfDifferent and FindState use, so renaming one means
    // changing the strings in the states above as well. No pointer to a state is kept here.
    stack.AddState("spawn", new L::StateSpawn(machine));
    stack.AddState("idle", new L::StateIdle(machine));
    stack.AddState("run", new L::StateRun(machine));
    stack.AddState("spintopattack", new L::StateSpinTopAttack(machine));
    stack.AddState("gunmodeenter", new L::StateGunModeEnter(machine));
    stack.AddState("gunmodeidle", new L::StateGunModeWait(machine, false));
    stack.AddState("gunmodemove", new L::StateGunModeWait(machine, true));
    stack.AddState("gunmodeshootsweep", new L::StateGunModeShootSweep(machine));
    stack.AddState("gunmodeshootladder", new L::StateGunModeShootLadder(machine));
    stack.AddState("gunmodeleave", new L::StateGunModeLeave(machine));
    stack.AddState("dashrev", new L::StateDashRev(machine));
    stack.AddState("dashattack", new L::StateDashAttack(machine));
    stack.AddState("death", new L::StateDeath(machine));
}

void KyBustletronStates::PrepareSpinTop(KyStateStack& stack, uint32_t count, float raiseTime)
{
    // The cast relies on AddStates registering this type under this name. If the state is not
    // found, nothing is set. Call this before changing to the state, as the values are read while
    // it runs.
    if (auto* spin = static_cast<BustletronStatesLocal::StateSpinTopAttack*>(stack.FindState("spintopattack")))
        spin->Prepare(count, raiseTime);
}
