#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// "triggertoremovecomponent": once enabled by "EnableTriggerToRemoveCheck",
// removes its own entity on the next uncovered "PostTick" after the entity
// named "entityname" (exact bytes) has entered one of its triggers.
class KyTriggerToRemoveComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "triggertoremovecomponent";

    explicit KyTriggerToRemoveComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    const KyStringFixed<64>& GetEntityName() const { return m_entityName; }
    bool IsEnabled() const { return m_enabled; }
    bool IsTriggered() const { return m_triggered; }

private:
    bool m_enabled = false;
    bool m_triggered = false;
    KyStringFixed<64> m_entityName;
};
