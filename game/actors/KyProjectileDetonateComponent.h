#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

struct KyProjectileDetonateData;
struct KyImpactTint;

// A projectile that explodes on its shooter's command ("projectiledetonate"):
// "ProjectileDetonate.Trigger" sent to every subscriber with a shooter's
// handle arms the explosion of each of that shooter's projectiles, which
// then happens at the end of the frame ("ProjectileDetonate.Process"): the
// projectile leaves silently, shows its explosion graphic and particle, plays
// its sound, marks walls and floor with its decals and damages everything in
// its radius.
class KyProjectileDetonateComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectiledetonate";

    explicit KyProjectileDetonateComponent(int32_t priority = 0);
    // Made and deleted in bursts with the projectiles that carry it: the
    // memory of the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyProjectileDetonateComponent, 2048)
    ~KyProjectileDetonateComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Set by projectile creation from the shot and the definition.
    void Configure(const KyEntityHandle& attacker, float damage, float radius, uint16_t attackCategory,
                   int32_t shotKind, uint32_t weaponTag);
    // The definition's explosion and the values the shot's hits carry:
    // life steal, replenish life, armour damage and robotic bonus, in order.
    void SetExplosion(const KyProjectileDetonateData& detonate, const KyImpactTint& tint, const float attackValues[4],
                      float bonusPropDamage);
    bool HasExploded() const { return m_exploded; }

private:
    void Explode();
    void ShowExplosion(const Math::KyVector2& centre, int32_t depth) const;

    KyEntityHandle m_attacker;
    float m_damage = 0.0f;
    float m_radius = 0.0f;
    uint16_t m_attackCategory = 0;
    int32_t m_shotKind = 0;
    uint32_t m_weaponTag = 0;
    // The definition's explosion and the shot's hit values (SetExplosion).
    struct tExplosion;
    std::unique_ptr<tExplosion> m_explosion;
    bool m_subscribed = false;
    bool m_exploded = false;
};
