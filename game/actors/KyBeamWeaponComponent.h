#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

struct KyProjectileData;
class KyHitSweepQuery;
class KyExplodePushComponent;
class KyParticleEffect;

// The heart of a beam gun's beam entity ("beamweapon"): every frame it sweeps
// a line of the beam's length and width from the muzzle, ends the beam at the
// first surface that stops it, stretches and turns the beam entity to fit, and
// on a frame after a fire pulse damages what the beam touches, each target
// after the first taking less by the definition's "lossperhit". Impacts show
// as one-shot graphics and particles, or stay on their targets from frame to
// frame when the gun retains them; a deflecting target gets the status
// effects the deflection lets through, and a reflecting one is asked for a
// reflected beam. The gun drives it with "BeamWeaponFire", "BeamWeaponUpdate"
// and "BeamWeaponDeactivate".
class KyBeamWeaponComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "beamweapon";

    explicit KyBeamWeaponComponent(int32_t priority = 0);
    ~KyBeamWeaponComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Set-up before the entity is initialised (beam creation and tests).
    void SetProjectileData(const KyProjectileData& data);
    void SetOwner(const KyEntityHandle& owner) { m_owner = owner; }
    void SetGraphic(float graphicWidth, float pressureScaleY)
    {
        m_graphicWidth = graphicWidth;
        m_pressureScaleY = pressureScaleY;
    }
    void SetSweep(uint16_t category, uint16_t mask)
    {
        m_sweepCategory = category;
        m_sweepMask = mask;
    }
    void SetWeapon(int32_t shotKind, uint32_t weaponId)
    {
        m_shotKind = shotKind;
        m_weaponId = weaponId;
    }
    void SetAim(const Math::KyVector2& origin, const Math::KyVector2& direction, float charge);
    // The gun's impact options and the armour bonus of its hits.
    void SetImpactOptions(bool retainGraphic, bool retainParticle, bool forceHorizontalDir, float armorDamageBonus,
                          float fireInterval)
    {
        m_retainImpactGraphic = retainGraphic;
        m_retainImpactParticle = retainParticle;
        m_forceHorizontalImpactDir = forceHorizontalDir;
        m_armorDamageBonus = armorDamageBonus;
        m_fireInterval = fireInterval;
    }

    // One retained impact: the visuals that sit on a target (an empty target
    // for a wall or floor) while the beam touches it.
    struct tImpactVisual
    {
        KyEntityHandle target;
        KyEntityHandle graphic;
        KyParticleEffect* particle = nullptr;
        uint32_t particleGeneration = 0;  // the use of the pool element it was spawned in
        const void* particleManager = nullptr;  // the manager whose pool holds it
        bool inUse = false;
        bool IsAlive() const;
        // The particle effect, while its manager and that use of it last.
        KyParticleEffect* LiveParticle() const;
    };
    // One impact point of a frame.
    struct tImpactRecord
    {
        KyEntityHandle target;
        Math::KyVector2 point;
        Math::KyVector2 floorNormal;
        int32_t depth = 0;
        bool facingLeft = false;
        bool unmatched = true;
    };
    const std::vector<tImpactVisual>& GetImpactVisuals() const { return m_impactVisuals; }

    // This frame's beam end (after the sweep) and the frame update itself.
    const Math::KyVector2& GetEnd() const { return m_end; }
    float GetLength() const;
    bool IsFirePending() const { return m_firePending; }
    void UpdateFrame();

private:
    struct Handlers;
    void RunSweep(KyHitSweepQuery& query);
    void PlaceGraphic();
    void FirePulse(const KyHitSweepQuery& query, std::vector<tImpactRecord>& records);
    void TrackImpacts(const KyHitSweepQuery& query, std::vector<tImpactRecord>& records);
    bool ApplyBeamDamage(const KyHitSweepQuery& query, size_t index, float damage, bool alternate, bool facingLeft,
                         std::vector<tImpactRecord>& records);
    void SpawnImpact(bool blocks, const KyEntityHandle& target, const Math::KyVector2& point,
                     const Math::KyVector2& normal, int32_t depth, bool facingLeft, bool floor,
                     std::vector<tImpactRecord>& records);
    void UpdateRetainedVisuals(std::vector<tImpactRecord>& records);
    void MoveVisuals(tImpactVisual& slot, const tImpactRecord& record) const;
    void ClearVisual(tImpactVisual& slot) const;
    void RequestReflect(const KyEntityHandle& reflector, const Math::KyVector2& point, bool fire);
    void DeflectedStatus(const KyEntityHandle& target, const Math::KyVector2& point, bool alternate);
    int32_t ImpactDepth(const KyEntityHandle& target) const;
    bool CanRetainImpacts() const;

    std::unique_ptr<KyProjectileData> m_data;
    KyEntityHandle m_owner;
    Math::KyVector2 m_baseScale{1.0f, 1.0f};
    float m_graphicWidth = 0.0f;
    float m_pressureScaleY = 0.0f;
    uint16_t m_sweepCategory = 0;
    uint16_t m_sweepMask = 0;
    int32_t m_shotKind = 1;
    uint32_t m_weaponId = 0xFFFFFFFFu;
    bool m_retainImpactGraphic = false;
    bool m_retainImpactParticle = false;
    bool m_forceHorizontalImpactDir = false;
    float m_armorDamageBonus = 0.0f;
    KyExplodePushComponent* m_explodePush = nullptr;
    std::vector<tImpactVisual> m_impactVisuals;
    KyCriticalSection m_lock;
    Math::KyVector2 m_origin;
    Math::KyVector2 m_direction{1.0f, 0.0f};
    Math::KyVector2 m_end;
    float m_charge = 0.0f;
    float m_fireInterval = 0.0f;
    bool m_firePending = false;
    bool m_deactivate = false;
    bool m_subscribed = false;
};
