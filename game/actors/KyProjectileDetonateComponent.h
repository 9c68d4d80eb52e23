#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// A projectile that explodes on its shooter's command ("projectiledetonate"):
// "ProjectileDetonate.Trigger" sent to every subscriber with a shooter's
// handle arms the explosion of each of that shooter's projectiles, which
// then happens at the end of the frame ("ProjectileDetonate.Process"): the
// projectile leaves silently and damages everything in its radius. The
// explosion's graphic, particle, sound, push and decals are not built yet.
class KyProjectileDetonateComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectiledetonate";

    explicit KyProjectileDetonateComponent(int32_t priority = 0) : KyComponentBase(priority) {}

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
    bool HasExploded() const { return m_exploded; }

private:
    void Explode();

    KyEntityHandle m_attacker;
    float m_damage = 0.0f;
    float m_radius = 0.0f;
    uint16_t m_attackCategory = 0;
    int32_t m_shotKind = 0;
    uint32_t m_weaponTag = 0;
    bool m_subscribed = false;
    bool m_exploded = false;
};
