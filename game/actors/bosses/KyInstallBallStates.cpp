// The install ball's ground states: it spawns, idles, runs, turns, drops
// through a platform, boasts, retreats, shoots from its eye, charges and
// throws an uppercut, boosts forward, throws a tantrum, summons its mohawk
// and dies. The airborne states are in KyInstallBallAirStates.cpp.
#include <cmath>

#include "engine/core/KyHash.h"
#include <cstdio>
#include <string_view>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

namespace KyInstallBallGroundLocal
{
using Machine = KyInstallBallStateMachineComponent;
using StateBase = KyInstallBallStateMachineComponent::StateBase;

// This bit is taken out of the boss's mask while the tantrum lasts and put back when that state
// exits.
constexpr uint16_t kPlayerCollide = 0x0010;
constexpr uint16_t kTerrain = 0x0001;

// Turns a direction code into a sign for x: 1 gives -1, 2 gives +1. Any other value, 0 included,
// gives 0, so a run without a direction commands no speed.
float DirectionSign(uint8_t direction) { return direction == 1 ? -1.0f : (direction == 2 ? 1.0f : 0.0f); }

// Footsteps fall when the run animation steps onto frame 5 or 12 from the
// frame just before.
void RunStep(Machine& machine, float dt, uint16_t& remembered)
{
    // The animation can stay on one frame for several ticks, so the sound needs the step from the
    // frame before. Going from 4 to 5 plays it; a second tick on 5 compares 5 with 6 and is
    // silent, and a skip from 3 to 5 is silent too.
    const uint16_t frame = machine.CurrentFrame();
    if ((frame == 5 || frame == 12) && frame == remembered + 1)
        machine.PlaySound("sb_installball_steps");
    // Stored on each call, whether or not a step sounded, since the next call compares against it.
    remembered = frame;
    (void)dt;
}

// Evaluates the machine's speed ramp at runClock, the time the calling state has spent running.
// Both the run and the retreat use it, each with a clock of its own.
float RunSpeed(const Machine& machine, float runClock)
{
    const Machine::Settings& s = machine.GetSettings();
    return Machine::RunSpeed(s.runSpeedInitial, s.runSpeedEnd, s.timeTillReachEndSpeed, runClock);
}

// A pass-through state: it sets up the collision component on entry and asks for idle in the same
// call, so it needs no Tick.
class StateSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->m_gravityEnabled = true;
            collision->GetInterface().SetBodyActive(true);
            collision->SetUseGroundZ(true);
            collision->SetUseAbsoluteZOrder(false);
            collision->m_characterMotion = true;
            collision->UpdateGravityScale();
        }
        m_owner.SetAmbientEffectName(m_owner.GetSettings().ambientEffect);
        m_owner.ChangeStateIfDifferent("idle", false);
    }
};

// Stands still until the machine holds a request, then finishes to make way for it. It keeps the
// default IsBusy, which answers false.
class StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_owner.PlayAnim("idle"); }
    void Tick(float) override
    {
        m_owner.MoveHorizontally(0.0f);
        if (m_owner.HasPendingRequest())
            m_owner.FinishState();
    }
};

// Runs in the machine's current direction with a speed that follows a ramp over time. A pending
// request ends it before any movement is commanded for that tick.
class StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.TurnTo(m_owner.GetDirection());
        m_owner.PlayAnim("run");
        m_clock = 0.0f;
        m_owner.SetAcceleration(m_owner.GetSettings().accel[Machine::kAccelRun]);
    }
    void Tick(float dt) override
    {
        if (m_owner.HasPendingRequest())
        {
            m_owner.FinishState();
            return;
        }
        // The ramp gives a magnitude, the angry multiplier scales it and the direction gives the
        // sign. The clock advances afterwards, so the first tick moves at the ramp's value for
        // time 0.
        m_owner.MoveHorizontally(RunSpeed(m_owner, m_clock) * m_owner.GetAngrySpeedMultiplier() *
                                 DirectionSign(m_owner.GetDirection()));
        m_clock += dt;
        RunStep(m_owner, dt, m_footstep);
    }

