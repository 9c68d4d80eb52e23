#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "game/data/KyStatusEffectTypes.h"

class KyParticleEffect;
struct KyRemoteStatusEffect;
namespace KyStatusEffectMessage
{
using tSpawnInfo = KyRemoteStatusEffect;
}

// One running status effect ("statuseffect") on the entity the library built
// for it: applies its template to the affected character when it starts
// (state change, first damage, slows, pierce blocking, gaze lock, particle,
// sound, tint, lightning rod, modifiers, sticky item), deals periodic damage
// and counts its duration down in Update (run by the character's container),
// takes refreshes and stacks, and undoes everything exactly once in
// RemoveEntity.
class KyStatusEffectComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "statuseffect";
    // The shortest lifetime an adjusted duration gives, seconds.
    static constexpr float kMinDuration = 0.03125f;

    explicit KyStatusEffectComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyStatusEffectComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // One frame; false once the effect has ended.
    bool Update(float dt);
    // The character died: ends the effect when its template asks for that.
    void OnCharacterDeath();

    // Set by the library before the entity is initialised.
    void Setup(const KyEntityHandle& affected, const KyEntityHandle& attacker, KyHash weaponId, float lifesteal,
               float replenishLife, const KyStatusEffectTemplate& effect);

    const KyStatusEffectTemplate& GetTemplate() const { return m_template; }
    const KyEntityHandle& GetAffected() const { return m_affected; }
    const KyEntityHandle& GetAttacker() const { return m_attacker; }
    bool IsEffectActive() const { return m_active.load(); }
    float GetRemaining() const { return m_remaining.load(); }
    uint32_t GetStacks() const { return m_stacks; }

private:
    bool IsStacking() const { return m_template.accumulateSticky > 0 && m_template.allowRefresh; }
    void SetDuration();
    // Fills the state change's push for the affected character (away from the attacker).
    void SetStateChangePush();
    // The state change as every body reads it with its request: a const pointer
    // (a pointer of another type reads as none).
    const KyStatusEffectStateChange* StateChangeRecord() const { return &m_template.stateChange; }
    void Activate();
    void Deactivate();
    void DealDamage(const KyStatusEffectDamage& damage);
    void ApplyModifiers(bool apply);
    void AddStickyItem();
    void AttachParticle();
    void DetachParticle();
    void SwitchRod(bool on);
    bool Refresh(const KyStatusEffectMessage::tSpawnInfo* info);

    KyEntityHandle m_affected;
    KyEntityHandle m_attacker;
    KyHash m_weaponId;
    float m_lifesteal = 0.0f;
    float m_replenishLife = 0.0f;
    KyStatusEffectTemplate m_template;
    KyParticleEffect* m_particle = nullptr;
    std::atomic<bool> m_active{true};
    std::atomic<float> m_remaining{0.0f};
    std::atomic<int32_t> m_pendingStackReduction{0};
    float m_damageTimer = 0.0f;
    uint32_t m_stacks = 0;
    std::atomic<bool> m_shown{true};
    bool m_activated = false;
};
