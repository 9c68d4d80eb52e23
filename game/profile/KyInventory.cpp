#include "game/profile/KyInventory.h"

void KyInventoryItem::Reset()
{
    m_uniqueId = -1;
    m_data = std::monostate();
}

void KyInventoryItem::InitHat(int32_t kind, uint32_t hatId)
{
    Reset();
    if (kind != kHat)
        return;
    KyHatItemData hat;
    hat.hatId = hatId;
    m_data = hat;
}

void KyInventoryItem::InitGun(int32_t kind, const char* name)
{
    Reset();
    const char* const text = name != nullptr ? name : "";
    if (kind == kGun)
    {
        KyGunItemData gun;
        gun.name = text;
        m_data = gun;
    }
    else if (kind == kPalette)
    {
        KyPaletteItemData palette;
        palette.name = text;
        m_data = palette;
    }
}

void KyInventoryItem::InitRelic(int32_t kind, uint32_t relicId)
{
    Reset();
    if (kind != kRelic)
        return;
    KyRelicItemData relic;
    relic.relicId = relicId;
    m_data = relic;
}

void KyInventoryItem::InitKind(int32_t kind)
{
    Reset();
    if (kind != kBoost)
        return;
    m_data = KyBoostItemData();
}

int32_t KyInventory::AddItem(const KyInventoryItem& item)
{
    if (item.GetKind() == KyInventoryItem::kNone)
        return -1;
    KyInventoryItem& added = m_items.emplace_back(item);
    added.SetUniqueId(m_nextId++);
    return added.GetUniqueId();
}

void KyInventory::Clear()
{
    m_items.clear();
    m_nextId = 0;
}

const KyInventoryItem* KyInventory::Find(int32_t uniqueId, int32_t kind) const
{
    if (uniqueId < 0)
        return nullptr;
    for (const KyInventoryItem& item : m_items)
    {
        if (item.GetUniqueId() == uniqueId)
            return item.GetKind() == kind ? &item : nullptr;
    }
    return nullptr;
}
