#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// Pushes the entities inside its entity's trigger area, or standing on its
// trigger-material volumes, along a fixed direction ("pushvector"). The push
// ramps from 0 to its full magnitude over a ramp time that each pushed entity
// accumulates on its own. The pushed-entity list has its own lock: touches
// arrive from the physics step, triggers and ticks from message delivery.
class KyPushVectorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "pushvector";
    static constexpr float kDefaultDirection = -90.0f;
    enum EntryState : int32_t
    {
        kInsideTrigger = 0,  // kept until the entity leaves the trigger
        kTouched = 1,        // touched a volume since the last push
        kPushed = 2,         // pushed, waiting for the next touch
    };
    struct Entry
    {
        KyEntityHandle entity;
        float elapsed = 0.0f;
        int32_t state = kInsideTrigger;
    };

    explicit KyPushVectorComponent(int32_t priority = 0);
    ~KyPushVectorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // One push pass over the entries (an unpaused "PostTick").
    void PushPass(float dt);

    float GetDirection() const { return m_direction; }
    float GetMagnitude() const { return m_magnitude; }
    float GetRampTime() const { return m_rampTime; }
    std::vector<Entry> GetEntries();

private:
    Entry* FindEntry(const KyEntityHandle& entity);

    KyCriticalSection m_lock;
    std::vector<Entry> m_entries;  // insertion order
    float m_direction = kDefaultDirection;
    float m_magnitude = 0.0f;
    float m_rampTime = 0.0f;
};
