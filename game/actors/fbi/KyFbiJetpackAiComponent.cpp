/*
 * On a peer that isn't remote, each tick keeps or replaces the target, picks a new hover spot
 * above it when the retarget timer has run out, sends a move order and then decides about
 * shooting. The order matters: the spot is built from the target just chosen, and the move order
 * uses the spot just built. One timer governs both the change of target and the change of spot.
 * Target, retreat and despawn settings sit in a common block that the shared role message handler
 * also receives.
 */
#include "game/actors/fbi/KyFbiJetpackAiComponent.h"

#include <cmath>
#include <new>

#include <box2d/b2_fixture.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyFbiJetpackAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace JetMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestClearRetargetTime = KyHash::Compute("RequestClearRetargetTime");
}  // namespace JetMsg

// What counts as floor below a hover spot: the level's terrain and platforms.
constexpr uint16_t kJetFloorCategories = 0x1 | 0x2;

KyEntity* JetResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }

Math::KyVector2 JetPosition(const KyEntity& entity) { return {entity.GetPosition().x, entity.GetPosition().y}; }

// A uniform draw of the synchronised generator between a and b (a without a
// draw when they are equal).
float JetUniform(float a, float b) { return a == b ? a : KyRandNumManager::GetInstance()->RandRange(a, b); }
}  // namespace

KyFbiJetpackAiComponent::KyFbiJetpackAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyFbiJetpackAiComponent::Create() { return new (std::nothrow) KyFbiJetpackAiComponent(); }

KyComponentBase* KyFbiJetpackAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning lives in the entity's tunables.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

float KyFbiJetpackAiComponent::Tunable(const char* name, float fallback) const
{
    float value = fallback;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute(name), fallback, value);
    // A tunable that is infinite or not a number would spread through the destination and timers,
    // so the fallback replaces it.
    return std::isfinite(value) ? value : fallback;
}

void KyFbiJetpackAiComponent::PostInitialize()
{
    KyControlEnemyMessage::Spawn(m_owner, "jetpackspawn");
    // Starts full, so the first shot needs the whole time spent within range.
    m_shootTimer = Tunable("shoottime", 5.0f);
}

// --- messages -----------------------------------------------------------------------

