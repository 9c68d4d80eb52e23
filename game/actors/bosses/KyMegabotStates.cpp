// The Megabot's nine states: it spawns, chases its target while hovering,
// flies bombing runs, sweeps its machine gun, charges through players, fires
// missiles, gets angry, dies and retreats. Every peer runs them and moves the
// Megabot itself; the authority decides and sends a state record whenever a
// state or sub-state starts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/bosses/KyMegabotStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace MegabotStatesLocal
{
using Machine = KyMegabotStateMachineComponent;
using StateBase = Machine::StateBase;
using Vec2 = Math::KyVector2;

// Facing codes start at 1, which leaves 0 free to mean "no turn pending" in the machine's
// m_turnRequest.
constexpr uint8_t kFacingLeft = 1;
constexpr uint8_t kFacingRight = 2;
constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr uint32_t kMsgRetreatEnabled = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t kMsgDesperation = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t kMsgDesperationSound = KyHash::Compute("BossCommon.PlayDesperationModeSound");
constexpr uint32_t kMsgDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
constexpr uint32_t kMsgIntendRetreat = KyHash::Compute("BossCommon.BossIntendingOnRetreating");

float Tunable(const Machine& machine, const char* name, float fallback)
{
    // The out value is preset to the fallback, so the result is defined even if the lookup leaves
    // it untouched. States call this on each use rather than caching the number.
    float value = fallback;
    KyTunableUtils::GetScalar(machine.GetEntityHandle(), KyHash::Compute(name), fallback, value);
    return value;
}

Vec2 Position(const Machine& machine) { return KyStateMachineUtils::GetOwnerPosition(machine.GetEntityHandle()); }

// On false, out keeps whatever the caller put there. StateCharge depends on this when it presets
// its target to (0, 0) before asking.
bool TargetPosition(const Machine& machine, Vec2& out)
{
    const KyEntity* target = machine.GetTarget().Get();
    if (target == nullptr)
        return false;
    out = Vec2(target->GetPosition().x, target->GetPosition().y);
    return true;
}

uint8_t Facing(const Machine& machine) { return KyGameEntityUtils::GetEntityFacing(machine.GetEntityHandle()); }

float Length(const Vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Shortens a vector to the given length and keeps its direction: (6, 8) limited to 5 gives (3, 4),
// while (3, 4) comes back unchanged.
Vec2 Limit(const Vec2& v, float length)
{
    const float l = Length(v);
    return l > length && l > 0.0f ? Vec2(v.x / l * length, v.y / l * length) : v;
}

Vec2 Velocity(const KyComponentCollision* collision)
{
    // A missing collision component reads as standing still, and SetVelocity ignores one, so the
    // death and retreat ticks can use both without a null check of their own.
    return collision != nullptr ? Vec2(collision->GetMoveSpeed(), collision->GetVerticalSpeed()) : Vec2(0.0f, 0.0f);
}

void SetVelocity(KyComponentCollision* collision, const Vec2& v)
{
    if (collision != nullptr)
        collision->SetMoveVelocity(v);
}

// A peer's sub-state reaches only the state on top; otherwise it is logged
// and ignored.
bool TakesRemoteSubState(Machine& machine, const char* state, uint8_t subState)
{
    // State changes and sub-state records can cross, so a sub-state may arrive for a state that
    // has already been left. Applying it would start sounds, shots or animations for a state that
    // is not running.
    if (machine.GetStateStack().IsTopState(state))
        return true;
    KyLog(kLogStatus, g_logChannelDefault, "KyMegabotStateMachineComponent::SetRemoteSubState",
          "Ignoring RemoteSubState(%d) curState(%s)", int32_t(subState), machine.GetTopStateName());
    return false;
}

// Steers the velocity a fortieth of the way to the desired one; while it
// points along it, a quarter of the way to its own length limited.
Vec2 SteerToward(const Vec2& v, const Vec2& desired, float limit)
{
    // The share is per call and not scaled by dt, so how fast the steering responds depends on the
    // tick rate. From rest towards (4, 0), the first call gives 0.1.
    Vec2 w(v.x + (desired.x - v.x) * 0.025f, v.y + (desired.y - v.y) * 0.025f);
    if (w.x * desired.x + w.y * desired.y > 0.0f)
    {
        // Only a quarter of the excess speed is removed per call, so a limit of 4 brings a speed
        // of 8 down to 7, not straight to 4. While the velocity still points away from the desired
        // one, this limit is not applied at all.
        const Vec2 limited = Limit(w, limit);
        w = Vec2(w.x + (limited.x - w.x) * 0.25f, w.y + (limited.y - w.y) * 0.25f);
    }
    return w;
}

// One braking tick: 0.9 of the velocity kept; true once it is slow or the
// timer ran out.
bool Brake(KyComponentCollision* collision, float& timer, float dt)
{
    // The factor applies per tick whatever dt is. The end test compares the squared speed with
    // 0.5, so "slow" means below about 0.71; from a speed of 5 that takes 19 ticks. The timer
    // belongs to the calling state and bounds the braking if something keeps pushing the body.
    // Without a collision component the speed reads as zero and braking is over at once.
    Vec2 v = Velocity(collision);
    v = Vec2(v.x * 0.9f, v.y * 0.9f);
    SetVelocity(collision, v);
    timer -= dt;
    return v.x * v.x + v.y * v.y < 0.5f || timer < 0.0f;
}

// The body clip's child "guy" carries each label's animation.
KyMovieClipRef Guy(const Machine& machine)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(machine.GetEntityHandle());
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// Whether the "guy" animation has finished: it no longer plays (true
// without a clip or child).
bool GuyFinished(const Machine& machine)
{
    // A missing clip counts as finished so that the turn, angry and death sequences, which wait on
    // this answer, cannot hang on a body without the animation.
    const KyMovieClipRef guy = Guy(machine);
    return !guy.IsValid() || !guy.IsPlaying();
}

// Stops the "guy" animation once it stands on its last frame.
void StopGuyAtEnd(const Machine& machine)
{
    // Callers run this directly before GuyFinished: stopping the clip on its last frame is what
    // makes the playing test turn false there instead of letting the clip run on.
    KyMovieClipRef guy = Guy(machine);
    if (guy.IsValid() && guy.GetCurrentFrame() >= guy.GetTotalFrames())
        guy.Stop();
}

bool RetreatCheck(Machine& machine)
{
    // The message doubles as the reply: the argument is preset to false, a receiver may overwrite
    // it while the message is sent, and it is read back afterwards. With nobody answering, the
    // result stays false and the fight goes on.
    KyEntityMessage query(kMsgRetreatEnabled);
    query.SetArgument(false);
    machine.SendMsgToEntity(query);
    return query.GetArgument<bool>();
}

void Send(Machine& machine, uint32_t id)
{
    KyEntityMessage message(id);
    machine.SendMsgToEntity(message);
}

void ChangeTo(Machine& machine, const char* name)
{
    // Skipping a state that is already on top keeps it from being entered again, which would
    // restart its timers and send another record.
    if (!machine.GetStateStack().IsTopState(name))
        machine.GetStateStack().ChangeState(name, 0.0f, false);
}

void GotoAfterAttack(Machine& machine)
{
    // Charge, missiles and the angry sequence do not look for a retreat while they run, so this is
    // where one asked for in the meantime is taken up. The bombing run and the machine gun check
    // at the start of each tick and go back to chase directly.
    KyStateMachineUtils::GotoState(machine.GetStateStack(), RetreatCheck(machine) ? "bossretreat" : "chase");
}

void SetHeadStand(Machine& machine, bool enabled)
{
    // The volume is switched off for the dash, for death and for the retreat. Each of those states
    // switches it back on in OnExit, so leaving early does not lose it.
    if (KyComponentCollision* collision = machine.GetCollision())
        collision->SetVolumeEnabledByName("head_stand", enabled);
}

// The facing change goes through the machine's turn request.
void RequestTurn(Machine& machine, uint8_t facing)
{
    // The facing may come straight from a peer's record or snapshot, so anything but the two valid
    // codes is dropped. Otherwise a stray 0 or 7 would end up as the pending turn.
    if (facing != kFacingLeft && facing != kFacingRight)
        return;
    if (Facing(machine) == facing)
        return;
    // Only the wish is stored here. The entity keeps its old facing while the turn animation
    // plays, and code reading Facing in the meantime still sees the old side.
    machine.m_turnRequest = facing;
    machine.PlayAnimation("turn", true);
}

void CompleteTurn(Machine& machine)
{
    // The request holds the new facing, so it has to be applied before it is cleared. Clearing it
    // also lets StateChase::OnEnter play "idle" again.
    KyGameEntityUtils::SetEntityFacingDirection(machine.GetEntity(), machine.m_turnRequest);
    machine.PlayAnimation("idle", true);
    machine.m_turnRequest = 0;
}

bool FinishTurn(Machine& machine)
{
    // True means no turn is pending any more, including when this very call completed it.
    // StateCharge uses the answer to hold back its preparation until the body faces the right way.
    if (machine.m_turnRequest == 0)
        return true;
    StopGuyAtEnd(machine);
    if (!GuyFinished(machine))
        return false;
    CompleteTurn(machine);
    return true;
}

void TurnTowardsTarget(Machine& machine)
{
    Vec2 target;
    if (!TargetPosition(machine, target))
        return;
    // A target exactly above or below causes no turn, and neither does a missing one; the Megabot
    // then keeps its facing.
    const float x = Position(machine).x;
    if (target.x < x && Facing(machine) == kFacingRight)
        RequestTurn(machine, kFacingLeft);
    else if (target.x > x && Facing(machine) == kFacingLeft)
        RequestTurn(machine, kFacingRight);
}

// The ground 10 units below the point, the Megabot's own body passed over.
bool ProbeGround(const Machine& machine, const Vec2& from, Vec2& hit)
{
    struct Nearest
    {
        // Hits along a ray have fractions from 0 to 1, so the starting value 2 stands for "nothing
        // hit". The smallest fraction is kept because the callback order need not follow distance.
        float fraction = 2.0f;
        bool OnHit(b2Fixture*, const Vec2&, const Vec2&, float f)
        {
            fraction = std::min(fraction, f);
            return true;
        }
    } nearest;
    KyCollisionQueryRayCast ray;
    ray.m_categoryFilter = KyGameCollisionUtil::kCategoryTerrain;
    ray.m_callback.Set<&Nearest::OnHit>(&nearest);
    if (const KyComponentCollision* collision = machine.GetCollision())
        ray.AddExcludedBody(collision->GetInterface().GetBody());
    // World y grows downwards, so adding 10 looks below the point. A hit at fraction 0.3 puts the
    // ground at from.y + 3.
    ray.RunQuery(from, Vec2(from.x, from.y + 10.0f));
    if (nearest.fraction > 1.0f)
        return false;
    hit = Vec2(from.x, from.y + 10.0f * nearest.fraction);
    return true;
}

// A run's height: H above the ground when the ground lies less than H below.
float AltitudeFor(const Machine& machine, float height)
{
    const Vec2 at = Position(machine);
    Vec2 ground;
    // With y growing downwards, ground.y - at.y is the present clearance. At y 2 over ground at y
    // 5 and with a height of 4, the clearance of 3 is too small and the run goes up to y 1. Over
    // ground at y 10, or with no ground within the probe's reach, it stays at y 2. The result can
    // raise the Megabot but not lower it.
    if (ProbeGround(machine, at, ground) && ground.y - at.y < height)
        return ground.y - height;
    return at.y;
}

// Floats travel as their raw 32-bit pattern, so the reader gets back exactly the value written.
// The stream carries no field names: each FromSnapshot has to read the same values in the same
// order as its ToSnapshot.
void WriteF32(KyOutputStream& stream, float value) { stream.WriteU32(std::bit_cast<uint32_t>(value)); }
float ReadF32(KyInputStream& stream) { return std::bit_cast<float>(stream.ReadU32()); }

// The state name must be one of the machine's kStateNames, since its index there identifies the
// state to the other peers. The flags announce which parts are carried; the caller has to fill in
// the fields behind each flag it passes, as the others keep their defaults.
Machine::StateRecord Record(const char* state, uint8_t flags)
{
    Machine::StateRecord record;
    record.index = Machine::GetStateNameIndex(KyHash(state));
    record.flags = flags;
    return record;
}

// The states call this after applying the sub-state to themselves through SetRemoteSubState, so
// the authority and the peers that replay the record run the same transition code.
void SendSubState(Machine& machine, const char* state, uint8_t subState)
{
    Machine::StateRecord record = Record(state, Machine::kPartSubState);
    record.subState = subState;
    machine.SendStateRecord(record);
}

// --- spawn -------------------------------------------------------------------------------

class StateSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // The Megabot flies under its own steering, so gravity is turned off before its scale is
        // recomputed. The states below set velocities directly, and StateDeath has to produce its
        // own fall.
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->m_gravityEnabled = false;
            collision->m_characterMotion = true;
            collision->UpdateGravityScale();
        }
        m_owner.SetPendingEffect(m_owner.GetSettings().ambientEffect);
        // Spawning lasts no longer than this call. StateChase then sees "spawn" as the previous
        // state and leaves the choice of target alone on that first entry.
        ChangeTo(m_owner, "chase");
    }
};

