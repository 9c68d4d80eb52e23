/*
 * Flies a drone along a closed path and gives it a minimal state machine. SetUpPath draws a centre
 * and a start angle, the creation data carries them to other peers, and each Tick turns the
 * level's play time into a point on the path and asks the collision component for the velocity
 * that leads there. Position is therefore computed on each peer and not sent. The second component
 * only holds a spawn and a fly state and answers one query; it takes no part in the movement.
 */
#include "game/actors/machines/KyDroneAiComponent.h"

#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyDroneAiComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyDroneStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kDroneQueryCompass = KyHash::Compute("QueryOverrideCompassTargetWorldPosition");
constexpr uint32_t kDroneQueryStationary = KyHash::Compute("QueryStationary");
constexpr float kDroneTwoPi = 6.2831855f;
// The ToSnapshot mode in which the path is written; in other modes the drone's path component
// writes nothing.
constexpr int32_t kDroneCreationData = 2;
}  // namespace

// --- the path -------------------------------------------------------------------------------

KyDroneAiComponent::KyDroneAiComponent() : KyComponentBase(0) {}

KyDroneAiComponent::~KyDroneAiComponent() = default;

KyComponentBase* KyDroneAiComponent::Create() { return new (std::nothrow) KyDroneAiComponent(); }

KyComponentBase* KyDroneAiComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* made = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (made != nullptr)
    {
        auto* to = static_cast<KyDroneAiComponent*>(made);
        // Only the four tuned values are copied here. The centre and the phase belong to the
        // single drone and are drawn by SetUpPath.
        const auto* from = static_cast<const KyDroneAiComponent*>(source);
        to->m_pathSpeed = from->m_pathSpeed;
        to->m_pathSize = from->m_pathSize;
        to->m_minHeight = from->m_minHeight;
        to->m_maxHeight = from->m_maxHeight;
    }
    return made;
}

bool KyDroneAiComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Without an element the defaults stay in place, and that still counts as success.
    if (element == nullptr)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "pathspeed", m_pathSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "pathsize", m_pathSize);
    KyStateMachineUtils::ReadXmlFloat(element, "minheight", m_minHeight);
    KyStateMachineUtils::ReadXmlFloat(element, "maxheight", m_maxHeight);
    return true;
}

void KyDroneAiComponent::PathPoint(float centreX, float centreY, float size, float angle, float& x, float& y)
{
    // The product of sine and cosine is half the sine of the doubled angle, hence the sideways
    // swing at twice the rate. For size 2 and an angle of a quarter of pi, the point lies 0.75
    // beside the centre and about 1.41 below it.
    x = centreX + 0.75f * size * std::sin(angle) * std::cos(angle);
    y = centreY + size * std::sin(angle);
}

void KyDroneAiComponent::SetUpPath(float x, float y, float ground)
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    // Where the ray finds no ground, the height is measured from the drone's own y.
    const float g = ground == KyGameCollisionUtil::kNoHeight ? y : ground;
    float height = m_minHeight;
    // Equal bounds skip this draw, so SetUpPath takes either one or two numbers from the
    // generator. The height is drawn before the phase, and changing that order changes the paths a
    // given seed yields.
    if (m_minHeight != m_maxHeight)
        height = m_minHeight + (m_maxHeight - m_minHeight) * random->RandUnit();
    m_centreX = x;
    // Heights grow downwards, so the height is subtracted: ground at 20 and a height of 5 give a
    // centre at 15. With a path size of 2 the drone then swings between 13 and 17.
    m_centreY = g - height;
    m_phase = kDroneTwoPi * random->RandUnit();
}

void KyDroneAiComponent::PostInitialize()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // Not pulled down: the drone moves by the velocity its path asks for,
    // and every peer flies it itself rather than following snapshots.
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
    {
        collision->m_gravityEnabled = false;
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->m_snapshotEnabled = false;
    }
    entity->SetAutoSyncPosition(false);
    const float x = entity->GetPosition().x;
    // The path drawn here is this peer's own; one that FromSnapshot accepts replaces its centre
    // and phase.
    SetUpPath(x, entity->GetPosition().y, KyGameCollisionUtil::CastVerticalRayFromBottom(x));
}

void KyDroneAiComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    // Written this way round to turn away a dt that is not a number as well as zero and negative
    // ones, since dt is a divisor below.
    if (entity == nullptr || !(dt > 0.0f))
        return;
    // The angle is worked out afresh from the play time and not summed up tick by tick, so missed
    // or uneven ticks leave no lasting drift between peers. At a speed of 1.5 one round takes
    // about 4.2 s.
    const float angle = KyLevelUtils::GetLevelPlayTime() * m_pathSpeed + m_phase;
    float x = 0.0f, y = 0.0f;
    PathPoint(m_centreX, m_centreY, m_pathSize, angle, x, y);
    Math::KyVector2 d(x - entity->GetPosition().x, y - entity->GetPosition().y);
    // In a level with a width the sideways distance is taken across the seam where that is
    // shorter: between 0 and 100, going from 99 to 1 is a step of 2 and not of -98.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f)
        d.x = KyMathUtils::WrappedDelta(entity->GetPosition().x, x, range->m_left, range->m_right);
    // The clamp limits the step, not the speed, so it must come before the division by dt. A drone
    // 3 units off its path needs about ten ticks to catch up; at 0.05 s a tick its top speed is
    // 6.25.
    d.ClampLength(kMaxStep);
    m_lastVelocityX = d.x / dt;
    m_lastVelocityY = d.y / dt;
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        collision->SetMoveVelocity(Math::KyVector2(m_lastVelocityX, m_lastVelocityY));
}

int32_t KyDroneAiComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kDroneQueryCompass)
        return KyComponentBase::HandleMessage(message);
    // The compass points at the path's centre, not at the drone itself.
    if (Math::KyVector3* out = message.GetArgument<Math::KyVector3*>())
        *out = Math::KyVector3(m_centreX, m_centreY, 0.0f);
    // Answered as handled even when the argument is null and nothing could be written.
    return kMsgResultHandled;
}

bool KyDroneAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != kDroneCreationData)
    {
        (void)stream;
        return false;
    }
    // The floats travel as their raw bits, so every peer computes with exactly the same values.
    // FromSnapshot must read them in this order.
    stream.WriteU32(std::bit_cast<uint32_t>(m_centreX));
    stream.WriteU32(std::bit_cast<uint32_t>(m_centreY));
    stream.WriteU32(std::bit_cast<uint32_t>(m_phase));
    return true;
}

bool KyDroneAiComponent::FromSnapshot(KyInputStream& stream)
{
    // All three values are read before any is checked, and the members change only after the
    // check, so a refused path leaves the old one whole.
    const float x = std::bit_cast<float>(stream.ReadU32());
    const float y = std::bit_cast<float>(stream.ReadU32());
    const float phase = std::bit_cast<float>(stream.ReadU32());
    // Another machine's numbers: a path that is not a number is not taken.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(phase))
        return false;
    m_centreX = x;
    m_centreY = y;
    m_phase = phase;
    return true;
}

// --- the body -------------------------------------------------------------------------------

class KyDroneStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyStateStack& stack) : m_stack(stack) {}

protected:
    KyStateStack& m_stack;
};

class KyDroneStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        // Spawning has no work of its own: entering the state already asks for the fly state.
        KyStateMachineUtils::GotoState(m_stack, "FlyState");
    }
};

// Empty on purpose as a place to rest: the flying itself is done by KyDroneAiComponent's Tick.
class KyDroneStateMachineComponent::StateFly : public StateBase
{
public:
    using StateBase::StateBase;
};

class KyDroneStateMachineComponent::States : public KyStateStack
{
};

KyDroneStateMachineComponent::KyDroneStateMachineComponent() : KyComponentBase(0) {}

// The component owns its stack. The destructor has to stand below the definition of States,
// because the header only declares that class.
KyDroneStateMachineComponent::~KyDroneStateMachineComponent() { delete m_states; }

KyComponentBase* KyDroneStateMachineComponent::Create() { return new (std::nothrow) KyDroneStateMachineComponent(); }

KyComponentBase* KyDroneStateMachineComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyDroneStateMachineComponent::PostInitialize()
{
    // A second call keeps the stack that is already running.
    if (m_states != nullptr)
        return;
    m_states = new (std::nothrow) States();
    if (m_states == nullptr)
        return;
    // Each state keeps a reference to the stack, so it must not outlive it. Both states are added
    // before the first change, as the spawn state names the fly state on entry.
    m_states->AddState("SpawnState", new StateSpawn(*m_states));
    m_states->AddState("FlyState", new StateFly(*m_states));
    m_states->ChangeState("SpawnState", 0.0f, true);
}

const char* KyDroneStateMachineComponent::GetTopStateName() const
{
    // Null until PostInitialize has made the stack, and also if there was no memory for it.
    return m_states != nullptr ? m_states->GetTopStateName() : nullptr;
}

int32_t KyDroneStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kDroneQueryStationary)
        return KyComponentBase::HandleMessage(message);
    message.SetArgument(false);
    return kMsgResultHandled;
}

KY_DEFINE_HANDLED_MESSAGES(KyDroneStateMachineComponent, kDroneQueryStationary)

bool KyDroneStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)stream;
    (void)mode;
    // Nothing is written to the stream; the answer depends only on the component having a serial
    // and an entity.
    return GetSerial() != 0 && GetEntity() != nullptr;
}
