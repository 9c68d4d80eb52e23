/*
 * Fills and draws two guide tabs, one of hats and one of palettes, each a grid of cells beside a
 * mannequin in the details clip. The constructors read the armory library into m_entries and
 * m_items, pushed in step so that one index serves both lists. UnlockItems equips the mannequin
 * for the user and unlocks the items the profile has. RefreshPage loads the current page's entries
 * into a fixed set of cells, which are reused from page to page. DrawItemGrid then hooks each cell
 * to its item clip, and DrawItemDetail dresses the mannequin in the selected item if it is not
 * locked.
 */
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"

#include <algorithm>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/profile/KyLootManager_local.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/menus/guide/KyGuidePreviewSlot.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

// One palette icon of the grid: the delegate calls Draw for its target clip, and Draw renders the
// icon under the cell's palette. The delegate keeps a raw pointer to the cell, so cells are
// allocated singly and must not be moved or copied once the callback is set.
struct KyGuidePaletteCell
{
    KyFlashRenderDelegate delegate;
    KyMovieClipHandle icon;
    uint32_t group = 0;
    uint32_t palette = 0;
    // False for the slots past the last entry; Draw then renders nothing, though the delegate may
    // still be attached.
    bool shown = false;

    ~KyGuidePaletteCell()
    {
        // Detached first, so that no target clip is left calling back into a cell whose icon is
        // gone.
        delegate.SetTarget(nullptr);
        icon.Release();
    }
    static void Draw(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
    {
        // The object is the cell that MakeClipCells passed to SetRenderCallback, so the cast holds
        // only for delegates set up there.
        auto* cell = static_cast<KyGuidePaletteCell*>(object);
        KyMovieClipObject* icon = cell->icon.Get();
        if (icon == nullptr || context == nullptr || !cell->shown)
            return;
        // Pop only what was pushed: a full palette stack refuses the push.
        const uint32_t before = context->GetPaletteCount();
        // A palette of 0 means none: the icon is drawn under whatever the context's stack already
        // holds.
        if (cell->palette != 0)
            context->PushPalette(cell->group, cell->palette);
        const bool pushed = context->GetPaletteCount() > before;
        icon->DrawClipInPlace(renderer, context);
        if (pushed)
            context->PopPalette();
    }
};

namespace
{
void MakeClipCells(std::vector<KyGuidePaletteCell*>& cells, int32_t count, const char* clip)
{
    for (int32_t i = 0; i < count; ++i)
    {
        KyGuidePaletteCell* cell = new KyGuidePaletteCell();
        cell->delegate.SetRenderCallback(cell, &KyGuidePaletteCell::Draw);
        // The cell is kept even when the clip is not exported, so that cell i still belongs to
        // grid slot i. Its icon stays empty, and Draw and DrawClipCells both skip an empty icon.
        if (KyMovieClipHandle::IsExportedClip(clip))
            KyMovieClipHandle::NewMovieClip(cell->icon, clip);
        cells.push_back(cell);
    }
}

void DestroyClipCells(std::vector<KyGuidePaletteCell*>& cells)
{
    for (KyGuidePaletteCell* cell : cells)
        delete cell;
    // Emptying the list makes a second call harmless; both Destroy and the destructor of the
    // palettes tab come through here.
    cells.clear();
}

// Each cell's clip draws in the "icon"/child of its item clip and runs on.
void DrawClipCells(std::vector<KyGuidePaletteCell*>& cells, KyMovieClipRef page, const char* child, float dt)
{
    for (size_t i = 0; i < cells.size(); ++i)
    {
        KyMovieClipRef item = KyGuideMenuItemTabStandard::GetItemClip(static_cast<int32_t>(i), page);
        KyMovieClipRef icon = item.IsValid() ? item.GetChild("icon") : KyMovieClipRef();
        KyMovieClipRef place = icon.IsValid() ? icon.GetChild(child) : KyMovieClipRef();
        // The target is set only when the child clip differs from the current owner, so a steady
        // page costs no re-attachment each frame. If the child cannot be found, the earlier target
        // stays.
        if (place.IsValid() && cells[i]->delegate.GetOwnerClip() != place.GetClip())
            cells[i]->delegate.SetTarget(place.GetClip());
        // Runs for every cell with an icon, shown or not, so the icons keep their animation in
        // step across page turns.
        if (KyMovieClipObject* clip = cells[i]->icon.Get())
            clip->Tick(dt);
    }
}
}  // namespace

// --- KyGuideMenuItemTabHeads ---

namespace
{
// The heads are drawn larger than the preview's own size.
constexpr float kHeadPreviewScale = 1.5f;
}  // namespace

KyGuideMenuItemTabHeads::KyGuideMenuItemTabHeads(const KyArmoryLibrary* armory)
    : KyGuideMenuItemTabStandard(kKindHeads), m_armory(armory)
{
    KyArmoryLibrary::HatSet ids;
    // With no armory or no id set the lists stay empty, but the grid, previews and mannequin are
    // still made. Id 0 is skipped; the scan covers 1 to 511, the rest of a 512-bit set.
    if (armory != nullptr && armory->GetAllHatIds(ids))
        for (uint32_t id = 1; id < 512; ++id)
        {
            KyHatData hat;
            if (!ids.Test(id) || !armory->GetHatData(id, hat))
                continue;
            m_entries.push_back({id, static_cast<int32_t>(hat.frame)});
            Item item;
            // Here the item's hash is the plain hat id, while the palettes tab stores a hash of
            // the id string.
            item.hash = id;
            m_items.push_back(item);
        }
    // Must come after the loop, since it takes the item count, and before the previews, of which
    // there is one for each item on a page.
    SetupGrid(3, 5, GetItemCount());
    for (int32_t i = 0; i < GetItemsPerPage(); ++i)
    {
        m_previews.push_back(new KyGuidePreviewSlot());
        m_previews.back()->Create();
    }
    m_mannequin = KyGuideMannequin_Duvev::Make();
}

KyGuideMenuItemTabHeads::~KyGuideMenuItemTabHeads() { DestroyPreviews(); }

void KyGuideMenuItemTabHeads::DestroyPreviews()
{
    for (KyGuidePreviewSlot* preview : m_previews)
        delete preview;
    m_previews.clear();
}

void KyGuideMenuItemTabHeads::Destroy()
{
    DestroyPreviews();
    KyGuideMannequin_Duvev::DestroyHeld(m_mannequin);
    KyGuideMenuItemTabStandard::Destroy();
}

const KyPlayerSetupEquipmentPreviewMenuItem* KyGuideMenuItemTabHeads::GetCellPreview(int32_t cell) const
{
    return cell >= 0 && cell < static_cast<int32_t>(m_previews.size())
               ? m_previews[static_cast<size_t>(cell)]->GetPreview()
               : nullptr;
}

// Works back from what the preview really holds, not from the page number: the hat id in the
// preview is looked up in m_entries. A bad cell, a preview without a model, an item that is no hat
// and an unlisted id all give 0.
int32_t KyGuideMenuItemTabHeads::GetCellHatFrame(int32_t cell) const
{
    const KyPlayerSetupEquipmentPreviewMenuItem* preview = GetCellPreview(cell);
    const KyHatItemData* hat = preview != nullptr && preview->HasModel() ? preview->GetItem().AsHat() : nullptr;
    if (hat == nullptr)
        return 0;
    for (const Entry& entry : m_entries)
        if (entry.hatId == hat->hatId)
            return entry.frame;
    return 0;
}

bool KyGuideMenuItemTabHeads::IsCellDrawnIn(int32_t cell, KyMovieClipRef clip) const
{
    // The invalid clip is refused here so that it cannot be compared with the owner of a detached
    // cell.
    if (cell < 0 || cell >= static_cast<int32_t>(m_previews.size()) || !clip.IsValid())
        return false;
    const KyFlashRenderDelegate* delegate = m_previews[static_cast<size_t>(cell)]->GetDelegate();
    return delegate != nullptr && delegate->GetOwnerClip() == clip.GetClip();
}

void KyGuideMenuItemTabHeads::RefreshPage(KyMovieClipRef guide)
{
    KyGuideMenuItemTabStandard::RefreshPage(guide);
    for (size_t i = 0; i < m_previews.size(); ++i)
    {
        KyPlayerSetupEquipmentPreviewMenuItem* preview = m_previews[i]->GetPreview();
        if (preview == nullptr)
            continue;
        // Maps a cell to its entry: with 15 items to a page, cell 2 of page 1 is entry 1 * 15 + 2
        // = 17.
        const size_t index = static_cast<size_t>(GetCurrentPage() * GetItemsPerPage()) + i;
        if (index >= m_entries.size())
        {
            // A short last page has to clear its spare cells, or they would keep the hats of the
            // page shown before.
            preview->Clear();
            continue;
        }
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, m_entries[index].hatId);
        preview->Initialize(&hat);
        // Uses the palette stored by the last UnlockItems, so a changed player palette reaches the
        // previews only at the next RefreshPage.
        preview->SetPalette(m_userPalette.first, m_userPalette.second);
        preview->SetVisible(true);
        preview->SetScale(kHeadPreviewScale, kHeadPreviewScale);
    }
}

