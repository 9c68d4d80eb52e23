#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/profile/KyPickupItemData.h"

// A mothership coin lying in the level ("mothershipcoinpickup"): a rare token
// that becomes an inventory item for its collector. It carries a loot record
// like the loot pickup and flies off with a seeded velocity like the coin;
// a living player (or the player riding the toucher) collects it. It
// announces no created reward.
class KyMothershipCoinPickupItemComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "mothershipcoinpickup";

    explicit KyMothershipCoinPickupItemComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    void Collect(const KyEntityHandle& collector) override;

    const KyPickupItemData& GetData() const { return m_data; }
    uint32_t GetSeed() const { return m_launch.seed; }

private:
    KyStringFixed<64> m_pickupSound;
    KyCoinPickupItemComponent::Launch m_launch;
    KyPickupItemData m_data;
};
