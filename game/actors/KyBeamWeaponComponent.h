#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

struct KyProjectileData;
class KyHitSweepQuery;

// The heart of a beam gun's beam entity ("beamweapon"): every frame it sweeps
// a line of the beam's length and width from the muzzle, ends the beam at the
// first surface that stops it, stretches and turns the beam entity to fit, and
// on a frame after a fire pulse damages what the beam touches, each target
// after the first taking less by the definition's "lossperhit". The gun drives
// it with "BeamWeaponFire", "BeamWeaponUpdate" and "BeamWeaponDeactivate".
// Retained impact graphics and particles, reflected beams and the status of
// deflected hits are not built yet: a deflecting hit only ends the walk.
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

    // This frame's beam end (after the sweep) and the frame update itself.
    const Math::KyVector2& GetEnd() const { return m_end; }
    float GetLength() const;
    bool IsFirePending() const { return m_firePending; }
    void UpdateFrame();

private:
    struct Handlers;
    void RunSweep(KyHitSweepQuery& query);
    void PlaceGraphic();
    void FirePulse(const KyHitSweepQuery& query);

    std::unique_ptr<KyProjectileData> m_data;
    KyEntityHandle m_owner;
    Math::KyVector2 m_baseScale{1.0f, 1.0f};
    float m_graphicWidth = 0.0f;
    float m_pressureScaleY = 0.0f;
    uint16_t m_sweepCategory = 0;
    uint16_t m_sweepMask = 0;
    int32_t m_shotKind = 1;
    uint32_t m_weaponId = 0xFFFFFFFFu;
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