// --- chase -------------------------------------------------------------------------------

class StateChase final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        // The wait restarts on each entry, so every return from an attack gives a full pause
        // before the next one. The chase point is not reset: it carries on from where the last
        // chase left it.
        m_attackTimer = Tunable(m_owner, "attackinterval", 5.0f);
        m_phase = 0.0f;
        // A turn still under way keeps its animation; playing "idle" over it would cut it off.
        if (m_owner.m_turnRequest == 0)
            m_owner.PlayAnimation("idle");
        // Coming back from an attack is when a new target is picked. Only the authority picks, and
        // it announces the result with 0 standing for no target.
        if (m_owner.HasLocalAuthority() && (previous == nullptr || std::string_view(previous) != "spawn"))
        {
            m_owner.ChooseTarget();
            const KyEntity* target = m_owner.GetTarget().Get();
            m_owner.SendTargetUpdate(target != nullptr ? target->GetNetworkId() : 0);
        }
        // The chase point moves before the record is filled, so the peers receive the point this
        // chase starts with and not the one left over from the previous chase.
        UpdateChasePoint();
        Machine::StateRecord record = Record("chase", Machine::kPartPointA | Machine::kPartValues | Machine::kPartFacing);
        record.pointA = Position(m_owner);
        record.values[0] = m_chase.x;
        record.values[1] = m_chase.y;
        record.facing = Facing(m_owner);
        m_owner.SendStateRecord(record);
    }
    void Tick(float dt) override
    {
        if (RetreatCheck(m_owner))
        {
            ChangeTo(m_owner, "bossretreat");
            return;
        }
        if (!m_owner.IsAlive())
        {
            KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::StateChase::Tick",
                  "Forcing death state when not alive");
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "death");
            return;
        }
        const float m = m_owner.GetAngrySpeedMultiplier();
        const float idleSpeed = Tunable(m_owner, "idlespeed", 1.0f);
        // The phase advances by a tenth of the idle speed per second, so at speed 1 without anger
        // a full loop takes about 63 seconds.
        m_phase += idleSpeed * dt * 0.1f * m;
        const float s = std::sin(m_phase);
        // The offsets are X * sin(p) and 2Y * sin(p) * cos(p), the latter being Y * sin(2p). The
        // vertical swing runs twice as fast as the horizontal one, so the hover point draws a
        // figure of eight around the chase point.
        m_hover = Vec2(m_chase.x + Tunable(m_owner, "idleareax", 1.0f) * s,
                       m_chase.y + 2.0f * Tunable(m_owner, "idleareay", 1.0f) * s * std::cos(m_phase));
        const Vec2 at = Position(m_owner);
        const Vec2 delta(m_hover.x - at.x, m_hover.y - at.y);
        // Larger y is lower, so this is true when the Megabot hangs more than 0.75 below its chase
        // point. Its vertical speed is then held to the air-rising stat, which keeps the climb
        // back from being faster than the stats allow.
        const bool low = at.y > m_chase.y + 0.75f;
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            Vec2 v = Velocity(collision);
            // The distance to the hover point serves as the desired velocity, so the Megabot slows
            // down as it gets near. At 60 ticks a second and a multiplier of 1, each tick closes 5
            // percent of the difference.
            v = Vec2(v.x + (delta.x - v.x) * dt * 3.0f * m, v.y + (delta.y - v.y) * dt * 3.0f * m);
            v = Limit(v, 2.0f * idleSpeed * m);
            const KyEntity* entity = m_owner.GetEntity();
            const KyMovementStatsComponent* stats =
                entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
            if (low && stats != nullptr)
            {
                const float rise = stats->GetSpeed(KyMovementStatsComponent::kAirRising);
                v.y = std::clamp(v.y, -rise, rise);
            }
            SetVelocity(collision, v);
        }
        TurnTowardsTarget(m_owner);
        if (m_attackTimer > 0.0f)
            FinishTurn(m_owner);
        UpdateChasePoint();
        KyEntityMessage desperation(kMsgDesperation);
        desperation.SetArgument(false);
        m_owner.SendMsgToEntity(desperation);
        bool mayAttack = true;
        // Every peer runs this test, not just the authority. GotoState does not end this function,
        // so mayAttack keeps the rest of the tick from starting an attack on top of the change.
        // The angry flag set by StateGetAngry stops the test from passing again.
        if (!m_owner.IsAngry() && desperation.GetArgument<bool>())
        {
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "getangry");
            mayAttack = false;
        }
        if (m_attackTimer >= 0.0f)
        {
            // Anger shortens the pause: an interval of 5 seconds with a multiplier of 1.25 is over
            // after 4. The tick that takes the timer below zero still returns, so the attack comes
            // one tick later at the earliest.
            m_attackTimer -= dt * m;
            return;
        }
        Vec2 target;
        const float reach = Tunable(m_owner, "maxattackdistance", 10.0f);
        if (TargetPosition(m_owner, target))
        {
            const Vec2 d(target.x - at.x, target.y - at.y);
            // The timer stays below zero here, so the distance is tested again each tick and the
            // attack begins as soon as the target is within reach. Without a target the test is
            // skipped and an attack may still start.
            if (d.x * d.x + d.y * d.y > reach * reach)
                return;
        }
        if (!mayAttack)
            return;
        // Attacks begin with a level body. The machine gun in particular reads its gun angle from
        // the body's rotation, so a leftover tilt would become part of its aim.
        if (KyEntity* entity = m_owner.GetEntity())
            entity->SetRotation(0.0f);
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetAngularVelocity(0.0f);
        StartAttack();
    }
    // Peers without authority get their chase point only from here, since UpdateChasePoint returns
    // early for them. Between records they hover around the last point received.
    void SetRemoteValues(float a, float b) override { m_chase = Vec2(a, b); }
    void ToSnapshot(KyOutputStream& stream) override
    {
        WriteF32(stream, m_chase.x);
        WriteF32(stream, m_chase.y);
    }
    void FromSnapshot(KyInputStream& stream) override
    {
        // x is read into a local first because C++ does not fix the order in which arguments are
        // evaluated. Two reads inside one call could swap the coordinates.
        const float x = ReadF32(stream);
        SetRemoteValues(x, ReadF32(stream));
    }
    float GetAttackTimer() const { return m_attackTimer; }

