// The install ball's airborne states: the leap over walls and onto
// platforms, the slam (up, down, impact), the sumo slam (up, hang, down,
// impact) and the mega flight.
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

namespace KyInstallBallAirLocal
{
using Machine = KyInstallBallStateMachineComponent;
using StateBase = KyInstallBallStateMachineComponent::StateBase;

// These bits go to SetMaskBits, which sets or clears them on the boss's physical collision volume.
// Flights clear kPlatform to pass through and set it again for the landing.
constexpr uint16_t kPlatform = 0x0002;
constexpr uint16_t kPlayerCollide = 0x0010;
constexpr float kPi = 3.14159265f;

Math::KyVector2 Position(const Machine& machine) { return KyStateMachineUtils::GetOwnerPosition(machine.GetEntityHandle()); }

// Without a collision component the boss counts as grounded, so a state that waits for the ground
// ends instead of falling forever.
bool OnGround(const Machine& machine)
{
    const KyComponentCollision* collision = machine.GetCollision();
    return collision == nullptr || collision->IsOnGround();
}

// Y grows downward, so a negative speed rises and a positive one falls. Without a collision
// component this gives 0, which the rising states read as the top of the arc.
float VerticalSpeed(const Machine& machine)
{
    const KyComponentCollision* collision = machine.GetCollision();
    return collision != nullptr ? collision->GetVerticalSpeed() : 0.0f;
}

// Writes the speed as given, unlike the machine's SetVerticalSpeed, which scales it by the root of
// the slow factor. Callers here pass 0 or a speed that needs no further scaling.
void SetVerticalVelocity(const Machine& machine, float speed)
{
    if (KyComponentCollision* collision = machine.GetCollision())
        collision->SetVerticalSpeed(speed);
}

// A state that switches gravity off has to switch it on again in its OnExit, because the flag
// lives on the collision component and outlasts the state.
void SetGravity(const Machine& machine, bool on)
{
    if (KyComponentCollision* collision = machine.GetCollision())
        collision->m_gravityEnabled = on;
}


// The world's gravity on the boss.
float Gravity(const Machine& machine)
{
    const KyComponentCollision* collision = machine.GetCollision();
    const float scale = collision != nullptr ? collision->GetEffectiveGravityScale() : 1.0f;
    const float world = KyPhysicsUtils::QueryGravity().y;
    // A world gravity or scale that isn't positive is replaced, so the result is above zero and
    // the arc can be solved. World 30 with scale 0.5 gives 15; world 0 with scale 1 gives 28.
    return (world > 0.0f ? world : 28.0f) * (scale > 0.0f ? scale : 1.0f);
}

// Plans the arc of the request and sets the jump going: the jump
// acceleration, the launch upward, "SendInitJumpData" and the sideways speed
// at once unless the arc delays it.
KyJumpArc Launch(Machine& machine, const KyJumpRequest& request)
{
    KyJumpArc arc = KyJumpArc::Compute(request, Gravity(machine));
    // This has to come before the sideways move below, since MoveHorizontally takes its step from
    // the current acceleration.
    machine.SetAcceleration(machine.GetSettings().accel[Machine::kAccelJump]);
    // Only a negative, upward launch speed is applied. Otherwise the boss keeps the vertical speed
    // it has, and both the message and the returned arc carry 0.
    if (arc.launchSpeed < 0.0f)
        machine.SetVerticalSpeed(arc.launchSpeed);
    else
        arc.launchSpeed = 0.0f;
    // The message carries a pointer to this local, so a receiver can use it only during the send
    // and must copy whatever it wants to keep.
    KyLaunchDataTypes::LaunchDataCalculationResults results;
    results.acceleration = machine.m_acceleration;
    results.velocityX = arc.horizontalSpeed;
    results.velocityY = arc.launchSpeed;
    results.totalTime = arc.totalTime;
    results.riseTime = arc.riseTime;
    results.fallTime = arc.fallTime;
    KyEntityMessage message(KyHash::Compute("SendInitJumpData"));
    message.SetArgument<const KyLaunchDataTypes::LaunchDataCalculationResults*>(&results);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    machine.SendMsgToEntity(message);
    if (arc.horizontalDelay <= 0.0f)
        machine.MoveHorizontally(arc.horizontalSpeed);
    return arc;
}

// Called on each tick because MoveHorizontally only steps toward the speed. Until the clock
// reaches the arc's delay it does nothing; with a delay of 0.3 s the sideways push starts on the
// first tick at or past 0.3.
void MoveAlongArc(Machine& machine)
{
    if (machine.m_jumpClock >= machine.m_jump.horizontalDelay)
        machine.MoveHorizontally(machine.m_jump.horizontalSpeed);
}

KyJumpRequest JumpTo(const Machine& machine, const Math::KyVector2& target, float arch)
{
    const Math::KyVector2 at = Position(machine);
    KyJumpRequest request;
    request.startX = at.x;
    request.startY = at.y;
    request.targetX = target.x;
    request.targetY = target.y;
    request.apexHeight = arch;
    // A flag of 0 gives the arc no horizontal delay, so slams travel sideways from the first
    // moment. A leap brings its own request and may set the flag.
    request.flag = 0;
    return request;
}

// The melee segment from the previous point to the point 2 above the boss
// (shifted ahead by `ahead`), which becomes the previous one.
void ContactSweep(Machine& machine, const char* attack, Math::KyVector2& previous, float ahead)
{
    // The caller seeds `previous` with the boss's position, so the first segment runs from there
    // to the raised point and later ones join end to end. With the boss at (10, 5), facing 1 and
    // `ahead` 1.5, the new point is (8.5, 3).
    const Math::KyVector2 at = Position(machine);
    const float s = KyGameEntityUtils::GetEntityFacing(machine.GetEntityHandle()) == 1 ? -1.0f : 1.0f;
    const Math::KyVector2 current(at.x + ahead * s, at.y - 2.0f);
    machine.Sweep(attack, previous, current);
    previous = current;
}

// If the current clip has no "atkshape" child, nothing is swept and `previous` stays, so the next
// successful sweep also covers the skipped frames.
void ShapeSweep(Machine& machine, Math::KyVector2& previous)
{
    Math::KyVector2 w;
    if (!machine.ChildWorldPosition("atkshape", w))
        return;
    machine.Sweep("fbi_installball_jump_down_contact_melee", previous, w);
    previous = w;
}

// A slam's landing: the boss stops where it is in the pose.
void StopToSlam(Machine& machine, const char* pose)
{
    // One call takes off only a single step of speed, and the run acceleration sets its size. The
    // slam states finish the braking through HoldUntilAnimEnd, which calls MoveHorizontally(0) on
    // every tick.
    machine.SetAcceleration(machine.GetSettings().accel[Machine::kAccelRun]);
    machine.MoveHorizontally(0.0f);
    machine.PlayAnim(pose);
}

// Ends the jump with the slam's impact sound.
void EndJumpWithImpact(Machine& machine)
{
    machine.SendToSelf("SendEndJump");
    machine.PlaySound("sb_installball_slam_impact");
}

// Takes the pointer by reference and clears it, so a second call for the same effect does nothing.
void RemoveEffect(Machine& machine, KyParticleEffect*& effect)
{
    if (effect != nullptr)
        KyParticleMessageDefs::RemoveEffect(machine.GetEntityHandle(), machine.GetEntityHandle(), effect);
    effect = nullptr;
}

// A single jump along m_leap, which FinishState fills in before it changes to this state. Platform
// collision is off for the first nine tenths of the flight, and the state ends on the first ground
// contact after the rise.
class StateLeap final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.m_jumpClock = 0.0f;
        // On an invalid request no jump is launched. m_restored is still true from construction or
        // the last exit, so Tick leaves the platform bit alone.
        if (!m_owner.m_leap.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyInstallBallStateMachineComponent::StateLeap::OnEnter",
                  "Something caused our apex to be lower than our start position");
            m_owner.m_jump = KyJumpArc();
            return;
        }
        const KyJumpArc arc = Launch(m_owner, m_owner.m_leap);
        m_total = arc.totalTime;
        m_start = Position(m_owner);
        m_owner.PlayAnim("leap");
        m_owner.PlaySound("sb_installball_jump");
        m_owner.SetMaskBits(kPlatform, false);
        m_restored = false;
        m_owner.m_jump = arc;
    }
    void Tick(float dt) override
    {
        // The old clock value lets Tick find the one step that crosses 90% of the flight. With a
        // total of 1.0 s, a step from 0.89 to 0.91 restores the platforms so that the boss can
        // land on one.
        const float before = m_owner.m_jumpClock;
        m_owner.m_jumpClock += dt;
        MoveAlongArc(m_owner);
        const float restoreAt = 0.9f * m_total;
        if (!m_restored && m_owner.m_jumpClock >= restoreAt && before < restoreAt)
        {
            m_owner.SetMaskBits(kPlatform, true);
            m_restored = true;
        }
        // Ground contact counts only once the rise time is over, because the boss may still be
        // touching the ground it takes off from during the first ticks.
        if (m_owner.m_jumpClock > m_owner.m_jump.riseTime && OnGround(m_owner))
            m_owner.FinishState();
    }
    // Restores the platform bit here as well, so a leap that is cut short before the 90% mark
    // doesn't leave it cleared.
    void OnExit(const char*) override
    {
        m_owner.SendToSelf("SendEndJump");
        m_owner.PlaySound("sb_installball_slam_impact");
        m_owner.MoveHorizontally(0.0f);
        m_owner.SetMaskBits(kPlatform, true);
        m_restored = true;
    }
    bool IsBusy() const override { return true; }

