/*
 * Decides, tick by tick, where an agent walks, drives, jumps, rolls and shoots, and sends those
 * choices as messages to its own entity and weapon code. Tick picks between standing still,
 * retreating and normal movement; UpdateMovement asks GetDestination for a point near the target,
 * walks there, then pauses and perhaps fires. Flags such as m_jumpPending and m_rollPending carry
 * a choice from the step that makes it to the step that sends it, so the order of steps matters.
 * HandleMessage changes the tuning, target, wait and retreat state that the next Tick reads. The
 * hacker variant differs only in starting on patrol around its home position.
 */
#include "game/actors/fbi/KyFbiAiComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyWeaponRecords.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"

KY_DEFINE_TYPE_RECORD(KyFbiAiComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyFbiHackerAiComponent, KyFbiAiComponent::GetStaticType())

namespace
{
namespace AiMsg
{
// An id is the hash of its text, so the spelling is the id: changing a letter here breaks the
// match with whoever sends or answers that message.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t RequestShootTarget = KyHash::Compute("EnemyRequestShootTarget");
constexpr uint32_t InformSpawnerEntityDeath = KyHash::Compute("InformSpawnerEntityDeath");
constexpr uint32_t SetSpawnParent = KyHash::Compute("SetSpawnParentEntityMessage");
constexpr uint32_t IsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t RequestSetEntityTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t RequestWait = KyHash::Compute("RequestWait");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t QueryAiDrivingInfo = KyHash::Compute("Vehicle.QueryAiDrivingInfo");
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t ControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t RequestIsOnGround = KyHash::Compute("RequestIsOnGround");
// These five are not messages: they are compared with the stat field of an ApplyStatModifier
// request to choose which bonus it changes.
constexpr uint32_t DeltaFireChance = KyHash::Compute("deltafirechance");
constexpr uint32_t DeltaRollChance = KyHash::Compute("deltarollchance");
constexpr uint32_t DeltaJumpChance = KyHash::Compute("deltajumpchance");
constexpr uint32_t DeltaHopBackChance = KyHash::Compute("deltahopbackchance");
constexpr uint32_t DeltaZoning = KyHash::Compute("deltazoning");
}  // namespace AiMsg

// Ground for the ledge probe: the level's terrain and platforms.
constexpr uint16_t kAiLedgeCategories = 0x1 | 0x2 | 0x4;
// What an agent rolls away from (the players' shots and attacks).
constexpr uint16_t kAiRollThreatCategory = 0x40;
// Seconds of movement after a ledge turn during which no new probe is made, so that the agent does
// not turn back and forth on the edge.
constexpr float kAiLedgeTurnCooldown = 0.8f;
constexpr float kAiArrivedDistance = 0.25f;

// Filled in by the vehicle through a pointer during the QueryAiDrivingInfo call. A field that the
// vehicle leaves alone keeps the default given here.
struct KyFbiDrivingInfo
{
    float x = 0.0f;
    float y = 0.0f;
    bool grounded = false;
    float velocityX = 0.0f;
    float minShootDistance = 0.0f;
    float baseFlipChance = 0.0f;
    float flipChanceIncrement = 0.0f;
};

float AiUnit() { return KyRandNumManager::GetInstance()->RandUnit(); }

// The test for c > 0 matters because the draw is compared with <=: a draw of exactly 0 would
// otherwise pass a chance of 0.
bool AiChance(float c) { return c > 0.0f && AiUnit() <= c; }

// Null when there is no design data. Callers then fall back to an idle time of 0 and a shoot
// chance of 0.
const KyAiDirectorSettings* AiSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

KyEntity* AiResolve(const KyEntityHandle& handle) { return FbiLiveEntity(handle); }

Math::KyVector2 AiPosition(const KyEntity& entity) { return {entity.GetPosition().x, entity.GetPosition().y}; }

// Facing is kept in the sign of the x scale; a scale of exactly 0 counts as facing left.
bool AiFacingRight(const KyEntity& entity) { return entity.GetScale().x > 0.0f; }
}  // namespace

KyFbiAiComponent::KyFbiAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyFbiAiComponent::Create() { return new (std::nothrow) KyFbiAiComponent(); }

KyComponentBase* KyFbiAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// May be null, as the owner may no longer resolve or may have no such component, so each caller
// checks before using it.
KyFbiStateMachineComponent* KyFbiAiComponent::GetStateMachine() const
{
    return m_machine.Get(AiResolve(m_owner));
}

