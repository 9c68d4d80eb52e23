#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyComponentBase.h"

// Shifts a background entity ("parallax") against the camera by a fraction of
// the camera's offset from the entity's own place, at most 4 units either way.
class KyParallaxComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "parallax";
    static constexpr float kMaxShift = 4.0f;

    explicit KyParallaxComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    // Places the entity against the active camera (nothing without one).
    void UpdateParallax();
    void SetMoveScale(float x, float y)
    {
        m_scaleX = x;
        m_scaleY = y;
    }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    float GetBaseX() const { return m_baseX; }

private:
    float m_scaleX = 0.0f;
    float m_scaleY = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_baseX = 0.0f;
    float m_baseY = 0.0f;
    bool m_initialised = false;
};