private:
    float m_clock = 0.0f;
    uint16_t m_footstep = 1;
};

// Plays the turn on the spot and changes the facing only once that animation has stopped. The
// direction is taken on entry, so a later change in the machine does not alter a turn under way.
class StateTurn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("turn");
        m_turningTo = m_owner.GetDirection();
    }
    void Tick(float) override
    {
        m_owner.MoveHorizontally(0.0f);
        // With direction 0 there is nothing to turn to, and the state finishes on its first tick.
        // Clearing m_turningTo after the turn keeps TurnTo from running again should another tick
        // follow.
        if (m_turningTo != 0)
        {
            if (!m_owner.IsAnimStopped())
                return;
            m_owner.TurnTo(m_turningTo);
            m_owner.PlayAnim("idle");
            m_turningTo = 0;
        }
        m_owner.FinishState();
    }
    bool IsBusy() const override { return true; }

private:
    uint8_t m_turningTo = 0;
};

// Gets the boss through the platform it stands on by moving it a short way into the ground and
// switching its body fixture off for about one sixtieth of a second.
class StateDropDown final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        KyEntity* entity = m_owner.GetEntity();
        KyComponentCollision* collision = m_owner.GetCollision();
        if (entity != nullptr && collision != nullptr)
        {
            Math::KyVector2 normal = collision->GetContacts().m_groundNormal;
            // Without a ground normal, up is assumed; y grows downward here, so up is -1.
            if (normal.x == 0.0f && normal.y == 0.0f)
                normal = Math::KyVector2(0.0f, -1.0f);
            // Moves against the normal. With normal (0, -1) the new y is y - 0.3125 * -1, which is
            // 0.3125 further down, while x stays as it was.
            entity->Teleport(Math::KyVector2(entity->GetPosition().x - 0.3125f * normal.x,
                                             entity->GetPosition().y - 0.3125f * normal.y),
                             true);
            // Positive is downward, so the boss already falls when the fixture comes back.
            collision->SetVerticalSpeed(1.0f);
        }
        m_timer = 1.0f / 60.0f;
        ActivateBody(false);
    }
    void Tick(float dt) override
    {
        // The guard lets FinishState be called once only, on the tick that takes the timer to zero
        // or below. With dt at 1/60 that is the first tick, with 1/120 about the second.
        if (m_timer > 0.0f)
        {
            m_timer -= dt;
            if (m_timer <= 0.0f)
                m_owner.FinishState();
        }
    }
    // Switching the fixture back on belongs to the exit, not to the timer, so the body also
    // returns when something else ends the state early.
    void OnExit(const char*) override { ActivateBody(true); }
    bool IsBusy() const override { return true; }

private:
    // Names the fixture in the message's argument and carries the wanted on or off value in its
    // result slot.
    void ActivateBody(bool on)
    {
        KyEntityMessage message(KyHash::Compute("Collision.ActivateFixtureForVolume"));
        message.SetArgument(KyStringFixed<64>("bodyPhysCollision"));
        message.SetResult(on);
        m_owner.SendMsgToEntity(message);
    }
    float m_timer = 0.0f;
};

// A taunt that reports busy only while its animation plays, unlike the attack states that answer
// busy for as long as they last.
class StateBoast final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("taunt");
        m_owner.PlaySound(m_owner.GetSettings().boastSound);
    }
    void Tick(float) override
    {
        m_owner.HoldUntilAnimEnd();
    }
    bool IsBusy() const override { return !m_owner.IsAnimStopped(); }
};

