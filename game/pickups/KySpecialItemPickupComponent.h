#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/pickups/KyCollectablePickupComponent.h"
#include "game/profile/KyLootUtils.h"

// A guaranteed hat, gun or boost lying in the level ("specialitem"). The item
// creator sets its kind (or draws one), its two tier values and a new UUID;
// the creation snapshot carries them to the copies. A living player (or the
// player riding the toucher) collects it: "InformSpecialItemAcquired" with a
// copy of the record goes to the collector.
class KySpecialItemPickupComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "specialitem";
    // Bytes of the creation snapshot: kind (1), two tiers (4 each), the UUID (16) and its flag (1).
    static constexpr uint32_t kSnapshotSize = 26;

    explicit KySpecialItemPickupComponent(int32_t priority = 0);

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    // -1 draws boost, hat or gun by thirds from the game's generator.
    void SetKind(int32_t kind);
    void SetTier1(int32_t value) { m_info.minTierDelta = value; }
    void SetTier2(int32_t value) { m_info.maxTierDelta = value; }
    void SetUuid(const KyUuid& uuid) { m_info.uuid = uuid; }

    void Collect(const KyEntityHandle& collector) override;

    const KySpecialLootInfoDataType& GetInfo() const { return m_info; }

private:
    KyStringFixed<64> m_pickupSound;
    KyStringFixed<64> m_spawnSound;
    KySpecialLootInfoDataType m_info;
};