void KyGuideMenuItemTabHeads::UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager*)
{
    // Equipping comes before the palette is read back from the mannequin, and it runs even with a
    // null profile; only the unlocking below needs one.
    KyGuideMannequin_Duvev::Equip(m_mannequin.Get(), userIndex, profile, m_armory);
    m_userPalette = m_mannequin.Get() != nullptr
                        ? std::pair<uint32_t, uint32_t>(m_mannequin->GetPaletteGroup(), m_mannequin->GetPaletteKey())
                        : std::pair<uint32_t, uint32_t>(0, 0);
    if (profile == nullptr)
        return;
    // A hat counts as unlocked once the inventory has marked it seen; the bit tested is the hat
    // id, not the entry's index.
    const KyBitArray<512>& seen = profile->GetInventory().GetSeenHats();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (seen.Test(m_entries[i].hatId))
            UnlockItem(static_cast<int32_t>(i));
}

void KyGuideMenuItemTabHeads::DrawItemGrid(int32_t, float dt, KyMovieClipRef guide)
{
    KyMovieClipRef page = GetPageClip(guide);
    DrawItemCells(page, nullptr);
    // The number of filled cells on this page: 20 items at 15 to a page give 15 on page 0 and 20 -
    // 15 = 5 on page 1. The clamp gives 0 for a page past the end.
    const int32_t shown = std::clamp(GetItemCount() - GetCurrentPage() * GetItemsPerPage(), 0, GetItemsPerPage());
    for (size_t i = 0; i < m_previews.size(); ++i)
    {
        if (static_cast<int32_t>(i) >= shown)
        {
            m_previews[i]->Detach();
            continue;
        }
        KyMovieClipRef item = GetItemClip(static_cast<int32_t>(i), page);
        m_previews[i]->Update(dt, "head", item.IsValid() ? item.GetChild("icon") : KyMovieClipRef());
    }
}

