#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of loot, inventory and pickups, under
// their class and XML type names; game/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyPickupItemComponent, KyPlaceholderComponent, "pickupitem", 0);
KY_PLACEHOLDER_COMPONENT(KyCoinGeneratorComponent, KyPlaceholderComponent, "coingenerator", 0);
KY_PLACEHOLDER_COMPONENT(KyCoinPickupItemComponent, KyPlaceholderComponent, "coinpickupitem", 0);
KY_PLACEHOLDER_COMPONENT(KyDroppedEquipmentComponent, KyPlaceholderComponent, "droppedequipment", 0);
KY_PLACEHOLDER_COMPONENT(KyFaxMachineComponent, KyPlaceholderComponent, "faxmachine", 0);
KY_PLACEHOLDER_COMPONENT(KyHeartPickupComponent, KyPlaceholderComponent, "heartpickup", 0);
KY_PLACEHOLDER_COMPONENT(KyIntelPickupComponent, KyPlaceholderComponent, "intelpickup", 0);
// The item carrier keeps its placeholder behaviour (nothing is dropped yet);
// only its table of carried entries is here so far.
class KyItemCarrierComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "itemcarrier";
    explicit KyItemCarrierComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    struct tEntry
    {
        int32_t id = -1;
        float value = 0.0f;
        bool enabled = true;
    };
    // Sets the value of the entry with the id, or appends {id, value, true};
    // the id -1 does nothing.
    void SetCarriedItem(float value, int32_t id)
    {
        if (id == -1)
            return;
        for (tEntry& entry : m_entries)
            if (entry.id == id)
            {
                entry.value = value;
                return;
            }
        m_entries.push_back({id, value, true});
    }
    const std::vector<tEntry>& GetEntries() const { return m_entries; }

private:
    std::vector<tEntry> m_entries;
};
KY_PLACEHOLDER_COMPONENT(KyJuiceGeneratorComponent, KyPlaceholderComponent, "juicegenerator", 0);
KY_PLACEHOLDER_COMPONENT(KyJuiceOrbComponent, KyPlaceholderComponent, "juiceorb", 0);
KY_PLACEHOLDER_COMPONENT(KyJuicePickupItemComponent, KyPlaceholderComponent, "juicepickupitem", 0);
KY_PLACEHOLDER_COMPONENT(KyLostItemComponent, KyPlaceholderComponent, "lostitem", 0);
KY_PLACEHOLDER_COMPONENT(KyMissionBoostPickupItemComponent, KyPickupItemComponent, "missionboostpickupitem", 0);
KY_PLACEHOLDER_COMPONENT(KyMothershipCoinPickupItemComponent, KyPlaceholderComponent, "mothershipcoinpickup", 0);
KY_PLACEHOLDER_COMPONENT(KyPowerupContainerComponent, KyPlaceholderComponent, "powerupcontainer", 0);
KY_PLACEHOLDER_COMPONENT(KyPowerupDispenserComponent, KyPlaceholderComponent, "powerupdispenser", 0);
KY_PLACEHOLDER_COMPONENT(KyPowerupItemComponent, KyPlaceholderComponent, "powerupitem", 0);
KY_PLACEHOLDER_COMPONENT(KyRewardDispenserComponent, KyPlaceholderComponent, "rewarddispenser", 0);
KY_PLACEHOLDER_COMPONENT(KySpecialItemPickupComponent, KyPlaceholderComponent, "specialitem", 0);
KY_PLACEHOLDER_COMPONENT(KyVacuumTargetComponent, KyPlaceholderComponent, "vacuumtarget", 0);
