/*
 * Declares the objective instance that runs an item hunt as a small state machine, from waiting
 * for carriers to the item being acquired. The current step is kept in m_subState with its own
 * timer, and the private handlers cover spawning, the drop, the keycard throw, the compass and the
 * end. Keycard flight is worked out by a static helper that depends on its two points alone. The
 * getters only read stored state, so calling them never advances the objective.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

class KyEntity;
template <class T>
class KyEntityMessageReceiver;

// "obtainenemyitem": the AI director spawns enemies that carry an item; when
// the first carrier falls, a keycard is thrown from there towards the
// checkpoint, and taking it (or returning it to the checkpoint) wins. The host
// spawns, drops and decides; peers follow its snapshots.
class KyObtainEnemyItemGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    // The steps are numbered 0 to 3, while m_subState starts at -1, so a new instance is in none
    // of them until one is set.
    enum eSubState : int32_t
    {
        kWaitingForCarriers = 0,
        kCarriersAlive = 1,
        kItemDropped = 2,
        kItemAcquiredAtCheckpoint = 3,
    };
    static constexpr float kSpawnRetryTime = 2.0f;
    static constexpr float kFirstRethrowTime = 5.0f;
    static constexpr float kRethrowTime = 2.0f;
    static constexpr float kAcquiredTime = 1.0f;
    static constexpr float kKeycardApex = 8.0f;
    // Limits the length of the vector, not each axis: (24, 24) is about 33.9 long and so exceeds
    // 30, although both components are below it.
    static constexpr float kKeycardMaxImpulse = 30.0f;
    static constexpr int32_t kCheckpointLevelType = 2;

    struct Tracked
    {
        KyEntityHandle handle;
        bool landed = false;
    };

    KyObtainEnemyItemGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyObtainEnemyItemGameObjectiveInstance() override;

    // No semicolon follows the macro, so its expansion has to complete its own declarations.
    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool IsTargetOnScreen() override;

    // The launch impulse of a keycard from start to target: an arc whose top
    // is kKeycardApex above the target, no longer than kKeycardMaxImpulse.
    static Math::KyVector2 ComputeKeycardImpulse(const Math::KyVector2& start, const Math::KyVector2& target);

    KyEntityHandle GetReceiverHandle() const;
    int32_t GetSubState() const { return m_subState; }
    float GetSubStateTimer() const { return m_subStateTimer; }
    float GetTime() const { return m_time; }
    int32_t GetChosenRule() const { return m_chosenRule; }
    // Returns a reference to the member, so it must not outlive this instance; copy the vector to
    // keep the counts.
    const std::vector<int32_t>& GetSpawnCounts() const { return m_spawnCounts; }
    // Reports the size of m_tracked, not the separate m_trackedCount field.
    size_t GetTrackedCount() const { return m_tracked.size(); }
    int32_t GetKeycardsThrown() const { return m_keycardsThrown; }

private:
    void HandlePostTick(float dt, bool skip);
    bool SpawnEnemies();
    // The list comes by pointer, so unlike a reference it can be null as well as empty.
    void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned);
    void UpdateInfoBecauseEnemiesSpawned();
    void ConfigureSpawnedEntity(const KyEntityHandle& handle);
    void ThrowKeycard(Math::KyVector2 start, int32_t depth);
    void OnItemDropped(const Math::KyVector2& point);
    void UpdateCompass();
    void EndObjective();
    void MergeCarrierBounds(KyEntity* carrier);
    Math::KyVector2 CameraPosition() const;

    // A pointer to a type that is only forward declared here; code that dereferences or deletes it
    // needs the full template definition.
    KyEntityMessageReceiver<KyObtainEnemyItemGameObjectiveInstance>* m_receiver = nullptr;
    std::vector<KyStringFixed<64>> m_relevantRules;
    std::vector<KyStringFixed<64>> m_timerRules;
    std::vector<KyStringFixed<64>> m_buffs;
    std::vector<int32_t> m_spawnCounts;
    int32_t m_spawnRuleSetAction = -1;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_leftWall;
    KyStringFixed<64> m_rightWall;
    KyStringFixed<64> m_palette;
    float m_time = 0.0f;
    float m_minObjectDistance = 0.0f;
    float m_maxObjectDistance = 0.0f;
    float m_wallOffsetX = 0.0f;
    float m_highPoiPercent = 100.0f;
    int32_t m_hudStyle = 0;
    int32_t m_compassMode = 0;
    // Held as int32_t rather than eSubState, which lets it start at -1, outside the named steps.
    int32_t m_subState = -1;
    bool m_overrideTimer = false;
    bool m_arenaWalls = false;
    bool m_borderAdjustment = true;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    bool m_compassWaitForLanding = false;
    int32_t m_endBehavior = 0;
    // The template's "removebuffonend": undone on the carriers at the end.
    std::vector<KyStringFixed<64>> m_endBuffs;
    uint8_t m_flags = 0;
    int32_t m_trackedCount = 0;
    int32_t m_chosenRule = 0;
    float m_remainingTime = 0.0f;
    float m_healthRatio = 1.0f;
    float m_subStateTimer = 0.0f;
    KyCriticalSection m_itemLock;
    std::vector<Tracked> m_tracked;
    std::vector<KyHash> m_ruleInstances;
    // Starts with a small extent around zero, from -0.1 to 0.1, rather than as an empty box.
    float m_carrierBox[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
    int32_t m_keycardsThrown = 0;
};
