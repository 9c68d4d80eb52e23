#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyCompassTexts.h"
#include "game/objective/KyGameObjectiveInstance.h"

class KyEntity;
template <class T>
class KyEntityMessageReceiver;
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
class KyKillEnemyGroupGameObjectiveInstance : public KyGameObjectiveInstance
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
    static constexpr float kArrivalDistance = 1.5f;
    static constexpr float kArrivalTime = 4.0f;
    static constexpr float kKillGrace = 1.5f;
    static constexpr float kTimeSinceCap = 64.0f;
    static constexpr float kMinInaccessibleDelay = 1.0f / 256.0f;

    KyKillEnemyGroupGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyKillEnemyGroupGameObjectiveInstance() override;

    // The objective manager's factory for "killenemygroup".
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
    bool IsTargetOnScreen() override;

    // Counts the death of a member; false when the handle is no member.
    bool RecordMemberKilled(const KyEntityHandle& dead);
    // (off screen, counted) over the members that resolve.
    void CountMembersOffScreen(int32_t& offScreen, int32_t& counted);

    KyEntityHandle GetReceiverHandle() const;
    int32_t GetKillCount() const { return m_killCount; }
    int32_t GetGroupSize() const { return m_groupSize; }
    float GetTime() const { return m_time; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetInaccessibleDelay() const { return m_inaccessibleDelay; }
    float GetHealthShare() const { return m_healthShare; }
    uint8_t GetStateBits() const { return m_stateBits; }
    const std::vector<int32_t>& GetExpectedCounts() const { return m_expectedCounts; }
    const std::vector<KyEntityHandle>& GetMembers() const { return m_members; }
    const KyEntityHandle& GetTargetObject() const { return m_targetObject; }

private:
    void HandlePostTick(float dt, bool hold);
    bool SpawnGroup();
    bool GetGroupSpawnPosition(float& x, float& y);
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned, int32_t number);
    int32_t HandleEnemyDespawned(const KyEntityHandle& handle);
    int32_t HandleTrigger(KyEntityMessage& message);
    void SendTargetOrders();
    void UpdateCatchUp(float dt);
    void UpdateCompass();
    void UpdateInaccessibleTarget(float dt);
    void UpdateHealthShare();
    bool QueryOverrideTimer(float& remaining, float& total);
    void OnEnd();
    void SetupReplicatedEntity(const KyEntityHandle& handle);
    int32_t FindMember(const KyEntityHandle& handle) const;
    void MergeBounds(KyEntity* entity);
    void OnEntityRemoved(KyEntity* entity);
    bool HasTargetDistance() const { return m_minTargetDistance > 0.0f || m_maxTargetDistance > 0.0f; }
    bool HasObjectDistance() const { return m_minObjectDistance > 0.0f || m_maxObjectDistance > 0.0f; }

    KyEntityMessageReceiver<KyKillEnemyGroupGameObjectiveInstance>* m_receiver = nullptr;
    std::vector<KyStringFixed<64>> m_relevantRules;
    std::vector<KyStringFixed<64>> m_ambientRules;
    std::vector<KyStringFixed<64>> m_ambientTimerRules;
    std::vector<KyStringFixed<64>> m_buffs;
    std::vector<KyStringFixed<64>> m_endBuffs;
    KyStringFixed<64> m_targetTemplate;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_pluralLabel;
    KyStringFixed<64> m_leftWall;
    KyStringFixed<64> m_rightWall;
    KyStringFixed<64> m_overridePalette;
    KyStringFixed<64> m_spawnAtEntity;
    KyStringFixed<64> m_spawnAtClip;
    KyStringFixed<64> m_killBossAchievementId;
    float m_time = 0.0f;
    float m_minObjectDistance = 0.0f;
    float m_maxObjectDistance = 0.0f;
    float m_minTargetDistance = 0.0f;
    float m_maxTargetDistance = 0.0f;
    float m_catchUpDistance = 20.0f;
    float m_wallOffsetX = 0.0f;
    float m_highPoiPercent = 100.0f;
    float m_inaccessibleDelay = kMinInaccessibleDelay;
    float m_spawnAtOffsetX = 0.0f;
    float m_spawnAtOffsetY = 0.0f;
    int32_t m_hudStyle = 0;
    int32_t m_groupCompassMode = 0;
    bool m_allowRecycle = true;
    bool m_allowObjectiveRecycle = true;
    bool m_allowDespawn = true;
    int32_t m_inaccessibleTarget = -1;
    bool m_overrideTimer = false;
    bool m_arenaWalls = false;
    bool m_borderAdjustment = true;
    int32_t m_endBehavior = 0;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    uint8_t m_stateBits = 0;
    int32_t m_groupSize = 0;
    std::vector<int32_t> m_expectedCounts;
    float m_remainingTime = 0.0f;
    float m_proximityTime = 0.0f;
    float m_overrideTimerValue = -1.0f;
    float m_healthShare = 0.0f;
    float m_minHealthShare = 1.0f;
    uint8_t m_inaccessibleSide = 0;
    KyCriticalSection m_groupLock;
    int32_t m_killCount = 0;
    std::vector<KyEntityHandle> m_members;
    KyEntityHandle m_targetObject;
    std::vector<KyHash> m_ruleTimerIds;
    float m_timeSinceLocalKill = kTimeSinceCap;
    float m_inaccessibleTimer = 0.0f;
    std::vector<KyEntityHandle> m_awaitingTarget;
    // The members' graphic bounds around their own origin: min x, min y, max x, max y.
    float m_groupBounds[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
    bool m_removalListener = false;
};