private:
    void UpdateChasePoint()
    {
        Vec2 target;
        if (!m_owner.HasLocalAuthority() || !TargetPosition(m_owner, target))
            return;
        const Vec2 motion = m_owner.GetTargetMotion();
        // Aims ahead of the target by half its motion and idleheight above it, up being the
        // smaller y.
        const Vec2 t(target.x + motion.x * 0.5f, target.y - Tunable(m_owner, "idleheight", 1.0f));
        // Each call closes a quarter of the gap, which smooths out sudden moves of the target:
        // towards 8 from 0, the point goes to 2, then 3.5.
        m_chase = Vec2(m_chase.x + (t.x - m_chase.x) * 0.25f, m_chase.y + (t.y - m_chase.y) * 0.25f);
    }
    void StartAttack()
    {
        // An unfinished turn is completed at once, animation or not, so that the attack starts
        // with the facing the Megabot was turning to. This happens on every peer, before the
        // authority check.
        if (m_owner.m_turnRequest != 0)
            CompleteTurn(m_owner);
        if (!m_owner.HasLocalAuthority())
            return;
        // Attack names are not state names: "missiles" leads to firemissiles and "bombs" to
        // bombingrun. A hash matching none of the four changes nothing, and with the timer still
        // below zero the choice is made again on the next tick.
        const KyHash attack = m_owner.ChooseAttack();
        if (attack == KyHash("missiles"))
            ChangeTo(m_owner, "firemissiles");
        else if (attack == KyHash("charge"))
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "charge");
        else if (attack == KyHash("bombs"))
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "bombingrun");
        else if (attack == KyHash("machinegun"))
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "machinegun");
    }

    float m_phase = 0.0f;
    Vec2 m_chase;
    float m_attackTimer = 0.0f;
    Vec2 m_hover;
};

