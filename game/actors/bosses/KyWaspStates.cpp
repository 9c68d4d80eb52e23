/*
 * Implements the states that move and arm the WASP boss, plus the functions that register them and
 * hand them their parameters. An attack marks the boss busy on entry, runs on its own timer, phase
 * or leg, and ends in ApplyPendingRequest, which goes on to the waiting request or to idle; idle
 * polls for requests, while death and retreat ignore them. Settings, target, bounce plan and sync
 * state live in the machine, and the states keep just their own progress. The bounce plan must be
 * stored, and PrepareEntry called, before the state that reads them is entered. Smaller y is
 * higher throughout: ground rays run toward +y and rising speeds are negative.
 */
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyWaspStates_local.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"

namespace
{
namespace KyWaspStatesLocal
{
using StateBase = KyWaspStateMachineComponent::StateBase;
using Vec2 = Math::KyVector2;

constexpr float kWaspPi = 3.14159265f;
constexpr uint16_t kPlayerCategory = 0x1;

// Shared entry steps: the busy flag, the hover and, for the attacks that show
// it, the blade.
enum eBlade
{
    // Leaves the blade as the previous state had it.
    kBladeKeep,
    kBladeForced,
    // Passes force = false, so UpdateBladeOut itself settles whether the blade comes out.
    kBladeByDesperation
};
void Enter(KyWaspStateMachineComponent& m, bool busy, bool hover, eBlade blade)
{
    m.SetAttackBusy(busy);
    m.SetHoverMovement(hover);
    if (blade != kBladeKeep)
        m.UpdateBladeOut(blade == kBladeForced);
}

// Signed x distance that takes the level's wrap-around into account. Without a range, or with one
// of no positive width, it falls back to the plain difference, so WrappedDelta is not given an
// empty range.
float WrappedDx(float from, float to)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    return range != nullptr && range->m_right > range->m_left
               ? KyMathUtils::WrappedDelta(from, to, range->m_left, range->m_right)
               : to - from;
}

class StateSpawn : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

void StateSpawn::OnEnter(const char*)
{
    // The boss floats: no gravity, moved by its move velocity, and no
    // collision with the players' bodies.
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->m_characterMotion = true;
        // Comes after the two flags above, so that the gravity scale is worked out from their new
        // values.
        collision->UpdateGravityScale();
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 0x2, false);
    }
    m_owner.SetAttackBusy(false);
    m_owner.SetHoverMovement(false);
    // Spawn is a pass-through: it sets up the body once and hands over to idle in the same call,
    // which is why its Tick is empty.
    if (!m_owner.GetStateStack().IsTopState("idle"))
        m_owner.GetStateStack().ChangeState("idle", 0.0f, false);
}

void StateSpawn::Tick(float) {}

class StateIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;
};

void StateIdle::OnEnter(const char*)
{
    Enter(m_owner, false, true, kBladeKeep);
    m_owner.PlayAnim("idle");
}

void StateIdle::Tick(float) {}

void StateIdle::PostTick(float)
{
    // A waiting request comes before turning, because the attack it starts may choose a side of
    // its own.
    if (m_owner.GetPendingRequest() != KyWaspStateMachineComponent::kRequestNone)
    {
        m_owner.ApplyPendingRequest();
        return;
    }
    const float dx = WrappedDx(m_owner.GetPosition().x, m_owner.GetTargetPosition().x);
    // Within 2.5 units of the target the boss keeps its side, so it does not flip back and forth
    // while it hovers overhead. A dx of 4 asks for side 2, -4 for side 1, and 2 for nothing.
    if (std::fabs(dx) > 2.5f)
        m_owner.RequestTurn(dx > 0.0f ? 2 : 1);
}

// --- bounce ------------------------------------------------------------------------------

class StateBounceAttack : public StateBase
{
public:
    explicit StateBounceAttack(KyWaspStateMachineComponent& owner) : StateBase(owner)
    {
        // Room for eight handles up front, so that ordinary contacts do not allocate during the
        // attack.
        m_touched.reserve(8);
        m_toDamage.reserve(8);
    }
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt) override;
    // Returns true for an entity first touched since the lists were last cleared, and false for a
    // repeat. It just queues the victim; the damage is dealt later, in PostTick.
    bool OnTrigger(const KyEntityHandle& other) override;

private:
    void Begin();
    void BeginHang();
    void Stomp();
    void Land();
    void SetLandedPose(bool on);
    void ApplyBladeDamage();
    void UpdatePhase(float dt);

    // Phases: 0 glides to the start point, 1 passes from the apex to the hang, 2 hangs, 3 rises, 4
    // falls, 5 plays the impact clip on the ground. The usual cycle after the first glide and hang
    // is 3, 1, 2, 4, 5 and back to 3.
    int32_t m_phase = -1;
    // Counts down in phases 0 and 2 and up in phases 3 and 4, so every change of phase has to set
    // it anew.
    float m_time = 0.0f;
    // While true, the rise and fall are vertical and use the start height from the plan instead of
    // bounceMaxHeight.
    bool m_beforeFirstLanding = true;
    // Tells the two hangs apart: the one after the glide leads to a rise, the one at an apex to a
    // fall.
    bool m_hangAfterPositioning = true;
    bool m_impactPending = false;
    // Shortens the next hop after the blade has hit something; Land reads it and then clears it.
    bool m_hitThisHop = false;
    int32_t m_landingsLeft = 0;
    float m_positioningDuration = 0.0f;
    // The y of m_hopStart is where the current rise begins; the y of m_hopEnd is the ground that
    // the fall ends on.
    Vec2 m_positioningStart, m_hopStart, m_hopEnd;
    std::vector<KyEntityHandle> m_touched, m_toDamage;
};

