#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyStatusEffectSerializer.h"
#include "game/data/KyStatusEffectTypes.h"

struct KyCollisionHitRecord;
namespace Math
{
class KyAABB;
class KyVector2;
}

// The seeded configuration of the hazards: a generator made fresh for each
// "Hazard.ConfigureHazard" (seed 1234567, then reseeded from the slot), so
// that every peer that places a slot draws the same values.
namespace KyHazardSeeds
{
// (draw AND 0x7FFFFFFF) / 0x7FFFFFFF.
float UnitDraw(uint32_t draw);
// (draw AND 0x7FFFFFFF) mod 31.
int32_t OffsetDraw(uint32_t draw);
constexpr uint32_t HeightSeed(int32_t slot) { return uint32_t(slot) * 1251u + 265u; }
}  // namespace KyHazardSeeds

// Hurts whatever touches its entity ("hazard"), at most once per interval per
// victim, through the damage messages (kind 6, the weapon tag as the weapon).
class KyHazardComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazard";
    struct Cooldown
    {
        KyEntityHandle victim;
        float time = 0.0f;
    };

    explicit KyHazardComponent(int32_t priority = 0);
    ~KyHazardComponent() override;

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

    // A contact began with another entity (the collision component's contact callback).
    void OnCollisionContact(const KyCollisionHitRecord& hit);
    void OnContact(const KyEntityHandle& other);
    // After every physics step: hurts the pending victims that are not cooling down.
    void OnPhysicsStep();
    void ApplySelfDamage(const KyEntityHandle& toucher);

    bool IsEnabled() const { return m_enabled; }
    float GetInterval() const { return m_interval; }
    const std::vector<Cooldown>& GetCooldowns() const { return m_cooldowns; }

protected:
    void CopyHazardFrom(const KyHazardComponent& from);

private:
    void Unhook();

    std::vector<Cooldown> m_cooldowns;
    std::vector<KyEntityHandle> m_pending;
    KyApplyStatusEffectList m_statusEffects;
    KyStringFixed<64> m_weaponTag;
    float m_interval = 0.5f;
    float m_damage = 0.0f;
    float m_propDamageBonus = 0.0f;
    float m_selfDamage = 0.0f;
    bool m_enabled = true;
    KyEntityHandle m_hookedCollision;
};

// The hazard with a replicated placement record ("hazardnetwork"): created by
// the host, it reaches the other peers with its angle, template and slot.
class KyHazardNetworkComponent : public KyHazardComponent
{
public:
    static constexpr const char* kTypeName = "hazardnetwork";
    explicit KyHazardNetworkComponent(int32_t priority = 0) : KyHazardComponent(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    // Creation data only (mode 2): angle x 256 (s16), template (u16), slot (u16).
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // 0xFFFF reads as -1; configures the hazard and registers it with the manager.
    bool FromSnapshot(KyInputStream& stream) override;

    float GetAngle() const { return m_angle; }
    int32_t GetTemplateIndex() const { return m_templateIndex; }
    int32_t GetSlotIndex() const { return m_slotIndex; }

private:
    float m_angle = 0.0f;
    int32_t m_templateIndex = -1;
    int32_t m_slotIndex = 0;
};

// Declares an area where the hazard manager places no hazard
// ("hazardclearzone"): a box when both half sizes are above 0, else a circle.
class KyHazardClearZoneComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardclearzone";
    explicit KyHazardClearZoneComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // False (logged) without "zoneid".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsBox() const { return m_halfWidth > 0.0f && m_halfHeight > 0.0f; }
    bool IsCircle() const { return !IsBox() && m_range > 0.0f; }
    bool GetZoneCenter(Math::KyVector2& center);
    // Whether the whole zone lies outside the view rectangle.
    bool IsOffScreen(const Math::KyAABB& view);

private:
    int32_t m_zoneId = 0;
    float m_range = 0.0f;
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    bool m_placeOnGround = false;
    bool m_ignoreSelfCollision = false;
};

// Lifts its entity by a seeded random height when configured ("hazardheight").
class KyHazardHeightComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardheight";
    explicit KyHazardHeightComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // False (logged) without "height".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    // The lift of a slot: base + unit draw x spread (no draw without spread).
    static float LiftForSlot(const KyRandomRange& height, int32_t slot);
    const KyRandomRange& GetHeight() const { return m_height; }

private:
    KyRandomRange m_height;
};
