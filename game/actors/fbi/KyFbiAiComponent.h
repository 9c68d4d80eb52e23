#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyKeptComponent.h"

class KyComponentCollision;
class KyFbiStateMachineComponent;
class b2Fixture;
struct KyCollisionSweep;

// The decisions of an ordinary FBI agent ("fbiai"): on the peer that has
// authority over the agent it picks a player to fight, walks to a spot at a
// "zoning" distance on its own side of that player, pauses, may shoot, jumps
// when stuck, turns back at ledges, rolls away from threats and hops back
// rather than turn its back. Its only outputs are control messages to its own
// entity, which the FBI state machine turns into states. Other peers run none
// of it; they replay the state machine's updates.
class KyFbiAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbiai";
    static constexpr float kPatrolHalfSpan = 8.0f;
    static constexpr float kRenewDistance = 14.0f;      // the target this far from the spot: a new spot
    static constexpr float kStuckWindow = 0.2f;         // seconds
    static constexpr float kStuckRate = 0.1f;           // units per second
    static constexpr float kStuckJumpHeight = 10.0f;
    static constexpr float kVanClearance = 4.0f;
    static constexpr float kSpawnerDeathDamage = 50.0f;

    struct VehicleDriveData
    {
        bool driving = false;
        bool grounded = false;
        bool flippedSide = false;
        float flipChance = 0.0f;
        Math::KyVector2 position;
        float velocityX = 0.0f;
        float minShootDistance = 0.0f;
        float baseFlipChance = 0.0f;
        float flipChanceIncrement = 0.0f;
    };

    explicit KyFbiAiComponent(int32_t priority = 0);

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsAimedShot() const { return m_aimedShot; }
    void SetTargetMode(int32_t mode, const KyEntityHandle& target);
    void ResetIdleTime();

    // The movement update and the destination choice of the tick.
    void UpdateMovement(float dt);
    Math::KyVector2 GetDestination();

    // For tests and the benchmark.
    int32_t GetTargetMode() const { return m_targetMode; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    const Math::KyVector2& GetDestinationPoint() const { return m_destination; }
    bool IsDestinationValid() const { return m_destinationValid; }
    const Math::KyVector2& GetHomePosition() const { return m_home; }
    float GetWaitTime() const { return m_waitTime; }
    float GetZoningMinimum() const { return m_zoningMin; }
    float GetZoningMaximum() const { return m_zoningMax; }
    bool IsWalking() const { return m_walking; }

protected:
    KyFbiStateMachineComponent* GetStateMachine() const;
    int32_t HandleInformSpawnerEntityDeathMessage(const KyEntityHandle& dead);

private:
    void UpdateRetreat(float dt);
    void CheckDespawn();
    void CheckForRoll(float dt);
    void CheckForHopBack(int32_t& hopBack);
    bool CheckChangeDestinationDistance(float& zoning, float dx);
    bool CheckForRoll_FindShape(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);
    bool IsOnGround();
    void SendMove(int32_t move, int32_t roll, int32_t hopBack);
    void SendJump();
    void RefreshDriveData();

    bool m_walking = false;
    bool m_retreating = false;
    bool m_despawnEnabled = true;
    bool m_destinationValid = false;
    int32_t m_retreatDirection = -1;
    Math::KyVector2 m_destination;
    Math::KyVector2 m_home;
    float m_waitTime = 0.0f;
    float m_progressDistance = 0.0f;
    float m_lastX = 0.0f;
    float m_progressTime = 0.0f;
    float m_fireChanceBonus = 0.0f;
    float m_rollChanceBonus = 0.0f;
    float m_jumpChanceBonus = 0.0f;
    float m_hopBackChanceBonus = 0.0f;
    float m_zoningBonus = 0.0f;
    float m_ledgeTurnCooldown = 0.0f;
    float m_despawnDistance = -1.0f;
    float m_zoningMin = 3.0f;
    float m_zoningMax = 15.0f;
    float m_rollCheckTimer = 0.0f;
    float m_rollCooldown = 0.0f;
    bool m_rollPending = false;
    bool m_rollRight = false;
    KyEntityHandle m_target;
    KyEntityHandle m_spawnParent;
    bool m_jumpPending = false;
    bool m_shotThisTick = false;
    bool m_aimedShot = false;
    bool m_objectiveRelated = false;
    bool m_subscribed = false;
    int32_t m_targetMode = 0;
    KyEntityHandle m_explicitTarget;
    VehicleDriveData m_drive;
    // Asked for several times each tick.
    KyKeptComponent<KyFbiStateMachineComponent> m_machine;
    // The ledge probe starts from the body's own contacts each tick it walks.
    KyKeptComponent<KyComponentCollision> m_collision;
};

// The hacker ("fbihackerai"): an agent that patrols around the point where it
// appeared instead of hunting the players.
class KyFbiHackerAiComponent : public KyFbiAiComponent
{
public:
    static constexpr const char* kTypeName = "fbihackerai";

    using KyFbiAiComponent::KyFbiAiComponent;
    KY_COMPONENT_TYPE_DECLARATIONS
    void PostInitialize() override;
};
