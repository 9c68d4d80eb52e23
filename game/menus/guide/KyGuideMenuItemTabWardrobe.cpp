#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"

#include "engine/core/KyHash.h"
#include "game/profile/KyLootManager_local.h"
#include "game/menus/guide/KyGuideMenu_local.h"

// --- KyGuideMenuItemTabHeads ---

KyGuideMenuItemTabHeads::KyGuideMenuItemTabHeads(const KyArmoryLibrary* armory) : KyGuideMenuItemTabStandard(kKindHeads)
{
    KyArmoryLibrary::HatSet ids;
    if (armory != nullptr && armory->GetAllHatIds(ids))
        for (uint32_t id = 1; id < 512; ++id)
        {
            KyHatData hat;
            if (!ids.Test(id) || !armory->GetHatData(id, hat))
                continue;
            m_entries.push_back({id, static_cast<int32_t>(hat.frame)});
            Item item;
            item.hash = id;
            m_items.push_back(item);
        }
    SetupGrid(3, 5, GetItemCount());
}

void KyGuideMenuItemTabHeads::UnlockItems(int32_t, KyGameUserProfile* profile, KyMetricsManager*)
{
    if (profile == nullptr)
        return;
    const KyBitArray<512>& seen = profile->GetInventory().GetSeenHats();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (seen.Test(m_entries[i].hatId))
            UnlockItem(static_cast<int32_t>(i));
}

void KyGuideMenuItemTabHeads::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    DrawItemCells(GetPageClip(guide), nullptr);
}

void KyGuideMenuItemTabHeads::DrawItemDetail(int32_t, float, KyMovieClipRef details) { DrawSelectedCheck(details); }

// --- KyGuideMenuItemTabPalettes ---

KyGuideMenuItemTabPalettes::KyGuideMenuItemTabPalettes(const KyArmoryLibrary* armory)
    : KyGuideMenuItemTabStandard(kKindPalettes)
{
    KyArmoryLibrary::IdList ids;
    if (armory != nullptr && armory->GetPaletteIds(ids, KyStringFixed<64>(kFilter)))
        for (const KyStringFixed<64>& id : ids)
        {
            KyPaletteData palette;
            const uint32_t hash = KyHash::Compute(id.CStr());
            if (!armory->GetPaletteData(hash, palette))
                continue;
            m_entries.push_back({id, KyHash::Compute(palette.group.CStr()), KyHash::Compute(palette.palette.CStr())});
            Item item;
            item.hash = hash;
            m_items.push_back(item);
        }
    SetupGrid(3, 5, GetItemCount());
}

void KyGuideMenuItemTabPalettes::UnlockItems(int32_t, KyGameUserProfile* profile, KyMetricsManager*)
{
    if (profile == nullptr)
        return;
    KyInventory& inventory = profile->GetInventory();
    for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
    {
        const KyInventoryItem* held = inventory.GetPaletteItem(i);
        const KyPaletteItemData* palette = held != nullptr ? held->AsPalette() : nullptr;
        if (palette == nullptr)
            continue;
        const uint32_t hash = KyHash::Compute(palette->name.CStr());
        for (size_t e = 0; e < m_items.size(); ++e)
            if (m_items[e].hash == hash)
            {
                UnlockItem(static_cast<int32_t>(e));
                break;
            }
    }
}

void KyGuideMenuItemTabPalettes::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    DrawItemCells(GetPageClip(guide), nullptr);
}

void KyGuideMenuItemTabPalettes::DrawItemDetail(int32_t, float, KyMovieClipRef details) { DrawSelectedCheck(details); }
