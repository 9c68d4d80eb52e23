// The Juiceman's eight states: it spawns, idles, runs (jumping over walls),
// digs through the ground in dives, deflects shots, rises to sweep the
// level with its mouth laser, and punches; and it dies.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/bosses/KyJuicemanStates_local.h"

namespace
{
using Machine = KyJuicemanStateMachineComponent;
using StateBase = KyJuicemanStateMachineComponent::StateBase;

// Stepped clips run at this rate times the speed factor.
constexpr float kSteppedFrameRate = 30.0f;
// Limits how far one long tick can move a pose. At factor 1 the limit is reached by a tick of 16 /
// 30, about 0.53 seconds.
constexpr float kMaxStepFramesPerTick = 16.0f;
// Run-state footsteps fall on these frames of the run clip.
constexpr uint16_t kStepFrames[] = {6, 13};

// Side 1 is left and gives -1. Every other value, 0 included, counts as right, so a caller for
// whom 0 means standing still has to test for it first, as StateRun::Speed() does.
float SideSign(uint8_t side) { return side == 1 ? -1.0f : 1.0f; }
// Side 2 and side 0 both turn into 1, so the result is a real side even when the boss had no
// facing.
uint8_t Flip(uint8_t side) { return side == 1 ? 2 : 1; }

// The pose the boss's clip shows: its child "guy", which each label of the
// clip swaps for that state's animation. Empty without a clip.
KyMovieClipRef Guy(const Machine& machine)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(machine.GetEntityHandle());
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// A pose the state moves through itself, frame by frame, so that an angry
// boss can run it faster. Without a pose it ends at once.
struct SteppedClip
{
    // Frames advanced since Start(), kept as a fraction so that short ticks add up: at 60 ticks a
    // second and factor 1 each tick adds half a frame.
    float frames = 0.0f;

    // The label has to be played before the pose is looked up, because playing it swaps the "guy"
    // child; a reference taken earlier would be to the old pose.
    void Start(const Machine& machine, const char* label)
    {
        machine.Play(label);
        frames = 0.0f;
        if (KyMovieClipRef guy = Guy(machine); guy.IsValid())
            guy.GotoFrame(1, false);
    }
    // True once the last frame is reached.
    bool Step(const Machine& machine, float dt, float factor)
    {
        // Looked up again on each step instead of being stored, since a label change replaces it.
        // A missing or single-frame pose counts as finished, so a phase that waits for it cannot
        // hang.
        KyMovieClipRef guy = Guy(machine);
        if (!guy.IsValid() || guy.GetTotalFrames() <= 1)
            return true;
        frames += std::min(dt * kSteppedFrameRate * factor, kMaxStepFramesPerTick);
        const uint16_t last = guy.GetTotalFrames();
        // Clip frames count from 1, hence the added 1, and the result is held at the last frame. A
        // 31-frame pose needs 30 advanced frames: one second at factor 1, half a second at factor
        // 2.
        const uint16_t frame = static_cast<uint16_t>(std::min<float>(1.0f + frames, last));
        guy.GotoFrame(frame, false);
        return frame >= last;
    }
};

// Every machine runs the states, but only the one with authority sends the shot; the others return
// here, so callers need no check of their own. An empty gun name means that no shot is configured.
void Shoot(const Machine& machine, const KyStringFixed<64>& gun, float angle)
{
    if (gun.IsEmpty() || !machine.HasLocalAuthority())
        return;
    KyControlEnemyMessage::Shoot(machine.GetEntityHandle(), machine.GetEntityHandle(), angle, gun.CStr(), false);
}

// Requests a hit along the line from the last muzzle position to the present one, so a fast dive
// leaves no gaps between ticks. The first call has no earlier point and uses the present one for
// both ends. The caller keeps "previous" and "started" between ticks and clears "started" to begin
// a new line.
void MeleeSweep(const Machine& machine, const KyStringFixed<64>& weapon, Math::KyVector2& previous, bool& started)
{
    const KyEntity* entity = machine.GetEntity();
    if (weapon.IsEmpty() || entity == nullptr)
        return;
    Math::KyVector2 offset(0.0f, 0.0f);
    KyGameEntityUtils::GetChildClipOffset(machine.GetEntityHandle(), offset, "muzzle");
    const Math::KyVector2 at(entity->GetPosition().x + offset.x, entity->GetPosition().y + offset.y);
    KyArmoryMessage::RequestMeleeSweepAttack(machine.GetEntityHandle(), weapon.CStr(), started ? previous : at, at,
                                             0.0f, false, 0.0f);
    previous = at;
    started = true;
}

// Keeps no record of whether a sweep is running: the digger calls it on its final landing and
// again when the state is left.
void EndSweep(const Machine& machine, const KyStringFixed<64>& weapon, float expire)
{
    if (!weapon.IsEmpty())
        KyArmoryMessage::EndMeleeSweepAttack(machine.GetEntityHandle(), machine.GetEntityHandle(), expire);
}

// Positive is downward, as in the launches, which use negative speeds. Without a collision
// component it returns 0, which the tests for "no longer rising" (>= 0) accept, so those phases
// still move on.
float VerticalSpeed(const Machine& machine)
{
    const KyComponentCollision* collision = machine.GetCollision();
    return collision != nullptr ? collision->GetVerticalSpeed() : 0.0f;
}

class StateSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    // Passes straight on to "idle"; this state has no tick behaviour of its own.
    void OnEnter(const char*) override { m_owner.GetStateStack().ChangeState("idle"); }
};

class StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    // The acceleration set here is also the braking rate: Tick() steers toward speed 0 with it
    // until a request comes.
    void OnEnter(const char*) override
    {
        m_owner.SetAcceleration(m_owner.GetSettings().move.idleAccel);
        m_owner.Play("idle", false);
    }
    void Tick(float dt) override
    {
        m_owner.ApproachSpeed(0.0f, dt);
        if (m_owner.HasPendingRequest())
            m_owner.CarryOutPendingRequest();
    }
};

// Runs toward the machine's facing, or stands with the idle clip when the facing is 0, until a
// request is carried out. Jumps over walls happen inside this state, not in a state of their own.
class StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetAcceleration(m_owner.GetSettings().move.runAccel);
        m_owner.TurnTo(m_owner.GetFacing());
        m_owner.Play(m_owner.GetFacing() != 0 ? "run" : "idle", false);
        m_owner.m_jumpActive = false;
        m_launched = false;
    }
    void Tick(float dt) override
    {
        UpdateJump();
        // A jump owns the tick: a pending request waits for the landing, and "run" is not played
        // over the jump clip. The boss still steers, so it keeps its forward speed over the wall.
        if (m_owner.m_jumpActive)
        {
            m_owner.ApproachSpeed(Speed(), dt);
            return;
        }
        // Read anew on each tick, because the machine's facing can be changed through SetFacing()
        // without a new request.
        const uint8_t facing = m_owner.GetFacing();
        m_owner.TurnTo(facing);
        m_owner.ApproachSpeed(Speed(), dt);
        if (m_owner.HasPendingRequest())
            m_owner.CarryOutPendingRequest();
        else
            m_owner.Play(facing != 0 ? "run" : "idle", false);
    }
    // The flag lives in the machine, where the AI reads it through IsJumping(). Left set, it would
    // report a jump long after another state had taken over.
    void OnExit(const char*) override { m_owner.m_jumpActive = false; }
    void PostTick(float) override
    {
        const KyMovieClipRef guy = Guy(m_owner);
        // 0 stands for "not running" and matches no step frame, so standing and jumping are
        // silent.
        const uint16_t frame = guy.IsValid() && m_owner.GetFacing() != 0 && !m_owner.m_jumpActive ? guy.GetCurrentFrame() : 0;
        // The clip can show one frame for several ticks; comparing with the last frame makes each
        // step sound once.
        if (frame != m_lastFrame)
            for (uint16_t step : kStepFrames)
                if (frame == step)
                    m_owner.PlaySound("sb_juiceman_steps");
        m_lastFrame = frame;
    }