private:
    bool m_restored = true;
    Math::KyVector2 m_start;
    float m_total = 0.0f;
};

// First part of the slam: it launches toward m_target and hands over to "slamdown" once the boss
// stops rising. m_jump and m_jumpClock carry over, and the next state goes on with the same arc
// and clock.
class StateSlamUp final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // Stays cleared through the rise and the fall; StateSlam sets it again when it exits.
        m_owner.SetMaskBits(kPlayerCollide, false);
        m_owner.m_jumpClock = 0.0f;
        const float arch = m_owner.GetSettings().archHeightOverTarget;
        const KyJumpRequest request = JumpTo(m_owner, m_owner.m_target, arch);
        // A negative arch height or an invalid request launches nothing. PostTick then moves on to
        // "slamdown" as soon as the boss has no upward speed.
        if (arch < 0.0f || !request.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyInstallBallStateMachineComponent::StateSlamUp::OnEnter",
                  arch < 0.0f ? "Something caused our apex to be lower than our start position"
                              : "Failed invalid jump parameters");
            m_owner.m_jump = KyJumpArc();
            return;
        }
        m_owner.m_jump = Launch(m_owner, request);
        // Starts the contact sweep at the take-off point, so the first segment doesn't reach back
        // to where an earlier slam ended.
        m_previous = Position(m_owner);
        m_owner.EndSweep();
        m_owner.PlayAnim("slamup");
        m_owner.PlaySound("sb_installball_jump");
        m_owner.SetMaskBits(kPlatform, false);
        m_trailAttached = false;
    }
    void Tick(float dt) override
    {
        m_owner.m_jumpClock += dt;
        MoveAlongArc(m_owner);
    }
    void PostTick(float) override
    {
        // Runs once per entry. It waits for PostTick, when the components have ticked, and reads
        // the offset of the "trail" child from the clip at that point.
        if (!m_trailAttached)
        {
            const KyStringFixed<64>& effect = m_owner.GetSettings().jetpackEffect;
            if (!effect.IsEmpty())
            {
                RemoveEffect(m_owner, m_trail);
                Math::KyVector2 offset;
                KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "trail");
                m_trail = KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), effect, offset, 0,
                                                             "KyInstallBallStateMachineComponent::StateSlamUp::PostTick");
            }
            // Set even when no effect is configured, so the settings are looked at once and not on
            // every frame.
            m_trailAttached = true;
        }
        ContactSweep(m_owner, "fbi_installball_jump_contact_melee", m_previous, 0.0f);
        // Zero or downward speed marks the top of the arc.
        if (VerticalSpeed(m_owner) >= 0.0f)
            m_owner.ChangeStateIfDifferent("slamdown", false);
    }
    // Only forgets the pointer and requests no removal, so the trail isn't cut off when the fall
    // begins.
    void OnExit(const char*) override { m_trail = nullptr; }
    bool IsBusy() const override { return true; }