void StateBounceAttack::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // The states's phases place the body by Teleport, so step sync stays off until OnExit
        // turns it back on, and the leftover hover velocity is cleared.
        collision->SetStepSyncEnabled(false);
        collision->SetMoveVelocity(Vec2(0.0f, 0.0f));
    }
    Enter(m_owner, true, false, kBladeForced);
    Begin();
}

void StateBounceAttack::Begin()
{
    const auto& s = m_owner.GetSettings();
    const KyWaspBounceAttackData& bounce = m_owner.GetStoredBounce();
    m_phase = 0;
    m_time = m_positioningDuration = s.initialBouncePositionTime;
    m_beforeFirstLanding = true;
    m_hangAfterPositioning = true;
    m_impactPending = false;
    m_hitThisHop = false;
    // One landing more than there are offsets, since the first drop uses none. With three offsets
    // there are four landings: the first three each take an offset for the hop that follows, and
    // the fourth ends the attack.
    m_landingsLeft = int32_t(bounce.xOffsets.size()) + 1;
    m_positioningStart = m_owner.GetPosition();
    m_hopStart = Vec2(bounce.startX, bounce.startY);
    const float direction = bounce.goesLeft ? -1.0f : 1.0f;
    KyRayCastRequest ray;
    // Looks for ground up to 64 units below the start point. A fraction of 0.125 from y = -8 gives
    // -8 + 8 = 0; with no hit the ground is taken to be at 0.
    m_hopEnd.y = ray.Cast(1, 0, m_hopStart, Vec2(m_hopStart.x, m_hopStart.y + 64.0f))
                     ? m_hopStart.y + ray.m_bestFraction * 64.0f
                     : 0.0f;
    // The first rise and fall do not change x, so this one-unit step serves just to give blade
    // hits a direction until Land sets a real hop.
    m_hopEnd.x = m_hopStart.x + direction;
    m_touched.clear();
    m_toDamage.clear();
    m_owner.SetBladeGlow(false);
    const uint8_t side = bounce.goesLeft ? 1 : 2;
    const uint8_t facing = m_owner.GetScaleX() > 0.0f ? 2 : 1;
    // RequestTurn does nothing while a turn runs, so it is used here just when none does; a turn
    // already under way to the wrong side is handled below by hand.
    if (m_owner.GetTurning() == 0)
    {
        if (facing != side)
            m_owner.RequestTurn(side);
    }
    else if (m_owner.GetTurning() != side)
    {
        // A turn the other way is reversed at once.
        KyMovieClipRef clip;
        if (KyGameEntityUtils::GetEntityMovieClip(clip, m_owner.GetEntityHandle()))
        {
            const uint16_t total = clip.GetTotalFrames();
            // Mirrors the clip's progress, so undoing the turn takes as long as it has run: at
            // frame 5 of 20 it resumes at 16 and plays 16 to 20. At frame 1 the mirrored frame is
            // the last one, so the clip is simply parked there.
            const uint16_t frame = uint16_t(total - clip.GetCurrentFrame() + 1);
            if (frame < total)
                clip.GotoAndPlay(frame);
            else
            {
                clip.GotoFrame(total, false);
                clip.Stop();
            }
        }
        // The scale flips together with the mirrored frame, and the turning side is set directly
        // because RequestTurn would refuse it now.
        m_owner.SetScaleX(-m_owner.GetScaleX());
        m_owner.SetTurning(side);
    }
}

void StateBounceAttack::Tick(float) {}

void StateBounceAttack::BeginHang()
{
    // Must be read before m_phase is overwritten: it is true when coming from the glide (phase 0)
    // and false when coming from an apex (phase 1).
    m_hangAfterPositioning = m_phase == 0;
    m_phase = 2;
    m_time = m_owner.GetSettings().bounceHangTime;
    m_owner.SetMoveVelocity(Vec2(0.0f, 0.0f));
}

void StateBounceAttack::Stomp()
{
    m_phase = 3;
    m_time = 0.0f;
    m_owner.PlayAnim("stomp");
    m_owner.SetBladeGlow(false);
}

// Moves the clip and the body by opposite amounts of 1.75, so the body can sit lower during the
// impact clip while the drawing keeps its height. Both positions are measured from m_hopStart, so
// Land has to set that first.
void StateBounceAttack::SetLandedPose(bool on)
{
    KyMovieClipRef clip;
    if (KyGameEntityUtils::GetEntityMovieClip(clip, m_owner.GetEntityHandle()))
        clip.SetY(on ? -1.75f : 0.0f);
    m_owner.Teleport(Vec2(m_hopStart.x, m_hopStart.y + (on ? 1.75f : 0.21875f)));
}

// Length of a hop toward a target dx away. A target within horizontalSpeed is reached exactly;
// beyond that the hop is horizontalSpeed, or chaseSpeed once the target is at least that far. With
// 5 and 9, a dx of 3 gives 3, 7 gives 5 and -12 gives -9. A blade hit cuts the result to 80
// percent, so -9 becomes -7.2.
float NextHop(float dx, float horizontalSpeed, float chaseSpeed, bool hit)
{
    float length = dx;
    if (std::fabs(dx) > horizontalSpeed)
        length = std::copysign(std::fabs(dx) >= chaseSpeed ? chaseSpeed : horizontalSpeed, dx);
    return hit ? length * 0.8f : length;
}