// --- bombingrun ----------------------------------------------------------------------------

class StateBombingRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_subState = 0;
        // Limits the approach to the start point to 5 seconds, so a blocked path cannot keep the
        // Megabot from beginning its run.
        m_timer = 5.0f;
        m_bombTimer = 0.0f;
        const Vec2 at = Position(m_owner);
        Vec2 target;
        const bool known = TargetPosition(m_owner, target);
        const float x = known ? target.x : at.x;
        // The height is taken over the ground under the Megabot's present position, not under the
        // target, and holds for the whole run.
        const float y = AltitudeFor(m_owner, Tunable(m_owner, "bombingheight", 1.0f));
        const float r = Tunable(m_owner, "bombinghorizontalrange", 1.0f);
        // The run is centred on the target: with a range of 8 and the target at x 10, it spans 6
        // to 14. A Megabot at x 20 then starts at 14 and flies to 6. Without a target, the run is
        // centred on the Megabot itself.
        m_start = Vec2(x - r * 0.5f, y);
        m_end = Vec2(x + r * 0.5f, y);
        // The run begins on the Megabot's side of its target.
        if (known && target.x < at.x)
            std::swap(m_start, m_end);
        // No sub-state part is flagged, as the run begins in sub-state 0, the value OnEnter sets
        // on the receiving peer too.
        Machine::StateRecord record = Record("bombingrun", Machine::kPartPointA | Machine::kPartPointB);
        record.pointA = m_start;
        record.pointB = m_end;
        m_owner.SendStateRecord(record);
    }
    void Tick(float dt) override
    {
        if (RetreatCheck(m_owner))
        {
            ChangeTo(m_owner, "bossretreat");
            return;
        }
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr)
            return;
        TurnTowardsTarget(m_owner);
        FinishTurn(m_owner);
        const float speed = Tunable(m_owner, "bombingspeed", 1.0f);
        const Vec2 at = Position(m_owner);
        Vec2 v = Velocity(collision);
        if (m_subState == 0)
        {
            const float m = m_owner.GetAngrySpeedMultiplier();
            const Vec2 dir(m_start.x - at.x, m_start.y - at.y);
            const float d = Length(dir);
            m_timer -= dt;
            // The distance test also keeps the division by d below away from zero. Once the test
            // fails, a peer without authority sets no new velocity and drifts on until the record
            // for sub-state 1 arrives.
            if (d > 0.25f && m_timer >= 0.0f)
            {
                const Vec2 desired(dir.x / d * speed * m, dir.y / d * speed * m);
                SetVelocity(collision, SteerToward(v, desired, speed * m));
            }
            else if (m_owner.HasLocalAuthority())
            {
                // Applied locally first, then sent. The call resets the timer to 5 seconds for the
                // run itself.
                SetRemoteSubState(1);
                SendSubState(m_owner, "bombingrun", 1);
            }
        }
        else if (m_subState == 1)
        {
            const Vec2 toEnd(m_end.x - at.x, m_end.y - at.y);
            const float d = Length(toEnd);
            const Vec2 dir = d > 0.0f ? Vec2(toEnd.x / d, toEnd.y / d) : Vec2(0.0f, 0.0f);
            // The interval counts only while the gun is idle, so it is the pause between the end
            // of one drop and the next shot. All peers keep the timer running, but only the
            // authority fires.
            if (KyArmoryMessage::IsFiringComplete(&m_owner, m_owner.GetEntityHandle()))
            {
                m_bombTimer -= dt;
                if (m_bombTimer <= 0.0f)
                {
                    if (m_owner.HasLocalAuthority())
                        KyControlEnemyMessage::Shoot(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), 0.0f,
                                                     Machine::kBombsGun, false);
                    m_bombTimer = Tunable(m_owner, "bombingbombinterval", 1.0f);
                }
            }
            m_timer -= dt;
            // The push starts at 5 and grows with time, against a 10 percent loss of speed per
            // tick, so the cap soon decides the speed. Unlike the approach, the run's cap does not
            // include the angry multiplier.
            v = Limit(Vec2(v.x * 0.9f + dir.x * m_acceleration, v.y * 0.9f + dir.y * m_acceleration), speed);
            m_acceleration += dt;
            SetVelocity(collision, v);
            // The distance is compared with the speed, so the run ends about one second of flight
            // before the end point. At a speed of 6 it stops bombing 6 units short and uses the
            // rest for braking.
            if ((d < speed || m_timer < 0.0f) && m_owner.HasLocalAuthority())
            {
                SetRemoteSubState(2);
                SendSubState(m_owner, "bombingrun", 2);
            }
        }
        else if (Brake(collision, m_timer, dt) && m_owner.HasLocalAuthority())
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "chase");
    }
    void SetRemoteSubState(uint8_t s) override
    {
        if (!TakesRemoteSubState(m_owner, "bombingrun", s))
            return;
        // Every sub-state gets a fresh limit of 5 seconds, the braking included.
        m_timer = 5.0f;
        if (s == 1)
        {
            // Zero makes the first bomb due on the first tick of the run, as long as the gun is
            // idle.
            m_bombTimer = 0.0f;
            m_acceleration = 5.0f;
            m_owner.PlaySound(Machine::kSoundBombing);
        }
        m_subState = s;
    }
    void SetRemotePointA(float x, float y) override { m_start = Vec2(x, y); }
    void SetRemotePointB(float x, float y) override { m_end = Vec2(x, y); }
    void ToSnapshot(KyOutputStream& stream) override
    {
        stream.WriteU8(uint8_t(m_subState));
        for (float value : {m_start.x, m_start.y, m_end.x, m_end.y})
            WriteF32(stream, value);
    }
    void FromSnapshot(KyInputStream& stream) override
    {
        // The sub-state goes first because it was written first. Setting it does not touch the
        // run's two points, so they can safely follow.
        SetRemoteSubState(stream.ReadU8());
        float p[4];
        for (float& value : p)
            value = ReadF32(stream);
        SetRemotePointA(p[0], p[1]);
        SetRemotePointB(p[2], p[3]);
    }
    const Vec2& GetStart() const { return m_start; }
    const Vec2& GetEnd() const { return m_end; }

