#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
// The status effect list and the impact tint of the explosion.
#include "game/actors/KyCombat_local.h"

// A mine ("proximitymine"): idle until it has settled, armed after a delay,
// it watches for targets inside its trigger radius, warns, and explodes with
// area damage. Its look is the child clip "mine" of the first graphic, with
// the labels "idle", "armed", "warn" and "explode".
class KyProximityMineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "proximitymine";

    enum eState : int32_t
    {
        kIdle = 0,
        kArming = 1,
        kArmed = 2,
        kWarning = 3,
        kExploding = 4
    };

    explicit KyProximityMineComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void PostTick(float dt);
    int32_t GetState() const { return m_state; }
    bool IsDone() const { return m_done; }
    bool IsExplosionPending() const { return m_explosionPending; }
    // The damage one explosion deals, with the attacker's damage modifier.
    float GetExplosionDamage() const;

private:
    struct Settings
    {
        bool checkCollisionReady = false;
        float armTime = 0.0f;
        float lifetime = 0.0f;
        float triggerTime = 0.0f;
        float warningRadius = 0.0f;
        float triggerRadius = 0.0f;
        float despawnRadius = 0.0f;
        float alignNormalSpeed = 0.0f;  // radians a second
        uint16_t attackFlags = 0;
        uint16_t attackCategory = 0;
        float damageRadius = 0.0f;
        float damage = 0.0f;
        KyApplyStatusEffectList statuses;
        KyStringFixed<64> weaponTag;
        KyStringFixed<64> triggerSound;
        KyStringFixed<64> explodeSound;
        KyImpactTint impactTint;
        uint8_t goreType = 0;
        float tumbleForce = 0.0f;
    };

    bool HasTarget(float radius) const;
    bool IsOwnerDead() const;
    bool IsSettled() const;
    void Explode();
    void Trigger();
    void ShowLabel(const char* label);
    void Align(float dt);
    void DealExplosion();

    Settings m_settings;
    int32_t m_state = kIdle;
    float m_timer = 0.0f;
    float m_lifeLeft = 0.0f;
    bool m_done = false;
    bool m_explosionPending = false;
    KyEntityHandle m_attacker;
    float m_attackValues[2] = {0.0f, 0.0f};
};
