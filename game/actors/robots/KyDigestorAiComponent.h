#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "game/actors/robots/KyLeaperAiComponent.h"

// The digestor's brain ("digestorai"). On the entity's authority peer it
// waits facing its target, scampers at it and leaps at it; players standing
// close for a moment are pounced on (one digestor per player: the others are
// asked first); riding a player who stands still it gives up and leaps to a
// new spot. It steers the digestor's body (KyDigestorStateMachineComponent)
// only through messages to its own entity.
class KyDigestorAiComponent : public KyLeaperAiComponent
{
public:
    static constexpr const char* kTypeName = "digestorai";
    enum eState : int32_t
    {
        kStateNone = -1,
        kStateWait = 0,
        kStateScamper = 1,
        kStateJump = 2,
        kStateRiding = 3,
    };
    static constexpr int32_t kRideSamples = 10;
    static constexpr float kRideSampleInterval = 0.25f;
    // Under this much travel over the samples a ridden player stands still.
    static constexpr float kStillRideTravel = 5.0f;
    static constexpr float kPounceDelay = 0.4f;

    struct Pounce
    {
        KyEntityHandle player;
        float timer = 0.0f;
    };

    KyDigestorAiComponent();
    ~KyDigestorAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    void SwitchInternalState(int32_t state);
    const std::vector<Pounce>& GetPounceList() const { return m_pounce; }
    float GetRideTime() const { return m_rideTime; }
    // The characters its "targets" circle holds now.
    const std::vector<KyEntityHandle>& GetCandidates() const { return m_candidates; }
    // The leap's length for a target d units ahead (the sign ignored):
    // 1.2 d up to 6, d up to 8, 8 up to 12, then 12.
    static float LeapLength(float d);
    // The mount's travel over the ride samples, oldest to latest.
    static float RideTravel(const float (&samples)[kRideSamples], uint32_t latest);
    // The pounce check over the players in the list (a test gives its own).
    void UpdatePounce(float dt, const KyEntityHandle* players, int32_t count);

private:
    void UpdateMovement(float dt);
    int32_t UpdateMovementScamper(float dt, bool& sendMove);
    void UpdateRiding(float dt);
    void UpdateRetreat(float dt);
    void ChooseRandomTarget();
    bool TargetPosition(Math::KyVector2& out);
    Math::KyVector2 TargetVelocity() const;
    bool TargetInReach() const;
    void EnableRideCheck(bool on);
    void JumpToNewGoodSpot();
    void HandleRetreat(KyEntityMessage& message);
    int32_t HandleTrigger(KyEntityMessage& message);

    float m_stuckTimer = 0.0f;
    float m_lastX = 0.0f;
    float m_rideTime = 0.0f;
    uint32_t m_rideSampleIndex = 0;
    float m_scamperTimer = 0.0f;
    float m_rideCheckTimer = kRideSampleInterval;
    float m_minPlayerRideTime = 1.5f;
    float m_scamperTime = 0.4f;
    float m_tooFarDistance = 0.4f;
    float m_rideSamples[kRideSamples] = {};
    std::vector<KyEntityHandle> m_candidates;
    bool m_retreating = false;
    std::vector<Pounce> m_pounce;
};