private:
    int32_t m_subState = 0;
    float m_timer = 0.0f;
    Vec2 m_start;
    Vec2 m_end;
    float m_acceleration = 0.0f;
    float m_bombTimer = 0.0f;
};

// --- machinegun ----------------------------------------------------------------------------

class StateMachineGun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_subState = 0;
        m_timer = 5.0f;
        m_gunTarget = Tunable(m_owner, "machinegunrotation", 0.0f);
        // The length of a burst in seconds is its shot count times the time per shot. The preset 2
        // applies when the gun's data cannot be found.
        float burst = 2.0f;
        if (const KyGunData* gun = KyArmoryUtils::FindDesignGun(Machine::kMachineGun))
            burst = float(gun->basicShot.burstExtrashot) * gun->basicShot.burstTime;
        const Vec2 at = Position(m_owner);
        Vec2 target;
        // Leads the target by 80 percent of the distance it would cover during the burst, so that
        // the sweep passes over where it is going to be.
        const float aimX = TargetPosition(m_owner, target) ? target.x + m_owner.GetTargetMotion().x * burst * 0.8f : at.x;
        const float y = AltitudeFor(m_owner, Tunable(m_owner, "machinegunheight", 1.0f));
        const float s = Tunable(m_owner, "machinegunspeed", 1.0f) * 0.75f * m_owner.GetAngrySpeedMultiplier();
        const float sign = Facing(m_owner) == kFacingLeft ? -1.0f : 1.0f;
        // The sweep covers the distance flown during one burst, 70 percent of it before the aim
        // point and 30 percent past it. With a burst of 2 seconds, a speed of 3 and an aim at x
        // 10, facing right gives 5.8 to 11.8 and facing left 14.2 to 8.2.
        m_start = Vec2(aimX - sign * burst * s * 0.7f, y);
        m_end = Vec2(aimX + sign * burst * s * 0.3f, y);
        Machine::StateRecord record =
            Record("machinegun", Machine::kPartSubState | Machine::kPartPointA | Machine::kPartPointB);
        record.pointA = m_start;
        record.pointB = m_end;
        m_owner.SendStateRecord(record);
    }
    void Tick(float dt) override
    {
        if (RetreatCheck(m_owner))
        {
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "bossretreat");
            return;
        }
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr || m_owner.GetEntity() == nullptr)
            return;
        const float speed = Tunable(m_owner, "machinegunspeed", 1.0f);
        const float m = m_owner.GetAngrySpeedMultiplier();
        Vec2 v = Velocity(collision);
        if (m_subState == 0)
        {
            // The gun turns while the Megabot flies to its start, so both can be ready together.
            // RotateGun has to run each tick, as it makes only one step per call.
            const bool rotated = RotateGun(m_gunTarget, dt);
            const Vec2 at = Position(m_owner);
            const Vec2 dir(m_start.x - at.x, m_start.y - at.y);
            const float d = Length(dir);
            // Arrival means being within one second of flight. Inside that range the desired speed
            // drops to the distance left, so at a speed of 4 and a distance of 1 it asks for 1 and
            // eases in.
            const bool arrived = d <= speed;
            const float wanted = arrived ? d : speed;
            const Vec2 desired = d > 0.0f ? Vec2(dir.x / d * wanted, dir.y / d * wanted) : Vec2(0.0f, 0.0f);
            m_timer -= dt;
            SetVelocity(collision, SteerToward(v, desired, speed * m));
            if (((rotated && arrived) || m_timer < 0.0f) && m_owner.HasLocalAuthority())
            {
                SetRemoteSubState(1);
                SendSubState(m_owner, "machinegun", 1);
            }
        }
        else if (m_subState == 1)
        {
            m_timer -= dt;
            const Vec2 sweep(m_end.x - m_start.x, m_end.y - m_start.y);
            const float l = Length(sweep);
            // Scales the sweep vector to 75 percent of the speed, the same factor OnEnter used to
            // lay out the points. A sweep of zero length would divide by zero, so it yields no
            // movement instead.
            const float k = l > 0.0f ? speed * 0.75f * m / l : 0.0f;
            const Vec2 desired(sweep.x * k, sweep.y * k);
            SetVelocity(collision, Limit(Vec2(v.x + (desired.x - v.x) * 0.15f, v.y + (desired.y - v.y) * 0.15f), speed));
            // The burst was started on entering this sub-state, so an idle gun means it has been
            // fired. The timer ends the sub-state if the gun does not report that within 5
            // seconds.
            if ((KyArmoryMessage::IsFiringComplete(&m_owner, m_owner.GetEntityHandle()) || m_timer < 0.0f) &&
                m_owner.HasLocalAuthority())
            {
                SetRemoteSubState(2);
                SendSubState(m_owner, "machinegun", 2);
            }
        }
        else
        {
            RotateGun(0.0f, dt);
            if (Brake(collision, m_timer, dt))
            {
                // Braking may end before the gun has turned back, so any tilt left is removed here
                // on every peer. Only the authority then leaves; the others wait for its chase
                // record.
                m_owner.GetEntity()->SetRotation(0.0f);
                collision->SetAngularVelocity(0.0f);
                if (m_owner.HasLocalAuthority())
                    KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "chase");
            }
        }
    }
    void OnExit(const char*) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->m_characterMotion = true;
        // A peer that is taken out of this state before sub-state 2 reached it still has a gun
        // target other than zero and a tilted body, which nothing else here would level.
        if (!m_owner.HasLocalAuthority() && m_gunTarget != 0.0f)
            if (KyEntity* entity = m_owner.GetEntity())
                entity->SetRotation(0.0f);
    }
    void SetRemoteSubState(uint8_t s) override
    {
        if (!TakesRemoteSubState(m_owner, "machinegun", s))
            return;
        m_timer = 5.0f;
        if (s == 1)
        {
            if (KyComponentCollision* collision = m_owner.GetCollision())
                collision->SetAngularVelocity(0.0f);
            // The authority fires at its tuned angle, a follower where its gun points now.
            const float angle =
                m_owner.HasLocalAuthority() ? Tunable(m_owner, "machinegunrotation", 0.0f) : GunAngle();
            // Fired on every peer, unlike the bombs and missiles, which only the authority shoots.
            // A call moved out of this method would silence the gun on the peers that replay the
            // record.
            KyControlEnemyMessage::Shoot(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), angle,
                                         Machine::kMachineGun, false);
            m_owner.PlaySound(Machine::kSoundMachineGun);
        }
        else if (s == 2)
            m_gunTarget = 0.0f;
        m_subState = s;
    }
    void SetRemotePointA(float x, float y) override { m_start = Vec2(x, y); }
    void SetRemotePointB(float x, float y) override { m_end = Vec2(x, y); }
    void ToSnapshot(KyOutputStream& stream) override
    {
        stream.WriteU8(uint8_t(m_subState));
        // The points matter only up to the sweep, so they are left out while braking. FromSnapshot
        // tests the same condition; changing one side alone would shift everything read
        // afterwards.
        if (m_subState <= 1)
            for (float value : {m_start.x, m_start.y, m_end.x, m_end.y})
                WriteF32(stream, value);
    }
    void FromSnapshot(KyInputStream& stream) override
    {
        const uint8_t s = stream.ReadU8();
        if (s <= 1)
        {
            float p[4];
            for (float& value : p)
                value = ReadF32(stream);
            SetRemotePointA(p[0], p[1]);
            SetRemotePointB(p[2], p[3]);
        }
        // Comes after the points, so they are in place when the sub-state takes effect. With
        // sub-state 1 this also fires the gun on the receiving peer.
        SetRemoteSubState(s);
    }
    const Vec2& GetStart() const { return m_start; }
    const Vec2& GetEnd() const { return m_end; }