private:
    bool m_trailAttached = false;
    Math::KyVector2 m_previous;
    KyParticleEffect* m_trail = nullptr;
};

// Second part of the slam: it falls along the arc that StateSlamUp planned until the ground is
// reached. Near the end platforms become solid again, and two sweeps cover the path of the body
// and of the attack shape.
class StateSlamDown final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        MoveAlongArc(m_owner);
        KyEntityMessage total(KyHash::Compute("GetTotalJumpTime"));
        // The planned total goes in as the argument and is read back after the send. A component
        // that handles the message can replace it; if none does, the plan's own time stands.
        total.SetArgument(m_owner.m_jump.totalTime);
        m_owner.SendMsgToEntity(total);
        // One thirtieth of a second before the planned landing: a total of 1.0 s restores the
        // platforms at about 0.967 s on the clock that started at launch.
        m_restoreTime = total.GetArgument<float>() - 1.0f / 30.0f;
        m_previous = m_previousShape = Position(m_owner);
        m_owner.PlayAnim("slamdown");
        // The line above has already set the boss's own position, which stays as the starting
        // point when the clip has no "atkshape" child.
        m_owner.ChildWorldPosition("atkshape", m_previousShape);
        m_owner.SetMaskBits(kPlatform, false);
        m_restored = false;
    }
    void Tick(float dt) override
    {
        m_owner.m_jumpClock += dt;
        MoveAlongArc(m_owner);
        if (!m_restored && m_owner.m_jumpClock >= m_restoreTime)
        {
            m_owner.SetMaskBits(kPlatform, true);
            m_restored = true;
        }
        if (OnGround(m_owner))
            m_owner.ChangeStateIfDifferent("slam", false);
    }
    void PostTick(float) override
    {
        // The body sweep stops once platforms are solid again, while the attack shape keeps
        // sweeping down to the landing.
        if (!m_restored)
            ContactSweep(m_owner, "fbi_installball_jump_contact_melee", m_previous, 0.0f);
        ShapeSweep(m_owner, m_previousShape);
    }
    // Also covers a landing before the restore time, which would otherwise leave the platform bit
    // cleared.
    void OnExit(const char*) override
    {
        m_owner.SetMaskBits(kPlatform, true);
        m_restored = true;
    }
    bool IsBusy() const override { return true; }

