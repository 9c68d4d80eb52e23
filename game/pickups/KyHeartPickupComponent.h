#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "game/pickups/KyCollectablePickupComponent.h"
#include "game/profile/KyPickupItemData.h"

// A heart lying in the level ("heartpickup"). It is worth something only
// while some player can still take a heart: meanwhile it refuses touches,
// keeps its vacuum target from drawing it, and shows its "inactive" frame
// when the HUD says hearts are unavailable. Collection follows the loot
// pickup's protocol; the collector's control component turns it into a
// heart item ("InformHeartPickupCollided").
class KyHeartPickupComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "heartpickup";
    using HeartTest = bool (*)();

    explicit KyHeartPickupComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    void Collect(const KyEntityHandle& collector) override;
    void SetAnimActive(bool active);
    // The cached answer of the heart test (refreshed each end of frame).
    bool IsCollectible() const { return m_collectible; }

    // Whether any current user's player can take a heart now; the profile
    // economy's answer unless replaced (null restores it).
    static void SetHeartTest(HeartTest test);
    static bool CanAnyUserCollectHeart();

    const KyPickupItemData& GetData() const { return m_data; }
    bool IsAnimActive() const { return m_animActive; }

private:
    int32_t OnTrigger(const KyEntityMessage& message);

    KyStringFixed<64> m_spawnSound;
    KyStringFixed<64> m_pickupSound;
    KyPickupItemData m_data;
    bool m_animActive = false;
    bool m_collectible = false;
};
