#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyWeaponRecords.h"

// Shields that travel with a character on entities of their own and answer
// the deflection question of the projectiles that touch them: the deflector
// ("projectiledeflector") turns shots aside with its sound for as long as it
// is refreshed; the reflector ("projectilereflector") sends gun shots back.
// Both follow their owner on "InheritMotion.UpdateTravelerMovement"; the
// reflector also sends beams back as beams of its owner's.
struct KyBeamLaunchData;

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
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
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
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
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
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void Configure(const KyEntityHandle& owner, const KyProjectileReflectParams& params);
    void Tick(float dt) override;

    // A beam sent back: kept alive 0.0625 s past each request of the beam it answers.
    struct tReflectedBeam
    {
        KyEntityHandle incoming;
        KyEntityHandle beam;
        float strength = 0.0f;
        float timeLeft = 0.0f;
    };
    static constexpr float kReflectKeepAlive = 0.0625f;
    const std::vector<tReflectedBeam>& GetReflectedBeams() const { return m_reflected; }

private:
    // "BeamWeaponRequestReflectBeam": a reflected beam started, pulsed or kept up.
    void ReflectBeam(const KyBeamLaunchData& incoming, float strength, bool fire);

    KyEntityHandle m_owner;
    KyProjectileReflectParams m_params;
    std::vector<tReflectedBeam> m_reflected;
    bool m_subscribed = false;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};