private:
    Math::KyVector2 m_previous;
    Math::KyVector2 m_previousShape;
    float m_restoreTime = 0.0f;
    bool m_restored = true;
};

// Impact of the slam: it brakes, plays the pose and, when the muzzle is near the ground, spawns
// the effect and fires two guns one PostTick apart. HoldUntilAnimEnd then starts the pending
// request or idle.
class StateSlam final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        StopToSlam(m_owner, "slam");
        m_shotPending = false;
        m_effectPending = true;
        m_muzzleOnGround = false;
        Math::KyVector2 muzzle;
        // The muzzle counts as grounded when it is less than 1 unit from the ground height found
        // near it. With ground at 12, a muzzle at 11.4 passes and one at 10.5 doesn't. With no
        // "muzzle" child the flag stays false and nothing is fired.
        if (m_owner.ChildWorldPosition("muzzle", muzzle))
            m_muzzleOnGround = std::fabs(KyGameCollisionUtil::FindGroundHeightNear(muzzle.x, muzzle.y) - muzzle.y) < 1.0f;
        EndJumpWithImpact(m_owner);
        // Starting at 1 lets the shot go off even if the pose is already on frame 2 at the first
        // PostTick.
        m_frameMemory = 1;
    }
    void Tick(float) override { m_owner.HoldUntilAnimEnd(); }
    void PostTick(float) override
    {
        // A slam that lands its fist on a ledge above the ground fires nothing.
        if (!m_muzzleOnGround)
            return;
        if (m_effectPending)
        {
            const KyStringFixed<64>& effect = m_owner.GetSettings().groundSlamEffect;
            if (!effect.IsEmpty())
            {
                Math::KyVector2 offset;
                KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "muzzle");
                KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), effect, offset, 10,
                                                   "KyInstallBallStateMachineComponent::StateSlam::PostTick");
            }
            m_effectPending = false;
        }
        const uint16_t frame = m_owner.CurrentFrame();
        // Tested before the frame check, so the second gun fires on the PostTick after the first.
        // Frames 1, 2, 2 give nothing, then kSlamGun, then kSlamGroundFireGun.
        if (m_shotPending)
        {
            m_owner.Shoot(KyInstallBallStateMachineComponent::kSlamGroundFireGun);
            m_shotPending = false;
        }
        else if (frame == 2 && m_frameMemory == 1)
        {
            m_owner.Shoot(KyInstallBallStateMachineComponent::kSlamGun);
            m_shotPending = true;
        }
        m_frameMemory = frame;
    }
    // Gives back the player collision that StateSlamUp took away.
    void OnExit(const char*) override { m_owner.SetMaskBits(kPlayerCollide, true); }
    bool IsBusy() const override { return true; }