private:
    // The sign comes from the facing and the size from the settings: facing 1, run speed 5 and
    // multiplier 1.5 give -7.5.
    float Speed() const
    {
        const uint8_t facing = m_owner.GetFacing();
        if (facing == 0)
            return 0.0f;
        const Machine::MoveSettings& move = m_owner.GetSettings().move;
        const float speed = m_owner.IsRetreating() ? move.retreatSpeed : move.runSpeed;
        return SideSign(facing) * speed * m_owner.GetSpeedMultiplier();
    }
    // A wall ahead starts a jump; the launch waits for the clip's "liftoff"
    // frame, the clip holds on "fall" while falling, and the jump ends on
    // the ground.
    void UpdateJump()
    {
        KyMovieClipRef clip = Guy(m_owner);
        const uint8_t facing = m_owner.GetFacing();
        if (!m_owner.m_jumpActive)
        {
            // A boss without a direction does not jump, as there is no side on which to test for a
            // wall.
            if (facing == 0 || !KyGameEntityUtils::IsBlockedInDirection(m_owner.GetEntityHandle(), SideSign(facing)))
                return;
            m_owner.m_jumpActive = true;
            m_owner.m_jumpWait = 0;
            m_owner.Play("jump.up");
            m_owner.PlaySound("sb_juiceman_jumpflight");
            // Playing "jump.up" has swapped the pose, so the labels must be read from the new one.
            clip = Guy(m_owner);
            m_owner.m_jumpLiftoffFrame = clip.IsValid() ? clip.GetFrameNumberFromLabel("liftoff") : 0;
            m_owner.m_jumpFallFrame = clip.IsValid() ? clip.GetFrameNumberFromLabel("fall") : 0;
            m_launched = false;
            // Frame 0 means that the pose has no "liftoff" frame to wait for, so the launch
            // happens at once.
            if (m_owner.m_jumpLiftoffFrame == 0)
                Launch();
            return;
        }
        if (!m_launched)
        {
            // Losing the pose also launches; otherwise the jump would wait for a frame that cannot
            // come and block requests.
            if (!clip.IsValid() || clip.GetCurrentFrame() >= m_owner.m_jumpLiftoffFrame)
                Launch();
            return;
        }
        if (VerticalSpeed(m_owner) > 0.0f && clip.IsValid() && m_owner.m_jumpFallFrame != 0 &&
            clip.GetCurrentFrame() >= m_owner.m_jumpFallFrame)
            clip.GotoFrame(m_owner.m_jumpFallFrame, false);
        // The counter goes up only on grounded ticks after the launch, and the third one ends the
        // jump. Ground contact still reported just after takeoff therefore does not end it at
        // once. The ticks need not follow one another, as nothing resets the counter in the air.
        if (m_owner.OnGround() && ++m_owner.m_jumpWait > 2)
            m_owner.m_jumpActive = false;
    }
    void Launch()
    {
        m_owner.SetVerticalSpeed(m_owner.JumpVelocity(m_owner.GetSettings().move.defaultJumpHeight));
        m_launched = true;
    }

    bool m_launched = false;
    uint16_t m_lastFrame = 0;
};

class StateDigger final : public StateBase
{
public:
    // The path is tell, burst, hang, dive, then for each further dive dig, burst out, hang and
    // dive again, and at last land. A digger that follows the laser enters at the dig.
    enum ePhase
    {
        kTell,
        kBurst,
        kHang,
        kDive,
        kDig,
        kBurstOut,
        kLand
    };
    using StateBase::StateBase;
    // Must be called before the state is entered, since OnEnter() chooses its first phase by
    // followsLaser. The count is the number of dives in all: 3 gives two digs between three dives.
    void Prepare(int32_t count, bool followsLaser)
    {
        m_count = count;
        m_followsLaser = followsLaser;
    }
    // Changes the machine's number only. The entity is not turned here, and HorizontalSpeed() goes
    // by the entity's facing, so a dive under way keeps its direction.
    void SetFacing(uint8_t direction) { m_owner.SetFacing(direction); }
    int32_t GetPhase() const { return m_phase; }

