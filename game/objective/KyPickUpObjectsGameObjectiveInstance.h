#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyGameObjectiveDataTypes.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

class KyEntity;
struct KyNetPeerId;
class KyGameSessionManagerBase;
template <class T>
class KyEntityMessageReceiver;

// The running pick-up-objects objective: a drawn number of objects is put into
// the level a few at a time; players collect them by touch. The host spawns,
// counts and ends; peers count their own touches at once, report them with
// game message 115 and follow the host's snapshots.
class KyPickupObjectsGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    static constexpr uint32_t kSlotCount = 30;
    static constexpr uint8_t kMsgPickUpRequest = 115;
    static constexpr float kCountGrace = 1.5f;
    static constexpr float kTimeSinceCap = 64.0f;

    struct Slot
    {
        KyEntityHandle handle;
        uint8_t isNew = 1;
        uint8_t present = 1;
        uint8_t stationary = 0;
        uint8_t landed = 0;
    };

    KyPickupObjectsGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                         const KyGameObjectiveDataTypes::KyObjectiveConfig& config,
                                         float timeDeltaPercent);
    ~KyPickupObjectsGameObjectiveInstance() override;

    // The objective manager's factory for "pickupobjects".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool IsTargetOnScreen() override;

    // A touch by a player of this machine (or reported by a peer).
    bool HandleTrigger(uint8_t flag, const KyEntityHandle& object, const KyEntityHandle& player);
    // Game message 115 at the host.
    // (message bytes, their count, the peer of the sending player or null).
    bool HandleRemotePickupMessage(const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    // The present objects nearest to the point, at most count; in slot order
    // when no more than count are present.
    std::vector<std::pair<KyEntity*, uint32_t>> FindNearestObjects(const float (&point)[3], uint32_t count) const;

    uint32_t GetTotal() const { return m_total; }
    uint32_t GetCollected() const { return m_collected; }
    uint32_t GetSpawned() const { return m_spawned; }
    float GetRemainingTime() const { return m_remainingTime; }
    const Slot& GetSlot(uint32_t index) const { return m_slots[index]; }
    const KyEntityHandle& GetReceiverHandle() const;

private:
    bool SpawnObjects();
    void CheckSpawnInitialEntrance(int32_t& count, float y);
    void RequestObject(float x, float y, const int32_t* direction);
    int32_t RegisterSpawnedObject(KyEntityMessage& message);
    void TriggerAmbientSpawnRules();
    void ReleaseObjects();
    void ClearCompass();
    void UpdateCompass();
    void HidePicked(KyEntity* entity);
    void PlayPickupEffects(float x, float y, float z);
    void SetHandler(bool add);
    static bool OnRemotePickup(void* self, const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    float SpawnY() const;
    int32_t HandleTriggerMessage(KyEntityMessage& message);

    KyEntityMessageReceiver<KyPickupObjectsGameObjectiveInstance>* m_receiver = nullptr;
    KyGameSessionManagerBase* m_sessions = nullptr;
    KyStringFixed<64> m_pickupParticle;
    KyStringFixed<64> m_pickupSound;
    KyStringFixed<64> m_pickupObject;
    KyStringFixed<64> m_spawnOnPickup;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_pluralLabel;
    float m_timeLimit = 0.0f;
    float m_highPoiPercent = 0.0f;
    uint32_t m_minCount = 0;
    uint32_t m_maxCount = 0;
    uint32_t m_concurrent = 2;
    uint8_t m_resetTimeOnPickup = 1;
    uint8_t m_showReminderOnPickup = 1;
    uint8_t m_borderAdjustment = 0;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    uint8_t m_multiplayerPlaceBias = 0;
    uint8_t m_compassWaitForLanding = 0;
    int32_t m_pickupCompassMode = 0;
    int32_t m_distribution = -1;
    float m_minDist = 20.0f;
    float m_maxDist = 40.0f;
    int32_t m_hudStyle = 0;
    std::vector<KyStringFixed<64>> m_ambientRules;
    Slot m_slots[kSlotCount];
    float m_remainingTime = 0.0f;
    uint32_t m_total = 0;
    uint32_t m_collected = 0;
    uint32_t m_spawned = 0;
    int32_t m_side = 0;
    uint8_t m_flags = 0;
    float m_timeSinceLocalPickUp = kTimeSinceCap;
    std::vector<KyHash> m_spawnRuleInstances;
    float m_bounds[4] = {-0.1f, -0.1f, 0.1f, 0.1f};  // left, top, right, bottom relative to the object
    uint8_t m_handlerAdded = 0;
};
