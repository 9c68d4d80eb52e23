#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Keeps its entity ("wraparound") inside the level: past the level's left or
// right edge it reappears one wrap width the other way, and more than 5 units
// below the level's bottom it is put back on the ground.
class KyWraparoundComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "wraparound";
    static constexpr float kBelowWorldMargin = 5.0f;

    explicit KyWraparoundComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // "PostTick" only.
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // One check against the level's range; false without camera, level or entity.
    bool Wrap();
    bool DetectsBelowWorld() const { return m_detectBelowWorld; }
    bool DetectsHorizontal() const { return m_detectHorizontal; }

private:
    bool m_detectBelowWorld = true;
    bool m_detectHorizontal = true;
};
