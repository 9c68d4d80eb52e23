#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Removes its entity ("lifetime") after a number of seconds of unpaused play,
// counted down on "PostTick".
class KyLifeTimeComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "lifetime";

    explicit KyLifeTimeComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields and the lifetime.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // The "lifetime" child only when it is not 0.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "PostTick": unless paused, counts down and destroys the entity at 0.
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void SetLifetime(float seconds) { m_lifetime = seconds; }
    float GetLifetime() const { return m_lifetime; }

private:
    float m_lifetime = 0.0f;
};
