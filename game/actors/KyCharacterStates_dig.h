/*
 * Declares four player states as nested classes of the state machine component, each derived from
 * its StateBase. Each one handles move input and adds a PostTick step to its enter, tick and exit
 * hooks, and keeps its progress in its own fields. The digroll and digburst also take jump input
 * and answer no to drag falls.
 */
#pragma once

#include "game/actors/KyStateDeclarations.h"

// The dodge moves into the air and under the ground: "dive", "torpedo",
// "digroll" and "digburst". Included by KyCharacterStates.h.

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/media/KySoundTypes.h"

// A forward declaration is enough because the torpedo state only stores a pointer; code that
// dereferences it needs the full type.
class KyParticleEffect;

class KyCharacterStateMachineComponent::StateDive : public KyCharacterStateMachineComponent::StateBase
{
public:
    // Inside the extraction beam a dive or torpedo ends after this long.
    static constexpr float kExtractionBeamTime = 0.5f;

    KY_STATE_ENTER_TICK_EXIT
    // A dive onto an enemy's head rides it.
    void PostTick(float, bool paused) override
    {
        if (!paused)
            TryStartRide();
    }
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    bool IsTouchingNonCeiling() const;

    float m_airTimer = 0.0f;
    float m_dodgeHoldTimer = 0.0f;
    bool m_dodgeHeldInAir = false;
    bool m_fromTorpedo = false;
};

class KyCharacterStateMachineComponent::StateTorpedo : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;

    Math::KyVector2 m_sweepStart;
    KyParticleEffect* m_effect = nullptr;
    float m_airTimer = 0.0f;
    bool m_particlePending = false;
    // Starts true, unlike the digroll's flag of the same name.
    bool m_dodgeHeld = true;
};

class KyCharacterStateMachineComponent::StateDigRoll : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    // The handle is ignored: the answer is no for whichever entity is passed.
    bool CheckDragFall(const KyEntityHandle&) override { return false; }
    bool CanActivateLockboxLevelItem() override { return false; }

    float m_timeLeft = 0.0f;
    float m_timeDug = 0.0f;
    bool m_walking = false;
    bool m_particlePending = true;
    bool m_dodgeHeld = false;
    KySoundPlayHandle m_digSound;

private:
    void StopDigSound();
};

class KyCharacterStateMachineComponent::StateDigBurst : public KyCharacterStateMachineComponent::StateBase
{
public:
    // An integer like m_launchCountdown, so the launch is measured in ticks and not as a float
    // time like the dive's beam limit.
    static constexpr int32_t kLaunchTicks = 4;

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    bool CheckDragFall(const KyEntityHandle&) override { return false; }

    int32_t m_launchCountdown = 0;
    bool m_particlePending = false;
};