void KyGuideMenuItemTabHeads::DrawItemDetail(int32_t, float dt, KyMovieClipRef details)
{
    DrawSelectedCheck(details);
    const int32_t index = GetSelectedIndex();
    const Item* item = GetItem(index);
    // The claimed check above is drawn even without a mannequin.
    if (m_mannequin.Get() == nullptr)
        return;
    // This test also guards the m_entries lookup below, because an item that exists has an entry
    // at the same index.
    if (item == nullptr || item->state == kStateLocked)
    {
        m_mannequin->Hide();
        return;
    }
    // Only the hat changes: the gun and palette stay the player's.
    m_mannequin->SetPartFrame("duvev.hat0", m_entries[static_cast<size_t>(index)].frame);
    m_mannequin->ShowIn(details, dt);
}

void KyGuideMenuItemTabHeads::ReleaseDetailTexts() { KyGuideMannequin_Duvev::HideHeld(m_mannequin.Get()); }

// --- KyGuideMenuItemTabPalettes ---


KyGuideMenuItemTabPalettes::KyGuideMenuItemTabPalettes(const KyArmoryLibrary* armory)
    : KyGuideMenuItemTabStandard(kKindPalettes), m_armory(armory)
{
    KyArmoryLibrary::IdList ids;
    if (armory != nullptr && armory->GetPaletteIds(ids, KyStringFixed<64>(kFilter)))
        for (const KyStringFixed<64>& id : ids)
        {
            KyPaletteData palette;
            const uint32_t hash = KyHash::Compute(id.CStr());
            // An id without data is left out of both lists, which keeps their indices equal.
            if (!armory->GetPaletteData(hash, palette))
                continue;
            // Group and palette names are hashed once here, so that RefreshPage and the mannequin
            // can use the hashes directly.
            m_entries.push_back({id, KyHash::Compute(palette.group.CStr()), KyHash::Compute(palette.palette.CStr())});
            Item item;
            item.hash = hash;
            m_items.push_back(item);
        }
    SetupGrid(3, 5, GetItemCount());
    MakeClipCells(m_cells, GetItemsPerPage(), "palette.icon.claimed");
    m_mannequin = KyGuideMannequin_Duvev::Make();
}

