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
class KyEntityMgr;
class KyEnemyTargetGameObjectiveTemplate;
struct spawnEnemyCategoryWithBuffAndPalette;
template <class T>
class KyEntityMessageReceiver;

// What the objectives over enemies that the AI director spawns for them
// share: the message receiver the director and the enemies answer to, the
// enemies under their lock, the optional target object the enemies walk to
// (one entering its trigger fails the objective, one staying near it succeeds
// it), the messages they handle alike and the end: the enemies removed,
// released or sent away, the target removed, the compass hidden, the timed
// rules and the arena walls gone. Each kind counts kills its own way.
class KyEnemyTargetGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    static constexpr float kArrivalDistance = 1.5f;
    static constexpr float kArrivalTime = 4.0f;
    static constexpr float kKillGrace = 1.5f;
    static constexpr float kTimeSinceCap = 64.0f;

    ~KyEnemyTargetGameObjectiveInstance() override;

    void Succeed() override;
    void Fail() override;
    void Cancel() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    KyEntityHandle GetReceiverHandle() const;
    float GetTime() const { return m_time; }
    float GetRemainingTime() const { return m_remainingTime; }
    uint8_t GetStateBits() const { return m_stateBits; }
    const KyEntityHandle& GetTargetObject() const { return m_targetObject; }

protected:
    // levelStartedBit: the state bit that "LevelStart" sets and "LevelEnd" clears.
    KyEnemyTargetGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, uint8_t levelStartedBit);

    // The values every enemy-target template gives, the time excepted; an
    // unreachable target keeps no target distances.
    void ReadEnemyTarget(const KyEnemyTargetGameObjectiveTemplate& source, bool unreachableTarget);
    // Hears of every removed entity from now on (OnEntityRemoved).
    void ListenForRemovals();
    virtual void OnEntityRemoved(KyEntity* entity) = 0;
    // Forgets the target object when the removed entity is it.
    void ForgetRemovedTarget(const KyEntity& entity);

    // The stages of a message the kinds handle alike; each kind's own part.
    virtual void HandlePostTick(float dt, bool hold) = 0;
    // Counts the death of an enemy; true when it concerned the objective.
    virtual bool CountKill(const KyEntityHandle& dead) = 0;
    virtual int32_t HandleTrigger(KyEntityMessage& message) = 0;
    virtual void HandleSpawnReport(const std::vector<KyEntityHandle>* spawned, int32_t number) = 0;
    virtual int32_t HandleEnemyDespawned(const KyEntityHandle& handle) = 0;
    // An enemy joined the list (a replacement, or one a snapshot named).
    virtual void OnEnemyAdded(const KyEntityHandle&) {}
    // Lets an enemy go at the end when it is neither removed nor sent away.
    virtual void ReleaseEnemy(const KyEntityHandle& handle) = 0;

    // Takes the enemies that are gone out of the list when the bit is set, and clears it.
    void PurgeGoneEnemies(uint8_t purgeBit);
    // The name a despawned enemy answers to "GetEnemyName"; null without one.
    static const char* AskEnemyName(KyEntityMgr& entities, const KyEntityHandle& handle);
    // Asks the director for an enemy of the category in place of a despawned
    // one; the director reports the new enemy to the receiver.
    void RequestReplacement(KyEntityMgr& entities, const spawnEnemyCategoryWithBuffAndPalette& category);
    // The index of the enemy with the handle's entity; -1 for none.
    int32_t FindEnemy(const KyEntityHandle& handle) const;
    // The host creates the target object at the second interest point once;
    // every enemy is ordered to walk to it once it exists.
    void OrderEnemiesToTarget();
    // A trigger of the target entered by an enemy fails the objective.
    int32_t FailOnTargetTrigger(KyEntityMessage& message);
    // An enemy staying near the target long enough succeeds the objective.
    void UpdateCatchUp(float dt);
    // The enemies and the target of a snapshot: each enemy taken that was
    // unknown is set up as a replicated one.
    void TakeReplicatedEnemies(const std::vector<int32_t>& networkIds, int32_t target, bool graceOver);
    // The enemies' network ids and the target's, as the snapshot reader takes them.
    void WriteEnemies(KyOutputStream& stream);
    void SetupReplicatedEntity(const KyEntityHandle& handle);
    void OnEnd();
    bool HasTargetDistance() const { return m_minTargetDistance > 0.0f || m_maxTargetDistance > 0.0f; }
    bool HasObjectDistance() const { return m_minObjectDistance > 0.0f || m_maxObjectDistance > 0.0f; }

    KyEntityMessageReceiver<KyEnemyTargetGameObjectiveInstance>* m_receiver = nullptr;
    std::vector<KyStringFixed<64>> m_relevantRules;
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
    int32_t m_hudStyle = 0;
    int32_t m_enemyCompassMode = 0;
    bool m_overrideTimer = false;
    bool m_arenaWalls = false;
    bool m_borderAdjustment = true;
    int32_t m_endBehavior = 0;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    uint8_t m_stateBits = 0;
    float m_remainingTime = 0.0f;
    float m_proximityTime = 0.0f;
    KyCriticalSection m_enemyLock;
    std::vector<KyEntityHandle> m_enemies;
    KyEntityHandle m_targetObject;
    std::vector<KyHash> m_ruleTimerIds;
    float m_timeSinceLocalKill = kTimeSinceCap;

private:
    uint8_t m_levelStartedBit;
    bool m_removalListener = false;
};
