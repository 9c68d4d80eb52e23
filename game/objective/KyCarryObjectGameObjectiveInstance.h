/*
 * Keeps the state, timers and object list of one carry objective, which both the local simulation
 * and the network exchange change. ToSnapshot writes this state out; FromSnapshot takes it over on
 * a client and drops or re-attaches objects until the carriers match, while the grace timers keep
 * a fresh local pick-up or delivery from being undone by an older snapshot. Peer requests run from
 * the static handlers through ResolvePeerRequest to the actual pick-up or drop. The snapshot and
 * HUD methods take m_lock before they use the lists, because the same records feed all of them.
 */
#pragma once

#include <cstdint>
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

// The running carry-object objective: an object is placed in the level and a
// target some distance away; the players carry the object to the target and,
// when the template asks for it, defend it there. With "spawnonallplayers"
// every participant is handed an object of his own. The host decides the
// result; clients report their own pick-ups and drops (game messages 115 and
// 116) and follow the host's snapshots.
class KyCarryObjectGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    // The numbers travel in the low three bits of the snapshot header, so they are part of the
    // wire format: a new state has to fit into 0 to 7, and the range check in FromSnapshot, which
    // ends at kStateDestroyed, has to grow with it.
    enum eState : int32_t
    {
        kStateNone = 0,
        kStateFree = 1,
        kStateCarried = 2,
        kStateDefend = 3,
        kStateDestroyed = 4,
    };
    static constexpr uint8_t kMsgPickUpRequest = 115;
    static constexpr uint8_t kMsgDropRequest = 116;
    // Four header bytes, then the object's and the player's network ids with four bytes each: 4 +
    // 4 + 4 = 12.
    static constexpr uint32_t kPeerRequestSize = 12;
    // Both ends of a snapshot rely on this cap: the writer cuts its list to it and the reader
    // drops a message that claims more. Machines with different values would refuse each other's
    // lists.
    static constexpr uint32_t kMaxObjects = 4;
    static constexpr uint32_t kMaxParticipants = 4;
    static constexpr float kDestroyedDelay = 2.0f;
    static constexpr float kTimeSinceCap = 64.0f;
    // Seconds for which a local pick-up or delivery outweighs a contradicting snapshot;
    // FromSnapshot passes it through ClampToPlaybackDelay first.
    static constexpr float kCarriedGrace = 1.0f;

    struct ObjectRecord
    {
        KyEntityHandle handle;
        // Set back to 0 whenever a full snapshot rebuilds the list; read when the compass has to
        // wait for landing.
        uint8_t landed = 0;
    };

    // Whether the player entity is played on the sending machine: its game
    // user's network peer is the sender (false without either).
    static bool IsPlayerOfSender(const KyEntityHandle& player, const KyNetPeerId* sender);

    KyCarryObjectGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                       const KyGameObjectiveDataTypes::KyObjectiveConfig& config,
                                       float timeDeltaPercent);
    ~KyCarryObjectGameObjectiveInstance() override;

    // The objective manager's factory for "carryobject".
    static KyGameObjectiveInstance* Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta);

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    // Fills in x and y and leaves position[2] as the caller had it; on false nothing is written.
    bool GetCompassTarget(float (&position)[3], uint32_t& paletteHandle) override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool IsTargetOnScreen() override;

    // Game messages 115 and 116 at the host.
    // (message bytes, their count, the peer of the sending player or null).
    bool HandlePickUpRequest(const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    bool HandleDropRequest(const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    // A 12-byte peer request (type 115 or 116) for the object and the player.
    static void WritePeerRequest(uint8_t type, const KyEntityHandle& object, const KyEntityHandle& player,
                                 uint8_t (&out)[kPeerRequestSize]);

    void OnEntityRemoved(KyEntity* entity);

    int32_t GetState() const { return m_state; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetDefendProgress() const { return m_defendProgress; }
    float GetStartDistance() const { return m_startDistance; }
    uint32_t GetDeliveredCount() const { return m_deliveredCount; }
    bool WasDroppedOnce() const { return m_droppedOnce != 0; }
    const std::vector<ObjectRecord>& GetObjects() const { return m_objects; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    const std::vector<KyEntityHandle>& GetParticipants() const { return m_participants; }
    const std::vector<KyEntityHandle>& GetPlayersInTargetZone() const { return m_playersInZone; }
    const KyEntityHandle& GetReceiverHandle() const;

private:
    struct QueuedDamage
    {
        KyEntityHandle object;
        float amount = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
    };
    // Graphic bounds relative to the entity's position.
    struct Box
    {
        // The starting box is 0.2 wide and high around the position. CarryRegisterWithEntity can
        // just widen it: bounds starting at x = 9 for an entity at x = 10 move left from -0.1 to
        // -1.
        float left = -0.1f;
        float top = -0.1f;
        float right = 0.1f;
        float bottom = 0.1f;
    };
    // FromSnapshot replaces kFlagAllServed and kFlagHasHealth with the host's values; the other
    // bits belong to this machine and survive it.
    enum eFlags : uint8_t
    {
        kFlagAllServed = 0x01,
        kFlagHasHealth = 0x02,
        kFlagGrenadeThrown = 0x04,
        kFlagTimerRulesPending = 0x08,
        kFlagTimerRulesTriggered = 0x10,
    };

    // Spawning and adoption.
    void SpawnEntities();
    int32_t HandleInformSpawnEntityDeferredMessage(KyEntityMessage& message);
    void CollectParticipants();
    void AssignObjectsToParticipants();
    void TriggerTimerSpawnRules();
    void RemoveEntities();

    // Drops.
    void DropObjectAt(KyEntity* object, float x, float y, bool blockPickUp, bool hide);
    void DropAllObjects();
    bool DropCarriedObject(const KyEntityHandle& player, const KyEntityHandle& object);
    void DropFromGoneCarriers();
    void DropToFree(KyEntity* object, const KyEntity* at);

    // The states.
    void CountDown(float dt, bool& timedOut);
    void TickFree(float dt);
    void TickCarried(float dt);
    void TickDefend(float dt);
    void CheckDelivery();
    void EnterDefendMode();
    void TakePickUp();
    void CheckObjectDestroyed();
    void ApplyQueuedDamage();
    void ExplodeCarriedObjects();
    void SucceedAtTarget();
    void EndEffects();

    // Queries.
    bool IsCarrying(const KyEntityHandle& player, const KyEntityHandle& object) const;
    bool IsPlayerGone(const KyEntityHandle& player) const;
    uint32_t CountCarriedInTargetZone() const;
    bool IsLocalPlayer(const KyEntityHandle& handle) const;
    static KyEntity* GetHolder(const KyEntity* object);
    static bool IsCarried(const KyEntity* object);
    static bool IsControlledHere(const KyEntity* entity);
    void SyncBackpackDamageFrame(const KyEntityHandle& object, const KyEntityHandle& carrier);
    void SyncObjectHealth(KyEntity* object, float health);
    void SendPeerRequest(uint8_t type, const KyEntityHandle& object, const KyEntityHandle& player);
    bool ResolvePeerRequest(const uint8_t* message, uint32_t size, const KyNetPeerId* sender, KyEntity*& object,
                            KyEntity*& player);
    void RequestObjectAuthority(const KyEntityHandle& object);
    // Static so that they fit a plain function pointer; self carries the instance that
    // SetPeerHandlers registered.
    static bool OnPickUpRequest(void* self, const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    static bool OnDropRequest(void* self, const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    void SetPeerHandlers(bool add);

    // Compass (every tick) and its reset at the end.
    void UpdateCompass();
    void ResetCompass();

    KyGameSessionManagerBase* m_sessions = nullptr;
    KyEntityMessageReceiver<KyCarryObjectGameObjectiveInstance>* m_receiver = nullptr;
    KyStringFixed<64> m_pickupParticle;
    KyStringFixed<64> m_explodeGrenade;
    KyStringFixed<64> m_carryObject;
    KyStringFixed<64> m_targetObject;
    KyStringFixed<64> m_defendLabel;
    KyStringFixed<64> m_carryLabel;
    float m_time = 0.0f;
    float m_defendTime = 0.0f;
    float m_defendFailTime = 0.0f;
    float m_defendRadius = 4.0f;
    float m_minObjectDist = 20.0f;
    float m_maxObjectDist = 40.0f;
    float m_minTargetDist = 20.0f;
    float m_maxTargetDist = 40.0f;
    float m_highPoiPercent = 0.0f;
    // Like the other template values, this is not part of the snapshot tail.
    float m_applyDamageOnDrop = 0.0f;
    uint8_t m_resetTimeOnFirstPickup = 0;
    uint8_t m_resetTimeOnPickup = 0;
    uint8_t m_spawnOnAllPlayers = 0;
    uint8_t m_droppedOnce = 0;
    uint8_t m_borderAdjustment = 0;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    uint8_t m_compassWaitForLanding = 0;
    // Used when an object is dropped because the host is already defending; m_hideOnDrop covers
    // drops at the holder's position.
    uint8_t m_hideOnDropAtTarget = 0;
    uint8_t m_hideOnDrop = 0;
    int32_t m_hudStyle = 0;
    std::vector<KyStringFixed<64>> m_timerSpawnRules;
    int32_t m_carryCompassMode = 0;
    int32_t m_state = kStateNone;
    uint8_t m_flags = 0;
    float m_remainingTime = 0.0f;
    float m_defendProgress = 0.0f;
    float m_destroyedDelay = 0.0f;
    // Divisor for the carry progress on the HUD. Clients get it with full snapshots, not with
    // short ones.
    float m_startDistance = 0.0f;
    uint32_t m_deliveredCount = 0;
    // Added to m_deliveredCount for the progress when every participant has an object of his own,
    // so a lost object also moves the bar.
    uint32_t m_removedCount = 0;
    Box m_objectBox;
    Box m_targetBox;
    std::vector<KyEntityHandle> m_participants;
    std::vector<KyEntityHandle> m_servedPlayers;
    std::vector<KyEntityHandle> m_playersInZone;
    // The order matters: with a single object the HUD and the compass read the front record, and
    // IsTargetOnScreen takes the front one however many there are.
    std::vector<ObjectRecord> m_objects;
    KyEntityHandle m_target;
    uint8_t m_targetLanded = 0;
    uint32_t m_targetPalette[2] = {0, 0};
    std::vector<KyHash> m_spawnRuleInstances;
    std::vector<QueuedDamage> m_queuedDamage;
    // Both counters start at the cap, far above the grace time, so a new instance does not look as
    // if a local action had just happened.
    float m_timeSinceLocalPickUp = kTimeSinceCap;
    float m_timeSinceLocalDelivery = kTimeSinceCap;
    // While above zero, carriers named by a snapshot are ignored and a host state of "carried"
    // does not pull this machine out of defending.
    float m_defendGrace = 0.0f;
    std::vector<KyEntityHandle> m_localPlayers;
    // Remembers the registration so that SetPeerHandlers can be called repeatedly with the same
    // argument.
    uint8_t m_handlersAdded = 0;
    uint8_t m_listening = 0;
};
