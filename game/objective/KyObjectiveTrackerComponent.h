#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyGameObjectiveManager;

// On the level's utility entity: once the level has started, the host asks the
// objective manager for the playlist's next template and creates, activates
// and lets tick that first objective. The objective flow after it (intel,
// countdowns, extraction) and the tracker's network sync are not built yet.
class KyObjectiveTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "objectivetracker";

    explicit KyObjectiveTrackerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    void RemoveEntity() override;

    // Starts the first objective of the level when one is due; true when it was started.
    bool StartFirstObjective(KyGameObjectiveManager* manager);
    bool IsFirstObjectivePending() const { return m_firstObjectivePending != 0; }

private:
    void Subscribe(bool subscribe);

    uint8_t m_firstObjectivePending = 0;
};