int32_t KyFbiJetpackAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == JetMsg::PostTick)
    {
        const KyEntity* entity = JetResolve(m_owner);
        if (entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
            KyCameraUtils::GetActiveCameraView(m_view);
        return kMsgResultNotHandled;
    }
    if (int32_t result = 0; KyStateMachineUtils::HandleRoleAiMessage(*this, m_common, message, result))
        return result;
    if (id == JetMsg::RequestClearRetargetTime)
    {
        // The next tick then finds the timer at or below zero and picks a new spot at once, if
        // there is a target.
        m_retargetTimer = 0.0f;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- the tick -------------------------------------------------------------------------

void KyFbiJetpackAiComponent::Tick(float dt)
{
    const KyEntity* entity = JetResolve(m_owner);
    if (entity == nullptr)
        return;
    if (entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        UpdateTarget(dt);
        // With no target the timer just runs further below zero, so the first tick that has one
        // repositions immediately.
        if (m_retargetTimer <= 0.0f && JetResolve(m_common.target) != nullptr)
            Reposition();
        SendMoveOrder();
        UpdateShooting(dt);
    }
    CheckDespawn();
}

void KyFbiJetpackAiComponent::UpdateTarget(float dt)
{
    m_retargetTimer -= dt;
    const KyEntity* self = JetResolve(m_owner);
    const KyEntity* target = JetResolve(m_common.target);
    if (self != nullptr && target != nullptr && KyHealthUtils::IsAlive(m_common.target))
    {
        const float dx = target->GetPosition().x - self->GetPosition().x;
        const float dy = target->GetPosition().y - self->GetPosition().y;
        // A living target within the keep distance stays, even when the timer has run out; then
        // only the hover spot changes. Squares are compared to spare the root.
        if (dx * dx + dy * dy < kKeepTargetDistance * kKeepTargetDistance)
            return;
    }
    // A dead or distant target is replaced only once the timer is out, so until then the agent
    // keeps flying to its last spot.
    if (m_retargetTimer <= 0.0f)
        m_common.target = KyGameEntityUtils::ChooseFbiTarget();
}

void KyFbiJetpackAiComponent::Reposition()
{
    const KyEntity* target = JetResolve(m_common.target);
    if (target == nullptr)
        return;
    ++m_repositions;
    m_retargetTimer = JetUniform(Tunable("retargettimemin", 4.0f), Tunable("retargettimemax", 6.0f));
    const float rangeX = Tunable("targetrangex", 5.0f);
    const float rangeY = Tunable("targetrangey", 5.0f);
    const float offsetX = JetUniform(-rangeX, rangeX);
    const float offsetY = JetUniform(0.0f, rangeY);
    // Smaller y is higher. For a target at (10, 20) and ranges of 5, x falls between 5 and 15, and
    // y lies kMinHeightAboveTarget plus 0 to 5 units above 20.
    m_destination = Math::KyVector2(target->GetPosition().x + offsetX,
                                    target->GetPosition().y - kMinHeightAboveTarget - offsetY);
    KyStateMachineUtils::SettleDestination(*this, m_destination);
    KeepClear();
    // Comes last because KeepClear may still shift the spot, and the wall test has to see the
    // final point.
    if (const KyEntity* self = JetResolve(m_owner))
        KyStateMachineUtils::StopDestinationAtWalls(*self, m_destination);
}

bool KyFbiJetpackAiComponent::OnFloorHit(b2Fixture* fixture, const Math::KyVector2& point,
                                         const Math::KyVector2& normal, float fraction)
{
    (void)fraction;
    // Sensors and fixtures with neither floor category are passed over. One shared bit is enough:
    // categories 0x6 contain 0x2 and count as floor.
    if (fixture == nullptr || fixture->IsSensor() || (fixture->GetFilterData().categoryBits & kJetFloorCategories) == 0)
        return true;
    // A surface facing up (y grows downward); the last one reported wins.
    if (normal.y <= 0.0f)
        m_floorHit = point;
    return true;
}

void KyFbiJetpackAiComponent::KeepClear()
{
    const float altitude = Tunable("altitudeextrememin", 3.0f);
    if (altitude > 0.0f)
    {
        // kNoFloor marks that nothing was hit; a real hit has to lie above it, at a smaller y, to
        // be used below.
        m_floorHit = Math::KyVector2(m_destination.x, kNoFloor);
        KyCollisionQueryRayCast ray;
        ray.m_callback.Set<&KyFbiJetpackAiComponent::OnFloorHit>(this);
        if (b2Body* body = KyCollisionMessage::QueryPhysicsBody(m_owner))
            ray.AddExcludedBody(body);
        ray.RunQuery(m_destination, Math::KyVector2(m_destination.x, m_destination.y + kFloorProbeLength));
        // With the floor at y = 30, a spot at 28 and an altitude of 3, the gap of 2 is too small
        // and the spot rises to 27.
        if (m_floorHit.y < kNoFloor && m_floorHit.y - m_destination.y <= altitude)
            m_destination.y = m_floorHit.y - altitude;
    }
    const float ceiling = KyLevelUtils::GetCeilingHeight();
    const float clearance = Tunable("minceilingdistance", 5.0f);
    // With the ceiling at y = 10 and a clearance of 5, a spot at 13 is lowered to 15. This runs
    // after the floor step, so where the space is too low for both, the ceiling distance wins. A
    // height of exactly 0 skips the step.
    if (ceiling != 0.0f && m_destination.y - ceiling <= clearance)
        m_destination.y = ceiling + clearance;
}

void KyFbiJetpackAiComponent::SendMoveOrder()
{
    const KyEntity* self = JetResolve(m_owner);
    if (self == nullptr)
        return;
    if (!m_common.retreating)
    {
        KyControlEnemyMessage::MoveTo(m_owner, m_owner, m_destination);
        return;
    }
    const float x = self->GetPosition().x;
    // Measured from the current x on each tick, so the goal moves ahead of the agent and it never
    // arrives. Direction 2 leads to smaller x and 1 to larger x, while 0 takes the side of the
    // view's middle the agent is on: with a view from 0 to 20, x = 4 goes left. Any other value
    // holds it in place.
    float away = x;
    if (m_common.retreatDirection == 2)
        away = x - kRetreatOffset;
    else if (m_common.retreatDirection == 1)
        away = x + kRetreatOffset;
    else if (m_common.retreatDirection == 0)
        away = x < (m_view.m_left + m_view.m_right) * 0.5f ? x - kRetreatOffset : x + kRetreatOffset;
    KyControlEnemyMessage::MoveTo(m_owner, m_owner, Math::KyVector2(away, self->GetPosition().y));
}

void KyFbiJetpackAiComponent::UpdateShooting(float dt)
{
    const KyEntity* self = JetResolve(m_owner);
    const KyEntity* target = JetResolve(m_common.target);
    if (self == nullptr)
        return;
    const Math::KyVector2 aim = target != nullptr ? JetPosition(*target) : m_destination;
    const float dx = aim.x - self->GetPosition().x;
    const float dy = aim.y - self->GetPosition().y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const bool inBand = target != nullptr && distance >= KyArmoryMessage::GetAiFireDistance(m_owner, m_owner) &&
                        distance <= Tunable("shoottargetdistance", 5.0f);
    // Too near counts as out of range just as too far does. Leaving the band restores the full
    // time: after 4 of 5 seconds in range, one tick outside starts the 5 seconds over.
    if (!inBand)
    {
        m_shootTimer = Tunable("shoottime", 5.0f);
        return;
    }
    m_shootTimer -= dt;
    // While the weapon can't fire the timer stays at or below zero, so the shot is tried again on
    // each following tick in range.
    if (m_shootTimer > 0.0f || !KyArmoryMessage::CanRequestShoot(m_owner, m_owner))
        return;
    if (KyControlEnemyMessage::StartShoot(m_owner, m_owner))
        ++m_shots;
    // Set even when StartShoot fails, so a refused shot also waits out the interval; only accepted
    // ones are counted.
    m_shootTimer = kShotInterval;
}

void KyFbiJetpackAiComponent::CheckDespawn()
{
    // Runs on remote peers too, as Tick calls it outside the authority test.
    if (m_common.despawnEnabled)
        KyStateMachineUtils::CheckDespawnFarFromGroup(*this, m_common.despawnDistance, kDefaultDespawnDistance);
}
