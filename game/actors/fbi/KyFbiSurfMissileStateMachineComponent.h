#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

// The FBI missile an agent rides like a board ("fbisurfmissilestatemachine").
// It flies along its nose at its air speed, pitches its nose down while its
// riders lean ahead of its middle and up while they lean behind, and blows up
// ("death") as soon as its nose sweeps through something its armory may hit or
// its body touches something solid: it throws its grenade, lets the rider's
// clip ("guy") play out and goes. It has no AI of its own and answers the AI
// director's questions about the enemy it is.
class KyFbiSurfMissileStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "fbisurfmissilestatemachine";
    static constexpr const char* kEnemyName = "FbiSurfMissile";
    static constexpr const char* kDamageType = "surfdeath";
    static constexpr float kExplodeDamage = 100.0f;
    static constexpr float kDeathLinger = 0.4f;
    // The nose stops turning within a quarter of a degree of its target.
    static constexpr float kSteerDeadZone = 0.0043633f;

    class StateBase;
    class StateRun;
    class StateDeath;

    explicit KyFbiSurfMissileStateMachineComponent(int32_t priority = 0);
    ~KyFbiSurfMissileStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const KyFbiSurfMissileStateMachineComponent& from);
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // The lean of the riders along the missile's axis (a unit vector): +1 for
    // each at or beyond the stand distance ahead of the middle, -1 for each at
    // or beyond it behind.
    static int32_t Lean(const Math::KyVector2& middle, const Math::KyVector2& axis,
                        const std::vector<Math::KyVector2>& riders, float standDistance);
    // The nose angle (radians) a lean asks for: down for riders ahead, up for
    // riders behind, level when they balance.
    static float SteerTarget(int32_t lean, float steerUpDegrees, float steerDownDegrees);
    // The turn rate that brings the nose from its angle to the target (negated
    // when facing left) within a tick, at most the steer speed.
    static float SteerRate(float angle, float target, bool facingLeft, float steerSpeedDegrees, float dt);
    // The air speed a spawn seed rolls in the range; the same on every peer.
    static float RollAirSpeed(const KyRandomRange& range, uint32_t seed);
    // The nose point: the attack offset turned with the missile (degrees),
    // mirrored when facing left, from its position.
    static Math::KyVector2 NosePoint(const Math::KyVector2& position, float rotationDegrees, bool facingLeft,
                                     const Math::KyVector2& offset);

    // Blows the missile up: it takes its own death blow ("surfdeath"), also on
    // the authority's side when another peer has it, and enters "death".
    void Explode();
    // Points the nose by the riders' lean (nothing changes without riders).
    void Steer(const std::vector<KyEntityHandle>& riders);
    Math::KyVector2 GetNosePoint() const;
    float GetAirSpeed() const { return m_airSpeed; }
    float GetSteerTarget() const { return m_steerTarget; }
    void SetSteerTarget(float target) { m_steerTarget = target; }
    float GetSteerSpeed() const { return m_steerSpeed; }
    float GetAttackRange() const { return m_attackRange; }
    float GetDespawnDistance() const { return m_despawnDistance; }
    bool IsFacingLeft() const;
    bool IsRemoveRequested() const { return m_removeNow; }
    void RequestRemove() { m_removeNow = true; }

private:
    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleEnemyQuestion(KyEntityMessage& message);
    void FacePlayers();

    Math::KyVector2 m_attackOffset;
    float m_attackRange = 0.125f;
    float m_steerUpAngle = 0.0f;
    float m_steerDownAngle = 0.0f;
    float m_steerSpeed = 180.0f;
    float m_standDistance = 0.0f;
    KyRandomRange m_airSpeedRange;
    float m_airSpeed = 3.75f;
    float m_steerTarget = 0.0f;
    bool m_removeNow = false;
    bool m_objectiveRelated = false;
    int32_t m_slotsTaken = 0;
    float m_despawnDistance = 20.0f;
    uint32_t m_spawnMethodId = 0;
    KyStringFixed<64> m_spawnMethod;
    KyStringFixed<64> m_spawnName;
};