// Ends a fall and plans the next hop from where the boss came down. It runs on the last landing
// too, where the planned hop goes unused because phase 5 then leaves the state.
void StateBounceAttack::Land()
{
    const auto& s = m_owner.GetSettings();
    // Taken before SetLandedPose shifts the body, so that the hop starts from the true landing
    // point.
    const Vec2 p = m_owner.GetPosition();
    m_beforeFirstLanding = false;
    float length = NextHop(m_owner.GetTargetPosition().x - p.x, s.bounceHorizontalSpeed,
                           s.bounceHorizontalChaseSpeed, m_hitThisHop);
    std::vector<float>& offsets = m_owner.StoredBounce().xOffsets;
    if (!offsets.empty())
    {
        // Offsets are used from the back of the plan and removed, so the stored plan is consumed
        // as the attack goes on.
        length += offsets.back();
        offsets.pop_back();
    }
    // A target running faster than 2 units is led by half the spread in its direction of travel: a
    // spread of 3 adds 1.5 for a target moving toward +x.
    if (std::fabs(m_owner.GetTargetVelocity().x) > 2.0f)
        length += std::copysign(0.5f * s.bounceXRandVariance.m_spread, m_owner.GetTargetVelocity().x);
    m_hitThisHop = false;
    m_hopStart = p;
    m_hopEnd.x = p.x + length;
    KyRayCastRequest ray;
    // The ray starts 15 units above the landing point, so ground higher than the boss is found as
    // well, and reaches 49 below it. A fraction of 0.25 means ground at p.y + 1; without a hit the
    // next landing is assumed to be level with this one.
    m_hopEnd.y = ray.Cast(1, 0, Vec2(m_hopEnd.x, p.y - 15.0f), Vec2(m_hopEnd.x, p.y - 15.0f + 64.0f))
                     ? (p.y - 15.0f) + ray.m_bestFraction * 64.0f
                     : p.y;
    --m_landingsLeft;
    m_phase = 5;
    m_time = 0.0f;
    // The ground effect is left to PostTick, which spawns it once this phase update has returned.
    m_impactPending = true;
    m_owner.PlayAnim("impact");
    m_owner.SetBladeGlow(false);
    m_owner.ResetTilt();
    m_owner.SetMoveVelocity(Vec2(0.0f, 0.0f));
    SetLandedPose(true);
}

