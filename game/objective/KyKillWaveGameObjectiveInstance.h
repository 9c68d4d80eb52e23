#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyEnemyTargetGameObjectiveInstance.h"

class KyEntity;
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
class KyKillWaveGameObjectiveInstance : public KyEnemyTargetGameObjectiveInstance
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

    // One spawn request the objective will make: the rule, how many enemies
    // it brings and what each counts.
    struct WaveRecord
    {
        KyStringFixed<64> rule;
        uint32_t count = 0;
        float slot = 1.0f;
    };

    KyKillWaveGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);

    // The objective manager's factory for "killwave".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    void Tick(float dt) override;
    void Begin() override;
    void FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display) override;
    void ToSnapshot(KyOutputStream& stream, uint32_t flags) override;
    void FromSnapshot(uint8_t result, KyInputStream& stream) override;
    void CalculateInterestPoints() override;
    // While a wave enemy stands in the camera's view the players see what to
    // fight: no full-screen reminder.
    bool IsTargetOnScreen() override;

    // Counts a death; true when it concerned the objective.
    bool MarkEntityKilled(const KyEntityHandle& dead);

    float GetKillCount() const { return m_killCount; }
    float GetEnemiesRemaining() const { return m_enemiesRemaining; }
    float GetEnemiesToKill() const { return m_enemiesToKill; }
    float GetWaveTimer() const { return m_waveTimer; }
    uint32_t GetWavesTriggered() const { return m_wavesTriggered; }
    const std::vector<int32_t>& GetChosenRules() const { return m_chosenRules; }
    const std::vector<int32_t>& GetWaveEnemyCounts() const { return m_waveEnemyCounts; }
    const std::vector<WaveRecord>& GetWaveRecords() const { return m_waveRecords; }
    const std::vector<KyEntityHandle>& GetWaveEntities() const { return m_enemies; }

private:
    void HandlePostTick(float dt, bool hold) override;
    bool CountKill(const KyEntityHandle& dead) override { return MarkEntityKilled(dead); }
    int32_t HandleTrigger(KyEntityMessage& message) override;
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned, int32_t number) override;
    int32_t HandleEnemyDespawned(const KyEntityHandle& handle) override;
    void ReleaseEnemy(const KyEntityHandle& handle) override;
    void OnEntityRemoved(KyEntity* entity) override;
    bool TriggerWave();
    bool RequestWave(const WaveRecord& record);
    void GiveOrders();
    void UpdateCompass();
    // The counted value of a dead wave enemy in random mode.
    float SlotValue(const KyEntityHandle& dead) const;

    std::vector<KyStringFixed<64>> m_ambientRules;
    std::vector<int32_t> m_waveEnemyCounts;
    std::vector<int32_t> m_chosenRules;
    int32_t m_spawnRuleSetAction = -1;
    float m_triggerInterval = 5.0f;
    float m_enemiesToKill = 0.0f;
    uint32_t m_waveCount = 1;
    uint32_t m_wavesTriggered = 0;
    bool m_inaccessibleTarget = false;
    bool m_triggerOnSpawnedEnemyDeath = false;
    bool m_countNormalEnemies = false;
    bool m_randomMode = true;
    float m_waveTimer = 0.0f;
    std::vector<WaveRecord> m_waveRecords;
    float m_killCount = 0.0f;
    float m_enemiesRemaining = 0.0f;
};
