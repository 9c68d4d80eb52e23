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
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
}

// "killwave": the players beat a number of enemy waves that the AI director
// spawns from named spawn rules. The waves come on a timer, or at once when
// the waves so far are killed; despawned wave enemies are replaced; the
// objective succeeds once every wave was sent and nothing is left to kill.
// Optional: a time limit, a target object the waves walk to (one entering its
// trigger fails the objective, one staying near it succeeds it) or an
// unreachable target the waves face.
class KyKillWaveGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    enum eStateBits : uint8_t
    {
        kBitWaveDue = 0x01,
        kBitPurge = 0x02,
        kBitCreateWalls = 0x04,
        kBitLevelStarted = 0x08,
        kBitAmbientStarted = 0x10,
        kBitHasEntities = 0x20,
        kBitNewWaveOrders = 0x40,
    };
    static constexpr float kRetryDelay = 0.25f;
    static constexpr float kArrivalDistance = 1.5f;
    static constexpr float kArrivalTime = 4.0f;
    static constexpr float kKillGrace = 1.5f;
    static constexpr float kTimeSinceCap = 64.0f;

    // One spawn request the objective will make: the rule, how many enemies
    // it brings and what each counts.
    struct WaveRecord
    {
        KyStringFixed<64> rule;
        uint32_t count = 0;
        float slot = 1.0f;
    };

    KyKillWaveGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyKillWaveGameObjectiveInstance() override;

    // The objective manager's factory for "killwave".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    void Tick(float dt) override;
    void Begin() override;
    void Succeed() override;
    void Fail() override;
    void Cancel() override;
    void FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display) override;
    void ToSnapshot(KyOutputStream& stream, uint32_t flags) override;
    void FromSnapshot(uint8_t result, KyInputStream& stream) override;
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    // Counts a death; true when it concerned the objective.
    bool MarkEntityKilled(const KyEntityHandle& dead);

    KyEntityHandle GetReceiverHandle() const;
    float GetKillCount() const { return m_killCount; }
    float GetEnemiesRemaining() const { return m_enemiesRemaining; }
    float GetEnemiesToKill() const { return m_enemiesToKill; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetTime() const { return m_time; }
    float GetWaveTimer() const { return m_waveTimer; }
    uint32_t GetWavesTriggered() const { return m_wavesTriggered; }
    uint8_t GetStateBits() const { return m_stateBits; }
    const std::vector<int32_t>& GetChosenRules() const { return m_chosenRules; }
    const std::vector<int32_t>& GetWaveEnemyCounts() const { return m_waveEnemyCounts; }
    const std::vector<WaveRecord>& GetWaveRecords() const { return m_waveRecords; }
    const std::vector<KyEntityHandle>& GetWaveEntities() const { return m_waveEntities; }
    const KyEntityHandle& GetTargetObject() const { return m_targetObject; }

private:
    void HandlePostTick(float dt, bool hold);
    bool TriggerWave();
    bool RequestWave(const WaveRecord& record);
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned);
    int32_t HandleEnemyDespawned(const KyEntityHandle& handle);
    int32_t HandleTrigger(KyEntityMessage& message);
    void GiveOrders();
    void UpdateCatchUp(float dt);
    void UpdateCompass();
    void OnEnd();
    void SetupReplicatedEntity(const KyEntityHandle& handle);
    int32_t FindWaveEntity(const KyEntityHandle& handle) const;
    // The counted value of a dead wave enemy in random mode.
    float SlotValue(const KyEntityHandle& dead) const;
    void OnEntityRemoved(KyEntity* entity);
    bool HasTargetDistance() const { return m_minTargetDistance > 0.0f || m_maxTargetDistance > 0.0f; }
    bool HasObjectDistance() const { return m_minObjectDistance > 0.0f || m_maxObjectDistance > 0.0f; }

    KyEntityMessageReceiver<KyKillWaveGameObjectiveInstance>* m_receiver = nullptr;
    std::vector<KyStringFixed<64>> m_relevantRules;
    std::vector<KyStringFixed<64>> m_ambientRules;
    std::vector<int32_t> m_waveEnemyCounts;
    std::vector<int32_t> m_chosenRules;
    int32_t m_spawnRuleSetAction = -1;
    KyStringFixed<64> m_targetTemplate;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_pluralLabel;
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
    float m_triggerInterval = 5.0f;
    float m_enemiesToKill = 0.0f;
    int32_t m_hudStyle = 0;
    int32_t m_waveCompassMode = 0;
    uint32_t m_waveCount = 1;
    uint32_t m_wavesTriggered = 0;
    bool m_inaccessibleTarget = false;
    bool m_overrideTimer = false;
    bool m_arenaWalls = false;
    bool m_triggerOnSpawnedEnemyDeath = false;
    bool m_countNormalEnemies = false;
    bool m_randomMode = true;
    bool m_borderAdjustment = true;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    int32_t m_endBehavior = 0;
    uint8_t m_stateBits = 0;
    float m_remainingTime = 0.0f;
    float m_proximityTime = 0.0f;
    float m_waveTimer = 0.0f;
    std::vector<WaveRecord> m_waveRecords;
    KyCriticalSection m_waveLock;
    float m_killCount = 0.0f;
    float m_enemiesRemaining = 0.0f;
    std::vector<KyEntityHandle> m_waveEntities;
    KyEntityHandle m_targetObject;
    std::vector<KyHash> m_ruleTimerIds;
    float m_timeSinceLocalKill = kTimeSinceCap;
    bool m_removalListener = false;
};