    void OnEnter(const char*) override
    {
        m_owner.SetAcceleration(m_owner.GetSettings().move.digAccel);
        m_owner.SetAttackInProgress(true);
        m_sweepStarted = false;
        // Throws away a direction left over from an earlier dig. Otherwise the first dig would
        // take it as the answer and come out without asking.
        uint8_t stale = 0;
        m_owner.ConsumeDiggerDirection(stale);
        if (m_followsLaser)
            StartDig();
        else
        {
            m_phase = kTell;
            m_clip.Start(m_owner, "readytell");
            m_owner.PlaySound("sb_juiceman_jumpflight");
        }
    }
    void Tick(float dt) override
    {
        const Machine::MoveSettings& move = m_owner.GetSettings().move;
        switch (m_phase)
        {
        case kTell:
            if (m_clip.Step(m_owner, dt, SpeedFactor()))
            {
                m_owner.Play("ready");
                m_owner.SetVerticalSpeed(m_owner.JumpVelocity(move.digBurstHeight));
                m_phase = kBurst;
            }
            break;
        case kBurst:
        case kBurstOut:
            // Upward speed is negative, so the leap has reached its top once the speed is 0 or
            // more. Both bursts share the hang and differ only in the pose.
            if (VerticalSpeed(m_owner) >= 0.0f)
            {
                m_clip.Start(m_owner, m_phase == kBurst ? "set" : "set_flail");
                m_phase = kHang;
            }
            break;
        case kHang:
            if (m_clip.Step(m_owner, dt, SpeedFactor()))
            {
                m_owner.Play("dive");
                m_owner.SetVerticalSpeed(move.digDiveSpeedVert * m_owner.GetSpeedMultiplier());
                m_phase = kDive;
            }
            break;
        case kDive:
            // The speed test keeps ground contact during an upward move from counting as a
            // landing.
            if (m_owner.OnGround() && VerticalSpeed(m_owner) >= 0.0f)
            {
                // A waiting request cuts the remaining dives short. With a count of 2 and no
                // request the first landing lowers it to 1 and digs; the next landing ends the
                // attack.
                if (m_count <= 1 || m_owner.HasPendingRequest())
                {
                    EndSweep(m_owner, m_owner.GetSettings().diggerWeapon, m_owner.GetSettings().diggerAttackExpire);
                    m_owner.Play("land");
                    m_phase = kLand;
                }
                else
                {
                    --m_count;
                    StartDig();
                }
            }
            break;
        case kDig:
            // m_clipDone keeps the finished clip from being stepped again while the boss waits
            // underground for its direction.
            if (m_clipDone || (m_clipDone = m_clip.Step(m_owner, dt, SpeedFactor())))
            {
                uint8_t direction = 0;
                // A direction handed in during the clip is used without a question. Otherwise the
                // AI is asked once, and its answer is picked up on a later tick; until then the
                // boss stays in this phase.
                if (m_owner.ConsumeDiggerDirection(direction))
                {
                    m_owner.SetFacing(direction);
                    // The entity must be turned too, because HorizontalSpeed() reads its facing
                    // and not the machine's.
                    m_owner.TurnTo(direction);
                    m_owner.Play("burst");
                    m_owner.PlaySound("sb_juiceman_dig_out");
                    m_owner.SetVerticalSpeed(m_owner.JumpVelocity(move.digBurstBounceHeight));
                    m_owner.SetInvulnerable(false);
                    m_phase = kBurstOut;
                }
                else if (!m_asked)
                {
                    m_asked = true;
                    m_owner.AskDiggerDirection();
                }
            }
            break;
        case kLand:
            // With no request waiting this leads to "idle".
            if (m_owner.ClipAtEnd())
                m_owner.CarryOutPendingRequest();
            break;
        }
        // Runs after the switch, so a phase entered in this tick already sets the speed.
        m_owner.ApproachSpeed(HorizontalSpeed(), dt);
    }
    void PostTick(float) override
    {
        // The hang makes no requests but leaves m_sweepStarted set, so the dive's first line
        // starts where the burst's last one ended.
        if (m_phase == kBurst || m_phase == kDive || m_phase == kBurstOut)
            MeleeSweep(m_owner, m_owner.GetSettings().diggerWeapon, m_sweepFrom, m_sweepStarted);
    }
    // The state can be left from any phase. Leaving during a dig would otherwise keep the boss
    // invulnerable, and leaving in the air would leave the melee sweep open.
    void OnExit(const char*) override
    {
        m_owner.SetAttackInProgress(false);
        m_owner.SetInvulnerable(false);
        EndSweep(m_owner, m_owner.GetSettings().diggerWeapon, m_owner.GetSettings().diggerAttackExpire);
        m_followsLaser = false;
    }

private:
    void StartDig()
    {
        m_phase = kDig;
        m_asked = false;
        m_clipDone = false;
        // The boss comes up as a new attack, so its sweep must not be joined to the last point of
        // the dive.
        m_sweepStarted = false;
        m_clip.Start(m_owner, "dig");
        // Lasts until the burst out of the ground, or until OnExit() if the dig is cut short.
        m_owner.SetInvulnerable(true);
        m_owner.PlaySound("sb_juiceman_dig_in");
        Shoot(m_owner, m_owner.GetSettings().diggerImpactWeapon, m_owner.GetSettings().diggerImpactAngle);
    }
    // Passes on only part of the speed-up to the clips: multiplier 1.5 with a setting of 0.5 gives
    // 1.25. A multiplier of 1 or less, or a setting of 0, gives 1, so the poses are not slowed.
    float SpeedFactor() const
    {
        const float mult = m_owner.GetSpeedMultiplier();
        const float anim = m_owner.GetSettings().move.digAngryAnimSpeedMult;
        return mult > 1.0f && anim > 0.0f ? (mult - 1.0f) * anim + 1.0f : 1.0f;
    }
    // Tell, dig and land keep 0, which brakes the boss. For a dive at 10 with multiplier 1.2 a
    // boss facing left gets -12.
    float HorizontalSpeed() const
    {
        const Machine::MoveSettings& move = m_owner.GetSettings().move;
        float speed = 0.0f;
        if (m_phase == kBurst || m_phase == kBurstOut)
            speed = move.digBurstSpeedHorz;
        else if (m_phase == kHang)
            speed = move.digHangSpeed;
        else if (m_phase == kDive)
            speed = move.digDiveSpeedHorz;
        const bool left = KyGameEntityUtils::GetEntityFacing(m_owner.GetEntityHandle()) == 1;
        return (left ? -speed : speed) * m_owner.GetSpeedMultiplier();
    }