private:
    // The gun's angle: the body's rotation, mirrored when facing left.
    float GunAngle() const
    {
        const KyEntity* entity = m_owner.GetEntity();
        const float angle = entity != nullptr ? entity->GetRotation() : 0.0f;
        return Facing(m_owner) == kFacingLeft ? -angle : angle;
    }
    // Turns the body toward the gun angle at 90 degrees a second; true once there.
    bool RotateGun(float target, float dt)
    {
        KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return true;
        const float sign = Facing(m_owner) == kFacingLeft ? -1.0f : 1.0f;
        // Gives the shortest signed way round, between -180 and 180. For a target of 30 and an
        // angle of 350, 220 remains after the modulo and the result is 40, not -320. The 540 is
        // 360 plus 180, which keeps the modulo's input positive for ordinary angles.
        float e = std::fmod(target - GunAngle() + 540.0f, 360.0f) - 180.0f;
        // When the rest is smaller than one step, 1.5 degrees at 60 ticks a second, the angle is
        // set exactly. Stepping on would make the gun swing back and forth around its target.
        if (90.0f * dt > std::fabs(e))
        {
            entity->SetRotation(sign * target);
            return true;
        }
        e = e > 0.0f ? 90.0f * dt : -90.0f * dt;
        // The angle is counted in the gun's mirrored sense, so the sign turns it back into a
        // rotation of the body when facing left.
        entity->SetRotation(sign * (GunAngle() + e));
        return false;
    }

    int32_t m_subState = 0;
    float m_timer = 0.0f;
    float m_gunTarget = 0.0f;
    Vec2 m_start;
    Vec2 m_end;
};

// --- charge --------------------------------------------------------------------------------