private:
    bool m_shotPending = false;
    bool m_effectPending = false;
    bool m_muzzleOnGround = false;
    uint16_t m_frameMemory = 1;
};

// Rise of the sumo slam. Unlike StateSlamUp it leaves the mask bits alone, and at the top it goes
// to a hang before the fall.
class StateGroundSumoSlamUp final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("sumoup");
        m_owner.m_jumpClock = 0.0f;
        const KyJumpRequest request = JumpTo(m_owner, m_owner.m_target, m_owner.GetSettings().sumoSlamArchHeight);
        if (!request.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyInstallBallStateMachineComponent::StateGroundSumoSlamUp::OnEnter", "Failed invalid jump parameters");
            m_owner.m_jump = KyJumpArc();
            return;
        }
        m_owner.m_jump = Launch(m_owner, request);
        m_owner.MoveHorizontally(m_owner.m_jump.horizontalSpeed);
        m_owner.EndSweep();
        m_previous = Position(m_owner);
    }
    void Tick(float dt) override
    {
        m_owner.m_jumpClock += dt;
        // Needs no delay check, because JumpTo builds requests whose arc has no horizontal delay.
        m_owner.MoveHorizontally(m_owner.m_jump.horizontalSpeed);
    }
    void PostTick(float) override
    {
        // The swept point lies 1.5 units ahead of the boss in its facing direction, where the
        // plain slam sweeps straight above it.
        ContactSweep(m_owner, "fbi_installball_sumo_slam_melee", m_previous, 1.5f);
        if (VerticalSpeed(m_owner) >= 0.0f)
            m_owner.ChangeStateIfDifferent("groundSumoSlamHangtime", false);
    }
    void OnExit(const char*) override { EndSumoJump(m_owner); }
    bool IsBusy() const override { return true; }

    // Shared exit of the rise and the fall. It stops the boss and closes the sweep but leaves
    // m_jump alone, so the fall can pick up the same sideways speed after the hang.
    static void EndSumoJump(Machine& machine)
    {
        machine.MoveHorizontally(0.0f);
        machine.EndSweep();
        machine.SendToSelf("SendEndJump");
    }

private:
    Math::KyVector2 m_previous;
};

// Holds the boss still in the air for the configured time. m_jumpClock isn't advanced here, so the
// hang doesn't count as time on the arc.
class StateGroundSumoSlamHangtime final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        SetGravity(m_owner, false);
        // A negative setting becomes 0, and then the first tick already moves on to the fall.
        m_timer = std::fmax(0.0f, m_owner.GetSettings().sumoHangTime);
        m_owner.MoveHorizontally(0.0f);
        m_owner.SetVerticalSpeed(0.0f);
    }
    void Tick(float dt) override
    {
        m_owner.MoveHorizontally(0.0f);
        // Both speeds are driven to zero again on every tick, so a push from elsewhere can't make
        // the boss drift during the hang.
        SetVerticalVelocity(m_owner, 0.0f);
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.ChangeStateIfDifferent("groundSumoSlamDown", false);
    }
    void OnExit(const char*) override
    {
        // Gravity comes back only while the owner still has an entity.
        if (m_owner.GetEntity() != nullptr)
            SetGravity(m_owner, true);
        m_owner.MoveHorizontally(0.0f);
    }
    bool IsBusy() const override { return true; }

private:
    float m_timer = 0.0f;
};

// Fall of the sumo slam. The hang left no vertical speed, so the boss drops from rest under
// gravity while it resumes the sideways speed of the arc.
class StateGroundSumoSlamDown final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // The rise's exit and the hang both braked to zero, so the planned speed has to be asked
        // for again.
        m_owner.MoveHorizontally(m_owner.m_jump.horizontalSpeed);
        m_previous = m_previousShape = Position(m_owner);
        m_owner.PlayAnim("sumodown");
        m_owner.ChildWorldPosition("atkshape", m_previousShape);
    }
    void Tick(float dt) override
    {
        m_owner.m_jumpClock += dt;
        MoveAlongArc(m_owner);
        if (OnGround(m_owner))
            m_owner.ChangeStateIfDifferent("groundSumoSlam", false);
    }
    void PostTick(float) override
    {
        ContactSweep(m_owner, "fbi_installball_jump_contact_melee", m_previous, 1.5f);
        ShapeSweep(m_owner, m_previousShape);
    }
    void OnExit(const char*) override { StateGroundSumoSlamUp::EndSumoJump(m_owner); }
    bool IsBusy() const override { return true; }