// Runs like StateRun but handles its own turns, so a change of direction during the retreat needs
// no separate turn state. It scales the ramp by the raw angry multiplier instead of the one
// StateRun uses.
class StateBossRetreat final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("run");
        m_clock = 0.0f;
        m_owner.SetAcceleration(m_owner.GetSettings().accel[Machine::kAccelRun]);
        m_footstep = 1;
        m_turningTo = 0;
    }
    void Tick(float dt) override
    {
        if (m_owner.HasPendingRequest())
        {
            m_owner.FinishState();
            return;
        }
        const uint8_t d = m_owner.GetDirection();
        // Direction 0 skips the turn and falls through to the movement below, where its sign makes
        // the speed 0. While a turn is under way the run clock stands still, so the ramp later
        // goes on from where it stopped.
        if (d != 0 && KyGameEntityUtils::GetEntityFacing(m_owner.GetEntityHandle()) != d)
        {
            m_owner.MoveHorizontally(0.0f);
            // Starts the turn animation once for a new direction. Without the comparison each tick
            // would ask for it again.
            if (m_turningTo != d)
            {
                m_turningTo = d;
                m_owner.PlayAnim("turn");
            }
            if (m_turningTo != 0 && m_owner.IsAnimStopped())
            {
                // Once the facing matches the direction, the next tick skips this branch and runs.
                m_owner.TurnTo(m_turningTo);
                m_turningTo = 0;
                m_owner.PlayAnim("run");
            }
            return;
        }
        m_owner.MoveHorizontally(RunSpeed(m_owner, m_clock) * m_owner.GetAngrySpeedMultiplierRaw() * DirectionSign(d));
        m_clock += dt;
        RunStep(m_owner, dt, m_footstep);
    }

private:
    float m_clock = 0.0f;
    uint16_t m_footstep = 1;
    uint8_t m_turningTo = 0;
};

// Fires one eye shot each time the animation arrives on its last frame, and replays the animation
// until the drawn number of shots is reached.
class StateShootBullet final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.MoveHorizontally(0.0f);
        m_owner.PlayAnim("eyedrops");
        m_fired = 0;
        const Machine::Settings& s = m_owner.GetSettings();
        // Drawn only when the range has a spread, from the boss's own stream.
        const float u = s.shootAmountMax > s.shootAmountMin ? m_owner.NextUnit() : 0.0f;
        m_wanted = KyInstallBallStates::ShotsWanted(s.shootAmountMin, s.shootAmountMax, u);
        // Frames count from 1, so the total is also the number of the last frame. It is read after
        // PlayAnim, once the shooting animation has been asked for.
        m_firingFrame = KyGameEntityUtils::GetEntityTotalFrames(m_owner.GetEntityHandle());
        // No animation frame has this number, so the first arrival on the firing frame counts as
        // new.
        m_frameMemory = 0xFFFFFFFFu;
    }
    void Tick(float) override
    {
        m_owner.MoveHorizontally(0.0f);
        const uint32_t frame = m_owner.CurrentFrame();
        // Fires on arrival only. While the drawing holds its last frame the remembered frame
        // equals the current one, and no second shot leaves.
        if (frame == m_firingFrame && frame != m_frameMemory)
        {
            m_owner.Shoot(KyInstallBallStateMachineComponent::kEyeGun);
            // ShotsWanted gives at least 1, so the state can end after its first shot. With 3
            // wanted, it finishes on the third arrival and leaves without another replay.
            if (++m_fired >= m_wanted)
            {
                m_owner.FinishState();
                return;
            }
        }
        m_frameMemory = frame;
        // The drawing holds on its last frame: it starts again for the next tear.
        if (frame == m_firingFrame && m_owner.IsAnimAtEnd())
            m_owner.PlayAnim("eyedrops", true);
    }
    bool IsBusy() const override { return true; }

private:
    int32_t m_fired = 0;
    int32_t m_wanted = 1;
    uint32_t m_firingFrame = 0;
    uint32_t m_frameMemory = 0;
};

// The wind-up before the uppercut: the boss stands still facing its direction for the tell time.
// The timer only decides how long the state is busy; leaving it takes a pending request.
class StateChargingUpperCut final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.GetSettings().upperCutTellTime;
        m_owner.PlayAnim("uppercut");
        // Puts the inner clip back on its first frame. A boss without a clip, or a clip without
        // this child, simply goes without that step.
        if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner.GetEntityHandle()))
            if (KyMovieClipRef guy = clip->GetChildByName("guy"); guy.IsValid())
                guy.GotoFrame(1, false);
        m_owner.SetAcceleration(m_owner.GetSettings().accel[Machine::kAccelRun]);
        m_owner.MoveHorizontally(0.0f);
        m_owner.TurnTo(m_owner.GetDirection());
        m_owner.PlaySound(m_owner.GetSettings().chargeUpSound);
    }
    void Tick(float dt) override
    {
        m_owner.MoveHorizontally(0.0f);
        // Anger shortens the tell: 0.6 seconds at a multiplier of 1.5 run out after 0.4 seconds.
        m_timer -= m_owner.GetAngrySpeedMultiplier() * dt;
        if (m_owner.HasPendingRequest())
            m_owner.FinishState();
    }
    bool IsBusy() const override { return m_timer > 0.0f; }

