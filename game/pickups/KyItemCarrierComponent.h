#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyItemCarrierTypes.h"

struct KyCarriedItem
{
    KyItemCarrierType m_type = kItemCarrierNone;
    float m_amount = 0.0f;
    bool m_held = true;
};

// Tags an enemy as carrying items ("itemcarrier"), above all intel: while it
// carries held intel every hit that leaves it alive flashes the AI settings'
// hit effect, at most once per cool-down; at its death the item creator drops
// the intel. Added by the enemy creation, not by templates.
class KyItemCarrierComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "itemcarrier";

    explicit KyItemCarrierComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Sets the amount of the entry of that kind (held again), or appends one;
    // kind -1 does nothing.
    void AddCarriedItem(KyItemCarrierType type, float amount);
    // The first entry of the kind, or null.
    const KyCarriedItem* FindCarriedItem(KyItemCarrierType type) const;

    const std::vector<KyCarriedItem>& GetCarriedItems() const { return m_carriedItems; }
    bool IsCarrierActive() const { return m_active; }
    float GetCooldownRemaining() const { return m_cooldownRemaining; }
    const KyStringFixed<64>& GetHitEffectName() const { return m_hitEffectName; }
    // How many hit effects were started (each one through the particle manager when there is one).
    uint32_t GetEffectsShown() const { return m_effectsShown; }

private:
    KyCarriedItem* FindMutable(KyItemCarrierType type);
    int32_t OnInformHurt(const KyEntityMessage& message);
    void SubscribeAll(bool subscribe);

    bool m_active = true;
    bool m_subscribed = false;
    float m_cooldownDuration = 0.0f;
    float m_cooldownRemaining = 0.0f;
    KyStringFixed<64> m_hitEffectName;
    std::vector<KyCarriedItem> m_carriedItems;
    uint32_t m_effectsShown = 0;
};
