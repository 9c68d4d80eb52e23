#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyMovieClipHandle.h"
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

struct KyGuideMenuItemTabPalettes::Cell
{
    KyFlashRenderDelegate delegate;
    KyMovieClipHandle icon;
    uint32_t group = 0;
    uint32_t palette = 0;

    ~Cell()
    {
        delegate.SetTarget(nullptr);
        icon.Release();
    }
    static void Draw(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
    {
        auto* cell = static_cast<Cell*>(object);
        KyMovieClipObject* icon = cell->icon.Get();
        if (icon == nullptr || context == nullptr || cell->palette == 0)
            return;
        // Pop only what was pushed: a full palette stack refuses the push.
        const uint32_t before = context->GetPaletteCount();
        context->PushPalette(cell->group, cell->palette);
        const bool pushed = context->GetPaletteCount() > before;
        icon->DrawClipInPlace(renderer, context);
        if (pushed)
            context->PopPalette();
    }
};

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
    for (int32_t i = 0; i < GetItemsPerPage(); ++i)
    {
        Cell* cell = new Cell();
        cell->delegate.SetRenderCallback(cell, &Cell::Draw);
        KyMovieClipHandle::NewMovieClip(cell->icon, "palette.icon.claimed");
        m_cells.push_back(cell);
    }
}

KyGuideMenuItemTabPalettes::~KyGuideMenuItemTabPalettes() { DestroyCells(); }

void KyGuideMenuItemTabPalettes::DestroyCells()
{
    for (Cell* cell : m_cells)
        delete cell;
    m_cells.clear();
}

void KyGuideMenuItemTabPalettes::Destroy()
{
    DestroyCells();
    KyGuideMenuItemTabStandard::Destroy();
}

std::pair<uint32_t, uint32_t> KyGuideMenuItemTabPalettes::GetCellPalette(int32_t cell) const
{
    if (cell < 0 || cell >= static_cast<int32_t>(m_cells.size()))
        return {0, 0};
    return {m_cells[static_cast<size_t>(cell)]->group, m_cells[static_cast<size_t>(cell)]->palette};
}

bool KyGuideMenuItemTabPalettes::IsCellDrawnIn(int32_t cell, KyMovieClipRef clip) const
{
    return cell >= 0 && cell < static_cast<int32_t>(m_cells.size()) && clip.IsValid() &&
           m_cells[static_cast<size_t>(cell)]->delegate.GetOwnerClip() == clip.GetClip();
}

void KyGuideMenuItemTabPalettes::RefreshPage(KyMovieClipRef guide)
{
    KyGuideMenuItemTabStandard::RefreshPage(guide);
    for (size_t i = 0; i < m_cells.size(); ++i)
    {
        const size_t index = static_cast<size_t>(GetCurrentPage() * GetItemsPerPage()) + i;
        m_cells[i]->group = index < m_entries.size() ? m_entries[index].groupHash : 0;
        m_cells[i]->palette = index < m_entries.size() ? m_entries[index].paletteHash : 0;
    }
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

void KyGuideMenuItemTabPalettes::DrawItemGrid(int32_t, float dt, KyMovieClipRef guide)
{
    KyMovieClipRef page = GetPageClip(guide);
    DrawItemCells(page, nullptr);
    for (size_t i = 0; i < m_cells.size(); ++i)
    {
        KyMovieClipRef cell = GetItemClip(static_cast<int32_t>(i), page);
        KyMovieClipRef icon = cell.IsValid() ? cell.GetChild("icon") : KyMovieClipRef();
        KyMovieClipRef swatch = icon.IsValid() ? icon.GetChild("palette") : KyMovieClipRef();
        if (swatch.IsValid() && m_cells[i]->delegate.GetOwnerClip() != swatch.GetClip())
            m_cells[i]->delegate.SetTarget(swatch.GetClip());
        if (KyMovieClipObject* clip = m_cells[i]->icon.Get())
            clip->Tick(dt);
    }
}

void KyGuideMenuItemTabPalettes::DrawItemDetail(int32_t, float, KyMovieClipRef details) { DrawSelectedCheck(details); }
