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

// "killenemygroup": the players kill one group of enemies that the AI
// director spawns for the objective (a boss group included). The group is
// requested once, kept from despawning, recycling and retreating while the
// objective runs, its despawned members are replaced, and the objective
// succeeds when the whole group is dead. Optional: a time limit (own or the
// members'), a target object the group walks to (a member entering its
// trigger fails the objective, one staying near it succeeds it) or an
// unreachable target the group faces.
class KyKillEnemyGroupGameObjectiveInstance : public KyEnemyTargetGameObjectiveInstance
{
public:
    enum eStateBits : uint8_t
    {
        kBitGroupDue = 0x01,
        kBitLevelStarted = 0x02,
        kBitTargetOrderDue = 0x04,
        kBitAnnounced = 0x08,
        kBitArrived = 0x10,
        kBitPurge = 0x20,
        kBitRequested = 0x40,
    };
    static constexpr float kMinInaccessibleDelay = 1.0f / 256.0f;

    KyKillEnemyGroupGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);

    // The objective manager's factory for "killenemygroup".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    void Tick(float dt) override;
    void Begin() override;
    void Succeed() override;
    void FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display) override;
    void ToSnapshot(KyOutputStream& stream, uint32_t flags) override;
    void FromSnapshot(uint8_t result, KyInputStream& stream) override;
    void CalculateInterestPoints() override;
    bool IsTargetOnScreen() override;

    // Counts the death of a member; false when the handle is no member.
    bool RecordMemberKilled(const KyEntityHandle& dead);
    // (off screen, counted) over the members that resolve.
    void CountMembersOffScreen(int32_t& offScreen, int32_t& counted);

    int32_t GetKillCount() const { return m_killCount; }
    int32_t GetGroupSize() const { return m_groupSize; }
    float GetInaccessibleDelay() const { return m_inaccessibleDelay; }
    float GetHealthShare() const { return m_healthShare; }
    const std::vector<int32_t>& GetExpectedCounts() const { return m_expectedCounts; }
    const std::vector<KyEntityHandle>& GetMembers() const { return m_enemies; }

private:
    void HandlePostTick(float dt, bool hold) override;
    bool CountKill(const KyEntityHandle& dead) override { return RecordMemberKilled(dead); }
    int32_t HandleTrigger(KyEntityMessage& message) override;
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned, int32_t number) override;
    int32_t HandleEnemyDespawned(const KyEntityHandle& handle) override;
    void OnEnemyAdded(const KyEntityHandle& handle) override { MergeBounds(handle.Get()); }
    void ReleaseEnemy(const KyEntityHandle& handle) override;
    void OnEntityRemoved(KyEntity* entity) override;
    bool SpawnGroup();
    bool GetGroupSpawnPosition(float& x, float& y);
    void SendTargetOrders();
    void UpdateCompass();
    void UpdateInaccessibleTarget(float dt);
    void UpdateHealthShare();
    bool QueryOverrideTimer(float& remaining, float& total);
    void MergeBounds(KyEntity* entity);

    std::vector<KyStringFixed<64>> m_ambientRules;
    std::vector<KyStringFixed<64>> m_ambientTimerRules;
    std::vector<KyStringFixed<64>> m_buffs;
    std::vector<KyStringFixed<64>> m_endBuffs;
    KyStringFixed<64> m_overridePalette;
    KyStringFixed<64> m_spawnAtEntity;
    KyStringFixed<64> m_spawnAtClip;
    KyStringFixed<64> m_killBossAchievementId;
    float m_inaccessibleDelay = kMinInaccessibleDelay;
    float m_spawnAtOffsetX = 0.0f;
    float m_spawnAtOffsetY = 0.0f;
    bool m_allowRecycle = true;
    bool m_allowObjectiveRecycle = true;
    bool m_allowDespawn = true;
    int32_t m_inaccessibleTarget = -1;
    int32_t m_groupSize = 0;
    std::vector<int32_t> m_expectedCounts;
    float m_overrideTimerValue = -1.0f;
    float m_healthShare = 0.0f;
    float m_minHealthShare = 1.0f;
    uint8_t m_inaccessibleSide = 0;
    int32_t m_killCount = 0;
    float m_inaccessibleTimer = 0.0f;
    std::vector<KyEntityHandle> m_awaitingTarget;
    // The members' graphic bounds around their own origin: min x, min y, max x, max y.
    float m_groupBounds[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
};