private:
    Math::KyVector2 m_previous;
    Math::KyVector2 m_previousShape;
};

// Impact of the sumo slam: one ground effect and one shot, then it holds until the pose ends.
// Unlike StateSlam it fires whether or not the muzzle is near the ground.
class StateGroundSumoSlam final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        StopToSlam(m_owner, "sumo");
        m_impactPending = true;
        EndJumpWithImpact(m_owner);
        m_frameMemory = 1;
    }
    void Tick(float) override { m_owner.HoldUntilAnimEnd(); }
    void PostTick(float) override
    {
        if (m_impactPending)
        {
            Math::KyVector2 offset;
            // Clips without an "elbow" child use the "muzzle" offset instead.
            if (!KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "elbow"))
                KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "muzzle");
            RemoveEffect(m_owner, m_effect);
            m_effect = KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(),
                                                          m_owner.GetSettings().sumoSlamGroundEffect, offset, 0,
                                                          "KyInstallBallStateMachineComponent::StateGroundSumoSlam::PostTick");
            m_impactPending = false;
        }
        else if (const KyComponentCollision* collision = m_owner.GetCollision();
                 collision != nullptr && std::fabs(collision->GetMoveSpeed()) <= 0.2f)
        {
            // Once the boss has almost stopped, at 0.2 or less, the state lets go of the effect
            // without requesting its removal.
            m_effect = nullptr;
        }
        const uint16_t frame = m_owner.CurrentFrame();
        if (frame == 2 && m_frameMemory == 1)
            m_owner.Shoot(KyInstallBallStateMachineComponent::kSlamGun);
        m_frameMemory = frame;
    }
    void OnExit(const char*) override
    {
        m_owner.SetMaskBits(kPlayerCollide, true);
        m_effect = nullptr;
    }
    bool IsBusy() const override { return true; }

private:
    KyParticleEffect* m_effect = nullptr;
    uint16_t m_frameMemory = 1;
    bool m_impactPending = true;
};