// Mode 0 picks a target through ChooseFbiTarget and keeps a zoning distance from it, mode 1
// follows the given handle, mode 2 patrols around m_home. The current destination is left as it
// is, so the new mode shows only when GetDestination next runs.
void KyFbiAiComponent::SetTargetMode(int32_t mode, const KyEntityHandle& target)
{
    m_targetMode = mode;
    m_explicitTarget = target;
}

// Replaces the wait outright, unlike RequestWait, which can only lengthen it. With base 1, span 2
// and a draw of 0.5 the agent waits 2 seconds.
void KyFbiAiComponent::ResetIdleTime()
{
    const KyAiDirectorSettings* settings = AiSettings();
    m_waitTime = settings != nullptr ? settings->idletime.base + settings->idletime.span * AiUnit() : 0.0f;
}

// --- life -------------------------------------------------------------------------

void KyFbiAiComponent::PostInitialize()
{
    KyEntity* entity = AiResolve(m_owner);
    if (entity == nullptr)
        return;
    // The world position is read just below and becomes the patrol centre, so the transform is
    // brought up to date first.
    entity->UpdateTransform();
    const Math::KyVector3& world = entity->GetWorldPosition();
    m_home = Math::KyVector2(world.x, world.y);
    m_lastX = world.x;
    // m_subscribed keeps a repeated call from subscribing twice, and tells RemoveEntity whether
    // there is a subscription to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, AiMsg::InformSpawnerEntityDeath);
        m_subscribed = true;
    }
}

void KyFbiAiComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, AiMsg::InformSpawnerEntityDeath);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// While the machine's spawn flag is set, only the despawn check runs. Otherwise a dead agent is
// told to stand still on every tick, and a retreating one skips normal movement and the melee
// check. Rolls are checked after movement, so a roll chosen now goes out with a later tick's move
// order.
void KyFbiAiComponent::Tick(float dt)
{
    const KyEntity* entity = AiResolve(m_owner);
    if (entity == nullptr || int32_t(entity->GetAuthorityState()) == 2)
        return;
    KyFbiStateMachineComponent* machine = GetStateMachine();
    if (!(machine != nullptr && machine->GetSpawnFlag()))
    {
        if (!KyHealthUtils::IsAlive(m_owner))
            SendMove(0, 0, 0);
        else
        {
            if (m_retreating)
                UpdateRetreat(dt);
            else
            {
                UpdateMovement(dt);
                if (machine != nullptr)
                    machine->UpdateMeleeCheck(dt);
            }
            if (!m_drive.driving)
                CheckForRoll(dt);
        }
    }
    CheckDespawn();
}

// --- messages -----------------------------------------------------------------------

