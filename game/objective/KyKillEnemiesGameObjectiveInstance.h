#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"

class KyEntity;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
}

// "killenemies": the players kill a number of enemies, with or without a time
// limit. On Begin the host triggers the template's ambient spawn rules; kills
// by players count (in tag mode only kills of the enemies the AI director
// tagged for the objective). The host succeeds it when a kill reaches the
// count and fails it when the time runs out; clients count their own kills
// and take the host's count once a local kill's grace time has passed.
class KyKillEnemiesGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    static constexpr float kTimeSinceCap = 64.0f;
    static constexpr float kKillGrace = 1.5f;

    KyKillEnemiesGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyKillEnemiesGameObjectiveInstance() override;

    // The objective manager's factory for "killenemies".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    int32_t HandleMessage(KyEntityMessage& message) override;

    // "UpdateStatsDeath": 1 counted (or refused as not a player's kill), 2
    // not active, 0 refused in tag mode.
    int32_t HandleUpdateStatsDeathMessage(KyEntityMessage& message);
    // "InformTaggedForObjective": 1 listed, 2 not concerned or already listed.
    int32_t HandleInformTaggedForObjectiveMessage(KyEntityMessage& message);

    uint32_t GetCount() const { return m_count; }
    uint32_t GetKills() const { return m_kills.load(); }
    float GetTime() const { return m_time; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetTimeSinceLocalKill() const { return m_timeSinceLocalKill; }
    bool IsTagMode() const { return m_tagEnemies; }
    bool IsTaggingRequested() const { return m_taggingRequested; }
    const std::vector<KyEntityHandle>& GetTaggedEnemies() const { return m_tagged; }
    const std::vector<KyHash>& GetSpawnRuleInstances() const { return m_ruleInstances; }

private:
    // Undoes what Begin started: tagging, the tagged enemies' marks and buffs,
    // the timer rule instances. Runs after every end, on every machine.
    void EndObjective();
    void OnEntityRemoved(KyEntity* entity);
    // In tag mode: whether the entity answers that it is one of the objective's targets.
    static bool IsObjectiveTarget(const KyEntityHandle& entity);

    uint32_t m_count = 0;
    float m_time = 0.0f;
    float m_tagChance = 0.0f;
    bool m_tagEnemies = false;
    KyStringFixed<64> m_tagPalette;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_pluralLabel;
    std::vector<KyHash> m_ruleInstances;
    std::vector<KyStringFixed<64>> m_tagBuffs;
    std::vector<KyStringFixed<64>> m_tagBuffsRemovedOnEnd;
    std::vector<KyStringFixed<64>> m_ambientRules;
    std::vector<KyStringFixed<64>> m_ambientRulesWithTimer;
    int32_t m_hudStyle = 0;
    std::atomic<uint32_t> m_kills{0};
    float m_remainingTime = 0.0f;
    bool m_taggingRequested = false;
    KyCriticalSection m_killLock;
    std::vector<KyEntityHandle> m_tagged;
    float m_timeSinceLocalKill = kTimeSinceCap;
    bool m_removalListener = false;
};