void StateBounceAttack::UpdatePhase(float dt)
{
    const auto& s = m_owner.GetSettings();
    const float h = s.bounceMaxHeight;
    const Vec2 p = m_owner.GetPosition();
    switch (m_phase)
    {
    case 0:
    {
        // Share of the glide already covered, from 0 to 1. The test for no time left also keeps a
        // zero duration from being a divisor: the boss is then placed on the start point at once.
        const float f =
            m_time <= 0.0f ? 1.0f : std::clamp(1.0f - m_time / m_positioningDuration, 0.0f, 1.0f);
        m_owner.Teleport(Vec2(m_positioningStart.x + (m_hopStart.x - m_positioningStart.x) * f,
                              m_positioningStart.y + (m_hopStart.y - m_positioningStart.y) * f));
        if (m_time > 0.0f)
            m_time = std::clamp(m_time - dt, 0.0f, 1.0f);
        else
            BeginHang();
        break;
    }
    case 1:
        BeginHang();
        break;
    case 2:
        m_time -= dt;
        if (m_time > 0.0f)
            break;
        // After the glide the boss first has to rise; at an apex, or after any landing, the hang
        // ends in the fall.
        if (m_beforeFirstLanding && m_hangAfterPositioning)
        {
            // Whatever is left of a turn is cut off and the planned side set outright, so the
            // stomp starts with the right facing.
            m_owner.SetTurning(0);
            KyGameEntityUtils::SetEntityFacing(m_owner.GetEntityHandle(), m_owner.GetStoredBounce().goesLeft ? 1 : 2,
                                               true);
            Stomp();
        }
        else
        {
            m_phase = 4;
            m_time = 0.0f;
            KyAudioUtils::PlaySoundByName("sb_wasp_spike");
        }
        break;
    case 3:
    {
        m_time += dt;
        const float rise = s.timeToReachBounceApexFromBottom;
        bool ended = false;
        if (m_beforeFirstLanding)
        {
            // The first rise covers half a sine wave's climb: f runs from 0 to 0.5 in the rise
            // time. With ground at 0 and the start at -4, y goes from -4 to -8, twice the start
            // height, and slows toward the top.
            const float f = rise > 0.0f ? m_time / (2.0f * rise) : 1.0f;
            if (f >= 0.5f)
            {
                // Sets the exact apex, since a tick rarely ends right on it and the fall formula
                // starts from this height.
                m_owner.Teleport(Vec2(m_hopStart.x, m_hopEnd.y + 2.0f * (m_hopStart.y - m_hopEnd.y)));
                ended = true;
            }
            else
            {
                const float y = m_hopEnd.y + (m_hopStart.y - m_hopEnd.y) * (std::sin(kWaspPi * f) + 1.0f);
                m_owner.Teleport(Vec2(m_hopStart.x, y));
            }
        }
        else
        {
            const float f = rise > 0.0f ? std::clamp(m_time / rise, 0.0f, 1.0f) : 1.0f;
            // Smoothstep easing for x and for the climb, while the difference in ground height is
            // spread evenly over f. For a level hop of 4 with a height of 4, f = 0.25 gives g =
            // 0.15625, and f = 0.5 gives 2 across and 2 up.
            const float g = 3.0f * f * f - 2.0f * f * f * f;
            if (f <= 0.5f)
                m_owner.SetMovedThisTick();
            // All sideways travel happens in the rise. It ends above the landing point at
            // m_hopEnd.y - h, which is where phase 4 begins, so the fall is straight down.
            m_owner.Teleport(Vec2(m_hopStart.x + (m_hopEnd.x - m_hopStart.x) * g,
                                  m_hopStart.y + (m_hopEnd.y - m_hopStart.y) * f - h * g));
            ended = f >= 1.0f;
        }
        if (ended)
        {
            // Forgetting the touched entities at each apex lets the same victim be hit again, at
            // most once from one apex to the next.
            m_touched.clear();
            m_toDamage.clear();
            m_phase = 1;
            m_owner.SetBladeGlow(true);
        }
        break;
    }
    case 4:
    {
        // Anger speeds up the fall but not the rise or the hang, and the clamp keeps it from
        // slowing the fall or more than doubling it. A factor of 1.5 brings the boss down in two
        // thirds of the time.
        m_time += std::clamp(m_owner.GetAngrySpeedMultiplier(), 1.0f, 2.0f) * dt;
        const float fall = s.timeToHitGroundOnBounce;
        float f, y;
        if (m_beforeFirstLanding)
        {
            // The first fall starts from double height, so it gets double time. With the start at
            // -4 and ground at 0 it runs from -8 to 0, matching the apex of the first rise.
            f = fall > 0.0f ? std::clamp(m_time / (2.0f * fall), 0.0f, 1.0f) : 1.0f;
            y = (2.0f * m_hopStart.y - m_hopEnd.y) + 2.0f * f * (m_hopEnd.y - m_hopStart.y);
        }
        else
        {
            f = fall > 0.0f ? std::clamp(m_time / fall, 0.0f, 1.0f) : 1.0f;
            y = (m_hopEnd.y - h) + h * f;
        }
        m_owner.Teleport(Vec2(p.x, y));
        if (f >= 1.0f)
            Land();
        break;
    }
    case 5:
        m_owner.SetMoveVelocity(Vec2(0.0f, 0.0f));
        if (m_owner.IsAnimAtEnd())
        {
            SetLandedPose(false);
            // A waiting request cuts the remaining hops short, but just here on the ground, once
            // the impact clip has finished; it never interrupts a hop in the air.
            if (m_landingsLeft < 1 || m_owner.GetPendingRequest() != KyWaspStateMachineComponent::kRequestNone)
                m_owner.ApplyPendingRequest();
            else
                Stomp();
        }
        break;
    default:
        break;
    }
}

void StateBounceAttack::PostTick(float dt)
{
    UpdatePhase(dt);
    // UpdatePhase may have left the state through ApplyPendingRequest; the effect and the damage
    // belong to the bounce alone, so they are skipped then.
    if (!m_owner.GetStateStack().IsTopState("bounceattack"))
        return;
    if (m_impactPending)
    {
        const KyStringFixed<64>& effect = m_owner.GetSettings().bounceGroundEffect;
        if (!effect.IsEmpty())
            KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), effect, Vec2(0.0f, -1.75f), 0,
                                               "KyWaspStateMachineComponent::StateBounceAttack::PostTick");
        m_impactPending = false;
    }
    // Runs after Land has cleared m_hitThisHop, so a hit dealt in the landing tick counts toward
    // the hop after the one just planned.
    ApplyBladeDamage();
}

bool StateBounceAttack::OnTrigger(const KyEntityHandle& other)
{
    for (const KyEntityHandle& seen : m_touched)
        if (seen.GetIndex() == other.GetIndex())
            return false;
    // The two lists live differently: m_toDamage is emptied once its damage is dealt, while
    // m_touched stays until the apex and blocks repeats.
    m_touched.push_back(other);
    m_toDamage.push_back(other);
    return true;
}

void StateBounceAttack::ApplyBladeDamage()
{
    if (m_toDamage.empty())
        return;
    const auto& s = m_owner.GetSettings();
    const Vec2 p = m_owner.GetPosition();
    for (const KyEntityHandle& victim : m_toDamage)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.attacker = m_owner.GetEntityHandle();
        hit.victim = victim;
        hit.attackName = KyHash("wasp_bladebounce");
        hit.damage = s.bounceBladeDamageAmount;
        hit.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("knockdown"), 100.0f});
        // A unit vector about 13 degrees above the horizontal, pointing the way the hop travels.
        hit.direction = m_hopStart.x <= m_hopEnd.x ? Vec2(0.97439f, -0.22486f) : Vec2(-0.97439f, -0.22486f);
        hit.hitPoint = p;
        hit.knockback = s.bounceTumbleForce;
        KyDamageMessage::ApplyDamage(hit);
    }
    m_toDamage.clear();
    m_hitThisHop = true;
}

