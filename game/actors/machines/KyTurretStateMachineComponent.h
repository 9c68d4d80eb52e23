#pragma once

#include <cstdint>

#include "game/actors/KyEnemyStateMachineComponent.h"

struct KyStatModifier;

// The turret's body ("turretstatemachine"): a state stack of eight named
// states (KyTurretStates_local.h) that turns the turret towards its target,
// sends its shots, beams and melee blows to the entity's armory, plays the
// turret's clip, flashes it orange when it is hurt and removes it after its
// death animation. It runs on every peer; only the AI decides.
class KyTurretStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "turretstatemachine";
    // Seconds from the end of the death animation to the removal.
    static constexpr float kDespawnDelay = 0.4f;
    // The first pause between shots, one frame.
    static constexpr float kShotTimer = 0.016666668f;
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;
    // The beam's fixed angle in degrees.
    static constexpr float kBeamAngle = 90.0f;

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateDeath;
    class StateShoot;
    class StateMeleeAttack;
    class StateFrozen;
    class StateRecover;
    class StateTurn;

    KyTurretStateMachineComponent();
    ~KyTurretStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyTurretStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // The aim angle (degrees) of a shot: 0 (30 for a lob) with the art facing
    // right, 180 (150 for a lob) with the art facing left; the facing itself
    // is turned on the entity's x scale.
    static float AimAngle(bool artFacingRight, bool lob);
    // The x scale after facing the side (1 left, 2 right): flipped when the
    // turret faces the other way, never from 0; other codes keep it.
    static float FacedScaleX(float scaleX, uint8_t side, bool artFacingRight);

    bool UsesBeam() const { return m_useBeam; }
    bool IsArtFacingRight() const { return m_artFacingRight; }
    int32_t GetShotsPerAttack() const { return m_shotsPerAttack; }
    float GetHurtFlash() const { return m_hurtFlash; }
    float GetAimTimeDelta() const { return m_aimTimeDelta; }
    float GetAimMaxDistance() const { return m_aimMaxDistance; }
    float GetAimTime() const { return m_aimTime; }
    float GetShotCooldown() const { return m_shotCooldown; }
    // Shots the body sent to the armory since it was made (beam ticks too).
    uint32_t GetShotCount() const { return m_shotCount; }
    void CountShot() { ++m_shotCount; }
    void RequestDespawn(bool dead);

private:
    int32_t HandleStatusEffect(KyEntityMessage& message);
    int32_t HandleMeleeRequest(KyEntityMessage& message);
    void BuildStates();
    StateBase* GetTopState() const;

    float m_aimTimeDelta = 0.0f;
    int32_t m_shotsPerAttack = 1;
    float m_hurtFlash = 0.0f;
    float m_aimMaxDistance = 50.0f;
    float m_aimTime = 0.0f;
    float m_shotCooldown = 0.0f;
    bool m_useBeam = false;
    bool m_artFacingRight = true;
    uint32_t m_shotCount = 0;
};