    int32_t m_phase = kTell;
    int32_t m_count = 1;
    bool m_followsLaser = false;
    bool m_asked = false;
    bool m_clipDone = false;
    bool m_sweepStarted = false;
    Math::KyVector2 m_sweepFrom;
    SteppedClip m_clip;
};

class StateDeflect final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // A missing or negative time still gives a deflect of 0.0625 seconds.
        m_timer = std::max(m_owner.GetSettings().deflectTime, Machine::kMinDeflectTime);
        m_owner.SetAttackInProgress(true);
        m_owner.SetAcceleration(m_owner.GetSettings().move.idleAccel);
        m_owner.Play("deflect");
        m_owner.SetInvulnerable(true);
        // Only marks the wish; the machine creates the reflector, and OnExit() has it destroyed.
        m_owner.SetReflectorWanted(true);
        m_owner.PlaySound("sb_juiceman_deflectposition");
    }
    void Tick(float dt) override
    {
        m_owner.ApproachSpeed(0.0f, dt);
        m_timer -= dt;
        // Requests are not looked at before the time is up, so one that arrives early waits for
        // the full deflect.
        if (m_timer <= 0.0f)
            m_owner.CarryOutPendingRequest();
    }
    // Also covers a deflect that is cut short, which would otherwise leave the boss invulnerable
    // behind its reflector.
    void OnExit(const char*) override
    {
        m_owner.SetAttackInProgress(false);
        m_owner.SetInvulnerable(false);
        m_owner.DestroyReflector();
    }

private:
    float m_timer = 0.0f;
};

class StateLaser final : public StateBase
{
public:
    // The path is tell, rise to the camera's top, one or more sweeps from side to side, dive and
    // land. A waiting digger request replaces the landing.
    enum ePhase
    {
        kTell,
        kRise,
        kSweep,
        kDive,
        kLand
    };
    // Without a camera a sweep ends after this distance.
    static constexpr float kSweepLength = 16.0f;
    static constexpr float kHeightGain = 8.0f;