void StateBounceAttack::OnExit(const char*)
{
    m_owner.SetBladeGlow(false);
    KyMovieClipRef clip;
    // Undoes the landed pose, in case the state is left while the impact clip still holds the
    // drawing shifted.
    if (KyGameEntityUtils::GetEntityMovieClip(clip, m_owner.GetEntityHandle()))
        clip.SetY(0.0f);
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetStepSyncEnabled(true);
}

// --- spin and guns -----------------------------------------------------------------------

class StateSpinAttack : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt) override;

private:
    // Seconds left in the current phase: 1.0 of wind-up in phase 0, then 1.75 of sweeping in phase
    // 1.
    float m_time = 0.0f;
    int32_t m_phase = 0;
    // Where the last sweep ended. Each sweep runs from here to the present position, so the path
    // between ticks is covered without gaps.
    Vec2 m_sweep;
};

void StateSpinAttack::OnEnter(const char*)
{
    Enter(m_owner, true, true, kBladeKeep);
    m_time = 1.0f;
    m_phase = 0;
}

void StateSpinAttack::Tick(float dt)
{
    m_time -= dt;
    if (m_time > 0.0f)
        return;
    if (m_phase == 0)
    {
        m_phase = 1;
        m_time = 1.75f;
        // The first sweep starts here; otherwise it would stretch from wherever an earlier spin
        // had ended.
        m_sweep = m_owner.GetPosition();
    }
    else
    {
        m_owner.ApplyPendingRequest();
    }
}

void StateSpinAttack::PostTick(float)
{
    if (m_phase != 1)
        return;
    const Vec2 p = m_owner.GetPosition();
    KyArmoryMessage::RequestMeleeSweepAttack(m_owner.GetEntityHandle(), "wasp_spin_attack_melee", m_sweep, p, 0.0f,
                                             false, 0.75f);
    m_sweep = p;
}

void StateSpinAttack::OnExit(const char*)
{
    // Also runs when the state is left early, for instance by death, so the sweep does not outlive
    // the attack.
    KyArmoryMessage::EndMeleeSweepAttack(m_owner.GetEntityHandle(), m_owner.GetEntityHandle());
}

// The three guns: a time, then one shot request a tick.
class StateGunAttack : public StateBase
{
public:
    enum eGun
    {
        kLow,
        kMachine,
        kMissile
    };
    // One class serves three states; the gun is fixed here, when the state is created.
    StateGunAttack(KyWaspStateMachineComponent& owner, eGun gun) : StateBase(owner), m_gun(gun) {}
    KY_STATE_ENTER_TICK
    void Prepare(uint32_t request, bool) override
    {
        // Both machine gun requests share one state, so the request has to be noted before entry
        // to pick the gun.
        m_secondGun = request == KyWaspStateMachineComponent::kRequestMachineGun2;
    }

private:
    eGun m_gun;
    float m_time = 0.0f;
    bool m_secondGun = false;
};

void StateGunAttack::OnEnter(const char*)
{
    const auto& s = m_owner.GetSettings();
    // The machine gun attack turns the hover off and lets the boss drift; the other two keep
    // hovering while they fire.
    Enter(m_owner, true, m_gun != kMachine, kBladeByDesperation);
    m_time = m_gun == kLow ? s.lowGunTime : m_gun == kMachine ? s.machineGunTime : s.missileGunTime;
}

void StateGunAttack::Tick(float dt)
{
    const KyEntityHandle self = m_owner.GetEntityHandle();
    if (m_gun == kMachine)
    {
        const Vec2 v = m_owner.GetMoveVelocity();
        // Loses 2 percent of the speed per tick, whatever dt is. After 60 ticks about 30 percent
        // is left.
        m_owner.SetMoveVelocity(Vec2(v.x * 0.98f, v.y * 0.98f));
    }
    m_time -= dt;
    // Checked before firing, so the tick that ends the attack asks for no shot.
    if (m_time <= 0.0f)
    {
        m_owner.ApplyPendingRequest();
        return;
    }
    if (m_gun == kLow)
    {
        KyControlEnemyMessage::Shoot(self, self, 45.0f, KyWaspStateMachineComponent::kLowGun, false);
        return;
    }
    if (m_gun == kMissile)
    {
        KyControlEnemyMessage::Shoot(self, self, 0.0f, KyWaspStateMachineComponent::kMissileGun, false);
        return;
    }
    // Starts out as the boss's own position, so the aim has a usable origin whatever the lookup
    // below returns.
    Vec2 muzzle = m_owner.GetPosition();
    m_owner.ChildWorldPosition("wing1_muzzle0", muzzle);
    const Vec2 target = m_owner.GetTargetPosition();
    // The absolute dx makes the angle independent of the side the target is on, and 0.625 moves
    // the aim point up from the target's position. A target 4 across and 4 below the muzzle gives
    // (4, 3.375), about 40 degrees.
    Vec2 direction(std::fabs(target.x - muzzle.x), target.y - muzzle.y - 0.625f);
    direction.Normalize();
    const float angle = std::clamp(direction.GetAngleDegrees(), -90.0f, 90.0f);
    KyControlEnemyMessage::Shoot(self, self, angle, m_secondGun ? KyWaspStateMachineComponent::kMachineGun2 : KyWaspStateMachineComponent::kMachineGun, false);
}

// --- dash --------------------------------------------------------------------------------