class StateCharge final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnimation("dashprep", true);
        m_subState = 0;
        m_timer = Tunable(m_owner, "dashpreptime", 0.5f);
        // Holds the entities struck by this charge. Emptying it here gives each of them one hit
        // per charge, however long they overlap.
        m_hits.clear();
        m_owner.PlaySound(Machine::kSoundDashPrep);
        m_dashStart = Position(m_owner);
        Machine::StateRecord record =
            Record("charge", Machine::kPartSubState | Machine::kPartPointA | Machine::kPartFacing);
        record.pointA = m_dashStart;
        record.facing = Facing(m_owner);
        m_owner.SendStateRecord(record);
    }
    void Tick(float dt) override
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        KyEntity* entity = m_owner.GetEntity();
        if (collision == nullptr || entity == nullptr)
            return;
        const float m = m_owner.GetAngrySpeedMultiplier();
        Vec2 v = Velocity(collision);
        if (m_subState == 0)
        {
            const Vec2 at = Position(m_owner);
            if (!m_owner.HasLocalAuthority() && m_remotePrepReceived)
            {
                const Vec2 d(m_remotePrep.x - at.x, m_remotePrep.y - at.y);
                // Draws a peer towards the position the authority sent: a tenth of the gap per
                // tick while it is within 4 units on both axes, 0.2 for a gap of 2. Beyond that
                // only a dt share is taken, about 1.7 percent at 60 ticks a second, so a large
                // error does not show as a sudden jump.
                const float k = std::fabs(d.x) <= 4.0f && std::fabs(d.y) <= 4.0f ? 0.1f : dt;
                entity->Teleport(Vec2(at.x + d.x * k, at.y + d.y * k), false);
            }
            // The preparation time runs only once the turn is complete, so players get the full
            // warning with the Megabot facing its dash. Meanwhile it loses half its speed per tick
            // and rises slightly, negative y being up.
            if (FinishTurn(m_owner))
            {
                SetVelocity(collision, Vec2(v.x * 0.5f, v.y * 0.5f - 4.0f * dt));
                m_timer -= dt * m;
            }
            if (m_timer <= 0.0f)
            {
                // A peer without authority holds still when its preparation is over and waits for
                // the record, because the dash height is chosen by the authority.
                if (!m_owner.HasLocalAuthority())
                    SetVelocity(collision, Vec2(0.0f, 0.0f));
                else
                {
                    // Has to come first: it loads the timer with the dash time. With the old timer
                    // still at zero, the dash would end on its first tick.
                    SetRemoteSubState(1);
                    const Vec2 now = Position(m_owner);
                    m_dashStart = now;
                    m_dashEndX = now.x + (Facing(m_owner) == kFacingLeft ? -5.0f : 5.0f);
                    Vec2 target(0.0f, 0.0f);
                    TargetPosition(m_owner, target);
                    // Aims 2 above the target but at least 1 and at most 10 below the present
                    // height, so the charge dives even at a target on its own level. From y 0, a
                    // target at y 6 gives 4, and a target at y 1 gives 1.
                    m_dashHeight = now.y + std::clamp(target.y - now.y - 2.0f, 1.0f, 10.0f);
                    SetVelocity(collision, Vec2(0.0f, 0.0f));
                    Machine::StateRecord record =
                        Record("charge", Machine::kPartSubState | Machine::kPartPointA | Machine::kPartValues);
                    record.subState = 1;
                    record.pointA = m_dashStart;
                    record.values[0] = m_dashEndX;
                    record.values[1] = m_dashHeight;
                    m_owner.SendStateRecord(record);
                }
            }
        }
        else if (m_subState == 1)
        {
            float s = Tunable(m_owner, "dashspeed", 1.0f) * m;
            if (Facing(m_owner) == kFacingLeft)
                s = -s;
            // Closes 40 percent of the gap to the dash speed per tick: towards 10 from rest, 4 and
            // then 6.4.
            const float vx = v.x + (s - v.x) * 0.4f;
            // A tenth of the remaining height per tick, times 60 to make it a speed per second.
            // The dive is steep at first and levels out at the dash height.
            const float vy = (m_dashHeight - Position(m_owner).y) * 0.1f * 60.0f;
            // Once the time is up, a peer still waiting for the authority's record keeps its last
            // velocity and coasts.
            if (m_timer > 0.0f)
                SetVelocity(collision, Vec2(vx, vy));
            // The multiplier raises the dash speed and shortens its time alike, so an angry charge
            // is faster but covers about the same ground.
            m_timer -= dt * m;
            if (m_timer <= 0.0f && m_owner.HasLocalAuthority())
            {
                SetRemoteSubState(2);
                SendSubState(m_owner, "charge", 2);
            }
        }
        else if (m_subState == 2)
        {
            TurnTowardsTarget(m_owner);
            FinishTurn(m_owner);
            // Brake stands first so that it runs on every peer. With the authority test in front,
            // the others would skip it and keep flying at dash speed.
            if (Brake(collision, m_timer, dt) && m_owner.HasLocalAuthority())
                GotoAfterAttack(m_owner);
        }
        else
            KyLog(kLogWarning, g_logChannelDefault, "KyMegabotStateMachineComponent::StateCharge::Tick",
                  "Charge Substate is invalid or not handled");
    }
    bool OnTrigger(const KyEntityHandle& other) override
    {
        // Touching the Megabot hurts only during the dash itself, not while it prepares or brakes.
        if (m_subState != 1 || !other.IsValid())
            return false;
        bool enabled = false;
        // A request that fails counts like a disabled hit box. Neither enters the hit list, so the
        // same entity can still be struck later in the dash.
        if (!KyCollisionMessage::RequestHitBoxEnabled(m_owner.GetEntityHandle(), other, enabled) || !enabled)
            return false;
        for (const KyEntityHandle& hit : m_hits)
            if (hit == other)
                return false;
        m_hits.push_back(other);
        const KyEntity* self = m_owner.GetEntity();
        const KyEntity* victim = other.Get();
        if (self == nullptr || victim == nullptr)
            return false;
        KyDamageMessage::tApplyDamageInfo hit;
        hit.attacker = m_owner.GetEntityHandle();
        hit.victim = other;
        hit.attackName = KyHash("boss_megabot_charge");
        hit.sourceType = eKyDamageSourceType(3);
        hit.damage = Tunable(m_owner, "dashdamage", 1.0f);
        hit.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("knockdown"), 120.0f});
        const float r = KyRandNumManager::GetInstance()->RandUnit();
        // Pushes the victim away from the Megabot and upwards by a random 0.05 to 1.25; a draw of
        // 0.5 gives 0.65. The horizontal part is the plain distance between the two, not a unit
        // length.
        hit.direction = Vec2(victim->GetPosition().x - self->GetPosition().x, -(r * 1.2f + 0.05f));
        hit.hitPoint = Vec2(self->GetPosition().x, self->GetPosition().y);
        hit.knockback = Tunable(m_owner, "dashknockbackforce", 1.0f);
        KyDamageMessage::ApplyDamage(hit);
        return true;
    }
    void OnExit(const char*) override
    {
        // Without this, the next charge would be drawn towards the position received for this one
        // until its own arrives.
        m_remotePrepReceived = false;
        // The dash effect is kept through the braking and ends here, which also covers a charge
        // broken off halfway. The same goes for the head volume that the dash switched off.
        m_owner.SetPendingEffect(m_owner.GetSettings().ambientEffect);
        SetHeadStand(m_owner, true);
    }
    void SetRemoteSubState(uint8_t s) override
    {
        if (!TakesRemoteSubState(m_owner, "charge", s))
            return;
        if (s == 1)
        {
            m_timer = Tunable(m_owner, "dashtime", 1.0f);
            m_owner.PlayAnimation("dash", true);
            m_owner.SetPendingEffect(m_owner.GetSettings().dashEffect);
            m_owner.PlaySound(Machine::kSoundDash);
            SetHeadStand(m_owner, false);
        }
        else if (s == 2)
        {
            m_timer = 2.0f;
            m_owner.PlayAnimation("idle", true);
            SetHeadStand(m_owner, true);
        }
        m_subState = s;
    }
    void SetRemotePointA(float x, float y) override
    {
        m_remotePrep = Vec2(x, y);
        m_remotePrepReceived = true;
        // The point's meaning depends on the sub-state: the preparation position in 0, the start
        // of the dash in 1. The sub-state therefore has to be set before the point is handed over,
        // as FromSnapshot does.
        if (m_subState == 1)
            m_dashStart = m_remotePrep;
    }
    void SetRemoteValues(float a, float b) override
    {
        m_dashEndX = a;
        m_dashHeight = b;
    }
    void SetRemoteFacing(uint8_t facing) override { RequestTurn(m_owner, facing); }
    void ToSnapshot(KyOutputStream& stream) override
    {
        stream.WriteU8(uint8_t(m_subState));
        // The layout grows with need: braking writes the sub-state alone, the preparation adds
        // facing and start point, and the dash adds its end and height as well. FromSnapshot
        // branches in the same way and has to be changed together with this.
        if (m_subState > 1)
            return;
        stream.WriteU8(Facing(m_owner));
        WriteF32(stream, m_dashStart.x);
        WriteF32(stream, m_dashStart.y);
        if (m_subState == 1)
        {
            WriteF32(stream, m_dashEndX);
            WriteF32(stream, m_dashHeight);
        }
    }
    void FromSnapshot(KyInputStream& stream) override
    {
        const uint8_t s = stream.ReadU8();
        SetRemoteSubState(s);
        if (s > 1)
            return;
        SetRemoteFacing(stream.ReadU8());
        const float x = ReadF32(stream);
        SetRemotePointA(x, ReadF32(stream));
        if (s == 1)
        {
            const float a = ReadF32(stream);
            SetRemoteValues(a, ReadF32(stream));
        }
    }

private:
    int32_t m_subState = 0;
    float m_timer = 0.0f;
    bool m_remotePrepReceived = false;
    Vec2 m_remotePrep;
    Vec2 m_dashStart;
    float m_dashEndX = 0.0f;
    float m_dashHeight = 0.0f;
    std::vector<KyEntityHandle> m_hits;
};

// --- firemissiles --------------------------------------------------------------------------

class StateFireMissiles final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_subState = 0;
        // Delay before the shot. With the 2 seconds set in sub-state 1, the whole attack takes
        // about 2.6.
        m_timer = 0.6f;
        Machine::StateRecord record = Record("firemissiles", Machine::kPartSubState | Machine::kPartFacing);
        record.facing = Facing(m_owner);
        m_owner.SendStateRecord(record);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        if (m_subState == 0)
        {
            // Only the authority moves on from the wait; the others stay here until its record
            // brings sub-state 1. The way out below has no such test, so each peer leaves on its
            // own timer.
            if (!m_owner.HasLocalAuthority())
                return;
            // Sets the timer to 2 seconds and the sub-state to 1 before the shot. Otherwise the
            // next tick would find the timer still expired and fire again.
            SetRemoteSubState(1);
            KyControlEnemyMessage::Shoot(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), 0.0f, Machine::kMissileGun,
                                         false);
            SendSubState(m_owner, "firemissiles", 1);
        }
        else
            GotoAfterAttack(m_owner);
    }
    void SetRemoteSubState(uint8_t s) override
    {
        if (!TakesRemoteSubState(m_owner, "firemissiles", s))
            return;
        if (s == 1)
        {
            m_timer = 2.0f;
            m_owner.PlaySound(Machine::kSoundMissile);
        }
        m_subState = s;
    }
    void SetRemoteFacing(uint8_t facing) override { RequestTurn(m_owner, facing); }
    void ToSnapshot(KyOutputStream& stream) override
    {
        stream.WriteU8(uint8_t(m_subState));
        stream.WriteU8(Facing(m_owner));
    }
    void FromSnapshot(KyInputStream& stream) override
    {
        const uint8_t s = stream.ReadU8();
        // Both bytes are read before the test, so the stream ends up in the same place whether or
        // not the facing is used.
        const uint8_t facing = stream.ReadU8();
        if (s == 0)
            SetRemoteFacing(facing);
    }

