/*
 * Decides for a sniper and acts only through messages and calls to its own body. On a peer where
 * the entity is not remote, each tick runs either the retreat alone or three steps in a fixed
 * order: refresh the target, handle landing and walking, then try a shot, so a shot is judged
 * against the target settled in that same tick. The shared role data in m_common (target, retreat
 * order, despawn settings) is passed to the common message handler, and the steps here read it.
 * Shooting runs on one countdown that each outcome restarts with its own length.
 */
#include "game/actors/fbi/KyFbiSniperAiComponent.h"

#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyFbiSniperAiComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kSniperAiControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kSniperAiControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t kSniperAiShootTargetEntity = KyHash::Compute("EnemyRequestShootTargetEntity");
constexpr uint32_t kSniperAiPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSniperAiIsOnGround = KyHash::Compute("RequestIsOnGround");

KyEntity* SniperAiResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }
}  // namespace

KyFbiSniperAiComponent::KyFbiSniperAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyFbiSniperAiComponent::Create() { return new (std::nothrow) KyFbiSniperAiComponent(); }

KyComponentBase* KyFbiSniperAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyFbiSniperAiComponent::PostInitialize()
{
    KyControlEnemyMessage::Spawn(m_owner, "spawn");
    // The first attempt waits a full interval, so the sniper cannot fire on the tick it appears.
    m_shotTimer = kShotInterval;
}

int32_t KyFbiSniperAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // Answered before the shared role handler and the base class get to see it.
    if (id == kSniperAiPostTick)
        return kMsgResultNotHandled;
    if (id == kSniperAiShootTargetEntity)
    {
        // The asker reads the handle back from the argument.
        message.SetArgument(m_common.target);
        return kMsgResultHandled;
    }
    if (int32_t result = 0; KyStateMachineUtils::HandleRoleAiMessage(*this, m_common, message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

void KyFbiSniperAiComponent::Tick(float dt)
{
    const KyEntity* entity = SniperAiResolve(m_owner);
    if (entity == nullptr)
        return;
    if (entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        if (m_common.retreating)
            Retreat(dt);
        else
        {
            UpdateTarget();
            UpdateSpot();
            UpdateShooting(dt);
        }
    }
    // Outside the authority test: remote copies make no decisions but still run the distance
    // check.
    if (m_common.despawnEnabled)
        KyStateMachineUtils::CheckDespawnFarFromGroup(*this, m_common.despawnDistance, kDefaultDespawnDistance);
}

// Move codes as used here: 0 stands still, 1 walks towards smaller x, 2 towards larger x. The
// message carries a pointer to a local, so a receiver has to copy what it wants to keep.
void KyFbiSniperAiComponent::SendMove(int32_t move)
{
    KyControlCharacterMessage::tControlData control;
    control.move = move;
    KyEntityMessage message(kSniperAiControlMove);
    message.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

// Relies on Tick having resolved the owner; the entity is used without another null check.
void KyFbiSniperAiComponent::Retreat(float dt)
{
    const KyEntity* entity = SniperAiResolve(m_owner);
    bool jump = false;
    const int32_t move = KyStateMachineUtils::RetreatStep(m_common.retreatDirection, entity->GetPosition().x,
                                                          m_common.target, dt, m_retreat, jump);
    if (jump)
    {
        // The jump's speeds must be in place before the jump message, because the body reacts
        // while the message is being sent.
        if (auto* machine = entity->GetComponent<KyFbiStateMachineComponent>())
            machine->SetJumpData(move == 2 ? 3.0f : -3.0f, 4.15f, KyRandNumManager::GetInstance()->RandUnit() < 0.5f);
        KyEntityMessage message(kSniperAiControlJump);
        message.SetArgument(false);
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(message);
    }
    SendMove(move);
}

// Distances are compared squared: a living target at offset (3, 6) gives 45 < 49 and is kept, one
// at (5, 5) gives 50 and a new choice is made.
void KyFbiSniperAiComponent::UpdateTarget()
{
    const KyEntity* self = SniperAiResolve(m_owner);
    const KyEntity* target = SniperAiResolve(m_common.target);
    if (self != nullptr && target != nullptr && KyHealthUtils::IsAlive(m_common.target))
    {
        const float dx = target->GetPosition().x - self->GetPosition().x;
        const float dy = target->GetPosition().y - self->GetPosition().y;
        if (dx * dx + dy * dy < kKeepTargetDistance * kKeepTargetDistance)
            return;
    }
    m_common.target = KyGameEntityUtils::ChooseFbiTarget();
}

// A spot is taken only on the change from air to ground. m_wasAirborne starts false, so a sniper
// that begins on the ground takes none until it has been in the air.
void KyFbiSniperAiComponent::UpdateSpot()
{
    const KyEntity* self = SniperAiResolve(m_owner);
    KyEntityMessage ground(kSniperAiIsOnGround);
    const bool grounded = SendMsgToEntity(ground) == kMsgResultHandled;
    if (grounded && m_wasAirborne)
    {
        // Just landed: a spot near here, clear of the beam and the others.
        m_spot = Math::KyVector2(self->GetPosition().x, self->GetPosition().y);
        KyStateMachineUtils::SettleDestination(*this, m_spot);
        m_walkingToSpot = true;
    }
    if (grounded && m_walkingToSpot)
    {
        const float dx = m_spot.x - self->GetPosition().x;
        // The dead band keeps the walk from swinging around the spot: with dx 0.3 it still moves,
        // with dx -0.2 it stops and sends a single stand order.
        if (std::fabs(dx) > kSpotReached)
            SendMove(dx >= 0.0f ? 2 : 1);
        else
        {
            m_walkingToSpot = false;
            SendMove(0);
        }
    }
    m_wasAirborne = !grounded;
}

void KyFbiSniperAiComponent::UpdateShooting(float dt)
{
    m_shotTimer -= dt;
    if (m_shotTimer > 0.0f)
        return;
    // Restarted before the checks, so a missing target or one out of range costs a full interval
    // before the next try.
    m_shotTimer = kShotInterval;
    const KyEntity* self = SniperAiResolve(m_owner);
    const KyEntity* target = SniperAiResolve(m_common.target);
    if (self == nullptr || target == nullptr)
        return;
    const float dx = target->GetPosition().x - self->GetPosition().x;
    const float dy = target->GetPosition().y - self->GetPosition().y;
    const float d2 = dx * dx + dy * dy;
    const float fire = KyArmoryMessage::GetAiFireDistance(m_owner, m_owner);
    const KyFbiStateMachineComponent* machine = self->GetComponent<KyFbiStateMachineComponent>();
    const float aim = machine != nullptr ? machine->GetAimMaxDistance() : kDefaultAimMaxDistance;
    if (!(fire * fire <= d2 && d2 <= aim * aim))
        return;
    if (!KyArmoryMessage::CanRequestShoot(m_owner, m_owner))
    {
        // A refused request is retried after half the normal wait.
        m_shotTimer = kRefusedShotInterval;
        return;
    }
    if (KyControlEnemyMessage::StartShoot(m_owner, m_owner))
    {
        ++m_shots;
        // After a started shot the body's own cooldown replaces the interval.
        if (machine != nullptr)
            m_shotTimer = machine->GetShotCooldown();
    }
}