private:
    float m_timer = 0.0f;
};

// A dash at constant speed that deals its damage by sweeping from the last front edge to the
// present one. It starts no animation itself and has no timer, so it lasts until a request is
// pending.
class StateBoostForward final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.TurnTo(m_owner.GetDirection());
        // Closes a sweep left from before, so the dash starts one of its own.
        m_owner.EndSweep();
        // The first sweep starts at the boss's own position, not at its front edge, and so covers
        // the stretch between the two.
        m_previous = KyStateMachineUtils::GetOwnerPosition(m_owner.GetEntityHandle());
        m_owner.PlaySound(m_owner.GetSettings().boostForwardSound);
    }
    void Tick(float) override
    {
        m_owner.MoveHorizontally(m_owner.GetAngrySpeedMultiplier() * DirectionSign(m_owner.GetDirection()) *
                                 m_owner.GetSettings().boostAttackSpeed);
        if (m_owner.HasPendingRequest())
            m_owner.FinishState();
    }
    // Runs after the physics step, so the sweep ends where the boss really got to, not where the
    // commanded speed would have put it.
    void PostTick(float) override
    {
        const KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return;
        // The front edge of the drawing, a unit inside it.
        const bool right = KyGameEntityUtils::GetEntityFacing(m_owner.GetEntityHandle()) == 2;
        const float edge = KyStateMachineUtils::GetFrontEdge(m_owner.GetEntityHandle(), entity->GetPosition().x);
        // One unit back from the edge towards the body: facing right with the edge at 10 gives 9,
        // facing left with the edge at 4 gives 5.
        const Math::KyVector2 current(edge + (right ? -1.0f : 1.0f), entity->GetPosition().y);
        m_owner.Sweep("fbi_installball_boost_melee", m_previous, current);
        m_previous = current;
    }
    // The dash speed was commanded by this state, so it is cancelled here before the next state
    // takes over.
    void OnExit(const char*) override { m_owner.MoveHorizontally(0.0f); }
    bool IsBusy() const override { return true; }

private:
    Math::KyVector2 m_previous;
};

// The strike itself. Its damage follows shapes placed in the animation: one named atkshape is
// tracked over time, and a numbered series is joined into a chain within a single step.
class StateUpperCut final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.TurnTo(m_owner.GetDirection());
        // Forgets the place seen in an earlier uppercut. Otherwise the first sweep would stretch
        // from there to the new one.
        m_shapeSeen = false;
        m_owner.PlayAnim("uppercut", true);
        m_owner.PlaySound(m_owner.GetSettings().upperCutSound);
        m_owner.EndSweep();
    }
    void Tick(float) override
    {
        m_owner.HoldUntilAnimEnd();
    }
    void PostTick(float) override
    {
        Math::KyVector2 w;
        if (m_owner.ChildWorldPosition("atkshape", w))
        {
            // The first sight of the shape sweeps from the point to itself; later ones sweep from
            // the place of the step before, which covers the gap between two steps.
            m_owner.Sweep("fbi_installball_uppercut_melee", m_shapeSeen ? m_previous : w, w);
            m_shapeSeen = true;
            m_previous = w;
        }
        char name[16];
        Math::KyVector2 p;
        Math::KyVector2 before;
        // The numbers must run from 0 without a gap, because the first missing shape ends the
        // loop. The longest name, atkshape15, takes 11 bytes with its terminator and fits the
        // buffer.
        for (int32_t i = 0; i < 16; ++i)
        {
            std::snprintf(name, sizeof(name), "atkshape%d", int(i));
            if (!m_owner.ChildWorldPosition(name, p))
                break;
            // Each link starts half a unit below the previous shape. Shapes at (0, 0) and (1, -2)
            // give the sweeps (0, 0.5) to (0, 0) and (0, 0.5) to (1, -2); the offset gives the
            // first link a length.
            const Math::KyVector2 from = i == 0 ? p : before;
            m_owner.Sweep("fbi_installball_uppercut_melee", Math::KyVector2(from.x, from.y + 0.5f), p);
            before = p;
        }
    }
    bool IsBusy() const override { return true; }