    using StateBase::StateBase;
    // The state counts this number down itself, so each laser needs a new one. At least one sweep
    // is flown, even for 0, because the count is tested after a sweep.
    void Prepare(int32_t passes) { m_passes = passes; }

    void OnEnter(const char*) override
    {
        m_owner.SetAttackInProgress(true);
        m_owner.SetAcceleration(m_owner.GetSettings().move.laserAccel);
        // Clears the values of the last laser, so that the AI's queries do not see them during the
        // tell and the rise.
        m_owner.SetLaserSweepValues(0, 0, 0.0f);
        // The boss rises toward its facing and StartSweep() flips the side first, so the first
        // sweep goes the other way.
        m_side = m_owner.GetFacing();
        m_phase = kTell;
        m_owner.Play("readytell");
        m_owner.PlaySound("sb_juiceman_jumpflight");
        m_sweepStarted = false;
    }
    void Tick(float dt) override
    {
        const Machine& machine = m_owner;
        const Machine::MoveSettings& move = machine.GetSettings().move;
        switch (m_phase)
        {
        case kTell:
            if (machine.ClipAtEnd())
            {
                m_owner.Play("ready");
                m_owner.SetLaserMode(true);
                m_owner.SetVerticalSpeed(-move.laserRiseSpeed * machine.GetSpeedMultiplier());
                m_phase = kRise;
            }
            break;
        case kRise:
        {
            const KyBounds2D& camera = machine.GetCameraBounds();
            // Without a valid camera the height is measured from 0.
            const float target = (camera.m_valid ? camera.m_top : 0.0f) + machine.GetSettings().riseCamTop;
            SteerHeight(target);
            // Heights grow downward, so smaller means higher. The slack of 0.25 is needed because
            // the steering slows down near its target: at that distance only 2 units a second are
            // left.
            if (OwnerY() <= target + 0.25f)
            {
                // Has to come before StartSweep() changes the phase, since OnExit() ends the rise
                // attack only while the phase is still kRise.
                EndSweep(m_owner, machine.GetSettings().laserRiseWeapon, machine.GetSettings().riseAttackExpire);
                StartSweep();
                m_owner.Play("laser");
                m_laserSound = true;
                m_owner.PlaySound("sb_juiceman_lasermouth");
            }
            break;
        }
        case kSweep:
        {
            SteerHeight(m_height);
            const KyComponentCollision* collision = machine.GetCollision();
            const float velocity = collision != nullptr ? collision->GetMoveSpeed() : 0.0f;
            // The beam waits until the boss moves the right way at 7/8 of the sweep speed: for 16
            // that is 14. Just after a flip the old velocity gives a negative product, so nothing
            // is fired during the turn.
            if (velocity * SideSign(m_side) >= 0.875f * move.laserSweepSpeed && !m_firing)
            {
                Shoot(machine, machine.GetSettings().laserWeapon, machine.GetSettings().laserWeaponAngle);
                m_firing = true;
            }
            if (SweepEnded())
            {
                // The beam is stopped before the boss turns, and clearing m_firing lets the next
                // sweep fire again.
                KyArmoryMessage::CancelShoot(machine.GetEntityHandle());
                m_firing = false;
                // Three passes count down to 2 and 1, which start new sweeps, and then to 0, which
                // starts the dive.
                if (--m_passes > 0)
                    StartSweep();
                else
                    StartDive();
            }
            break;
        }
        case kDive:
            if (machine.OnGround() && VerticalSpeed(machine) >= 0.0f)
            {
                // The digger goes underground from the dive itself. Other requests wait for the
                // landing clip.
                if (machine.GetPendingRequest().type == Machine::kRequestDigger)
                    m_owner.CarryOutPendingRequest();
                else
                {
                    m_owner.Play("land");
                    m_phase = kLand;
                }
            }
            break;
        case kLand:
            if (machine.ClipAtEnd())
                m_owner.CarryOutPendingRequest();
            break;
        }
        // Tell and land get 0, so the boss brakes to a stand in them.
        const float speed = m_phase == kSweep ? move.laserSweepSpeed
                                              : (m_phase == kRise || m_phase == kDive ? move.laserModeSpeed : 0.0f);
        m_owner.ApproachSpeed(SideSign(m_side) * speed * machine.GetSpeedMultiplier(), dt);
    }
    void PostTick(float) override
    {
        if (m_phase == kRise)
            MeleeSweep(m_owner, m_owner.GetSettings().laserRiseWeapon, m_sweepFrom, m_sweepStarted);
    }
    void OnExit(const char*) override
    {
        m_owner.SetAttackInProgress(false);
        m_owner.SetLaserMode(false);
        m_owner.SetLaserSweepValues(0, 0, 0.0f);
        if (m_phase == kRise)
            EndSweep(m_owner, m_owner.GetSettings().laserRiseWeapon, m_owner.GetSettings().riseAttackExpire);
        // The beam runs until it is cancelled, so leaving in the middle of a sweep has to cancel
        // it.
        if (m_phase == kSweep)
            KyArmoryMessage::CancelShoot(m_owner.GetEntityHandle());
        m_laserSound = false;
    }
    int32_t GetPhase() const { return m_phase; }

private:
    float OwnerY() const
    {
        const KyEntity* entity = m_owner.GetEntity();
        return entity != nullptr ? entity->GetPosition().y : 0.0f;
    }
    float OwnerX() const
    {
        const KyEntity* entity = m_owner.GetEntity();
        return entity != nullptr ? entity->GetPosition().x : 0.0f;
    }
    // Steers the vertical speed toward the height, in proportion to the
    // error (eight units a second per unit), no faster than the rise speed.
    void SteerHeight(float target)
    {
        // A multiplier below 1 does not lower the limit. With a rise speed of 12 an error of 2
        // asks for 16 and gets 12; an error of 0.5 asks for 4 and gets it.
        const float limit = m_owner.GetSettings().move.laserRiseSpeed * std::max(m_owner.GetSpeedMultiplier(), 1.0f);
        const float wanted = std::clamp((target - OwnerY()) * kHeightGain, -limit, limit);
        m_owner.SetVerticalSpeed(wanted);
    }
    void StartSweep()
    {
        m_phase = kSweep;
        // Comes first, because the report and the turn below use the new side.
        m_side = Flip(m_side);
        // Taken once for each sweep, so the boss holds its line however the players move and
        // adjusts on the next pass.
        m_height = m_owner.ComputeSweepHeight() + m_owner.GetSettings().sweepHeight;
        m_startX = OwnerX();
        m_owner.ReportSweep(m_side, m_height);
        m_owner.TurnTo(m_side);
    }
    void StartDive()
    {
        m_phase = kDive;
        // The last sweep ended at the camera's edge; flipping the side makes the dive drift back
        // inward.
        m_side = Flip(m_side);
        m_owner.ReportSweep(m_side, 0.0f);
        m_owner.Play("dive");
        m_owner.SetLaserMode(false);
        m_owner.SetVerticalSpeed(m_owner.GetSettings().move.laserDiveSpeed * m_owner.GetSpeedMultiplier());
        m_laserSound = false;
        // Told last, when the phase is already kDive, so a digger request waiting by the time the
        // boss lands is taken up there.
        m_owner.ReportLaserEnd();
    }
    // A sweep ends at the camera's edge on its side (less "sweepflipcamedge"),
    // or without a camera after kSweepLength.
    bool SweepEnded() const
    {
        const float x = OwnerX();
        const KyBounds2D& camera = m_owner.GetCameraBounds();
        const float edge = m_owner.GetSettings().sweepFlipCamEdge;
        // The camera must be wider than both margins together, or the two turning points would
        // cross: an edge of 3 needs more than 6. With a left border of 10 a sweep to the left then
        // ends at x = 13. A narrower camera falls back to the distance.
        if (camera.m_valid && camera.m_right - camera.m_left > 2.0f * edge)
            return m_side == 1 ? x <= camera.m_left + edge : x >= camera.m_right - edge;
        return std::fabs(x - m_startX) >= kSweepLength;
    }

