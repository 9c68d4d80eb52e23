#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;
class KyComponentCollision;
class KyDeflectComponent;
class KyTriggerComponent;
class b2Fixture;

// The riot shield of a shield-carrying agent ("fbishield"): a shield entity
// of its own that follows the owner's "muzzle" clip, with a collision body, a
// trigger that notices characters running into it, and a "deflect" component
// that hands the deflect questions of projectiles hitting the shield to the
// owner. While raised, every character caught by the trigger is knocked down
// once by the shield's charge; a character whose hit box is off when it is
// caught is charged as soon as its hit box comes back, if still inside.
class KyFbiShieldComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbishield";
    // Volume kinds and mask bits of the shield guy's collision set-up.
    static constexpr int32_t kProbeVolume = 0;
    static constexpr int32_t kBodyVolume = 1;
    static constexpr int32_t kShieldVolume = 3;
    static constexpr uint16_t kMaskTerrain = 16;
    static constexpr uint16_t kMaskShield = 32;
    static constexpr uint16_t kMaskBody = 64;
    static constexpr uint16_t kMaskProbe = 1024;
    static constexpr float kProbeLength = 3.0f;
    static constexpr float kDefaultChargeDamage = 1.0f;
    static constexpr float kDefaultChargeTumbleForce = 2.5f;
    static constexpr float kChargeKnockdown = 120.0f;

    explicit KyFbiShieldComponent(int32_t priority = 0);
    ~KyFbiShieldComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Raising a lowered shield forgets who was caught and sorts everyone
    // inside the trigger now, so they are charged at the next tick.
    void SetShieldRaised(bool raised);
    void SetVolume1MaskBits(bool set);
    // True starts a ground probe below the shield; false stops it and clears
    // the probe volume's mask bits.
    void SetGroundProbe(bool probe);
    void SetShieldVolumeMask(bool set);

    bool IsShieldRaised() const { return m_raised; }
    bool ShouldDeflect() const { return m_shouldDeflect; }
    const KyStringFixed<64>& GetDeflectSound() const { return m_deflectSound; }
    bool IsProbePending() const { return (m_probeFlags & 1u) != 0; }
    KyEntity* GetShieldEntity() const { return m_shield; }
    KyComponentCollision* GetShieldCollision() const { return m_collision; }
    KyTriggerComponent* GetShieldTrigger() const { return m_trigger; }
    const std::vector<KyEntityHandle>& GetCaughtWithHitBox() const { return m_caughtWithHitBox; }
    const std::vector<KyEntityHandle>& GetCaughtWithoutHitBox() const { return m_caughtWithoutHitBox; }
    const Math::KyVector2& GetShieldPosition() const { return m_shieldPosition; }

private:
    void ConfigureBody();
    void Catch(const KyEntityHandle& other);
    void UpdateShield();
    void Charge(const KyEntityHandle& target);
    void SetMaskBits(int32_t volume, uint16_t bits, bool set);
    bool IsGroundBelow();
    bool OnProbeHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    void ReleaseShield();
    // The shield entity with the body, deflect and trigger components: made on
    // the game thread at PostInitialize (templates are read on the resource
    // thread, where no entity may be made).
    void BuildShieldEntity();

    KyEntity* m_shield = nullptr;
    KyComponentCollision* m_collision = nullptr;
    KyTriggerComponent* m_trigger = nullptr;
    // Held here until the shield entity takes it at PostInitialize.
    KyDeflectComponent* m_deflect = nullptr;
    std::vector<KyEntityHandle> m_caughtWithHitBox;
    std::vector<KyEntityHandle> m_caughtWithoutHitBox;
    KyStringFixed<64> m_deflectSound;
    Math::KyVector2 m_shieldPosition;
    uint32_t m_probeFlags = 0;
    bool m_probeHit = false;
    bool m_raised = false;
    bool m_shouldDeflect = true;
    bool m_subscribed = false;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};

// On the shield entity ("deflect"): passes the deflect questions of
// projectiles that hit the shield on to the shield's owner, naming the shield
// entity as the entity asked.
class KyDeflectComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "deflect";

    explicit KyDeflectComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
    void RemoveEntity() override;

    void SetTarget(const KyEntityHandle& target) { m_target = target; }
    const KyEntityHandle& GetTarget() const { return m_target; }

private:
    KyEntityHandle m_target;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};