private:
    Math::KyVector2 m_previous;
    bool m_shapeSeen = false;
};

// Stays on the spot and strikes wherever the animation shows its attack shape. The player bit
// leaves the mask on entry and returns in OnExit, so both must stay paired.
class StateTantrumMelee final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetMaskBits(kPlayerCollide, false);
        m_owner.PlayAnim("tantrum");
        m_frameMemory = 1;
        m_hasLast = false;
    }
    void Tick(float) override
    {
        m_owner.MoveHorizontally(0.0f);
        if (m_owner.IsAnimAtEnd())
        {
            m_owner.FinishState();
            return;
        }
        if (!m_owner.GetSettings().tantrumArmsRaiseSound.IsEmpty())
        {
            const uint16_t frame = m_owner.CurrentFrame();
            // Needs the step from 6 to 7, so holding frame 7 does not repeat the sound.
            if (frame == 7 && m_frameMemory == 6)
                m_owner.PlaySound(m_owner.GetSettings().tantrumArmsRaiseSound);
            m_frameMemory = frame;
        }
    }
    void PostTick(float) override
    {
        Math::KyVector2 w;
        // The shape is absent between blows. Ending the sweep and forgetting its last place means
        // that its return is not taken for a move and makes no impact sound by itself.
        if (!m_owner.ChildWorldPosition("atkshape", w))
        {
            m_owner.EndSweep();
            m_hasLast = false;
            return;
        }
        // The shape's own place in its parent: a move of it is an impact.
        const KyEntity* entity = m_owner.GetEntity();
        // Taking off the boss's position leaves the shape's offset, so a shift of the whole boss
        // is not meant to count as an impact.
        const Math::KyVector2 local(w.x - entity->GetPosition().x, w.y - entity->GetPosition().y);
        if (!m_owner.GetSettings().tantrumImpactSound.IsEmpty() && m_hasLast &&
            (local.x != m_last.x || local.y != m_last.y))
            m_owner.PlaySound(m_owner.GetSettings().tantrumImpactSound);
        m_last = local;
        m_hasLast = true;
        // Sweeps one unit downward from the shape, so even a shape that stays still covers some
        // ground.
        m_owner.Sweep("fbi_installball_tantrum_melee", w, Math::KyVector2(w.x, w.y + 1.0f));
    }
    void OnExit(const char*) override
    {
        m_owner.SetMaskBits(kPlayerCollide, true);
        m_owner.EndSweep();
    }
    bool IsBusy() const override { return true; }

private:
    Math::KyVector2 m_last;
    bool m_hasLast = false;
    uint16_t m_frameMemory = 1;
};

// Plays the transformation with a stat modifier and invincibility in force, then asks for the buff
// on exit.
class StateSummonMohawk final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("saiyan");
        KyStatModifierMessage::Add(m_owner.GetEntityHandle(), &Modifier());
        KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
        // Turns the animation's length into seconds at 30 frames per second: 90 frames give 3
        // seconds of invincibility.
        invincible.SetArgument(float(KyGameEntityUtils::GetEntityTotalFrames(m_owner.GetEntityHandle())) / 30.0f);
        m_owner.SendMsgToEntity(invincible);
        m_owner.SendToSelf("BossCommon.PlayDesperationModeSound");
    }
    void Tick(float) override
    {
        m_owner.HoldUntilAnimEnd();
    }
    void OnExit(const char*) override
    {
        // Removal passes the same address that was added on entry. It sits in OnExit so that the
        // modifier also goes when the state is cut short.
        KyStatModifierMessage::Remove(m_owner.GetEntityHandle(), &Modifier());
        m_owner.RequestBuff();
    }
    bool IsBusy() const override { return true; }

