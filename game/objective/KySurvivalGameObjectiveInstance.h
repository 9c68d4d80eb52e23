#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

class KyEntity;
template <class T>
class KyEntityMessageReceiver;

// "survival": the players hold out for a time while the AI director sends
// the objective's spawn rules at them. The spawned enemies are tracked; with
// target distances a target entity is placed and the enemies walk to it,
// waiting for the players, and one staying there long enough wins it for
// the players. At the end the enemies are removed, released or sent away.
class KySurvivalGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    enum eStateBits : uint8_t
    {
        kBitTriggerRules = 0x01,
        kBitPrune = 0x02,
        kBitCreateWalls = 0x04,
        kBitLevelRunning = 0x08,
        kBitTimerRulesStarted = 0x10,
        kBitSendTargets = 0x20,
    };
    static constexpr float kArrivalDistance = 1.5f;
    static constexpr float kArrivalTime = 4.0f;

    KySurvivalGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KySurvivalGameObjectiveInstance() override;

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    // While one of the enemies it sends stands in the camera's view the
    // players see what to hold out against: no full-screen reminder.
    bool IsTargetOnScreen() override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    // True when the handle was tracked; its entry is emptied and pruned later.
    bool RemoveTrackedEntity(const KyEntityHandle& handle);

    KyEntityHandle GetReceiverHandle() const;
    float GetTime() const { return m_time; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetArrivalTime() const { return m_arrivalTime; }
    int32_t GetSpawnedCount() const { return m_spawnedCount; }
    uint8_t GetStateBits() const { return m_stateBits; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    size_t GetTrackedCount() const { return m_tracked.size(); }

private:
    void HandlePostTick(float dt, bool flag);
    bool TriggerSpawnRules();
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned);
    void SendTargets();
    void UpdateTargetApproach(float dt);
    void ApplyEntityTimerOverride();
    // Asks the tracked entities for a timer; false when none answered both values.
    bool QueryEntityTimer(float& remaining, float& total);
    void UpdateCompass();
    void ReleaseObjectiveEntities();
    void OnEntityRemoved(KyEntity* entity);
    bool HasTargetDistance() const { return m_minTargetDistance > 0.0f || m_maxTargetDistance > 0.0f; }
    bool HasObjectDistance() const { return m_minObjectDistance > 0.0f || m_maxObjectDistance > 0.0f; }

    KyEntityMessageReceiver<KySurvivalGameObjectiveInstance>* m_receiver = nullptr;
    std::vector<KyStringFixed<64>> m_relevantRules;
    std::vector<KyStringFixed<64>> m_timerRules;
    KyStringFixed<64> m_targetObject;
    KyStringFixed<64> m_label;
    KyStringFixed<64> m_leftWall;
    KyStringFixed<64> m_rightWall;
    float m_time = 0.0f;
    float m_minObjectDistance = 0.0f;
    float m_maxObjectDistance = 0.0f;
    float m_minTargetDistance = 0.0f;
    float m_maxTargetDistance = 0.0f;
    float m_catchUpDistance = 20.0f;
    float m_wallOffsetX = 0.0f;
    float m_highPoiPercent = 100.0f;
    float m_triggerInterval = 0.0f;
    int32_t m_compassMode = 0;
    int32_t m_hudStyle = 0;
    bool m_inaccessibleTarget = false;
    bool m_overrideTimer = false;
    bool m_arenaWalls = false;
    bool m_utilizeEntityTimer = false;
    bool m_borderAdjustment = true;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    int32_t m_endBehavior = 0;
    uint8_t m_stateBits = 0;
    int32_t m_spawnedCount = 0;
    float m_remainingTime = 0.0f;
    float m_arrivalTime = 0.0f;
    float m_retriggerCountdown = 0.0f;
    KyCriticalSection m_survivalLock;
    std::vector<KyEntityHandle> m_tracked;
    // The template's "removebuffonend": undone on the tracked enemies at the end.
    std::vector<KyStringFixed<64>> m_endBuffs;
    KyEntityHandle m_target;
    std::vector<KyHash> m_ruleInstances;
    bool m_removalListener = false;
};