KyGuideMenuItemTabPalettes::~KyGuideMenuItemTabPalettes() { DestroyClipCells(m_cells); }

void KyGuideMenuItemTabPalettes::Destroy()
{
    // The cells go first and the base class last, the same order as in the heads tab.
    DestroyClipCells(m_cells);
    KyGuideMannequin_Duvev::DestroyHeld(m_mannequin);
    KyGuideMenuItemTabStandard::Destroy();
}

// Gives the group and palette hashes loaded by the last RefreshPage; {0, 0} means a bad cell or a
// slot past the last entry.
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
        // Spare slots get zeroed hashes as well as shown = false, so GetCellPalette does not
        // report the palette of an earlier page.
        m_cells[i]->shown = index < m_entries.size();
        m_cells[i]->group = m_cells[i]->shown ? m_entries[index].groupHash : 0;
        m_cells[i]->palette = m_cells[i]->shown ? m_entries[index].paletteHash : 0;
    }
}

void KyGuideMenuItemTabPalettes::UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager*)
{
    KyGuideMannequin_Duvev::Equip(m_mannequin.Get(), userIndex, profile, m_armory);
    if (profile == nullptr)
        return;
    KyInventory& inventory = profile->GetInventory();
    for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
    {
        const KyInventoryItem* held = inventory.GetPaletteItem(i);
        const KyPaletteItemData* palette = held != nullptr ? held->AsPalette() : nullptr;
        if (palette == nullptr)
            continue;
        // The held palette's name is hashed the same way as the library ids in the constructor, so
        // equal strings meet as equal hashes. A held palette that the tab does not list matches
        // nothing and is passed over.
        const uint32_t hash = KyHash::Compute(palette->name.CStr());
        for (size_t e = 0; e < m_items.size(); ++e)
            if (m_items[e].hash == hash)
            {
                UnlockItem(static_cast<int32_t>(e));
                // Stops at the first match, so each held palette unlocks at most one item.
                break;
            }
    }
}

void KyGuideMenuItemTabPalettes::DrawItemGrid(int32_t, float dt, KyMovieClipRef guide)
{
    KyMovieClipRef page = GetPageClip(guide);
    DrawItemCells(page, nullptr);
    DrawClipCells(m_cells, page, "palette", dt);
}

void KyGuideMenuItemTabPalettes::DrawItemDetail(int32_t, float dt, KyMovieClipRef details)
{
    DrawSelectedCheck(details);
    const int32_t index = GetSelectedIndex();
    const Item* item = GetItem(index);
    if (m_mannequin.Get() == nullptr)
        return;
    if (item == nullptr || item->state == kStateLocked)
    {
        m_mannequin->Hide();
        return;
    }
    // Only the palette changes: the hat and gun stay the player's.
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    // Set on every draw, since the selection may have moved and Equip may have put the player's
    // own palette back.
    m_mannequin->SetPalette(entry.groupHash, entry.paletteHash);
    m_mannequin->ShowIn(details, dt);
}

void KyGuideMenuItemTabPalettes::ReleaseDetailTexts() { KyGuideMannequin_Duvev::HideHeld(m_mannequin.Get()); }
