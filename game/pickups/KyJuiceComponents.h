#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/pickups/KyCollectablePickupComponent.h"

// Mutation juice in a level: a generator that asks for drops while the HUD
// wants juice, and the drops themselves. A drop flies off with a velocity
// rebuilt on every machine from a seed the authority draws, slows down
// horizontally as it falls, changes its gravity over time and may expire.
// A juice pickup ("juicepickupitem") is worth a random amount and is taken
// only while some player's relic can take juice ("CanPickupJuice"); a juice
// orb ("juiceorb") is worth nothing and is always taken.

// A velocity range read from an element whose own text sets both bounds and
// whose children "min" and "max" override each.
struct KyJuiceRange
{
    float min = 0.0f;
    float max = 0.0f;
};

class KyJuiceGeneratorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "juicegenerator";
    static constexpr const char* kDropTemplate = "juicepickup";

    explicit KyJuiceGeneratorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsActive() const { return m_active.load(); }
    bool IsJuiceAllowed() const { return m_juiceAllowed.load(); }

private:
    int32_t OnProperty(KyEntityMessage& message, bool set);

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_juiceAllowed{false};
    float m_timer = 0.0f;
    bool m_startActive = false;
    float m_interval = 1.0f;
    int32_t m_numPerSpawn = 1;
};

// What the pickup and the orb share; not created by name.
class KyJuiceDropComponent : public KyCollectablePickupComponent
{
public:
    explicit KyJuiceDropComponent(int32_t priority) : KyCollectablePickupComponent(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KY_COLLECTABLE_PICKUP_OVERRIDES

    // The spawn velocity a seed gives within the ranges; a generator's drop
    // flies at 0.375 of it horizontally and 0.75 vertically. Body velocity
    // is (x, -y).
    static Math::KyVector2 SpawnVelocity(uint32_t seed, const KyJuiceRange& speedX, const KyJuiceRange& speedY,
                                         bool fromGenerator, float* valueOut = nullptr,
                                         const KyJuiceRange* valueRange = nullptr);
    // Whether any player can take juice now (the relics' answer).
    static bool CanPickupJuice();

    void SetAnimActive(bool active);
    // The settings a clone takes.
    void CopySettingsFrom(const KyJuiceDropComponent& other);

    uint32_t GetSeed() const { return m_seed; }
    bool IsFromGenerator() const { return m_fromGenerator; }
    float GetGravityPercent() const { return m_gravityCurrent; }
    float GetJuiceValue() const { return m_juiceValue; }

protected:
    // The pickup is worth juice and asks the relics first; the orb is not.
    virtual bool IsValued() const = 0;

private:
    void ApplySeed();
    void Collect(const KyEntityHandle& collector) override;
    int32_t OnTrigger(const KyEntityMessage& message);
    void OnPostTick(float dt, bool paused);
    void SendGravity();

    KyStringFixed<64> m_pickupSound;
    KyJuiceRange m_juiceValueRange;
    KyJuiceRange m_speedXRange;
    KyJuiceRange m_speedYRange;
    float m_gravityStart = -1024.0f;
    float m_gravityEnd = -1024.0f;
    float m_gravityTime = 0.0f;
    float m_speedDamping = 0.0f;
    float m_lifetime = 0.0f;
    bool m_animActive = false;
    bool m_fromGenerator = false;
    uint32_t m_seed = 0;
    float m_gravityCurrent = 0.0f;
    float m_juiceValue = 0.0f;
};

#define KY_JUICE_DROP_TYPE(ClassName, TypeName)                                                                  \
public:                                                                                                          \
    static constexpr const char* kTypeName = TypeName;                                                           \
    explicit ClassName(int32_t priority = 0) : KyJuiceDropComponent(priority) {}                                 \
    static const KyTypeRecord* GetStaticType();                                                                  \
    const KyTypeRecord* GetType() const override;                                                                \
    const char* GetTypeName() const override { return kTypeName; }                                               \
    static KyComponentBase* Create();                                                                            \
    static KyComponentBase* Clone(const KyComponentBase* source);

class KyJuicePickupItemComponent : public KyJuiceDropComponent
{
    KY_JUICE_DROP_TYPE(KyJuicePickupItemComponent, "juicepickupitem")

protected:
    bool IsValued() const override { return true; }
};

class KyJuiceOrbComponent : public KyJuiceDropComponent
{
    KY_JUICE_DROP_TYPE(KyJuiceOrbComponent, "juiceorb")

protected:
    bool IsValued() const override { return false; }
};
