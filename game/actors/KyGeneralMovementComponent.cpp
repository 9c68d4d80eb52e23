/*
 * Drives an entity's collision body along a configured unit direction. ReadXml fixes direction and
 * speed, PostInitialize prepares the body and applies that speed, and from then on messages either
 * set a new velocity at once or arm an acceleration that PostTick works off step by step. Both
 * ways share m_currentDirection, which ApplyConstantSpeed stores and Accelerate reads, so the
 * initial apply has to come first.
 */
#include "game/actors/KyGeneralMovementComponent.h"

#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterCombat_local.h"

KY_DEFINE_TYPE_RECORD(KyGeneralMovementComponent, KyComponentBase::GetStaticType())

namespace KyGeneralMovementLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgSetConstantSpeed = KyHash::Compute("GeneralMovement.SetConstantSpeed");
constexpr uint32_t kMsgSetAcceleration = KyHash::Compute("GeneralMovement.SetAccelerationTowardsSpeed");

// The two floats of "SetAccelerationTowardsSpeed": acceleration, target speed.
struct AccelerationRequest
{
    float acceleration = 0.0f;
    float targetSpeed = 0.0f;
};
}  // namespace KyGeneralMovementLocal

KyGeneralMovementComponent::KyGeneralMovementComponent(int32_t priority) : KyComponentBase(priority)
{
    // Movement is advanced from the PostTick message, so the component's own tick is not needed.
    SetTickEnabled(false);
}

KyGeneralMovementComponent::~KyGeneralMovementComponent() = default;

KyComponentBase* KyGeneralMovementComponent::Create() { return new (std::nothrow) KyGeneralMovementComponent(); }

KyComponentBase* KyGeneralMovementComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyGeneralMovementComponent*>(source);
        auto* to = static_cast<KyGeneralMovementComponent*>(copy);
        // Only direction and speed are copied; acceleration state, current direction and
        // subscription start fresh and are built up by PostInitialize and later messages.
        to->m_direction = from->m_direction;
        to->m_speed = from->m_speed;
    }
    return copy;
}

bool KyGeneralMovementComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* velocity = element->FirstChildElement("initialvelocity");
    if (velocity == nullptr)
        return true;
    // Direction used when "initialvelocity" is given without a usable "relativedir": along
    // positive x.
    m_direction = Math::KyVector2(1.0f, 0.0f);
    if (const tinyxml2::XMLElement* dir = velocity->FirstChildElement("relativedir"))
    {
        const tinyxml2::XMLElement* x = dir->FirstChildElement("x");
        const tinyxml2::XMLElement* y = dir->FirstChildElement("y");
        // One axis is enough, and the other then counts as zero: only y = 2 gives (0, 2), which is
        // normalised to (0, 1) below.
        if (x != nullptr || y != nullptr)
        {
            float vx = 0.0f;
            float vy = 0.0f;
            if (x != nullptr)
                KySerialize::FromXML(x, vx);
            if (y != nullptr)
                KySerialize::FromXML(y, vy);
            m_direction = Math::KyVector2(vx, vy);
        }
    }
    const float length = std::sqrt(m_direction.x * m_direction.x + m_direction.y * m_direction.y);
    // Normalising keeps "speed" the true speed: (3, 4) has length 5 and becomes (0.6, 0.8). A zero
    // vector is left alone to avoid dividing by zero, and such an entity gets no velocity.
    if (length > 0.0f)
        m_direction = Math::KyVector2(m_direction.x / length, m_direction.y / length);
    if (const tinyxml2::XMLElement* speed = velocity->FirstChildElement("speed"))
        KySerialize::FromXML(speed, m_speed);
    return true;
}

void KyGeneralMovementComponent::PostInitialize()
{
    KyEntity* entity = GetEntity();
    if (auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr)
    {
        // A straight flyer: no gravity, and the body keeps its rotation.
        // Its speeds are the collision's move and vertical speeds, which
        // only a body with character motion steps by.
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        collision->GetInterface().SetKeepRotation(true);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
    {
        entities->SubscribeToMsg(m_owner, KyGeneralMovementLocal::kMsgPostTick);
        m_subscribed = true;
    }
    // Comes after the body is set up, since the velocity is given to the collision component
    // prepared above.
    ApplyConstantSpeed(m_speed);
}

void KyGeneralMovementComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, KyGeneralMovementLocal::kMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Sets the velocity outright and remembers the direction for Accelerate. Without a collision
// component neither happens. m_speed is not touched, so GetSpeed keeps reporting the configured
// value.
void KyGeneralMovementComponent::ApplyConstantSpeed(float speed)
{
    KyEntity* entity = GetEntity();
    auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    // Facing left (a negative horizontal scale) mirrors the whole velocity.
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    // Example: direction (0.6, 0.8) at speed 100 gives (60, 80), or (-60, -80) when the horizontal
    // scale is negative.
    collision->SetMoveVelocity(Math::KyVector2(m_direction.x * speed * facing, m_direction.y * speed * facing));
    m_currentDirection = m_direction;
}

void KyGeneralMovementComponent::Accelerate()
{
    // Needs both a non-zero acceleration and a target from the acceleration message; until then
    // the velocity is left as last set.
    if (!m_accelerating || !m_targetSet)
        return;
    KyEntity* entity = GetEntity();
    auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    // The most each axis may change in this tick: an acceleration of 600 over 0.02 seconds gives a
    // step of 12. It is applied to the horizontal and vertical speeds separately.
    const float step = m_acceleration * m_lastDt;
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    collision->ApproachMoveSpeed(m_currentDirection.x * m_targetSpeed * facing, step);
    collision->ApproachVerticalSpeed(m_currentDirection.y * m_targetSpeed, step);
}

int32_t KyGeneralMovementComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case KyGeneralMovementLocal::kMsgPostTick:
        if (!m_owner.IsValid() || message.GetResult<bool>())
            return kMsgResultNotHandled;
        // Stored before Accelerate runs, because the step is computed from it.
        m_lastDt = message.GetArgument<float>();
        Accelerate();
        return kMsgResultHandled;
    case KyGeneralMovementLocal::kMsgSetConstantSpeed:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        ApplyConstantSpeed(message.GetArgument<float>());
        // A constant speed cancels a running acceleration; otherwise the next PostTick would pull
        // the body back towards the old target.
        m_accelerating = false;
        return kMsgResultHandled;
    case KyGeneralMovementLocal::kMsgSetAcceleration:
    {
        const float acceleration = message.GetArgument<float>();
        // Zero acceleration switches the approach off but keeps the previous m_acceleration value.
        // The target speed below is stored either way.
        m_accelerating = acceleration != 0.0f;
        if (m_accelerating)
            m_acceleration = acceleration;
        // The message carries its second input, the target speed, in the result slot.
        m_targetSpeed = message.GetResult<float>();
        m_targetSet = true;
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
