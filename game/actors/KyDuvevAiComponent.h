#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/KyFauxDuvevUtil.h"

// Steers a faux alien ("alienai"): a character built like a player's alien
// that is driven by this component instead of a pad. It picks a player to
// attack, keeps a focus point on it, walks, rolls and jumps to a spot at its
// preferred shooting distance, fires in random sequences, speeds up after a
// while off screen and, told to flee, runs off and destroys itself. It moves
// the body only through the control messages a player's pad would send.
// Every peer runs the decisions: the draws come from a stream carried in the
// snapshot, destination and focus are set only where the entity is decided,
// and a new target reaches the other peers as a network event.
class KyDuvevAIComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "alienai";

    // Bits of the control word.
    enum : uint16_t
    {
        kHorizontalMask = 0x3,  // 1 left, 2 right
        kRollShift = 2,
        kRollMask = 0x3u << kRollShift,
        kJump = 1u << 4,
        kUp = 1u << 5,
        kDown = 1u << 6,
        kFire = 1u << 7,
        kFireAlt = 1u << 8,
        kFireVertical = 1u << 9,
    };

    explicit KyDuvevAIComponent(int32_t priority = 0);
    ~KyDuvevAIComponent() override = default;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    bool HasCreationData() const override { return true; }
    // Mode 2: u8 1, seed, counter. Otherwise the serial, a header (bit 1 flee
    // side right, 2 flee, 3 focus, 4 destination), seed, counter, four timers
    // in 1/256 s, then the focus point and the destination when present.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void PostTick(float dt, bool hold);
    void InitFromClone(const KyEntityHandle& source);
    // Seconds off screen before the speed boost: 2.5 + 1.25 k.
    float GetReturnLimit() const;
    // The "deltaspeed" boost: 200 - 25 k (k: the low two bits of the network id).
    float GetSpeedBoost() const;
    bool IsInAttackPosition() const;

    void SetDestination(const Math::KyVector2& point);
    void SetFocusPoint(const Math::KyVector2& point);
    void SetTarget(const KyEntityHandle& target) { m_target = target; }

    const KyRandomStream& GetRandom() const { return m_random; }
    void SetRandom(const KyRandomStream& random) { m_random = random; }
    uint16_t GetControl() const { return m_control; }
    float GetShootTimer() const { return m_shootTimer; }
    float GetOffScreenTime() const { return m_offScreenTime; }
    bool IsSpeedBoostOn() const { return m_speedBoostOn; }
    bool IsFleeing() const { return m_flee.load(); }
    bool IsFleeSideRight() const { return m_fleeRight; }
    bool HasLanded() const { return m_hasLanded; }
    // Palette, hat and gun are chosen (or taken from a clone source).
    bool IsDressed() const { return m_dressed; }
    const std::vector<KyFauxDuvevWeaponChoice>& GetWeaponChoices() const
    {
        return KyFauxDuvevUtils::WeaponChoices(m_weapons);
    }
    bool HasDestination() const { return m_hasDestination; }
    bool HasFocusPoint() const { return m_hasFocus; }
    const Math::KyVector2& GetDestination() const { return m_destination; }
    const Math::KyVector2& GetFocusPoint() const { return m_focus; }
    const KyRandomRange& GetPreferredDistance() const { return m_preferred; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    bool IsTargetChoicePending() const { return m_pendingChoice != kChoiceNone; }
    uint32_t GetAttackSequenceChance() const { return m_attackSequenceChance; }

private:
    void Subscribe(bool subscribe);
    void ReadWeaponData();
    void Dress();
    void ApplyDamageModifier();
    void ApplyFleeRideLock();
    void SetSpeedBoost(bool on);
    void UpdateScreenEdge(float dt);
    void ChooseTarget(bool updateDestination);
    void RunPendingChoice();
    void ChooseDestination();
    void ChooseDestinationNearFocus();
    void ChooseDestinationForHighFocus();
    void UpdateTargeting(float dt);
    void UpdateMovement(float dt);
    void UpdateShooting(float dt);
    void UpdatePressureShooting(float dt);
    void StartFire();
    void SendControls();
    void SendTargetEvent();
    void ReadNetworkEvents();
    bool IsAuthority() const;
    float Draw(const KyRandomRange& range);
    static void ApplyEvent(void* component, const uint8_t* data, size_t size);

    // Configuration (XML).
    KyRandomRange m_shootTime{0.125f, 0.0f};
    KyRandomRange m_rollTime;
    KyRandomRange m_sequenceTime;
    KyRandomRange m_shortAttackTime;
    KyRandomRange m_shortAttackRest;
    float m_holdCapacityPercentage = 0.0f;
    float m_maxAttackTime = 0.0f;
    KyRandomRange m_deltaAttackTime;
    uint32_t m_attackSequenceChance = 100;
    float m_damageModifier = 0.0f;
    float m_fleeDespawnDistance = 0.0f;
    float m_riderForceDigTime = 0.0f;
    // "pickweapon": the guns it may carry instead of the template's.
    KyFauxDuvevUtils::SharedWeaponChoices m_weapons;

    // Run-time state.
    KyRandomRange m_preferred{1.0f, 3.0f};
    float m_sequenceTimeLeft = 0.0f;
    float m_burstTimer = 0.0f;
    KyEntityHandle m_target;
    bool m_hasDestination = false;
    Math::KyVector2 m_destination;
    bool m_hasFocus = false;
    Math::KyVector2 m_focus;
    Math::KyVector2 m_targetGround;
    KyRandomStream m_random;
    // The destination draws: only the deciding peer makes them, on the job
    // threads, so they come from a stream of the component's own.
    KyRandomStream m_localRandom;
    uint16_t m_control = 0;
    float m_shootTimer = 0.125f;
    float m_rollTimer = 0.5f;
    float m_riderTime = 0.0f;
    float m_offScreenTime = 0.0f;
    float m_jumpHeight = -1.0f;
    float m_doubleJumpHeight = 0.0f;
    float m_totalJumpHeight = 0.0f;
    float m_retargetTimer = 0.4f;
    uint32_t m_nextEventFrame = 0;
    // A target choice asked for by the tick (job threads), made at "PostTick".
    enum : int32_t
    {
        kChoiceNone,
        kChoiceWithDestination,
        kChoiceAnother,
    };
    int32_t m_pendingChoice = kChoiceNone;
    bool m_fleeRight = false;
    bool m_speedBoostOn = false;
    bool m_ridingPlayer = false;
    bool m_pressureWeapon = false;
    bool m_facingAway = false;
    bool m_inSequence = false;
    bool m_targetOnGround = false;
    bool m_hasLanded = false;
    bool m_damageApplied = false;
    bool m_dressed = false;
    std::atomic<bool> m_flee{false};
};