class StateDashAttack : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt) override;
    // Has to run before OnEnter, which uses the direction for its starting velocity and for the
    // ground probe ahead.
    void Prepare(uint32_t, bool towardPositiveX) override { m_towardPositiveX = towardPositiveX; }

private:
    bool IsPastScreenEdge() const;
    bool GetReferenceHeight(float& out) const;
    void Move(float dt, float speed, float height, bool immediate, bool keepKnock);

    // Legs: 0 flies off the screen in the requested direction, 1 is the main dash back across it,
    // 2 returns in the first direction and ends past the target.
    int32_t m_leg = -1;
    bool m_towardPositiveX = true;
    // Smoothed ground height under the path; it keeps its last value over stretches where no
    // ground is found.
    float m_referenceHeight = 0.0f;
    Vec2 m_sweep;
    KyBounds2D m_view;
};

void StateDashAttack::OnEnter(const char*)
{
    Enter(m_owner, true, false, kBladeForced);
    // Clears the edge value of an earlier dash, which could otherwise end the first leg at once on
    // a machine that follows it.
    m_owner.ResetSync();
    // An invalid view keeps the deciding machine on the first leg until PostTick has fetched the
    // camera's view.
    m_view = KyBounds2D();
    m_leg = 0;
    float reference = 0.0f;
    m_referenceHeight = GetReferenceHeight(reference) ? reference : 0.0f;
    if (m_owner.GetCollision() != nullptr)
    {
        const float speed = m_owner.GetSettings().initialDashOffscreenSpeed;
        m_owner.SetMoveVelocity(Vec2(m_towardPositiveX ? speed : -speed, 0.0f));
    }
}

// Blends the ground below the boss with the ground 12 units ahead. Rising ground counts for 75
// percent and falling ground for 25, so the boss climbs early and sinks late: from 0, ground at -4
// ahead gives -3, and ground at 4 gives 1. If one probe finds nothing the other is used alone; if
// both fail, out is left untouched.
bool StateDashAttack::GetReferenceHeight(float& out) const
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr || !(range->m_right > range->m_left))
        return false;
    const float x = m_owner.GetPosition().x;
    const float ahead = x + (m_towardPositiveX ? 12.0f : -12.0f);
    const float a = KyGameCollisionUtil::CastVerticalRayFromTop(KyMathUtils::Wrap(x, range->m_left, range->m_right));
    const float b =
        KyGameCollisionUtil::CastVerticalRayFromTop(KyMathUtils::Wrap(ahead, range->m_left, range->m_right));
    const bool hasA = a != KyGameCollisionUtil::kNoHeight, hasB = b != KyGameCollisionUtil::kNoHeight;
    if (hasA && hasB)
        out = b < a ? a + 0.75f * (b - a) : a + 0.25f * (b - a);
    else if (hasA || hasB)
        out = hasA ? a : b;
    else
        return false;
    return true;
}

bool StateDashAttack::IsPastScreenEdge() const
{
    // A following machine goes by the sync value, not by its own camera, so its legs change with
    // the deciding machine's. The expected value differs by direction, so after a flip the same
    // value does not end the next leg too.
    if (!m_owner.IsAuthority())
        return m_owner.GetSyncState().value == (m_towardPositiveX ? 1 : 2);
    if (!m_view.m_valid)
        return false;
    const float x = m_owner.GetPosition().x;
    // The 5-unit margin puts the boss well out of sight before it turns round.
    return m_towardPositiveX ? x > m_view.m_right + 5.0f : x < m_view.m_left - 5.0f;
}

// Sets the velocity for one tick of the dash. With immediate the horizontal speed is set outright;
// otherwise the boss accelerates from its present speed, with no upper limit applied here.
void StateDashAttack::Move(float dt, float speed, float height, bool immediate, bool keepKnock)
{
    if (m_owner.GetCollision() == nullptr)
        return;
    float found = 0.0f;
    if (GetReferenceHeight(found))
        m_referenceHeight += (found - m_referenceHeight) * 0.0625f;
    const Vec2 p = m_owner.GetPosition();
    // The smaller y is the higher one, so the sync height can lift the boss but not lower it. With
    // ground at 0 and a height of 5, a limit of -8 gives -8 and a limit of -2 gives -5.
    const float y = std::min(m_referenceHeight - height, m_owner.GetSyncState().height);
    // The speed that would close the whole height gap in a sixtieth of a second.
    const float v = (y - p.y) * 60.0f;
    const float m = m_owner.GetAngrySpeedMultiplier();
    const float limit = 10.0f * m;
    float vy;
    // Large gaps are closed at three quarters of that speed; small ones ease in with limited
    // acceleration. At a multiplier of 1 the switch is at about 0.22 units.
    if (std::fabs(0.75f * v) > limit)
        vy = 0.75f * v;
    else
    {
        const float current = std::clamp(m_owner.GetMoveVelocity().y, -limit, limit);
        // Anger above 1 raises the acceleration more than proportionally: a multiplier of 2 gives
        // 3, which at 60 ticks a second allows a change of 9 per tick instead of 3.
        const float m2 = m > 1.0f ? (0.5f * m + 0.5f) * m : m;
        const float step = m2 * 180.0f * dt;
        vy = current + std::clamp(v - current, -step, step);
    }
    bool clamp;
    if (m_owner.IsAuthority())
    {
        // The climb limit applies in or near view, or with no known view. Off the screen the boss
        // may snap to its new height: a gap of 1 unit gives 45 there but 10 in view. The choice is
        // stored in the sync flag, since the other machines read it from there.
        clamp = !m_view.m_valid || (m_view.m_left - 1.5f < p.x && p.x < m_view.m_right + 1.5f);
        m_owner.SetSyncFlag(clamp);
    }
    else
    {
        clamp = m_owner.GetSyncState().flag;
    }
    if (clamp)
        vy = std::clamp(vy, -limit, limit);
    const KyComponentCollision* collision = m_owner.GetCollision();
    const Vec2 normal = collision->GetContacts().m_groundNormal;
    if ((normal.x != 0.0f || normal.y != 0.0f) && vy <= 0.0f)
        vy = 0.0f;
    const float sign = m_towardPositiveX ? 1.0f : -1.0f;
    // At a speed of 15 and a multiplier of 0.3 the boss gains 4.5 units per second each second.
    const float vx = immediate ? sign * speed
                               : m_owner.GetMoveVelocity().x +
                                     sign * m_owner.GetSettings().dashAccelerationMultiplier * speed * dt;
    m_owner.SetMoveVelocity(Vec2(vx, vy));
    if (keepKnock)
        m_owner.KnockVelocity() = Vec2(vx, vy);
    m_owner.RequestTurn(m_towardPositiveX ? 2 : 1);
}