int32_t KyFbiAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == AiMsg::PostTick)
    {
        // Walking and vehicle data are sampled here once per PostTick. The decisions in Tick and
        // the IsWalking answer therefore use the values of the last PostTick, not live ones.
        const KyFbiStateMachineComponent* machine = GetStateMachine();
        m_walking = machine != nullptr && machine->IsMoving();
        RefreshDriveData();
        return kMsgResultNotHandled;
    }
    if (id == AiMsg::ApplyStatModifier)
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr)
            return 0;
        const float value = std::isfinite(modifier->GetFloat()) ? modifier->GetFloat() : 0.0f;
        // The message's result says whether the modifier is being applied (true) or taken away
        // (false). A fire chance bonus of 10 adds 10 and later subtracts 10, so the field returns
        // to its former value. A value that is not finite counts as 0, which keeps NaN out of the
        // sum for good.
        const float delta = message.GetResult<bool>() ? value : -value;
        float* field = modifier->stat == AiMsg::DeltaFireChance      ? &m_fireChanceBonus
                       : modifier->stat == AiMsg::DeltaRollChance    ? &m_rollChanceBonus
                       : modifier->stat == AiMsg::DeltaJumpChance    ? &m_jumpChanceBonus
                       : modifier->stat == AiMsg::DeltaHopBackChance ? &m_hopBackChanceBonus
                       : modifier->stat == AiMsg::DeltaZoning        ? &m_zoningBonus
                                                                     : nullptr;
        if (field == nullptr)
            return 0;
        *field += delta;
        return kMsgResultHandled;
    }
    if (id == AiMsg::RequestEnableDespawn)
    {
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == AiMsg::RequestShootTarget)
        return KyStateMachineUtils::AnswerShootTarget(m_target, message);
    if (id == AiMsg::InformSpawnerEntityDeath)
        return HandleInformSpawnerEntityDeathMessage(message.GetArgument<KyEntityHandle>());
    if (id == AiMsg::SetSpawnParent)
    {
        m_spawnParent = message.GetArgument<KyEntityHandle>();
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == AiMsg::IsWalking)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_walking ? kMsgResultHandled : 0;
    }
    if (id == AiMsg::CommandRetreat)
    {
        const KyRetreatRequestData* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        // The sender may pass the request by pointer or by value; both forms are accepted.
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        m_retreating = request.retreat;
        m_retreatDirection = request.side;
        // Patrol picks no target of its own in GetDestination, yet RetreatStep is handed m_target,
        // so one is chosen as the retreat starts.
        if (request.retreat && m_targetMode == 2)
            m_target = KyGameEntityUtils::ChooseFbiTarget();
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == AiMsg::RequestSetEntityTarget)
    {
        SetTargetMode(1, message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == AiMsg::RequestWait)
    {
        const float wait = message.GetArgument<float>();
        // A request can only lengthen the wait: with 3 seconds left, a request for 1 second
        // changes nothing. The comparison also ignores zero and negative values.
        if (std::isfinite(wait) && wait > m_waitTime)
            m_waitTime = wait;
        return kMsgResultHandled;
    }
    if (id == AiMsg::RequestDespawn)
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    if (id == AiMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            m_objectiveRelated = info->objectiveRelated;
            // The second number is a spread, not an upper end: {2, 3} gives a zoning range of 2 to
            // 5. A range that lies wholly below zero, such as {-3, 1}, is ignored and the former
            // limits stay. One that reaches zero, such as {-2, 3}, is taken as -2 to 1.
            const float low = info->zoningDistance[0];
            const float spread = info->zoningDistance[1];
            if (std::isfinite(low) && std::isfinite(spread) && (low >= 0.0f || low + spread >= 0.0f))
            {
                m_zoningMin = low;
                m_zoningMax = low + spread;
            }
        }
        return kMsgResultHandled;
    }
    if (id == AiMsg::IsEnemyObjectiveRelated)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_objectiveRelated ? kMsgResultHandled : 0;
    }
    return KyComponentBase::HandleMessage(message);
}

// Holds the same ids that HandleMessage branches on. Keep the two in step when a message is added
// or removed.
KY_DEFINE_HANDLED_MESSAGES(KyFbiAiComponent, AiMsg::PostTick, AiMsg::ApplyStatModifier, AiMsg::RequestEnableDespawn, AiMsg::RequestShootTarget, AiMsg::InformSpawnerEntityDeath, AiMsg::SetSpawnParent, AiMsg::IsWalking, AiMsg::CommandRetreat, AiMsg::RequestSetEntityTarget, AiMsg::RequestWait, AiMsg::RequestDespawn, AiMsg::SetSpawnInfo, AiMsg::IsEnemyObjectiveRelated)

void KyFbiAiComponent::RefreshDriveData()
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    KyFbiDrivingInfo info;
    bool answered = false;
    if (AiResolve(mount) != nullptr)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage query(AiMsg::QueryAiDrivingInfo);
            query.SetArgument<KyFbiDrivingInfo*>(&info);
            answered = entities->SendMsg(mount, query) == kMsgResultHandled;
        }
    // No mount, or a mount that does not answer, ends the driving state. The whole record is
    // reset, so the next vehicle starts with fresh tuning.
    if (!answered)
    {
        if (m_drive.driving)
            m_drive = VehicleDriveData();
        return;
    }
    // The tuning values are copied only on the first answer after mounting. Copying them each time
    // would put flipChance back to its base and undo what CheckChangeDestinationDistance has built
    // up.
    if (!m_drive.driving)
    {
        m_drive.minShootDistance = info.minShootDistance;
        m_drive.baseFlipChance = info.baseFlipChance;
        m_drive.flipChanceIncrement = info.flipChanceIncrement;
        m_drive.flipChance = info.baseFlipChance;
    }
    m_drive.driving = true;
    m_drive.position = Math::KyVector2(info.x, info.y);
    m_drive.grounded = info.grounded;
    m_drive.velocityX = info.velocityX;
}

