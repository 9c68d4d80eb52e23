#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;
class KyFlyBotStateMachineComponent;

// The fly bot's brain ("flybotai"). On the entity's authority peer it picks
// a player (or an entity it is told to follow, or a side of the level),
// works out where beside the target the bot hovers, turns and shoots, lights
// the proximity fuse when a player comes close and retreats on command; it
// hands all of it to the fly bot's body (KyFlyBotStateMachineComponent) by
// direct calls. The other peers replay its one-off events (flip,
// off-camera change, fuse lit, detonation) in the same order.
class KyFlyBotAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "flybotai";
    // Component-update kinds (first payload byte).
    enum eNetEvent : uint8_t
    {
        kEventFlip = 1,
        kEventOnCamera = 2,
        kEventOffCamera = 3,
        kEventFuseLit = 4,
        kEventDetonation = 5,
    };
    // Target modes.
    enum eMode : int32_t
    {
        kModePlayer = 0,
        kModeEntity = 1,
        kModeInaccessibleRight = 2,
        kModeInaccessibleLeft = 3,
        kModePoint = 4,  // a fixed point (the key bot's ground target)
    };
    // Off-camera hysteresis, in world units from the camera's x.
    static constexpr float kOffCameraOn = 17.0f;
    static constexpr float kOffCameraOff = 16.0f;
    // How far a flip range lets the bot pass its spot before it crosses over.
    static constexpr float kFlipRangeShare = 0.875f;

    KyFlyBotAiComponent();
    ~KyFlyBotAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    // The bot's flight for the other peers: position, destination and
    // velocities, the body's replicated values and the ride, dash, circling
    // and entrance values its flags announce. A snapshot whose numbers are
    // not finite or lie outside the level is dropped whole.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The horizontal offset from the target, rolled from the spawn seed:
    // min + (max - min) x u, without a draw for min == max; the range limit,
    // when above 0, is added to its size.
    static float RollChosenRange(uint32_t seed, float minRange, float maxRange, float rangeLimit);
    // Whether the bot counts as off camera at the distance, given whether it
    // did before (on at 17 units, off again below 16).
    static bool IsOffCamera(float distance, bool wasOff);
    // A flip range crosses to the other side once the bot has passed its spot
    // by more than 0.875 of the range: the range to keep.
    static float FlipRange(float chosen, float targetX, float ownX);
    // The fuse is lit by a player strictly within the fuse distance.
    static bool LightsFuse(float distanceSquared, float fuseDistance);
    // The events of one batch as the other peers apply them: a detonation
    // beats a fuse lit in the same batch.
    struct EventBatch
    {
        bool flip = false;
        uint8_t flipSpin = 0;
        int8_t flipGravity = 0;
        int32_t flipperId = -1;
        Math::KyVector2 flipThrow;
        bool fuseLit = false;
        bool detonation = false;
        int32_t offCamera = -1;  // -1 no change, else 0 or 1
        void Read(const uint8_t* data, size_t size);
    };
    void ApplyEvents(const EventBatch& batch);

    float GetChosenRange() const { return m_chosenRange; }
    const Math::KyVector2& GetDestination() const { return m_destination; }
    int32_t GetMode() const { return m_mode; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    float GetFuseTimer() const { return m_fuseTimer; }
    KyFlyBotStateMachineComponent* GetStateMachine() const { return m_machine; }
    // Shots and beam starts this brain has ordered, for the game's logs and checks.
    uint32_t GetShotCount() const { return m_shots; }

protected:
    void ReadTuning();
    void TickLocal(float dt, KyEntity& entity);
    void TickRemote(float dt, KyEntity& entity);
    // Keeps or replaces the player target (the probe chooses its own way).
    virtual void ChooseTarget(float dt, const KyEntity& entity);
    void ReAim(const KyEntity& entity, const Math::KyVector2& target);
    // The spread-out and extraction-beam checks of a new destination.
    void KeepDestinationClear();
    void FollowEntity(const KyEntity& entity, const KyEntity* followed);
    void MoveTowardsInaccessibleSide(const KyEntity& entity, uint8_t side);
    void UpdateBeam(float dt);
    // "BeamWeaponUpdate" with the body's shooting angle while it circles the boss.
    void AimCirclingBeam();
    void UpdateProximityFuse(float dt, const KyEntity& entity);
    void UpdateOffCamera(const KyEntity& entity);
    void UpdateEntrance(float dt, const KyEntity& entity);
    void Shoot(uint8_t side);
    void SetFacing(uint8_t side);
    void StartFuseSound();
    // The one-off events for the other peers (authority) or from them.
    virtual void SendNetworkEvents();
    // Sends the fuse's lighting or its detonation of this tick, if any, as
    // the given event kinds.
    void SendFuseEvents(uint8_t fuseLitKind, uint8_t detonationKind);
    virtual void ReceiveNetworkEvents();
    // The flip and off-camera events every flying bot sends.
    void SendFlipAndCameraEvents();
    void Subscribe(bool on);
    float GetEntranceSpeedMult(float timeLeft) const;

    std::recursive_mutex m_lock;
    KyFlyBotStateMachineComponent* m_machine = nullptr;
    float m_minRange = -3.0f;
    float m_maxRange = 3.0f;
    float m_rangeLimit = -1.0f;
    Math::KyVector2 m_destination;
    bool m_destinationValid = false;
    bool m_despawnEnabled = true;
    bool m_despawnBlockedByBattery = false;
    bool m_objectiveRelated = false;
    bool m_deathBomb = false;
    bool m_setFacing = true;
    bool m_continuousFacing = false;
    bool m_offCamSpeedInUse = false;
    bool m_keepOwnSpace = false;
    bool m_flipRange = false;
    bool m_retreatKeepsFacing = false;
    bool m_noShoot = false;
    float m_deathBombMinDelay = 0.0f;
    float m_deathBombMaxDelay = 0.0f;
    float m_reAimTimer = 0.0f;
    float m_beamTime = 0.0f;
    float m_beamCooldown = 0.0f;
    float m_chosenRange = 0.0f;
    float m_despawnDistance = -1.0f;
    KyBounds2D m_cameraBounds;
    bool m_cameraValid = false;
    Math::KyVector2 m_predicted;
    bool m_predictionLive = false;
    uint8_t m_eventBits = 0;  // bit 0 flip, 1 off camera, 2 off camera sent, 3 fuse lit, 4 detonation
    uint32_t m_lastEventFrame = 0;
    bool m_retreating = false;
    int32_t m_retreatDirection = -1;
    float m_fuseTimer = -1.0f;
    float m_fuseStartupDelay = 0.0f;
    int32_t m_mode = kModePlayer;
    KyEntityHandle m_target;
    Math::KyVector2 m_point;
    float m_targetOffsetY = -2.0f;
    float m_inaccessibleOffsetY = 0.0f;
    bool m_inaccessibleAdaptiveY = false;
    float m_fuseTime = 0.0f;
    float m_fuseDistance = 1.0f;
    KyStringFixed<64> m_fuseSound;
    float m_timeToRefreshTarget = 4.375f;
    float m_distToRefreshTarget = 8.0f;
    float m_refreshTimer = 0.0f;
    int32_t m_refreshCount = 2;
    float m_entranceSpeedMult = 0.0f;
    float m_entranceSpeedDecay = 0.0f;
    float m_entranceSpeedDist = 0.0f;
    float m_entranceSpeedTime = 0.0f;
    float m_entranceTimeLeft = 0.0f;
    uint32_t m_shots = 0;
    // Wire and rule choices of the bot kinds: y in full floats (else 8.8
    // fixed point), with the Megabot circling fields, the flag of the
    // entrance time, and a kept target checked on both axes (else x only).
    bool m_floatY = false;
    bool m_circlingWire = true;
    uint16_t m_entranceFlag = 0x400;
    bool m_refreshOnBothAxes = false;
};