void StateDashAttack::Tick(float dt)
{
    const auto& s = m_owner.GetSettings();
    m_owner.SetMovedThisTick();
    switch (m_leg)
    {
    case 0:
        if (IsPastScreenEdge())
        {
            m_leg = 1;
            m_towardPositiveX = !m_towardPositiveX;
            // The sweep starts at the turning point, so the flight off the screen is not swept.
            m_sweep = m_owner.GetPosition();
            m_owner.SetDashSyncState(m_towardPositiveX, m_owner.GetTargetPosition().y);
            Move(dt, s.mainDashSpeed, s.mainDashHeight, true, false);
            m_owner.PlayAnim("dash");
            m_owner.ApplyTiltRotation();
            m_owner.RestoreBladeAnimation();
        }
        else
        {
            // Holds the present height above ground, with a slight upward creep, but not less than
            // the hover distance. With ground at 0 and the boss at -3 the wanted height is
            // 3.03125.
            const float height = std::max(s.idleHoverGroundDist, m_referenceHeight - m_owner.GetPosition().y + 0.03125f);
            Move(dt, s.initialDashOffscreenSpeed, height, false, false);
        }
        break;
    case 1:
        if (IsPastScreenEdge())
        {
            m_leg = 2;
            m_towardPositiveX = !m_towardPositiveX;
            m_sweep = m_owner.GetPosition();
            m_owner.SetDashSyncState(m_towardPositiveX, KyWaspStateMachineComponent::kNoSyncLimit);
            Move(dt, s.returnDashSpeed, s.returnDashHeight, true, false);
        }
        else
        {
            Move(dt, s.mainDashSpeed, s.mainDashHeight, false, false);
        }
        break;
    case 2:
    {
        // The return leg ends 2.5 units beyond the target, measured in the direction of flight, so
        // the boss passes over it first.
        const float d = m_owner.GetPosition().x - m_owner.GetTargetPosition().x;
        if ((!m_towardPositiveX && d < -2.5f) || (m_towardPositiveX && d > 2.5f))
        {
            m_owner.ApplyPendingRequest();
            return;
        }
        Move(dt, s.returnDashSpeed, s.returnDashHeight, false, true);
        break;
    }
    default:
        break;
    }
}

void StateDashAttack::PostTick(float)
{
    KyBounds2D view;
    // Refreshed after the move and read by the next Tick; without an active camera it becomes
    // invalid and ends no leg on the deciding machine.
    m_view = KyGameEntityUtils::GetActiveCameraView(view) ? view : KyBounds2D();
    if (m_leg != 1 && m_leg != 2)
        return;
    const Vec2 p = m_owner.GetPosition();
    KyArmoryMessage::RequestMeleeSweepAttack(m_owner.GetEntityHandle(), "wasp_dash_melee", m_sweep, p, 0.0f, false,
                                             0.75f);
    m_sweep = p;
}

void StateDashAttack::OnExit(const char*)
{
    m_owner.ResetSync();
    KyArmoryMessage::EndMeleeSweepAttack(m_owner.GetEntityHandle(), m_owner.GetEntityHandle());
}

// --- mini wasps, death, retreat ----------------------------------------------------------

class StateSpawnMiniWasps : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    float m_time = 0.0f;
};

void StateSpawnMiniWasps::OnEnter(const char*)
{
    Enter(m_owner, true, true, kBladeForced);
    KyEntityMessage trigger(KyHash::Compute("TriggerMinionSpawn"));
    m_owner.SendMsgToEntity(trigger);
    // While the mini wasps are out the boss chooses from their tables.
    KyEntityMessage tables(KyHash::Compute("BossCommon.SetOverrideAttackSets"));
    // Both slots of the message carry data to the receiver: the standard table as the argument,
    // the desperation table as the result.
    tables.SetArgument(m_owner.GetSettings().miniWaspStandard);
    tables.SetResult(m_owner.GetSettings().miniWaspDesperation);
    m_owner.SendMsgToEntity(tables);
    // A short pause after the spawn request; PostTick counts it down and then moves on.
    m_time = 0.5f;
}