private:
    // Built on first use and shared by all instances of this state, so its address stays the same
    // and valid between Add and Remove.
    static const KyStatModifier& Modifier()
    {
        static const KyStatModifier modifier = [] {
            KyStatModifier m;
            m.stat = KyHash::Compute("deltabasicshotdeflectchance");
            m.SetFloat(256.0f);
            return m;
        }();
        return modifier;
    }
};

// Lets the body drift and fall with a slight spin while the death animation plays, then asks for
// the despawn.
class StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->GetInterface().SetVolumeCategoryBits(kCollisionVolumePhysical, kTerrain, false);
            // Maps a draw from 0 to 1 onto -0.02 to 0.02: 0.5 gives no spin, 0 and 1 the strongest
            // spin either way.
            collision->SetAngularVelocity(m_owner.NextUnit() * 0.04f - 0.02f);
        }
        m_owner.PlayAnim("die");
        m_owner.SendToSelf("BossCommon.PlayBossDeathEffect");
        KyArmoryMessage::RequestStopBurstFire(&m_owner, m_owner.GetEntityHandle());
    }
    void Tick(float dt) override
    {
        // Each tick keeps nine tenths of the speed and adds dt downward. The sideways speed fades
        // out, while the fall levels off near 10 * dt, about 0.17 at 60 ticks a second. The
        // damping is per tick, so it depends on the tick rate.
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetMoveVelocity(
                Math::KyVector2(collision->GetMoveSpeed() * 0.9f, collision->GetVerticalSpeed() * 0.9f + dt));
    }
    void PostTick(float) override
    {
        // The request goes out again on each later PostTick for as long as this state stays on
        // top.
        if (m_owner.IsAnimStopped())
            m_owner.SendToSelf("RequestDespawnDueToDeath");
    }
};
}  // namespace KyInstallBallGroundLocal

namespace KyInstallBallStates
{
// The cast drops the fraction: 2 to 4 with u at 0.9 gives 3.8 and so 3 shots, and the full 4 needs
// u at 1. Results below 1 become 1, and so does a NaN, since its comparison is false.
int32_t ShotsWanted(float min, float max, float u)
{
    const float wanted = min + (max - min) * u;
    return wanted >= 1.0f ? int32_t(wanted) : 1;
}

void AddStates(KyInstallBallStateMachineComponent& machine, KyStateStack& stack)
{
    using namespace KyInstallBallGroundLocal;
    // Walking the name table keeps the registration in its order. Names are matched exactly,
    // including capitals, so a name spelled differently here falls through to MakeAirState.
    for (const char* name : KyInstallBallStateMachineComponent::kStateNames)
    {
        const std::string_view n(name);
        StateBase* state = nullptr;
        if (n == "spawn")
            state = new StateSpawn(machine);
        else if (n == "idle")
            state = new StateIdle(machine);
        else if (n == "run")
            state = new StateRun(machine);
        else if (n == "turn")
            state = new StateTurn(machine);
        else if (n == "dropdown")
            state = new StateDropDown(machine);
        else if (n == "boast")
            state = new StateBoast(machine);
        else if (n == "shootbullet")
            state = new StateShootBullet(machine);
        else if (n == "chargingUpperCut")
            state = new StateChargingUpperCut(machine);
        else if (n == "boostForward")
            state = new StateBoostForward(machine);
        else if (n == "uppercut")
            state = new StateUpperCut(machine);
        else if (n == "tantrumMelee")
            state = new StateTantrumMelee(machine);
        else if (n == "summonMohawk")
            state = new StateSummonMohawk(machine);
        else if (n == "bossretreat")
            state = new StateBossRetreat(machine);
        else if (n == "death")
            state = new StateDeath(machine);
        else
            state = MakeAirState(machine, name);
        stack.AddState(name, state);
    }
}
}  // namespace KyInstallBallStates