// A flight in four phases: 0 rises along a sine, 1 waits at the top, 2 descends at a set speed, 3
// plays the landing pose. Gravity and platform collision are off until touchdown, so each phase
// has to set the vertical speed itself.
class StateMegaFlight final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        const Machine::Settings& s = m_owner.GetSettings();
        SetGravity(m_owner, false);
        m_owner.SetMaskBits(kPlatform, false);
        // The rise lasts height over speed, so 20 units at 10 per second take 2 s. If either
        // setting isn't positive the time is 0, and phase 0 ends on its first tick.
        const float rise = s.megaFlightHeight > 0.0f && s.megaFlightUpSpeed > 0.0f
                               ? s.megaFlightHeight / s.megaFlightUpSpeed
                               : 0.0f;
        m_phase = 0;
        m_timer = rise;
        // The base height comes from the request, which FinishState stored in m_target.y, and not
        // from where the boss stands now.
        m_startHeight = m_owner.m_target.y;
        m_inverseRise = rise > 0.0f ? 1.0f / rise : 0.0f;
        m_upPending = true;
        m_downPending = false;
        m_dragFall = false;
        m_landed = false;
        // Starts at 0, so the landing shot needs a PostTick that sees frame 1 of the pose before
        // one that sees frame 2.
        m_frameMemory = 0;
        m_owner.SetVerticalSpeed(-s.megaFlightUpSpeed);
        m_owner.MoveHorizontally(0.0f);
        m_owner.SetCameraTarget(false);
        m_owner.PlayAnim("megaup");
        m_owner.PlaySound("sb_installball_jump");
    }
    void Tick(float dt) override
    {
        const Machine::Settings& s = m_owner.GetSettings();
        switch (m_phase)
        {
        case 0:
        {
            m_timer -= dt;
            // Maps the rise to progress 0 to 0.5. With a 2 s rise and 1.5 s left, it is (1 - 0.75)
            // x 0.5 = 0.125. The cap keeps an overshooting timer from passing the top of the sine.
            const float p = std::fmin(0.5f, (1.0f - m_timer * m_inverseRise) * 0.5f);
            Follow(p);
            const float h = HeightAt(p);
            const Math::KyVector2 at = Position(m_owner);
            // The speed that would bring the boss to the curve within this tick: from y 30 to 29.5
            // in 1/60 s is -30. A zero dt is taken as 1/60 to avoid dividing by zero.
            float v = (h - at.y) / (dt > 0.0f ? dt : 1.0f / 60.0f);
            if (const float slow = m_owner.GetSlowFactor(); slow > 0.0f)
                v *= std::sqrt(slow);
            SetVerticalVelocity(m_owner, v);
            if (m_timer <= 0.0f)
            {
                // The drag shape is active from the top until touchdown, so it covers both the
                // wait and the descent.
                SetDragFallActive(true);
                if (s.megaFlightApexDelay > 0.0f)
                {
                    m_phase = 1;
                    m_timer = s.megaFlightApexDelay;
                    SetVerticalVelocity(m_owner, 0.0f);
                    m_owner.MoveHorizontally(0.0f);
                }
                else
                {
                    StartDescent();
                }
            }
            break;
        }
        case 1:
            m_owner.MoveHorizontally(0.0f);
            SetVerticalVelocity(m_owner, 0.0f);
            m_timer -= dt;
            if (m_timer <= 0.0f)
                StartDescent();
            break;
        case 2:
        {
            const Math::KyVector2 at = Position(m_owner);
            // Y grows downward, so the top lies at the start height minus the flight height.
            const float apex = m_startHeight - s.megaFlightHeight;
            const float ground = KyGameCollisionUtil::FindGroundHeightNear(at.x, at.y);
            float p = 0.5f;
            // Progress on the way down runs from 0.5 at the top to 1 at the ground and only steers
            // Follow. With the top at 10, ground at 30 and the boss at 15, it is 5 / 20 x 0.5 +
            // 0.5 = 0.625. With no ground found it stays 0.5.
            if (ground != KyGameCollisionUtil::kNoHeight && ground - apex > 0.0f)
                p = (at.y - apex) / (ground - apex) * 0.5f + 0.5f;
            Follow(p);
            float v = s.megaFlightDownSpeed;
            if (const float slow = m_owner.GetSlowFactor(); slow > 0.0f)
                v *= std::sqrt(slow);
            SetVerticalVelocity(m_owner, v);
            if (OnGround(m_owner))
            {
                // Touchdown gives back gravity and platforms here, not just in OnExit, because the
                // landing pose still has to play out in this state.
                m_phase = 3;
                m_landed = true;
                SetGravity(m_owner, true);
                m_owner.SetMaskBits(kPlatform, true);
                m_owner.PlayAnim("mega");
                m_owner.PlaySound("sb_installball_slam_impact");
                RemoveEffect(m_owner, m_effect);
                SetDragFallActive(false);
            }
            break;
        }
        default:
            m_owner.MoveHorizontally(0.0f);
            if (m_owner.IsAnimAtEnd())
                m_owner.FinishState();
            break;
        }
    }
    void PostTick(float) override
    {
        const Machine::Settings& s = m_owner.GetSettings();
        // With no apex delay both flags can be set on the same frame. The rising effect then goes
        // first and the falling one replaces it on the next PostTick. An empty name still removes
        // the old effect.
        if (m_upPending || m_downPending)
        {
            RemoveEffect(m_owner, m_effect);
            const KyStringFixed<64>& name = m_upPending ? s.megaFlightUpParticle : s.megaFlightDownParticle;
            if (!name.IsEmpty())
                m_effect = KyParticleMessageDefs::AddEffect(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), name,
                                                            "KyInstallBallStateMachineComponent::StateMegaFlight::PostTick");
            (m_upPending ? m_upPending : m_downPending) = false;
        }
        if (m_landed)
        {
            const uint16_t frame = m_owner.CurrentFrame();
            if (frame == 2 && m_frameMemory == 1)
                m_owner.Shoot(KyInstallBallStateMachineComponent::kMegaFlightSlamGun);
            m_frameMemory = frame;
        }
        // Sent on each PostTick while the shape is active, so subscribers can follow the boss as
        // it moves.
        if (m_dragFall)
        {
            Notify("DraggerIsDragging");
            Notify("NotifyDraggerMoved");
        }
    }
    // Repeats the clean-up of a touchdown, so a flight that is broken off in the air also gets
    // gravity, platforms and the camera target back.
    void OnExit(const char*) override
    {
        SetGravity(m_owner, true);
        m_owner.SetMaskBits(kPlatform, true);
        const float v = VerticalSpeed(m_owner);
        // Keeps an upward or very fast speed from outliving the flight: -15 becomes 0 and 55
        // becomes 40.
        SetVerticalVelocity(m_owner, std::fmin(40.0f, std::fmax(0.0f, v)));
        RemoveEffect(m_owner, m_effect);
        SetDragFallActive(false);
        m_owner.SetCameraTarget(true);
    }
    bool IsBusy() const override { return true; }

    // The boss's height over its start along the flight's sine: at progress p
    // (0 to 0.5 rising) it stands sin(p pi) x the flight's height above it.
    float HeightAt(float p) const { return m_startHeight - std::sin(p * kPi) * m_owner.GetSettings().megaFlightHeight; }

