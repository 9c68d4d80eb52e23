#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

class KyGameTimer;

// A one-shot countdown ("timer"): "time" seconds after PostInitialize it starts
// telling its own entity "timeExpire" with its "label", once on every unpaused,
// uncovered "PostTick" from then on, until the entity goes.
class KyTimerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "timer";

    explicit KyTimerComponent(int32_t priority = 0);
    ~KyTimerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, time and label.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Replaces a held countdown by a new running one of that many seconds.
    void StartTimer(float seconds);

    bool HasFired() const { return m_fired; }
    float GetTime() const { return m_time; }
    const KyStringFixed<64>& GetLabel() const { return m_label; }
    const KyGameTimer* GetTimer() const { return m_timer.Get(); }

private:
    static void OnExpired(void* userData);
    void ReleaseTimer();

    bool m_fired = false;
    float m_time = 0.0f;
    KyStringFixed<64> m_label;
    KySmartPointer<KyGameTimer> m_timer;
};