private:
    int32_t m_subState = 0;
    float m_timer = 0.0f;
};

// --- getangry ------------------------------------------------------------------------------

class StateGetAngry final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // Set on entry, so that when the Megabot returns to chase it does not come straight back
        // here.
        m_owner.SetAngry();
        m_owner.PlaySound(Machine::kSoundLowHealth);
        m_owner.PlayAnimation("angry", true);
        Send(m_owner, kMsgDesperationSound);
        SetVelocity(m_owner.GetCollision(), Vec2(0.0f, 0.0f));
        // Every machine gets angry from its own health, but a copy's health
        // follows the host's hits a few frames behind: the record makes the
        // copy angry where the host was, before the host's next state (or
        // its death) comes.
        m_owner.SendStateRecord(Record("getangry", 0));
    }
    void Tick(float) override
    {
        StopGuyAtEnd(m_owner);
        // A copy whose death is held stays angry until it dies, as the host did.
        if (!GuyFinished(m_owner) || m_owner.IsDeathHeld())
            return;
        // Health can run out while the animation plays. The Megabot then dies from here instead of
        // going back to its attacks.
        if (!m_owner.IsAlive())
            ChangeTo(m_owner, "death");
        else
            GotoAfterAttack(m_owner);
    }
    void OnExit(const char* next) override
    {
        // The held beam and the buddies come with the anger, unless the
        // Megabot leaves the fight or dies.
        const std::string_view to = next != nullptr ? next : "";
        if (!m_owner.IsAlive() || to == "bossretreat" || to == "death")
            return;
        m_owner.StartBeam();
        m_owner.RequestBuddies();
    }
};

// --- death ---------------------------------------------------------------------------------

class StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // Maps the unit draw to a slow spin between -0.02 and 0.02, so the wreck may tip either
        // way; a draw of 0.75 gives 0.01.
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetAngularVelocity(KyRandNumManager::GetInstance()->RandUnit() * 0.04f - 0.02f);
        SetHeadStand(m_owner, false);
        m_owner.PlayAnimation("die", true);
        m_owner.SendStateRecord(Record("death", 0));
        // Death can interrupt a burst or the held beam. Both outlast the state that started them,
        // so they have to be ended here and in the EndBeam call below.
        KyArmoryMessage::RequestStopBurstFire(&m_owner, m_owner.GetEntityHandle());
        m_deathTimer = 3.5f;
        m_owner.EndBeam();
        m_owner.PlaySound(Machine::kSoundDeath);
        Send(m_owner, kMsgDeathEffect);
    }
    void Tick(float dt) override
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        const Vec2 v = Velocity(collision);
        // Makes the wreck sink by adding dt to its downward speed each tick, while a tenth of all
        // speed is lost. The fall levels off at ten times dt, about 0.17 at 60 ticks a second.
        SetVelocity(collision, Vec2(v.x * 0.9f, v.y * 0.9f + dt));
        // The timer is set to zero on expiry and this test then fails, so the camera is released
        // just once, 3.5 seconds after death.
        if (m_deathTimer > 0.0f)
        {
            m_deathTimer -= dt;
            if (m_deathTimer <= 0.0f)
            {
                m_deathTimer = 0.0f;
                m_owner.SetCameraTarget(false);
            }
        }
    }
    void PostTick(float) override
    {
        // The despawn waits for the end of the "die" animation and not for the camera timer.
        // Without a clip it is sent on the first PostTick.
        StopGuyAtEnd(m_owner);
        if (GuyFinished(m_owner))
            m_owner.SendDespawnDueToDeath();
    }
    void OnExit(const char*) override { SetHeadStand(m_owner, true); }

private:
    float m_deathTimer = 0.0f;
};

// --- bossretreat ---------------------------------------------------------------------------

class StateBossRetreat final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        Send(m_owner, kMsgIntendRetreat);
        m_owner.PlayAnimation("idle");
        SetHeadStand(m_owner, false);
        // Every machine checks for the retreat itself; the record brings a
        // copy whose check has not yet answered to the host's retreat.
        m_owner.SendStateRecord(Record("bossretreat", 0));
    }
    void Tick(float dt) override
    {
        // The retreat leaves to the right. Testing for a pending turn keeps the animation from
        // starting over each tick; if a turn to the left is still running, it finishes first and
        // the right turn follows.
        if (Facing(m_owner) == kFacingLeft && m_owner.m_turnRequest == 0)
        {
            m_owner.m_turnRequest = kFacingRight;
            m_owner.PlayAnimation("turn", true);
        }
        FinishTurn(m_owner);
        KyComponentCollision* collision = m_owner.GetCollision();
        const Vec2 v = Velocity(collision);
        // Speeds up by 100 a second to the right and 10 a second upwards, up to the dash speed.
        // Nothing in this state ends it, so the Megabot flies on until something else removes it
        // or changes its state.
        SetVelocity(collision, Limit(Vec2(v.x + dt * 100.0f, v.y - dt * 10.0f), Tunable(m_owner, "dashspeed", 1.0f)));
    }
    void OnExit(const char*) override { SetHeadStand(m_owner, true); }
};
}  // namespace MegabotStatesLocal

// The names given here are the ones the states use to change to each other and must match
// kStateNames, from which records take their index. Each state works on the machine through a
// reference, so the machine has to outlive the stack's states.
void KyMegabotStates::AddStates(KyMegabotStateMachineComponent& machine, KyStateStack& stack)
{
    namespace L = MegabotStatesLocal;
    stack.AddState("spawn", new L::StateSpawn(machine));
    stack.AddState("chase", new L::StateChase(machine));
    stack.AddState("bombingrun", new L::StateBombingRun(machine));
    stack.AddState("machinegun", new L::StateMachineGun(machine));
    stack.AddState("charge", new L::StateCharge(machine));
    stack.AddState("firemissiles", new L::StateFireMissiles(machine));
    stack.AddState("getangry", new L::StateGetAngry(machine));
    stack.AddState("death", new L::StateDeath(machine));
    stack.AddState("bossretreat", new L::StateBossRetreat(machine));
}
