/*
 * Drives the hunter's behaviour through five named states on its state stack, with hover as the
 * hub. Hover goes to dash for a move request that is far enough away and to evade for a non-zero
 * evade offset; both make their goal the new anchor and go back to hover. Frozen and death turn
 * gravity on and let the body tumble, and none of these states requests either of them itself. The
 * states share data only through the machine (anchor, move target, evade offset, facing), so what
 * one leaves set there steers the next.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyHunterStates_local.h"
#include "game/online/KySoundMessage.h"

using Hunter = KyHunterStateMachineComponent;

// Goto looks states up by these names, so a rename here has to be matched in each Goto call.
void Hunter::BuildStates()
{
    m_states->AddState("hover", new (std::nothrow) StateHover(*this));
    m_states->AddState("dash", new (std::nothrow) StateDash(*this));
    m_states->AddState("evade", new (std::nothrow) StateEvade(*this));
    m_states->AddState("frozen", new (std::nothrow) StateFrozen(*this));
    m_states->AddState("death", new (std::nothrow) StateDeath(*this));
}

void Hunter::MakeStartUpBlocks()
{
    // Finding "hover" stands for the whole set being registered, so a repeated call does not add
    // the states twice.
    if (m_states->FindState("hover") == nullptr)
        BuildStates();
}

void Hunter::StateBase::Play(const char* label) const { KyGameEntityUtils::PlayEntityAnimation(Owner(), label, false); }

void Hunter::StateBase::SetGravity(bool on) const
{
    // A hunter without collision is left alone. The flag is written before UpdateGravityScale so
    // that the update works from the new value.
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = on;
        collision->UpdateGravityScale();
    }
}

void Hunter::StateBase::Goto(const char* name) const { KyStateMachineUtils::GotoState(m_owner.GetStateStack(), name); }

// --- hover ------------------------------------------------------------------------------

void Hunter::StateHover::OnEnter(const char* previousState)
{
    (void)previousState;
    // At zero the recheck is due on the first post-tick, so the hunter looks for its target at
    // once instead of waiting out kRecheckTime.
    m_recheckTimer = 0.0f;
    m_turning = false;
    Play("idle");
    SetGravity(false);
    // Evade has read the offset by the time it returns here. Left non-zero, it would make Tick go
    // straight back to evade.
    m_owner.SetEvadeOffset(0.0f);
}

void Hunter::StateHover::Tick(float dt)
{
    m_owner.UpdateHoverMotion(dt);
    // The facing flips only once the turn has played out. A turn cut short by leaving the state
    // never flips it, and OnEnter drops the pending flag.
    if (m_turning && m_owner.IsTurnAnimDone())
    {
        m_owner.FlipFacing();
        Play("idle");
        m_turning = false;
    }
    if (m_owner.IsMoveRequested())
    {
        // Without a live entity the anchor stands in for the current position.
        const KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
        const Math::KyVector2 at = entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                                                     : m_owner.GetAnchor();
        const Math::KyVector2 d(m_owner.GetMoveTarget().x - at.x, m_owner.GetMoveTarget().y - at.y);
        // Squared distance against 1 unit: an offset of (3, 4) gives 25 and dashes, while (0.6,
        // 0.7) gives 0.85 and only moves the anchor.
        if (d.x * d.x + d.y * d.y > 1.0f)
        {
            // Goto only queues the change, so the return is needed to keep a pending evade from
            // queueing a second one. The dash wins, and its OnEnter clears the evade offset.
            Goto("dash");
            return;
        }
        // A goal this close is taken into the hover instead of a dash.
        m_owner.SetAnchor(m_owner.GetMoveTarget());
        m_owner.ClearMoveRequest();
    }
    if (m_owner.GetEvadeOffset() != 0.0f)
        Goto("evade");
}

void Hunter::StateHover::PostTick(float dt)
{
    m_recheckTimer -= dt;
    if (m_recheckTimer <= 0.0f)
    {
        m_recheckTimer = kRecheckTime;
        const KyEntityHandle& target = m_owner.GetMoveTargetEntity();
        const KyEntity* other = target.IsValid() ? target.Get() : nullptr;
        const KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
        // A running turn is not judged again: the facing is still the old one until Tick flips it,
        // so the same turn would be started over.
        if (!m_turning && other != nullptr && entity != nullptr)
        {
            // An equal x counts as the target being to the right.
            const bool targetLeft = other->GetPosition().x < entity->GetPosition().x;
            if (targetLeft != m_owner.FacesLeft())
            {
                m_turning = true;
                if (!m_owner.SkipsTurnAnim())
                    Play("turn");
            }
        }
    }
    // Runs on every post-tick, whatever the recheck timer says.
    m_owner.CheckEvade();
}

// --- dash -------------------------------------------------------------------------------

void Hunter::StateDash::OnEnter(const char* previousState)
{
    (void)previousState;
    SetGravity(false);
    m_owner.SetEvadeOffset(0.0f);
    const KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
    const bool targetLeft = entity != nullptr && m_owner.GetMoveTarget().x < entity->GetPosition().x;
    // The run starts at once when the hunter already faces its goal, or when there is no entity to
    // compare with. Otherwise phase 1 plays the turn first and Tick calls BeginRun after the flip.
    if (entity == nullptr || targetLeft == m_owner.FacesLeft())
    {
        BeginRun();
        return;
    }
    m_phase = 1;
    if (!m_owner.SkipsTurnAnim())
        Play("turn");
}

void Hunter::StateDash::BeginRun()
{
    m_phase = 0;
    Play("idle");
    m_owner.RequestTrail(1);
    if (!m_owner.GetDashSound().IsEmpty())
    {
        // The handle is local to this block, so the state keeps no means of stopping the sound
        // later.
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, Owner(), Owner(), m_owner.GetDashSound().CStr(), true, false, false);
    }
}

void Hunter::StateDash::Tick(float dt)
{
    if (m_phase == 1)
    {
        // While turning, the body keeps its hover motion. The flight itself starts on the tick
        // after BeginRun.
        m_owner.UpdateHoverMotion(dt);
        if (m_owner.IsTurnAnimDone())
        {
            m_owner.FlipFacing();
            BeginRun();
        }
        return;
    }
    // The move target is read again each tick, so a target changed in mid-flight bends the dash
    // towards the new goal.
    if (m_owner.UpdateDashMotion(dt, m_owner.GetMoveTarget(), false))
    {
        // The anchor has to move to the goal before hover takes over, or hover would work from the
        // place the dash started at.
        m_owner.SetAnchor(m_owner.GetMoveTarget());
        Goto("hover");
    }
}

void Hunter::StateDash::OnExit(const char* nextState)
{
    (void)nextState;
    // Cleared on exit rather than on arrival, so a dash broken off by another state leaves no old
    // request for the next hover.
    m_owner.ClearMoveRequest();
    m_owner.RequestTrail(2);
    m_owner.SetTiltTarget(0.0f);
}

// --- evade ------------------------------------------------------------------------------

void Hunter::StateEvade::OnEnter(const char* previousState)
{
    (void)previousState;
    Play("idle");
    SetGravity(false);
    // The goal is fixed once on entry and lies level with the anchor: an anchor of (10, 4) and an
    // offset of -3 give (7, 4). Later changes of the offset do not move it.
    m_goal = Math::KyVector2(m_owner.GetAnchor().x + m_owner.GetEvadeOffset(), m_owner.GetAnchor().y);
}

void Hunter::StateEvade::Tick(float dt)
{
    const KyComponentCollision* collision = m_owner.GetCollision();
    // The flight goes on only while there is collision, the body is off the ground and the goal is
    // not reached. In the other cases the evade ends at once, and the goal still becomes the
    // anchor. A move request that came in meanwhile is kept for hover.
    if (collision != nullptr && !collision->IsOnGround() && !m_owner.UpdateDashMotion(dt, m_goal, true))
        return;
    m_owner.SetAnchor(m_goal);
    Goto("hover");
}

void Hunter::StateEvade::OnExit(const char* nextState)
{
    (void)nextState;
    m_owner.SetTiltTarget(0.0f);
}

// --- frozen and death -------------------------------------------------------------------

namespace
{
// The tumble added to the body's velocity (with brake) as its move velocity.
void KeepTumbling(Hunter& hunter, float dt)
{
    KyComponentCollision* collision = hunter.GetCollision();
    const Math::KyVector2& tumble = hunter.GetTumble();
    // The length is compared squared, so a tumble of about 0.001 or less counts as none and the
    // move velocity is left as it is.
    if (collision == nullptr || tumble.x * tumble.x + tumble.y * tumble.y <= 1e-6f)
        return;
    Math::KyVector2 v = collision->GetLinearVelocity();
    hunter.ApplyTumble(true, dt, v);
    collision->SetMoveVelocity(v);
}
}  // namespace

void Hunter::StateFrozen::OnEnter(const char* previousState)
{
    (void)previousState;
    KyGameEntityUtils::StopEntityAnimation(Owner());
    // Nothing here turns gravity off again on exit; hover, dash and evade each do so on entry.
    SetGravity(true);
}

void Hunter::StateFrozen::Tick(float dt)
{
    // The tumble goes first because it sets the whole move velocity; done after the slowdown, it
    // would overwrite it.
    KeepTumbling(m_owner, dt);
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->ApproachMoveSpeed(0.0f, 0.1f);
}

void Hunter::StateFrozen::OnExit(const char* nextState)
{
    (void)nextState;
    KyGameEntityUtils::ResumeEntityAnimation(Owner());
}

void Hunter::StateDeath::OnEnter(const char* previousState)
{
    (void)previousState;
    // Death has two stages. While this is false the hunter falls; the first post-tick on the
    // ground sets it, and from then on Tick waits for the "die" animation to finish.
    m_dying = false;
    Play("landing1");
    SetGravity(true);
}

void Hunter::StateDeath::Tick(float dt)
{
    // The flag is tested first so that the end of the "landing1" animation cannot cause a despawn
    // in mid-air. It stays set, so the request goes out again on each later tick that still finds
    // the animation over.
    if (m_dying && (KyGameEntityUtils::IsEntityAnimationStopped(Owner()) ||
                    KyGameEntityUtils::IsEntityAnimationAtEnd(Owner())))
    {
        KyGameEntityUtils::StopEntityAnimation(Owner());
        KyEntityMessage despawn(KyHash::Compute("RequestDespawnDueToDeath"));
        m_owner.SendMsgToEntity(despawn);
    }
    KeepTumbling(m_owner, dt);
    KyComponentCollision* collision = m_owner.GetCollision();
    // The slowdown step grows with speed but has a floor: a horizontal speed of 8 gives 0.25, and
    // 2 or less gives 0.0625.
    if (collision != nullptr && collision->IsOnGround())
        collision->ApproachMoveSpeed(0.0f, std::max(0.0625f, collision->GetLinearVelocity().x * 0.03125f));
}

void Hunter::StateDeath::PostTick(float dt)
{
    (void)dt;
    const KyComponentCollision* collision = m_owner.GetCollision();
    KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
    // Testing m_dying here is what limits the grenade and the "die" animation to a single landing.
    if (m_dying || collision == nullptr || !collision->IsOnGround() || entity == nullptr)
        return;
    // The blast is thrown where the hunter is local, once for every peer.
    if (!m_owner.GetDeathGrenade().IsEmpty() && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
    {
        // The blast is credited to the killer when there is one, otherwise to the hunter itself.
        const KyEntityHandle owner = m_owner.GetKiller().IsValid() ? m_owner.GetKiller() : Owner();
        KyProjectileUtil::ThrowGrenade(KyHash::Compute(m_owner.GetDeathGrenade().CStr()), 0, Owner(), owner, nullptr,
                                       Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), 0.0f, false,
                                       true);
    }
    // Outside the authority check, so peers that throw no grenade still play the death and reach
    // the despawn step.
    Play("die");
    m_dying = true;
}
