#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

class KyEntity;
class KyGameSessionManagerBase;
template <class T>
class KyEntityMessageReceiver;

// "destroyprop": the players destroy props, either the level's props of a
// prop id (existing mode) or props the objective creates a few at a time at
// its interest points (created mode). A destroyed prop may drop a pickup that
// counts once it is taken. The host succeeds when nothing is left and fails
// when the time runs out; damage to level props travels as game message 117.
class KyDestroyPropGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    static constexpr uint8_t kPropHealthEventType = 117;
    static constexpr uint32_t kPropHealthEventSize = 16;
    static constexpr float kDeathValue = -1000.0f;
    // Larger health changes than this are not believed from a peer.
    static constexpr float kMaxEventValue = 100000.0f;
    static constexpr uint32_t kMaxDroppedPickups = 16;
    static constexpr uint32_t kMaxSnapshotProps = 64;
    static constexpr uint32_t kMaxPendingEvents = 256;
    // Existing mode: set-up attempts (ticks) before an objective without props gives up.
    static constexpr uint32_t kMaxSetUpAttempts = 600;

    struct PropEntry
    {
        KyEntityHandle handle;
        uint8_t healthRefreshed = 0;
        uint8_t onGround = 0;
    };
    struct HealthEvent
    {
        uint8_t propIndex = 0;
        uint32_t frame = 0;
        float value = 0.0f;
    };

    KyDestroyPropGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyDestroyPropGameObjectiveInstance() override;

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool IsTargetOnScreen() override;

    // Walks the live props: the dead and the vanished leave, pickups drop.
    void UpdateProps();
    // Game message 117 as it arrives (size: the bytes received); false
    // (dropped, logged) when malformed or not about a prop of this objective.
    bool OnPropHealthEventMessage(const uint8_t* message, uint32_t size);
    // Builds game message 117 into out (kPropHealthEventSize bytes).
    static void WritePropHealthEvent(uint8_t* out, uint8_t propIndex, uint32_t frame, float value);
    // Applies the queued events due at the playback frame.
    void ApplyPendingPropDamage(uint32_t playbackFrame);
    void SetSessionManager(KyGameSessionManagerBase* sessions) { m_sessions = sessions; }

    KyEntityHandle GetReceiverHandle() const;
    bool IsCreatedMode() const { return !m_createProps.IsEmpty(); }
    bool IsSetUp() const { return m_setUp != 0; }
    uint32_t GetDestroyedCount() const { return m_destroyedCount; }
    uint32_t GetMissingCount() const { return m_missingCount; }
    uint32_t GetCreatedCount() const { return m_createdCount; }
    size_t GetLiveCount() const { return m_live.size(); }
    const std::vector<KyEntityHandle>& GetLiveProps() const { return m_live; }
    size_t GetDroppedPickupCount() const { return m_droppedPickups.size(); }
    const std::vector<KyEntityHandle>& GetDroppedPickups() const { return m_droppedPickups; }
    size_t GetExistingCount() const { return m_existing.size(); }
    size_t GetPendingEventCount() const { return m_pending.size(); }
    float GetRemainingTime() const { return m_remainingTime; }

private:
    bool SetUpExistingProps();
    // False without entity manager, level or camera, or with nothing to request (host).
    bool CreateProps(bool& requested);
    void RegisterHandler();
    void SendPropHealthEvent(uint32_t index, float value);
    int32_t HandleStatsChange(const KyEntityHandle& source, const KyEntityHandle& prop, float value);
    void UpdateBackpackProgress();
    void UpdateCompass();
    void ReleaseProps();
    void MergePropBox(KyEntity* prop);
    void OnEntityRemoved(KyEntity* entity);
    uint32_t GetTotal() const { return IsCreatedMode() ? m_max : uint32_t(m_existingTotal); }

    KyEntityMessageReceiver<KyDestroyPropGameObjectiveInstance>* m_receiver = nullptr;
    KyGameSessionManagerBase* m_sessions = nullptr;
    KyStringFixed<64> m_propId;
    KyStringFixed<64> m_singularLabel;
    KyStringFixed<64> m_pluralLabel;
    KyStringFixed<64> m_postDestroyPickup;
    float m_pickupOffsetX = 0.0f;
    float m_pickupOffsetY = 0.0f;
    bool m_initialDamageReminder = false;
    float m_time = 0.0f;
    float m_highPoiPercent = 100.0f;
    uint32_t m_max = 0;
    bool m_resetTimeOnDestroy = false;
    bool m_borderAdjustment = true;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    bool m_compassWaitForLanding = false;
    int32_t m_hudStyle = 0;
    KyStringFixed<64> m_createProps;
    uint32_t m_concurrent = 2;
    int32_t m_distribution = -1;
    float m_minDistance = 20.0f;
    float m_maxDistance = 40.0f;
    uint8_t m_destroyedPositionRecorded = 0;
    uint8_t m_setUp = 0;
    uint8_t m_handlerRegistered = 0;
    uint8_t m_damageSeen = 0;
    int32_t m_compassMode = 0;
    float m_destroyedPosition[2] = {0.0f, 0.0f};
    uint32_t m_destroyedCount = 0;
    uint32_t m_missingCount = 0;
    uint32_t m_createdCount = 0;
    float m_remainingTime = 0.0f;
    KyCriticalSection m_propLock;
    std::vector<KyEntityHandle> m_live;
    std::vector<HealthEvent> m_pending;
    float m_timeSincePropDamage = 64.0f;
    std::vector<KyEntityHandle> m_droppedPickups;
    int32_t m_collectedPickups = 0;
    std::vector<PropEntry> m_existing;
    int32_t m_existingTotal = 0;
    std::vector<PropEntry> m_created;
    float m_propBox[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
    uint32_t m_setUpAttempts = 0;
    int32_t m_pendingRequests = 0;
    bool m_removalListener = false;
};