void StateSpawnMiniWasps::Tick(float) {}

void StateSpawnMiniWasps::PostTick(float dt)
{
    m_time -= dt;
    if (m_time <= 0.0f)
        m_owner.ApplyPendingRequest();
}

class StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;
};

void StateDeath::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeCategoryBits(kCollisionVolumePhysical, 0x1, false);
        // Maps a draw in [0, 1] to a slow spin between -0.02 and 0.02; 0.75 gives 0.01. The draw
        // comes from the boss's own stream, so machines that have made the same draws get the same
        // spin.
        collision->SetAngularVelocity(m_owner.NextUnit() * 0.04f - 0.02f);
    }
    m_owner.SetAttackBusy(false);
    m_owner.SetTurning(0);
    m_owner.SetHoverMovement(false);
    m_owner.PlayAnim("die");
    KyEntityMessage effect(KyHash::Compute("BossCommon.PlayBossDeathEffect"));
    m_owner.SendMsgToEntity(effect);
    // Stops a burst that an interrupted gun attack may have left running.
    KyArmoryMessage::RequestStopBurstFire(&m_owner, m_owner.GetEntityHandle());
}

void StateDeath::Tick(float dt)
{
    const KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    const Vec2 v = collision->GetLinearVelocity();
    // Starts from the body's real velocity, damps it by a tenth per tick and adds a little
    // downward speed. At 60 ticks a second the sink settles near 0.17 units per second.
    m_owner.SetMoveVelocity(Vec2(0.9f * v.x, 0.9f * v.y + dt));
}

void StateDeath::PostTick(float)
{
    // The one way on from death is the despawn, asked for once the clip has ended; pending
    // requests are not looked at.
    if (m_owner.IsAnimAtEnd())
        m_owner.RequestDespawnDueToDeath();
}

class StateBossRetreat : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

void StateBossRetreat::OnEnter(const char*)
{
    Enter(m_owner, false, false, kBladeKeep);
    m_owner.PlayAnim("idle");
}

void StateBossRetreat::Tick(float)
{
    // The retreat has no end of its own: it keeps the boss flying and applies no pending request.
    m_owner.SetMovedThisTick();
    // Off toward +x, rising as fast as the boss may.
    if (m_owner.GetCollision() != nullptr)
        m_owner.SetMoveVelocity(Vec2(17.0f, -12.0f));
}

}  // namespace KyWaspStatesLocal
}  // namespace

namespace KyWaspStates
{
// Creates one state for every name in kStateNames and registers it under that name. The last
// branch takes any name not listed above it, so a name added to the table needs its own branch
// here or it becomes a retreat.
void AddStates(KyWaspStateMachineComponent& machine, KyStateStack& stack)
{
    namespace L = KyWaspStatesLocal;
    for (const char* name : KyWaspStateMachineComponent::kStateNames)
    {
        const std::string_view n(name);
        KyWaspStateMachineComponent::StateBase* state = nullptr;
        if (n == "spawn")
            state = new L::StateSpawn(machine);
        else if (n == "idle")
            state = new L::StateIdle(machine);
        else if (n == "bounceattack")
            state = new L::StateBounceAttack(machine);
        else if (n == "spinattack")
            state = new L::StateSpinAttack(machine);
        else if (n == "lowgunattack")
            state = new L::StateGunAttack(machine, L::StateGunAttack::kLow);
        else if (n == "machinegunattack")
            state = new L::StateGunAttack(machine, L::StateGunAttack::kMachine);
        else if (n == "missilegunattack")
            state = new L::StateGunAttack(machine, L::StateGunAttack::kMissile);
        else if (n == "dashattack")
            state = new L::StateDashAttack(machine);
        else if (n == "death")
            state = new L::StateDeath(machine);
        else if (n == "spawnminiwasps")
            state = new L::StateSpawnMiniWasps(machine);
        else
            state = new L::StateBossRetreat(machine);
        // The stack keeps a state it accepts; one it refuses is still owned here and has to be
        // deleted.
        if (!stack.AddState(name, state))
            delete state;
    }
}

// Passes request details to the states that need them, the machine gun and the dash, and does
// nothing for other requests. It must be called before the state is entered, because its entry or
// its ticks read what Prepare stored.
void PrepareEntry(KyWaspStateMachineComponent& machine, KyStateStack& stack, uint32_t request, bool towardPositiveX)
{
    (void)machine;
    const char* name = nullptr;
    if (request == KyWaspStateMachineComponent::kRequestMachineGun ||
        request == KyWaspStateMachineComponent::kRequestMachineGun2)
        name = "machinegunattack";
    else if (request == KyWaspStateMachineComponent::kRequestDash)
        name = "dashattack";
    if (name == nullptr)
        return;
    // The cast relies on AddStates, which registers nothing but StateBase objects under these
    // names; a name that is not found is skipped.
    if (auto* state = static_cast<KyWaspStateMachineComponent::StateBase*>(stack.FindState(name)))
        state->Prepare(request, towardPositiveX);
}

// Makes the hop rule used by Land callable from outside, without the random offset and the lead on
// a running target that Land adds.
float NextHopLength(float dx, float horizontalSpeed, float chaseSpeed, bool hitThisHop)
{
    return KyWaspStatesLocal::NextHop(dx, horizontalSpeed, chaseSpeed, hitThisHop);
}
}  // namespace KyWaspStates
