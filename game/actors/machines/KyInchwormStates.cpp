/*
 * Moves the head while the worm lives and removes it after death. Each travel tick first settles
 * the requested direction into the current one, through a turn animation when the side changes,
 * and then derives velocity, facing and tilt from it; the directions and the turning and retreat
 * flags live in the owning component. The death state lets the head fall and asks once for the
 * despawn, when its timer runs out or the head drops too low.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyInchwormStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyLevelRange.h"

using Worm = KyInchwormStateMachineComponent;

namespace
{
constexpr float kWormRadiansPerDegree = 3.14159265f / 180.0f;

// 1 left (directions 1 and 3), 2 right (2 and 4), 0 none.
int32_t SideOf(int32_t direction)
{
    if (direction == 1 || direction == 3)
        return 1;
    if (direction == 2 || direction == 4)
        return 2;
    return 0;
}
}  // namespace

// Negative angles point up, as y grows downwards. With upAngle -5, direction 2 travels at -5 and
// direction 1 at 185, its mirror image. The left tilts change sign because the drawing is flipped,
// so direction 1 tilts by 5.
bool Worm::DirectionAngles(int32_t direction, float upAngle, float downAngle, float& travel, float& tilt)
{
    switch (direction)
    {
    case 1:
        travel = 180.0f - upAngle;
        tilt = -upAngle;
        return true;
    case 2:
        travel = upAngle;
        tilt = upAngle;
        return true;
    case 3:
        travel = 180.0f - downAngle;
        tilt = -downAngle;
        return true;
    case 4:
        travel = downAngle;
        tilt = downAngle;
        return true;
    default:
        travel = 0.0f;
        tilt = 0.0f;
        return false;
    }
}

void Worm::StateBase::SetGravity(bool on) const
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = on;
        collision->UpdateGravityScale();
    }
}

// --- travel -----------------------------------------------------------------------------

void Worm::StateTravel::OnEnter(const char* previousState)
{
    (void)previousState;
    m_turnGoal = 0;
    m_speedFactor = 1.0f;
    // Matches the riding allowed below; if the worm is already retreating, the first Tick sees a
    // difference and forbids it.
    m_lastRetreating = false;
    SetGravity(false);
    m_owner.SetTurning(false);
    KyGameEntityUtils::PlayEntityAnimation(Owner(), "idle", false);
    KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), true);
}

void Worm::StateTravel::Tick(float dt)
{
    (void)dt;
    UpdateTurn();
    const bool retreating = m_owner.IsRetreating();
    if (retreating != m_lastRetreating)
    {
        m_lastRetreating = retreating;
        KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), !retreating);
    }
    Move();
}

void Worm::StateTravel::OnExit(const char* nextState)
{
    (void)nextState;
    KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), false);
    // A turn cut short by death would otherwise leave the flag set for readers of IsTurning.
    m_owner.SetTurning(false);
}

// Takes up a requested direction at once when it lies on the same side (1 to 3) and plays a turn
// when it does not. The goal is fixed when the turn starts; a request that changes meanwhile is
// looked at again after it ends. Current direction 0 belongs to no side, so the first request
// turns as well.
void Worm::StateTravel::UpdateTurn()
{
    const int32_t requested = m_owner.GetRequestedDirection();
    const int32_t wanted = SideOf(requested);
    if (wanted == 0)
        return;
    KyStringFixed<64> label;
    KyGameEntityUtils::GetEntityCurrentFrameLabel(label, Owner());
    if (m_owner.IsTurning() || KyHash::Compute(label.CStr()) == KyHash::Compute("turn"))
    {
        // A finished animation is stopped here so that the check below can end the turn in this
        // same tick.
        if (KyGameEntityUtils::IsEntityAnimationAtEnd(Owner()))
            KyGameEntityUtils::StopEntityAnimation(Owner());
        // A worm without a drawing has no turn to wait for.
        const KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
        const bool drawn = entity != nullptr && entity->GetComponent<KyGraphicComponent>() != nullptr;
        if (!drawn || KyGameEntityUtils::IsEntityAnimationStopped(Owner()))
        {
            KyGameEntityUtils::PlayEntityAnimation(Owner(), "idle", false);
            KyGameEntityUtils::SetEntityFacing(Owner(), 1, SideOf(m_turnGoal) == 1);
            m_owner.SetCurrentDirection(m_turnGoal);
            m_owner.SetTurning(false);
            m_speedFactor = 1.0f;
        }
        else
            m_speedFactor = std::max(0.0f, m_speedFactor - 0.25f);
        return;
    }
    if (SideOf(m_owner.GetCurrentDirection()) == wanted)
    {
        m_owner.SetCurrentDirection(requested);
        m_speedFactor = 1.0f;
        return;
    }
    KyGameEntityUtils::PlayEntityAnimation(Owner(), "turn", false);
    m_turnGoal = requested;
    // Half speed in this tick, then 0.25 and 0 in the next ones until the turn ends; the current
    // direction stays the old one meanwhile.
    m_speedFactor = 0.5f;
    m_owner.SetTurning(true);
}

void Worm::StateTravel::Move()
{
    KyComponentCollision* collision = m_owner.GetCollision();
    KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
    if (collision == nullptr || entity == nullptr)
        return;
    const float speed = m_owner.GetTravelSpeed() * (m_owner.IsRetreating() ? 1.5f : 1.0f);
    float travel = 0.0f, tilt = 0.0f;
    if (!DirectionAngles(m_owner.GetCurrentDirection(), m_owner.GetUpTravelAngle(), m_owner.GetDownTravelAngle(), travel,
                         tilt))
    {
        // Without a direction the worm stands still and level.
        collision->SetMoveVelocity(Math::KyVector2());
        entity->SetRotation(0.0f);
        return;
    }
    const Math::KyVector2 v(std::cos(travel * kWormRadiansPerDegree) * speed * m_speedFactor,
                            std::sin(travel * kWormRadiansPerDegree) * speed * m_speedFactor);
    collision->SetMoveVelocity(v);
    // Flips only when the scale and the movement disagree in sign; a horizontal speed of zero, as
    // late in a turn, keeps the facing.
    if ((entity->GetScale().x < 0.0f && v.x > 0.0f) || (entity->GetScale().x > 0.0f && v.x < 0.0f))
        entity->SetScaleX(-entity->GetScale().x);
    entity->SetRotation(KyStateMachineUtils::WrapDegrees(tilt));
}

// --- death ------------------------------------------------------------------------------

float Worm::FallLimit(bool haveRange, float lowerBoundary)
{
    // A level bottom of 10 gives 18, while one of 40 gives 32, as the fixed limit is then the
    // smaller.
    return haveRange ? std::min(kFallLimit, lowerBoundary + 8.0f) : kFallLimit;
}

void Worm::StateDeath::OnEnter(const char* previousState)
{
    (void)previousState;
    m_despawnTimer = kDeathDespawnTime;
    m_sent = false;
    KyGameEntityUtils::PlayEntityAnimation(Owner(), "die", false);
    SetGravity(true);
    if (KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr)
        entity->SetRotation(0.0f);
}

void Worm::StateDeath::Tick(float dt)
{
    if (KyGameEntityUtils::IsEntityAnimationAtEnd(Owner()))
        KyGameEntityUtils::StopEntityAnimation(Owner());
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    const float limit = FallLimit(range != nullptr, range != nullptr ? range->m_bottom : 0.0f);
    const KyEntity* entity = Owner().IsValid() ? Owner().Get() : nullptr;
    // Past the limit the timer is cut to a tiny positive value, not to zero: the guard that
    // follows returns at zero, and the despawn would never be asked for.
    if (entity != nullptr && entity->GetPosition().y >= limit)
        m_despawnTimer = std::min(m_despawnTimer, 1.0f / 1024.0f);
    if (!(m_despawnTimer > 0.0f) || m_sent)
        return;
    m_despawnTimer -= dt;
    if (m_despawnTimer <= 0.0f)
    {
        m_sent = true;
        KyEntityMessage despawn(KyHash::Compute("RequestDespawnDueToDeath"));
        m_owner.SendMsgToEntity(despawn);
    }
}
