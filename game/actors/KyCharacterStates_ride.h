#pragma once

#include "game/actors/KyStateDeclarations.h"

// Riding a mount, showing off on it, the vampire leap and its bite. Included
// by KyCharacterStates.h.

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyCharacterStateMachineComponent::StateRide : public KyCharacterStateMachineComponent::StateBase
{
public:
    // A rider that this machine controls may be this far (squared) from its
    // mount point when the mount belongs to another machine.
    static constexpr float kMaxRemoteMountDistanceSq = 2.5f;
    // A rider copy moves toward its mount point at most this fast.
    static constexpr float kRemoteFollowSpeed = 40.0f;
    static constexpr float kAuthorityRequestFirst = 0.03125f;
    static constexpr float kAuthorityRequestInterval = 0.375f;
    static constexpr float kRideEndDisableTime = 0.125f;

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    bool OnRequestLeapKill() override;
    bool OnRequestShowOffPose() override;
    void OnExtract() override;
    void OnMountPositionUpdate(float dt) override;
    // What the state does when the mount no longer lets the ride go on; true
    // when it handled it.
    virtual bool OnMountLost() { return false; }
    // Follows the mount point the mount reports; false when the mount did not
    // answer or its point is too far for a rider controlled here.
    bool HandleRideUpdateFromMount(float dt);
    void UpdateMountAuthority(float dt);
    // The common end of "ride" and "rideshowoffpose": off the mount, the
    // body and its volumes restored.
    void EndRide(const char* next);
    // Leaves the ride for "idle" (mount lost, out of range, a loop).
    void AbandonRide();

    bool m_playRideAnim = true;
    KyEntityHandle m_rideTarget;
    bool m_riderFacesItself = false;
    bool m_flippedOff = false;
    int32_t m_pendingFlipDirection = 0;
    int32_t m_pendingFlipAim = 0;
    float m_authorityRequestTimer = 0.0f;
    int32_t m_lastMoveDirection = 0;
};

// Riding on an enemy's head while posing.
class KyCharacterStateMachineComponent::StateRideShowOff : public KyCharacterStateMachineComponent::StateRide
{
public:
    using StateRide::StateRide;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData&) override {}
    void OnControlJump(bool) override {}
    bool OnMountLost() override;
};

class KyCharacterStateMachineComponent::StateVampireBite : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData&) override {}
};

class KyCharacterStateMachineComponent::StateVampireLeapKill : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr float kMinimumAirTime = 0.1f;
    // In the extraction beam the leap ends in a fall after this long.
    static constexpr float kExtractionBeamTime = 0.5f;

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData&) override {}
    void OnExtract() override;
    void OnDeactivateAbility() override;
    // The first edible target the bite sweep from one point to the next
    // reaches; false when there is none or the search ended at a shield or
    // an armour break.
    bool FindBiteTarget(const Math::KyVector2& from, const Math::KyVector2& to, KyEntityHandle& target,
                        int32_t& lifeform);
    Math::KyVector2 BitePoint() const;

    float m_airTimer = 0.0f;
    float m_minimumAirTime = 0.0f;
    Math::KyVector2 m_lastBitePoint;
    Math::KyVector2 m_biteOffset;
    float m_biteRadius = 0.0f;
};