    int32_t m_phase = kTell;
    int32_t m_passes = 1;
    uint8_t m_side = 0;
    float m_height = 0.0f;
    float m_startX = 0.0f;
    bool m_firing = false;
    bool m_laserSound = false;
    bool m_sweepStarted = false;
    Math::KyVector2 m_sweepFrom;
};

class StateKnockoutFist final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetAttackInProgress(true);
        m_owner.SetAcceleration(m_owner.GetSettings().move.idleAccel);
        m_owner.Play("knockoutTell");
        m_owner.PlaySound("sb_juiceman_bigfist");
        m_firing = false;
        m_next = 0;
    }
    void Tick(float dt) override
    {
        m_owner.ApproachSpeed(0.0f, dt);
        if (!m_firing)
        {
            // The tell must end before "KnockoutFire" starts, and the first punch follows on the
            // next tick.
            if (m_owner.ClipAtEnd())
            {
                m_owner.Play("KnockoutFire");
                m_firing = true;
            }
            return;
        }
        const Machine::Settings& settings = m_owner.GetSettings();
        const float facing = KyGameEntityUtils::GetEntityFacing(m_owner.GetEntityHandle()) == 1 ? 180.0f : 0.0f;
        // One punch a tick: three punches take three ticks, and the end of the clip is tested only
        // after the last. The index also advances where Shoot() does nothing, so the state runs
        // alike on every machine.
        if (m_next < settings.punchCount)
        {
            const Machine::Punch& punch = settings.punches[m_next++];
            // Mirrors the angle for a boss facing left: 30 becomes 150 and -20 becomes 200.
            Shoot(m_owner, punch.gun, facing == 0.0f ? punch.angle : facing - punch.angle);
        }
        else if (m_owner.ClipAtEnd())
            m_owner.CarryOutPendingRequest();
    }
    void OnExit(const char*) override { m_owner.SetAttackInProgress(false); }

