#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Answer of "postKillMoveModUpdated": how much of a player's post-kill speed
// bonus is left.
struct KyConditionalStateModifierUpdateData
{
    float fraction = 0.0f;  // remaining share of the bonus time, 0..1
    int32_t userIndex = -1;
    bool active = false;
};

// A character's movement speeds, one per movement mode, each with the
// effective value that stat modifiers, the post-kill bonus and slowing change.
// The states read the effective values whenever they set a velocity.
class KyMovementStatsComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "movementstats";

    // The movement modes, in field order.
    enum eSpeed : int32_t
    {
        kRun,
        kRoll,
        kDig,
        kAir,
        kAirRising,
        kJump,
        kDoubleJump,
        kDigBurst,
        kDiveHorz,
        kDiveVert,
        kTorpedoHorz,
        kFlipAlienHorz,
        kFlipAlienVert,
        kFlipEnemyHorz,
        kFlipEnemyVert,
        kSpeedCount
    };
    // The modes whose horizontal speed follows the speed stats, in field order.
    enum eMultiplier : int32_t
    {
        kMultRun,
        kMultRoll,
        kMultDig,
        kMultAir,
        kMultDiveHorz,
        kMultTorpedoHorz,
        kMultFlipAlienHorz,
        kMultFlipEnemyHorz,
        kMultiplierCount
    };

    explicit KyMovementStatsComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    float GetSpeed(eSpeed mode) const { return m_effective[mode]; }
    float GetBaseSpeed(eSpeed mode) const { return m_base[mode]; }
    float GetMultiplier(eMultiplier which) const { return m_multipliers[which]; }
    float GetMaxFallSpeed() const { return m_maxFallSpeed; }
    float GetMaxUpSpeed() const { return m_maxUpSpeed; }
    float GetMaxHorzSpeed() const { return m_maxHorzSpeed; }
    // The current slowing effect's speed factor; 0 or below: not slowed.
    float GetSlowFactor() const { return m_slowFactor; }
    float GetPostKillTimer() const { return m_postKillTimer; }

    void RecomputeHorizontalSpeeds();
    void RecomputeVerticalSpeeds();
    // "ApplySlowMove": the slow factor for speed factor s, softened by the slow resist.
    void ApplySlowMove(float s);

private:
    int32_t HandleApplyStatModifier(KyEntityMessage& message);
    int32_t HandleKilledEnemy();
    void HandlePostTick(float dt);
    // "postKillMoveModUpdated" for the owner's player (nothing for other owners).
    void SendPostKillUpdate(float fraction, bool active) const;

    float m_base[kSpeedCount];
    float m_deltaSpeed = 0.0f;
    float m_deltaAirSpeed = 0.0f;
    float m_deltaDigSpeed = 0.0f;
    float m_deltaRollSpeed = 0.0f;
    float m_deltaJumpHeight = 0.0f;
    float m_deltaSlowResist = 0.0f;
    float m_postKillDeltaSpeed = 0.0f;
    float m_postKillTimer = 0.0f;
    float m_multipliers[kMultiplierCount];
    float m_effective[kSpeedCount];
    float m_maxFallSpeed = 0.0f;
    float m_maxUpSpeed = 0.0f;
    float m_maxHorzSpeed = 0.0f;
    float m_slowFactor = 0.0f;
};