private:
    // Steers sideways only while p lies within the configured window. With a window of 0.2 to 0.8,
    // p = 0.1 brakes to 0 while p = 0.5 moves at full speed toward m_direction, where 1 is left.
    void Follow(float p)
    {
        const Machine::Settings& s = m_owner.GetSettings();
        const uint8_t d = m_owner.GetDirection();
        float speed = 0.0f;
        if (d != 0 && s.megaFlightFollowStart <= p && p <= s.megaFlightFollowEnd)
            speed = d == 1 ? -s.megaFlightXSpeed : s.megaFlightXSpeed;
        m_owner.TurnTo(d);
        m_owner.MoveHorizontally(speed);
    }
    void StartDescent()
    {
        m_phase = 2;
        m_timer = 0.0f;
        // PostTick swaps in the falling effect when it sees this flag.
        m_downPending = true;
        m_owner.PlayAnim("megadown");
    }
    void SetDragFallActive(bool on)
    {
        KyEntityMessage message(KyHash::Compute("Collision.ActivateFixtureForVolume"));
        message.SetArgument(KyStringFixed<64>("dragfallshape"));
        message.SetResult(on);
        m_owner.SendMsgToEntity(message);
        // Compared before m_dragFall changes, so subscribers hear the end only once, although
        // touchdown and OnExit both switch the shape off.
        if (m_dragFall && !on)
            Notify("DraggerIsNoLongerDragging");
        m_dragFall = on;
    }
    void Notify(const char* name)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (entities == nullptr)
            return;
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(m_owner.GetEntityHandle());
        entities->SendMsgToSubscribers(message);
    }

    // 0 rise, 1 wait at the top, 2 descent, 3 landed.
    int32_t m_phase = 0;
    // Time left in phase 0 or 1; the descent ends on ground contact instead.
    float m_timer = 0.0f;
    float m_startHeight = 0.0f;
    float m_inverseRise = 0.0f;
    bool m_upPending = false;
    bool m_downPending = false;
    bool m_dragFall = false;
    bool m_landed = false;
    uint16_t m_frameMemory = 0;
    KyParticleEffect* m_effect = nullptr;
};

// Returns a new object that nothing here keeps, so the caller takes ownership.
template <class State>
StateBase* Make(Machine& machine)
{
    return new State(machine);
}

// The airborne states by name.
struct AirState
{
    std::string_view name;
    StateBase* (*make)(Machine& machine);
};
// The names have to match the strings passed to ChangeStateIfDifferent and those in the machine's
// request tables, as the lookup compares text.
constexpr AirState kAirStates[] = {{"leap", &Make<StateLeap>},
                                   {"slamup", &Make<StateSlamUp>},
                                   {"slamdown", &Make<StateSlamDown>},
                                   {"slam", &Make<StateSlam>},
                                   {"groundSumoSlamUp", &Make<StateGroundSumoSlamUp>},
                                   {"groundSumoSlamHangtime", &Make<StateGroundSumoSlamHangtime>},
                                   {"groundSumoSlamDown", &Make<StateGroundSumoSlamDown>},
                                   {"groundSumoSlam", &Make<StateGroundSumoSlam>},
                                   {"megaflight", &Make<StateMegaFlight>}};
}  // namespace KyInstallBallAirLocal

namespace KyInstallBallStates
{
// Returns null for a name that isn't an airborne state, so the caller can tell the two apart.
// `name` must not be null, since the string view reads it at once.
KyInstallBallStateMachineComponent::StateBase* MakeAirState(KyInstallBallStateMachineComponent& machine,
                                                            const char* name)
{
    using namespace KyInstallBallAirLocal;
    const std::string_view n(name);
    for (const AirState& state : kAirStates)
        if (n == state.name)
            return state.make(machine);
    return nullptr;
}
}  // namespace KyInstallBallStates
