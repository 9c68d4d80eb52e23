#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/pickups/KyCollectablePickupComponent.h"
#include "game/profile/KyPickupItemData.h"

// A loot pickup lying in the level ("pickupitem"): a player touching it
// (after the pickup cool-down, or riding the toucher) collects it on the
// machine that sees the touch, which tells the other machines; the collected
// pickup leaves at the next unpaused end of frame. The collector's control
// component is told "InformPickupItem" and asks for the record with
// "PickupItemData.QueryData".
class KyPickupItemComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "pickupitem";

    explicit KyPickupItemComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    // What the collector is given; the default gives nothing but the item.
    virtual void OnPickedUp(const KyEntityHandle& collector);
    // Marked collected first: a handler of the report may touch the pickup again.
    void Collect(const KyEntityHandle& collector) override
    {
        m_collected = true;
        OnPickedUp(collector);
    }

    const KyPickupItemData& GetData() const { return m_data; }
    float GetSpawnTime() const { return m_spawnTime; }

protected:
    void CopySettingsFrom(const KyPickupItemComponent& other);
    // After the record arrived: the vacuum request and the reward report.
    void OnDataArrived();
    int32_t OnTrigger(const KyEntityMessage& message);

    KyStringFixed<64> m_spawnSound;
    KyStringFixed<64> m_pickupSound;
    KyPickupItemData m_data;
};

// A mission boost handed out at extraction ("missionboostpickupitem"): it is
// collected and removed like any loot pickup but only plays its sound.
class KyMissionBoostPickupItemComponent : public KyPickupItemComponent
{
public:
    static constexpr const char* kTypeName = "missionboostpickupitem";

    explicit KyMissionBoostPickupItemComponent(int32_t priority = 0) : KyPickupItemComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    void OnPickedUp(const KyEntityHandle& collector) override;
};
