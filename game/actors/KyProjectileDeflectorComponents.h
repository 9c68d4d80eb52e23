#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyWeaponRecords.h"

// Shields that travel with a character on entities of their own and answer
// the deflection question of the projectiles that touch them: the deflector
// ("projectiledeflector") turns shots aside with its sound for as long as it
// is refreshed; the reflector ("projectilereflector") sends gun shots back.
// Both follow their owner on "InheritMotion.UpdateTravelerMovement". Beam
// reflection is not built yet.
class KyProjectileDeflectorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectiledeflector";

    explicit KyProjectileDeflectorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void Configure(const KyEntityHandle& owner, const Math::KyVector2& offset, float time,
                   const KyStringFixed<64>& sound);
    float GetTimeLeft() const { return m_timeLeft; }

private:
    KyEntityHandle m_owner;
    Math::KyVector2 m_offset;
    float m_timeLeft = 0.0f;
    KyStringFixed<64> m_deflectSound;
    bool m_subscribed = false;
};

class KyProjectileReflectorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectilereflector";

    explicit KyProjectileReflectorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void Configure(const KyEntityHandle& owner, const KyProjectileReflectParams& params);

private:
    KyEntityHandle m_owner;
    KyProjectileReflectParams m_params;
    bool m_subscribed = false;
};
