#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// On the level's utility entity: the height of the topmost surface sampled
// across the level once per level load ("InformLevelLoaded"), and the highest
// sample inside an x window. Answers "QueryLevelPoiTracker" with itself.
class KyLevelPoiTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelpoitracker";
    static constexpr int32_t kMaxSamples = 600;

    explicit KyLevelPoiTrackerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyLevelPoiTrackerComponent() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Rebuilds the table: one ray per world unit of width (1 to 600 samples),
    // without physics or level range no table.
    void BuildSamples();
    // The highest (smallest y) sample in [minX, maxX], wrapping at the level's
    // right end; false while no table is built.
    bool FindHighestPoint(float minX, float maxX, float& outX, float& outY) const;

    int32_t GetSampleCount() const { return m_sampleCount; }
    float GetSampleStep() const { return m_sampleStep; }
    const float* GetSamples() const { return m_samples; }

    // The tracker of the current level through "QueryLevelPoiTracker"; null (logged) when none answers.
    static KyLevelPoiTrackerComponent* Find();

private:
    void ReleaseSamples();

    float m_levelLeft = 0.0f;
    float m_levelWidth = 0.0f;
    float m_sampleStep = 0.0f;
    int32_t m_sampleCount = 0;
    float* m_samples = nullptr;
};