private:
    bool m_firing = false;
    int32_t m_next = 0;
};

// Brakes and plays out its clip. Its tick does not look at pending requests, so none is carried
// out from here.
class StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.Play("die");
        m_owner.SetAcceleration(m_owner.GetSettings().move.idleAccel);
        m_owner.SetAttackInProgress(false);
        m_owner.SetLaserMode(false);
    }
    void Tick(float dt) override
    {
        m_owner.ApproachSpeed(0.0f, dt);
        if (m_owner.ClipAtEnd())
        {
            // Sent again on each further tick for as long as the state runs. Without a clip the
            // first tick already sends it.
            KyEntityMessage despawn(KyHash::Compute("RequestDespawnDueToDeath"));
            m_owner.SendMsgToEntity(despawn);
        }
    }
};
}  // namespace

namespace KyJuicemanStates
{
// The order must match kStateNames, because a state's registration index is its number. The stack
// is handed the new objects, and nothing here deletes them.
void AddStates(KyJuicemanStateMachineComponent& machine, KyStateStack& stack)
{
    stack.AddState("spawn", new StateSpawn(machine));
    stack.AddState("idle", new StateIdle(machine));
    stack.AddState("run", new StateRun(machine));
    stack.AddState("digger", new StateDigger(machine));
    stack.AddState("deflect", new StateDeflect(machine));
    stack.AddState("laser", new StateLaser(machine));
    stack.AddState("knockoutfist", new StateKnockoutFist(machine));
    stack.AddState("death", new StateDeath(machine));
}

// Call it before changing to "digger", since entering reads both values. The cast relies on
// AddStates() having registered a StateDigger under that name; a stack without the state is left
// alone.
void PrepareDigger(KyStateStack& stack, int32_t count, bool followsLaser)
{
    if (auto* digger = static_cast<StateDigger*>(stack.FindState("digger")))
        digger->Prepare(count, followsLaser);
}

// The number is read at the end of a sweep, so a call while the laser runs changes the passes
// still to come.
void PrepareLaser(KyStateStack& stack, int32_t passes)
{
    if (auto* laser = static_cast<StateLaser*>(stack.FindState("laser")))
        laser->Prepare(passes);
}

// Does not test whether "digger" is the current state: the machine's facing changes whenever the
// state is registered.
void UpdateDiggerFacing(KyStateStack& stack, uint8_t direction)
{
    if (auto* digger = static_cast<StateDigger*>(stack.FindState("digger")))
        digger->SetFacing(direction);
}
}  // namespace KyJuicemanStates
