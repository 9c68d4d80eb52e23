#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/KyFauxDuvevUtil.h"

// Drives a faux alien ("fauxaliencontrol"): an enemy built like a player alien
// and steered by random draws instead of a pad. On its first post tick it
// dresses like the players without copying any (a palette and a hat nobody
// wears, a gun from its weighted list); it keeps to the screen, runs off and
// despawns when told to flee, throws off riders that stay too long and
// speeds up while it returns to the screen. Every draw comes from one stream
// seeded by the spawner, so every peer makes the same choices.
class KyFauxDuvevControlComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fauxaliencontrol";
    // The first decisions wait this long beyond their range after dressing.
    static constexpr float kFirstDecisionDelay = 0.625f;

    // The component's own control word.
    enum : uint16_t
    {
        kMoveMask = 0x3,
        kDodgeShift = 2,
        kDodgeMask = 0x3u << kDodgeShift,
        kJump = 1u << 4,
        kDodgeHeld = 1u << 5,
        kDropThrough = 1u << 6,
        kShoot = 1u << 7,
        kAimDown = 1u << 8,
        kAimUp = 1u << 9,
    };

    struct tRange
    {
        float minimum = 0.0f;
        float span = 0.0f;
    };

    explicit KyFauxDuvevControlComponent(int32_t priority = 0);
    ~KyFauxDuvevControlComponent() override = default;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    bool HasCreationData() const override { return true; }
    // Creation data (mode 2): 1, seed, counter (9 bytes). Otherwise the serial,
    // the flags, seed, counter and four timers in 1/256 s (18 bytes).
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void PostTick(float dt, bool paused);
    // The seconds it may stay off screen before it returns: (network id mod 4)
    // x 1.25 + 2.5.
    float GetReturnLimit() const;
    // The "deltaspeed" bonus while it returns or flees: 200 - 25 x (network id mod 4).
    float GetSpeedBoost() const;

    const KyRandomStream& GetRandom() const { return m_random; }
    uint16_t GetControlWord() const { return m_control; }
    float GetMoveTimer() const { return m_moveTimer; }
    float GetShootTimer() const { return m_shootTimer; }
    float GetOffScreenTime() const { return m_offScreenTime; }
    bool IsDressed() const { return m_dressed; }
    bool IsSpeedBoostOn() const { return m_speedBoostOn; }
    bool IsFleeing() const { return m_flee.load(); }
    bool GetSide() const { return m_side; }
    const std::vector<KyFauxDuvevWeaponChoice>& GetWeaponChoices() const
    {
        return KyFauxDuvevUtils::WeaponChoices(m_weapons);
    }

private:
    void ChooseMove(float dt);
    void ScreenCheck(float dt);
    void SetSpeedBoost(bool on);
    void Subscribe(bool subscribe);

    tRange m_moveTime{0.25f, 0.0f};
    tRange m_shootTime{0.125f, 0.0f};
    KyFauxDuvevUtils::SharedWeaponChoices m_weapons;
    float m_damageModifier = 0.0f;
    float m_fleeDespawnDistance = 0.0f;
    float m_riderForceDigTime = 0.0f;
    KyRandomStream m_random;
    uint16_t m_control = 0;
    float m_moveTimer = kFirstDecisionDelay;
    float m_shootTimer = kFirstDecisionDelay;
    float m_riderTime = 0.0f;
    float m_offScreenTime = 0.0f;
    bool m_side = false;
    bool m_speedBoostOn = false;
    bool m_dressed = false;
    bool m_ridingPlayer = false;
    std::atomic<bool> m_flee{false};
    std::atomic<bool> m_lull{false};
    std::atomic<bool> m_noShootGameMode{false};
};
