#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

class b2Fixture;

// The decisions of an FBI agent with a jetpack ("fbijetpackai"): on the peer
// with authority it picks a player, hovers at a random spot above and beside
// it (moved every few seconds, kept off the floor and below the level's
// ceiling), and shoots when the player is within a short band of distance.
// Its outputs are "EnemyControlMoveTo" every tick and "EnemyControlStartShoot"
// to its own entity; the FBI state machine's jetpack states fly the body.
// Its tuning is read from the entity's tunable variables when needed.
class KyFbiJetpackAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbijetpackai";
    // The target is kept while it lives within this distance.
    static constexpr float kKeepTargetDistance = 10.0f;
    // The least height of the hover spot above the target.
    static constexpr float kMinHeightAboveTarget = 0.25f;
    // Seconds between two shots once the agent has fired.
    static constexpr float kShotInterval = 3.0f;
    static constexpr float kRetreatOffset = 10.0f;
    static constexpr float kFloorProbeLength = 100.0f;
    static constexpr float kNoFloor = 1e6f;
    static constexpr float kDefaultDespawnDistance = 26.0f;

    explicit KyFbiJetpackAiComponent(int32_t priority = 0);

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    // For tests and logs.
    const Math::KyVector2& GetDestination() const { return m_destination; }
    const KyEntityHandle& GetTarget() const { return m_common.target; }
    float GetRetargetTimer() const { return m_retargetTimer; }
    float GetShootTimer() const { return m_shootTimer; }
    uint32_t GetShotCount() const { return m_shots; }
    uint32_t GetRepositionCount() const { return m_repositions; }

private:
    float Tunable(const char* name, float fallback) const;
    void UpdateTarget(float dt);
    void Reposition();
    // Lifts the spot to "altitudeextrememin" above the floor below it and
    // keeps it "minceilingdistance" below the level's ceiling.
    void KeepClear();
    bool OnFloorHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    void SendMoveOrder();
    void UpdateShooting(float dt);
    void CheckDespawn();

    Math::KyVector2 m_destination;
    KyStateMachineUtils::RoleAiCommon m_common;
    KyBounds2D m_view;
    Math::KyVector2 m_floorHit;
    float m_retargetTimer = 0.0f;
    float m_shootTimer = 0.0f;
    uint32_t m_shots = 0;
    uint32_t m_repositions = 0;
};