// Acts only when the dead entity is this agent's own spawn parent and the agent is still spawning;
// once it is out, the parent's death leaves it unharmed. An index of 0 means no parent was set,
// and without that test a dead handle of index 0 would match.
int32_t KyFbiAiComponent::HandleInformSpawnerEntityDeathMessage(const KyEntityHandle& dead)
{
    KyEntity* entity = AiResolve(m_owner);
    KyFbiStateMachineComponent* machine = GetStateMachine();
    if (m_spawnParent.GetIndex() == 0 || dead.GetIndex() != m_spawnParent.GetIndex() || entity == nullptr ||
        machine == nullptr || !machine->IsSpawning())
        return 0;
    // Still coming out of the vehicle that blew up: caught in the blast.
    const float dx = KyRandNumManager::GetInstance()->RandRange(-0.25f, 0.25f);
    KyDamageMessage::ApplyDamage(m_owner, dead, KyHash(), kDamageSourceDeathImpact, kSpawnerDeathDamage,
                                 KyApplyStatusEffectList(), KyDamageFlags(), Math::KyVector2(dx, -1.0f),
                                 AiPosition(*entity), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false, false);
    return kMsgResultHandled;
}

// --- retreat and despawn ----------------------------------------------------------------

void KyFbiAiComponent::UpdateRetreat(float dt)
{
    const KyEntity* entity = AiResolve(m_owner);
    if (entity == nullptr)
        return;
    // RetreatStep works on a copy of the progress fields, which are written back below. Normal
    // movement uses the same three fields for its stuck check.
    KyStateMachineUtils::RetreatProgress progress{m_lastX, m_progressTime, m_progressDistance};
    bool jump = false;
    const int32_t move =
        KyStateMachineUtils::RetreatStep(m_retreatDirection, entity->GetPosition().x, m_target, dt, progress, jump);
    m_lastX = progress.lastX;
    m_progressTime = progress.time;
    m_progressDistance = progress.distance;
    if (jump)
    {
        m_jumpPending = true;
        // The jump's data is set before SendJump, so that the state machine has it when the order
        // arrives. Move 2 is to the right, hence the positive sideways value.
        if (KyFbiStateMachineComponent* machine = GetStateMachine())
            machine->SetJumpData(move == 2 ? 3.0f : -3.0f, 4.15f, AiUnit() < 0.5f);
        SendJump();
    }
    SendMove(move, 0, 0);
}

void KyFbiAiComponent::CheckDespawn()
{
    if (m_despawnEnabled)
        KyStateMachineUtils::CheckDespawnFarFromGroup(*this, m_despawnDistance, 20.0f);
}

// --- decisions ---------------------------------------------------------------------------

