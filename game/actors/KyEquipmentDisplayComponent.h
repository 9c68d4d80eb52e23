#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEquipmentDisplayData.h"

// The spare lists (engine/core/KySpareVectors.h, which the users of
// SpareItemLists include) are only named here.
template <class T, size_t MaxSpares>
class KySpareVectors;

// Shows what a character wears and carries on its clip ("equipmentdisplay"):
// the standard or the alternate head, and for each listed equipment clip (hat,
// gun, backpack...) the frame that selects the item and whether it shows. The
// list is the character's equipment state: others read, copy and change it by
// clip name through messages, and peers receive it in the snapshot. Player
// aliens, faux aliens and corpses carry it.
class KyEquipmentDisplayComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "equipmentdisplay";
    // The snapshot counts items and frames in one byte each.
    static constexpr size_t kMaxSnapshotItems = 255;
    // The spare lists of items: a character's own list goes back to them as
    // it goes, and askers of its items take their lists from them.
    using SpareItemLists = KySpareVectors<KyEquipmentDisplayData, 512>;
    // The frame "RemoveBackpack" puts the "pack" clip on.
    static constexpr uint8_t kNoBackpackFrame = 10;

    explicit KyEquipmentDisplayComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyEquipmentDisplayComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "usealternatehead", "standardheadclip", "alternateheadclip" and "items"
    // (replacing the list; a missing "items" keeps it). False without an element.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Shows the items on its own entity's clip: on any thread.
    void Tick(float dt) override;
    bool TicksOnAnyThread() const override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    // Mode 1 writes only after a change was asked for ("Armor.OnBreak",
    // "EquipmentDisplay.RequestSnapshot"); mode 2 writes nothing.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Shows the head and applies the list to the owner's clip.
    void UpdateDisplay();

    const std::vector<KyEquipmentDisplayData>& GetItems() const { return m_items; }
    // The first item with the clip name (exact), or null.
    KyEquipmentDisplayData* FindItem(const char* name);
    bool IsSnapshotDirty() const { return m_snapshotDirty.load(); }

private:
    void SpawnDroppedGun(const void* info);

    std::vector<KyEquipmentDisplayData> m_items;
    bool m_useAlternateHead = false;
    KyStringFixed<64> m_standardHead;
    KyStringFixed<64> m_alternateHead;
    std::atomic<bool> m_snapshotDirty{false};
};
