#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

// Straight-line movement ("generalmovement"): switches gravity off for the
// entity's body and moves it along a fixed direction at a set speed, mirrored
// by the entity's facing (the sign of its horizontal scale). Messages change
// the speed at once ("GeneralMovement.SetConstantSpeed") or let it approach a
// target speed with an acceleration ("GeneralMovement.SetAccelerationTowardsSpeed").
class KyGeneralMovementComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "generalmovement";

    explicit KyGeneralMovementComponent(int32_t priority = 0);
    ~KyGeneralMovementComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then "initialvelocity" with "relativedir" (x, y;
    // normalised) and "speed".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    const Math::KyVector2& GetDirection() const { return m_direction; }
    float GetSpeed() const { return m_speed; }
    bool IsAccelerating() const { return m_accelerating; }
    float GetTargetSpeed() const { return m_targetSpeed; }

private:
    void ApplyConstantSpeed(float speed);
    void Accelerate();

    Math::KyVector2 m_direction;
    float m_speed = 0.0f;
    Math::KyVector2 m_currentDirection;
    bool m_accelerating = false;
    float m_acceleration = 0.0f;
    bool m_targetSet = false;
    float m_targetSpeed = 0.0f;
    float m_lastDt = 0.0f;
    bool m_subscribed = false;
};