void KyFbiAiComponent::SendMove(int32_t move, int32_t roll, int32_t hopBack)
{
    KyControlCharacterMessage::tControlData control;
    control.move = move;
    control.roll = roll;
    control.extra = hopBack;
    KyEntityMessage message(AiMsg::ControlMove);
    // The message carries a pointer to a local, so the data is valid only until SendMsgToEntity
    // returns.
    message.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

void KyFbiAiComponent::SendJump()
{
    KyEntityMessage jump(AiMsg::ControlJump);
    jump.SetArgument(false);
    jump.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(jump);
}

bool KyFbiAiComponent::IsOnGround()
{
    KyEntityMessage query(AiMsg::RequestIsOnGround);
    return SendMsgToEntity(query) == kMsgResultHandled;
}

// Used only while driving: decides whether the vehicle should pass the target and stop on its far
// side, by turning the sign of zoning. m_drive.flippedSide keeps the answer for the firing
// position test in UpdateMovement. The pending jump flag is used up here on every path, since a
// driver does not jump.
bool KyFbiAiComponent::CheckChangeDestinationDistance(float& zoning, float dx)
{
    m_drive.flippedSide = false;
    if (m_jumpPending)
    {
        // The product is positive when the vehicle is moving toward the target. The side is then
        // switched at once, but flippedSide is set only within 3.5 units or on a 62.5 percent
        // draw.
        if (dx * m_drive.velocityX > 0.0f)
        {
            zoning = -zoning;
            m_drive.flippedSide = std::fabs(dx) < 3.5f || AiUnit() < 0.625f;
            m_drive.flipChance = m_drive.baseFlipChance;
        }
        m_jumpPending = false;
        return m_drive.flippedSide;
    }
    if (AiUnit() < m_drive.flipChance)
    {
        // Crosses over at half the distance: a zoning of 4 becomes -2.
        zoning *= -0.5f;
        m_drive.flippedSide = true;
        m_drive.flipChance = m_drive.baseFlipChance;
    }
    else if (std::fabs(dx) < 3.5f)
        m_drive.flipChance += m_drive.flipChanceIncrement;
    m_jumpPending = false;
    return m_drive.flippedSide;
}

// Picks the next point to move to and stores it in m_destination as well as returning it. It also
// refreshes m_target in modes 0 and 1 and may set m_jumpPending, so callers must resolve the
// target again afterwards. If the target or the owner is gone, the former destination is kept.
Math::KyVector2 KyFbiAiComponent::GetDestination()
{
    KyEntity* entity = AiResolve(m_owner);
    if (m_targetMode == 2)
    {
        if (entity == nullptr)
            return m_destination;
        float d = m_destination.x;
        float h = m_home.x;
        // Wrapped copies are used, so that position and destination can be compared on a level
        // with a range; without a range the raw values serve.
        if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
        {
            d = KyMathUtils::WrapRange(d, range);
            h = KyMathUtils::WrapRange(h, range);
        }
        entity->UpdateTransform();
        const float x = entity->GetWorldPosition().x;
        const bool right = AiFacingRight(*entity);
        // On arrival the far end of the patrol becomes the goal and a pause is set: facing right,
        // that is home minus the half span. Until then the end that the agent faces remains the
        // goal, so an agent turned round on the way heads for the other end.
        if (std::fabs(x - d) < kAiArrivedDistance)
        {
            m_destination.x = right ? h - kPatrolHalfSpan : h + kPatrolHalfSpan;
            ResetIdleTime();
        }
        else
            m_destination.x = right ? h + kPatrolHalfSpan : h - kPatrolHalfSpan;
        m_destination.y = 0.0f;
        return m_destination;
    }
    if (m_targetMode == 0)
        m_target = KyGameEntityUtils::ChooseFbiTarget();
    else if (m_targetMode == 1)
        m_target = m_explicitTarget;
    const KyEntity* target = AiResolve(m_target);
    if (target == nullptr || entity == nullptr)
        return m_destination;
    const Math::KyVector2 at = AiPosition(*entity);
    const Math::KyVector2 to = AiPosition(*target);
    float zoning = 0.0f;
    // Only mode 0 keeps a distance. In mode 1 zoning stays 0 and the agent heads for the target's
    // own position.
    if (m_targetMode == 0)
        zoning = KyRandNumManager::GetInstance()->RandRange(m_zoningMin + m_zoningBonus, m_zoningMax + m_zoningBonus);
    const KyFbiStateMachineComponent* machine = GetStateMachine();
    if (!m_drive.driving)
    {
        const float dy = to.y - at.y;
        const bool grounded = IsOnGround();
        const float threshold = machine != nullptr ? machine->GetJumpThreshold() : 0.0f;
        // y grows downward, so a negative dy means the target is higher. With a threshold of 2, a
        // target 4 units up (dy = -4) qualifies and one 12 units up does not. An agent already in
        // the air skips the height test.
        if (!grounded || (dy <= -threshold && std::fabs(dy) <= 10.0f))
        {
            const float c = machine != nullptr ? (machine->GetJumpChance() + m_jumpChanceBonus) / 100.0f : 0.0f;
            // The null test is needed even though c is 0 without a machine, since a draw of 0
            // would pass the <= comparison.
            if (AiUnit() <= c && machine != nullptr)
            {
                m_jumpPending = true;
                // The height clears the target by 1.15 units: a dy of -4 asks for 5.15.
                GetStateMachine()->SetJumpData(AiFacingRight(*entity) ? 3.0f : -3.0f, std::fabs(dy) + 1.15f,
                                               KyRandNumManager::GetInstance()->RandRange(0.0f, 1.0f) < 0.5f);
            }
        }
        // Where the range allows a distance of zero or less, half the draws put the agent on the
        // other side of the target. It is left out when a jump is pending.
        if (m_zoningMin <= 0.0f && !m_jumpPending && AiUnit() < 0.5f)
            zoning = -zoning;
    }
    else
        CheckChangeDestinationDistance(zoning, to.x - at.x);
    // Positive zoning stops on the agent's own side, negative zoning past the target. With the
    // agent at 10, the target at 4 and zoning 3 the goal is 7; with zoning -3 it is 1.
    m_destination = at.x > to.x ? Math::KyVector2(to.x + zoning, to.y) : Math::KyVector2(to.x - zoning, to.y);
    // A new goal starts a new measurement for the stuck check.
    m_progressDistance = 0.0f;
    m_progressTime = 0.0f;
    return m_destination;
}

// Hops back only when the target is in front of the agent and the destination behind it, so it
// gives ground while still facing the target. It needs the m_target and m_destination just chosen,
// and so runs after GetDestination.
void KyFbiAiComponent::CheckForHopBack(int32_t& hopBack)
{
    const KyEntity* entity = AiResolve(m_owner);
    const KyEntity* target = AiResolve(m_target);
    KyFbiStateMachineComponent* machine = GetStateMachine();
    if (entity == nullptr || target == nullptr || !KyHealthUtils::IsAlive(m_target) || m_drive.driving ||
        machine == nullptr || !machine->IsReadyForCommand() || m_rollCooldown > 0.0f)
        return;
    const bool right = AiFacingRight(*entity);
    const float x = entity->GetPosition().x;
    if (((target->GetPosition().x - x) > 0.0f) != right || ((m_destination.x - x) > 0.0f) == right)
        return;
    const float c = std::clamp((machine->GetHopBackChance() + m_hopBackChanceBonus) / 100.0f, 0.0f, 1.0f);
    if (!AiChance(c))
        return;
    // Hops and rolls share one cooldown, so a hop also holds off the next roll.
    m_rollCooldown = machine->GetRollCooldown();
    // The code is the side opposite to the facing: 2, to the right, for an agent facing left.
    hopBack = entity->GetScale().x <= 0.0f ? 2 : 1;
}

// One step of normal movement: wait, renew the destination if needed, detect being stuck, decide
// whether the agent is in position, perhaps fire, probe for ledges, then send a single move order.
// Pending rolls and jumps stay pending while the wait runs.
void KyFbiAiComponent::UpdateMovement(float dt)
{
    if (m_waitTime > 0.0f)
    {
        m_waitTime -= dt;
        SendMove(0, 0, 0);
        return;
    }
    KyEntity* entity = AiResolve(m_owner);
    if (entity == nullptr)
        return;
    m_shotThisTick = false;
    m_waitTime = 0.0f;
    const Math::KyVector2 at = AiPosition(*entity);
    int32_t direction = 0;
    int32_t hopBack = 0;
    bool jumpNow = false;

    const KyEntity* target = AiResolve(m_target);
    if (target == nullptr || !KyHealthUtils::IsAlive(m_target))
        m_destinationValid = false;
    else
    {
        const float dx = target->GetPosition().x - m_destination.x;
        const float dy = target->GetPosition().y - m_destination.y;
        // Chooses again once the target has moved too far from the chosen point. The comparison is
        // written negated so that a NaN distance also forces a new choice.
        if (!(dx * dx + dy * dy < kRenewDistance * kRenewDistance))
            m_destinationValid = false;
    }
    if (!m_destinationValid)
    {
        m_destination = GetDestination();
        KyStateMachineUtils::SettleDestination(*this, m_destination);
        // GetDestination may have changed m_target, so the pointer taken above could belong to the
        // former target.
        target = AiResolve(m_target);
        CheckForHopBack(hopBack);
        m_destinationValid = true;
    }

    const float dxd = m_destination.x - at.x;
    // Taken from the totals before this tick is added. The 0.1 floor avoids dividing by zero just
    // after a reset.
    const float rate = std::fabs(m_progressDistance / std::max(m_progressTime, 0.1f));
    const float fireDistance = KyArmoryMessage::GetAiFireDistance(m_owner, m_owner);
    bool inPosition = std::fabs(dxd) <= kAiArrivedDistance;
    if (!inPosition)
    {
        // GetDestination may have just set a patrol pause; such a tick does not count toward being
        // stuck.
        if (m_waitTime <= 0.0f)
        {
            // The distance is signed, so moving 0.5 forward and 0.5 back adds up to no progress.
            m_progressDistance += at.x - m_lastX;
            m_progressTime += dt;
            if (m_progressTime >= kStuckWindow)
            {
                // Too little progress over the window counts as stuck: a jump is prepared and a
                // new destination asked for on the next tick. Otherwise the window simply starts
                // again.
                if (rate <= kStuckRate)
                {
                    m_jumpPending = true;
                    if (KyFbiStateMachineComponent* machine = GetStateMachine())
                        machine->SetJumpData(AiFacingRight(*entity) ? 3.0f : -3.0f, kStuckJumpHeight, false);
                    m_destinationValid = false;
                }
                else
                {
                    m_progressTime = 0.0f;
                    m_progressDistance = 0.0f;
                }
            }
        }
        // An agent short of its goal may still count as in position if the target is at least the
        // fire distance away and within m_zoningMax sideways. On foot the goal and the target must
        // lie on the same side. In a vehicle the target must also be beyond minShootDistance, on
        // the side of the goal, or on the opposite side after a flip.
        if (m_zoningMax > 0.0f && target != nullptr)
        {
            const float tdx = target->GetPosition().x - at.x;
            const float tdy = target->GetPosition().y - at.y;
            const float dist = std::sqrt(tdx * tdx + tdy * tdy);
            if (dist >= fireDistance && std::fabs(tdx) <= m_zoningMax)
            {
                const float minShoot = m_drive.minShootDistance;
                if (!m_drive.driving)
                    inPosition = (dxd > 0.0f) == (tdx > 0.0f);
                else if (!m_drive.flippedSide)
                    inPosition = (dxd < 0.0f && tdx < -minShoot) || (dxd > 0.0f && tdx > minShoot);
                else
                    inPosition = (dxd < 0.0f && tdx > minShoot) || (dxd > 0.0f && tdx < -minShoot);
            }
        }
        if (!inPosition)
        {
            direction = dxd < 0.0f ? 1 : 2;
            // The jump is sent only by an agent on foot that still has to move; otherwise the flag
            // waits for a later tick.
            if (m_jumpPending && !m_drive.driving)
            {
                jumpNow = true;
                m_jumpPending = false;
            }
        }
    }
    if (inPosition)
    {
        if (KyFbiVanStateMachineComponent::IsNearActiveVan(at))
            m_destinationValid = false;  // never idle or shoot beside an active van
        else
        {
            // The pause takes effect from the next tick. The destination is dropped now, so a new
            // one is chosen when the pause ends.
            ResetIdleTime();
            m_progressTime = 0.0f;
            m_progressDistance = 0.0f;
            m_destinationValid = false;
            const KyAiDirectorSettings* settings = AiSettings();
            // Chances are in percent: a setting of 40 with a bonus of 10 gives 0.5.
            const float c = settings != nullptr ? (settings->shootchance + m_fireChanceBonus) / 100.0f : 0.0f;
            if (AiUnit() < c)
            {
                m_aimedShot = AiUnit() < 0.2f;
                target = AiResolve(m_target);
                if (target != nullptr)
                {
                    const float tdx = target->GetPosition().x - at.x;
                    const float tdy = target->GetPosition().y - at.y;
                    // The fire distance is a lower limit here: no shot is started closer than
                    // that. With a distance of 5, offsets of 3 and 4 give 25 against 25 and just
                    // pass.
                    if (tdx * tdx + tdy * tdy >= fireDistance * fireDistance &&
                        KyArmoryMessage::CanRequestShoot(m_owner, m_owner))
                    {
                        KyControlEnemyMessage::StartShoot(m_owner, m_owner);
                        // Keeps the move order at the end of this step from being sent in the same
                        // tick as the shot.
                        m_shotThisTick = true;
                    }
                }
            }
        }
    }

    // Ledge probe: turn back before walking off. While the turn cools down
    // the probe's answer would change nothing, so none is cast.
    const bool probe = m_drive.driving ? (m_drive.grounded && direction != 0) : (direction != 0 && IsOnGround());
    // A probe needs a direction and ground underfoot, since an agent in the air would find no
    // ground ahead. The cooldown must have gone below zero, not merely reached it.
    if (probe && m_ledgeTurnCooldown < 0.0f)
    {
        const Math::KyVector2 origin = m_drive.driving ? m_drive.position : at;
        const float side = direction == 1 ? -0.1f : 0.1f;
        // On foot the ground ahead is mostly the ground the agent's body
        // touches: its contacts are tried before the world's tree.
        const KyComponentCollision* collision = m_drive.driving ? nullptr : m_collision.Get(entity);
        const bool groundAhead = KyStateMachineUtils::ProbeSurfaceBeside(
            collision != nullptr ? collision->GetInterface().GetBody() : nullptr,
            Math::KyVector2(origin.x + side, origin.y - 0.1f), Math::KyVector2(origin.x + side, origin.y + 0.9f),
            kAiLedgeCategories, true, KyEntityHandle());
        if (!groundAhead)
        {
            m_ledgeTurnCooldown = kAiLedgeTurnCooldown;
            direction = direction == 1 ? 2 : 1;
            // The goal is moved 5 units to the other side, or the former one would lead the agent
            // back to the edge on the next tick.
            m_destination = Math::KyVector2(direction == 2 ? at.x + 5.0f : at.x - 5.0f, at.y);
            if (m_targetMode == 2)
                ResetIdleTime();
        }
    }
    m_ledgeTurnCooldown -= dt;

    int32_t roll = 0;
    if (m_rollPending)
    {
        // The roll is used up once it is read, so one choice gives at most one order.
        roll = m_rollRight ? 2 : 1;
        m_rollPending = false;
    }
    if (!m_shotThisTick)
        SendMove(direction, roll, hopBack);
    if (jumpNow)
        SendJump();
    m_lastX = at.x;
}

// Called by the query in CheckForRoll with a shape it found. It sends nothing itself: on a
// successful draw it marks a roll or a jump, with even odds, and UpdateMovement sends it later.
bool KyFbiAiComponent::CheckForRoll_FindShape(const KyEntityHandle& owner, b2Fixture* fixture,
                                              const KyCollisionSweep& sweep)
{
    (void)owner;
    (void)sweep;
    const KyFbiStateMachineComponent* machine = GetStateMachine();
    const KyEntity* entity = AiResolve(m_owner);
    if (machine == nullptr || entity == nullptr || fixture == nullptr)
        return false;
    const float c = std::clamp((machine->GetRollChance() + m_rollChanceBonus) / 100.0f, 0.0f, 1.0f);
    if (AiChance(c))
    {
        if (AiUnit() < 0.5f)
        {
            m_rollPending = true;
            Math::KyVector2 centre;
            const b2Vec2 mass = fixture->GetBody()->GetWorldCenter();
            // Box2D keeps the body's centre in physics units, so it is converted before being
            // compared with the entity's position.
            KyPhysicsUtils::FromPhysics(centre, Math::KyVector2(mass.x, mass.y));
            m_rollRight = centre.x > entity->GetPosition().x;
        }
        else
            m_jumpPending = true;
    }
    return false;
}

// The cooldown runs down first and blocks the search entirely; after it, searches are spaced by
// the roll check interval. The timer keeps falling while the agent is not ready for commands, so a
// search may run as soon as it is ready.
void KyFbiAiComponent::CheckForRoll(float dt)
{
    if (m_rollCooldown > 0.0f)
    {
        m_rollCooldown -= dt;
        return;
    }
    KyFbiStateMachineComponent* machine = GetStateMachine();
    const KyEntity* entity = AiResolve(m_owner);
    if (machine != nullptr && entity != nullptr && machine->IsReadyForCommand() && m_rollCheckTimer <= 0.0f)
    {
        m_rollCheckTimer = machine->GetRollCheckInterval();
        KyCollisionQueryShapesInRange query(AiPosition(*entity), machine->GetRollCheckRange());
        query.m_callback.Set<&KyFbiAiComponent::CheckForRoll_FindShape>(this);
        query.m_categoryFilter = kAiRollThreatCategory;
        query.RunQuery();
        // Only a chosen roll starts the cooldown; after a jump or a failed draw the next search
        // waits just for the interval.
        if (m_rollPending)
            m_rollCooldown = machine->GetRollCooldown();
        return;
    }
    m_rollCheckTimer -= dt;
}

// --- hacker -------------------------------------------------------------------------------

KyComponentBase* KyFbiHackerAiComponent::Create() { return new (std::nothrow) KyFbiHackerAiComponent(); }

KyComponentBase* KyFbiHackerAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// The base runs first because it records the home position that mode 2 patrols around. A later
// RequestSetEntityTarget still switches the hacker to mode 1.
void KyFbiHackerAiComponent::PostInitialize()
{
    KyFbiAiComponent::PostInitialize();
    SetTargetMode(2, KyEntityHandle());
}
