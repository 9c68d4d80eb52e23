// The player setup panel's equipment: the seven gear slots, the secondary
// gun, favourite and sale marks, the slot locks, and the item list of the
// editor and the lockbox, shown and browsed on the panel's loot grid.
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItemStates.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"

namespace
{
// A gear slot's cell fills its 44-unit box.
constexpr float kGearCellScale = 0.7f;
// A gear label stands in its own row under its box, as wide as the box's
// column (66 between the card's edge and the alien): a longer name is scaled
// down whole to that width.
constexpr float kGearLabelScale = 0.45f;
// The limit is in the label's own units, before its scale is applied: 66 / 0.45 is about 146.7,
// which the 0.45 scale brings back to 66 on the panel.
constexpr float kGearLabelWidth = 66.0f / kGearLabelScale;
constexpr const char* kSecondaryGunLineKey = "ksiSecondaryWeapon";
// Index of the one gear label whose text changes with the cursor; UpdateGearView swaps its key
// when the cursor enters or leaves the secondary gun's slot.
constexpr int32_t kSecondaryGunLine = 3;
// The order matters: UpdateGearView pairs these by index with its lock states, which are boost 0,
// boost 1 and then the relic.
constexpr const char* kLockClips[3] = {"locked0", "locked1", "locked2"};

// The list entry only supplies the id; the item returned is the inventory's own. The result is
// null when the list is empty or when the inventory no longer has that gun. The cast serves only
// to reach the list, which is read and not changed.
const KyInventoryItem* PanelSecondaryGunOf(const KyGameUserProfile& profile)
{
    const KyInventoryItem* held = const_cast<KyGameUserProfile&>(profile).GetSpecialistAlternateGuns().GetAt(0);
    return held != nullptr ? profile.GetInventory().FindGun(held->GetUniqueId()) : nullptr;
}
}  // namespace

// --- Gear slots ----------------------------------------------------------------------------

const KyInventoryItem* KyPlayerSetupMenuItem::GetEquippedItem(int32_t slot) const
{
    const KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return nullptr;
    const KyEquippedItems& equipped = profile->GetEquippedItems();
    const KyInventory& inventory = profile->GetInventory();
    // The profile stores ids, so the item is looked up again on each call. Callers must expect
    // null: for an empty slot, an id the inventory does not know, a slot number outside the cases,
    // or no profile.
    switch (slot)
    {
    case kSlotHat:
        return inventory.FindHat(equipped.GetHatId());
    case kSlotGun:
        return inventory.FindGun(equipped.GetGunId());
    case kSlotPalette:
        return inventory.FindPalette(equipped.GetPaletteId());
    case kSlotBoost0:
    case kSlotBoost1:
        // The two boost slots must keep consecutive numbers, because the subtraction turns them
        // into boost indices 0 and 1.
        return inventory.FindBoost(equipped.GetBoostId(slot - kSlotBoost0));
    case kSlotRelic:
        return inventory.FindRelic(equipped.GetRelicId());
    case kSlotSecondaryGun:
        return PanelSecondaryGunOf(*profile);
    default:
        return nullptr;
    }
}

// Gives the id as the list holds it, without asking the inventory, or -1 for none. It can
// therefore name a gun for which GetEquippedItem(kSlotSecondaryGun) returns null.
int32_t KyPlayerSetupMenuItem::GetSecondaryGunId() const
{
    KyGameUserProfile* profile = GetProfile();
    const KyInventoryItem* held = profile != nullptr ? profile->GetSpecialistAlternateGuns().GetAt(0) : nullptr;
    return held != nullptr ? held->GetUniqueId() : -1;
}

int32_t KyPlayerSetupMenuItem::CountOwnedGuns() const
{
    const KyGameUserProfile* profile = GetProfile();
    return profile != nullptr ? profile->GetInventory().GetGunCount() : 0;
}

// The slot depends on the relic being worn, not on whether a secondary gun is chosen, so it can
// exist while empty.
bool KyPlayerSetupMenuItem::HasSecondaryGunSlot() const
{
    const KyInventoryItem* relic = GetEquippedItem(kSlotRelic);
    return relic != nullptr && relic->AsRelic() != nullptr &&
           relic->AsRelic()->relicId == KyHash(kSpecialistRelic).GetValue();
}

// Takes a boost index, 0 or 1, and not a panel slot number. Without a profile the slot counts as
// locked.
bool KyPlayerSetupMenuItem::IsBoostSlotLocked(int32_t slot) const
{
    const KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return true;
    // A slot that already holds a boost counts as open whatever the profile says, so a worn boost
    // is never hidden behind a lock. The index test is needed because for another index the sum
    // would name a different slot, and an item found there proves nothing.
    if (GetEquippedItem(kSlotBoost0 + slot) != nullptr && (slot == 0 || slot == 1))
        return false;
    return profile->IsBoostSlotLocked(slot);
}

bool KyPlayerSetupMenuItem::IsRelicSlotLocked() const
{
    const KyGameUserProfile* profile = GetProfile();
    return profile == nullptr || profile->IsRelicSlotLocked();
}

// Everything is created hidden. UpdateGearView later gives the cells and labels their places from
// the panel clip and decides which of them show.
void KyPlayerSetupMenuItem::CreateGearView()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        m_gearSlots[slot] = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
        m_gearSlots[slot]->SetScale(kGearCellScale, kGearCellScale);
        m_gearSlots[slot]->SetVisible(false);
        AddChild(m_gearSlots[slot], 1);
    }
    for (int32_t line = 0; line < kGearLineCount; ++line)
    {
        auto* label = new KyMenuItemLabel();
        label->SetTextKey(kGearLineKeys[line]);
        label->SetMaxWidth(kGearLabelWidth);
        label->SetSqueezeFactor(1.0f);
        label->SetRenderOverride(0x202020FFu, 0.25f);
        label->SetScale(kGearLabelScale, kGearLabelScale);
        label->SetVisible(false);
        AddChild(label, 100);
        m_gearLabels[line] = label;
    }
}

// The flash state is asked first, so its slot wins over the selection's. The -1 returned outside
// both states matches no slot, and then only SetSlotHighlight can light a box.
int32_t KyPlayerSetupMenuItem::GetGearCursor() const
{
    if (IsInState(kStateFlashSelectedIcon))
        if (const auto* flash = GetState<FlashSelectedIconStateV2>(kStateFlashSelectedIcon))
            return flash->GetSlot();
    if (IsInState(kStateSelectEquipment))
        if (const auto* gear = GetState<SelectEquipmentStateV2>(kStateSelectEquipment))
            return gear->GetSelected();
    return -1;
}

// Brings locks, boxes, cells and labels in line with the profile and the cursor. It can be called
// repeatedly: frames, cell contents and the changing label text are compared first and set only
// when they differ.
void KyPlayerSetupMenuItem::UpdateGearView()
{
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr)
        return;
    if (m_gearClips == nullptr)
        m_gearClips = std::make_unique<GearClips>();
    GearClips& clips = *m_gearClips;
    // The clip references are kept between calls and looked up again only when the layout count
    // differs from the one remembered. Code that changes the panel's layout must therefore change
    // m_layoutChanges, or the old references stay in use.
    if (clips.layoutChange != m_layoutChanges)
    {
        clips.layoutChange = m_layoutChanges;
        for (int32_t slot = 0; slot < kSlotCount; ++slot)
            clips.gear[slot] = clip->GetChildByPath(kGearClipOfSlot[slot]);
        for (int32_t i = 0; i < 3; ++i)
            clips.locks[i] = clip->GetChildByPath(kLockClips[i]);
        for (int32_t line = 0; line < kGearLineCount; ++line)
        {
            // Builds "line0", "line1" and so on. The single digit limits this to ten lines.
            char name[8] = {'l', 'i', 'n', 'e', char('0' + line), 0};
            clips.lines[line] = clip->GetChildByPath(name);
        }
    }
    // The locks and cells show only on the gear page's frame.
    const bool gearPage = m_user >= 0 && std::strcmp(m_layout.CStr(), "fullgear") == 0;
    if (!gearPage)
    {
        // Off the gear page the cells and labels have to be hidden here, since the code that would
        // place them is not reached.
        for (KyPlayerSetupGridEntryMenuItem* cell : m_gearSlots)
            if (cell != nullptr)
                cell->SetVisible(false);
        for (KyMenuItemLabel* label : m_gearLabels)
            if (label != nullptr)
                label->SetVisible(false);
        return;
    }
    const bool boostLocked[2] = {IsBoostSlotLocked(0), IsBoostSlotLocked(1)};
    const bool locks[3] = {boostLocked[0], boostLocked[1], IsRelicSlotLocked()};
    // Frame 1 is the locked picture and frame 2 the open one. The clip is moved only when it
    // stands on the wrong frame.
    for (int32_t i = 0; i < 3; ++i)
        if (KyMovieClipRef& lock = clips.locks[i]; lock.IsValid() && lock.GetCurrentFrame() != (locks[i] ? 1 : 2))
            lock.GotoFrame(locks[i] ? 1 : 2, true);
    const int32_t cursor = GetGearCursor();
    const bool secondarySlot = HasSecondaryGunSlot();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        KyPlayerSetupGridEntryMenuItem* cell = m_gearSlots[slot];
        if (cell == nullptr)
            continue;
        KyMovieClipRef& box = clips.gear[slot];
        // The second gun's slot exists only with the relic that grants it.
        const bool slotShown = slot != kSlotSecondaryGun || secondarySlot;
        // A slot without a box in this layout, or one that does not exist at present, hides its
        // cell too; otherwise the cell would stay visible at its last position.
        if (!box.IsValid() || !slotShown)
        {
            if (box.IsValid())
                box.SetVisible(false);
            cell->SetVisible(false);
            continue;
        }
        // A box is lit by the cursor or by a highlight set through SetSlotHighlight, and the two
        // are independent: clearing the highlight does not darken the box under the cursor.
        const bool lit = slot == cursor || m_slotHighlight[slot];
        box.SetVisible(true);
        if (box.GetCurrentFrame() != (lit ? 2 : 1))
            box.GotoFrame(lit ? 2 : 1, true);
        float x = 0.0f;
        float y = 0.0f;
        box.GetPosition(x, y);
        cell->SetPosition(x, y);
        // A cell is filled again only when its slot's item changes.
        const KyInventoryItem* item = GetEquippedItem(slot);
        const int32_t id = item != nullptr ? item->GetUniqueId() : -1;
        // The flags are compared along with the id so that a new mark also refills the cell.
        // Making a worn hat a favourite leaves its id the same but changes its flags. An empty
        // slot is remembered as -1 for both.
        const int32_t flags = item != nullptr ? item->GetFlags() : -1;
        if (id != m_gearItemIds[slot] || flags != m_gearItemFlags[slot])
        {
            m_gearItemIds[slot] = id;
            m_gearItemFlags[slot] = flags;
            if (item != nullptr)
                cell->SetItem(item);
            else
                cell->ClearToEmpty();
        }
        cell->SetHighlighted(lit);
        // The cell of a locked slot is hidden while its box stays. Only the boosts and the relic
        // can be locked; for the other slots this is false.
        const bool locked = (slot == kSlotBoost0 && boostLocked[0]) || (slot == kSlotBoost1 && boostLocked[1]) ||
                            (slot == kSlotRelic && locks[2]);
        cell->SetVisible(!locked && !m_slotIconHidden[slot]);
    }
    for (int32_t line = 0; line < kGearLineCount; ++line)
    {
        KyMenuItemLabel* label = m_gearLabels[line];
        if (label == nullptr)
            continue;
        const KyMovieClipRef& place = clips.lines[line];
        if (!place.IsValid())
        {
            label->SetVisible(false);
            continue;
        }
        // m_secondaryGunLine remembers which of the two texts the label has now, so the key is set
        // only when the cursor enters or leaves the secondary gun's slot.
        if (line == kSecondaryGunLine && (cursor == kSlotSecondaryGun) != m_secondaryGunLine)
        {
            m_secondaryGunLine = cursor == kSlotSecondaryGun;
            label->SetTextKey(m_secondaryGunLine ? kSecondaryGunLineKey : kGearLineKeys[line]);
        }
        float x = 0.0f;
        float y = 0.0f;
        place.GetPosition(x, y);
        label->SetPosition(x, y);
        label->SetVisible(true);
    }
}

void KyPlayerSetupMenuItem::SetSlotHighlight(int32_t slot, bool on)
{
    if (slot >= 0 && slot < kSlotCount)
        m_slotHighlight[slot] = on;
}

// The flag is stored inverted, so a cleared array means all icons may show. Hiding an icon affects
// the cell but not the box behind it, and lasts until it is shown again or RefreshEquipment runs.
void KyPlayerSetupMenuItem::SetSlotIconShown(int32_t slot, bool shown)
{
    if (slot >= 0 && slot < kSlotCount)
        m_slotIconHidden[slot] = !shown;
}

// The secondary gun's icon shows only while its slot exists.
bool KyPlayerSetupMenuItem::IsSlotIconShown(int32_t slot) const
{
    if (slot < 0 || slot >= kSlotCount || m_slotIconHidden[slot])
        return false;
    return slot != kSlotSecondaryGun || HasSecondaryGunSlot();
}

// The array has one place more than the last gear slot needs, for the ready button. All places are
// reset first, so a clip the layout does not have keeps the default place.
void KyPlayerSetupMenuItem::GetGearPlaces(GearPlace (&places)[kSlotReady + 1]) const
{
    for (GearPlace& place : places)
        place = GearPlace();
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr)
        return;
    for (int32_t slot = 0; slot <= kSlotReady; ++slot)
    {
        KyMovieClipRef box = clip->GetChildByPath(slot == kSlotReady ? "ready" : kGearClipOfSlot[slot]);
        if (!box.IsValid())
            continue;
        box.GetPosition(places[slot].x, places[slot].y);
        // The position is filled in even for a slot whose icon is hidden, so callers must look at
        // shown before using it. The ready button counts as shown whenever its clip exists.
        places[slot].shown = slot == kSlotReady || IsSlotIconShown(slot);
    }
}

// Undoes all hiding done through SetSlotIconShown and flags the equipment as changed.
void KyPlayerSetupMenuItem::RefreshEquipment()
{
    for (bool& hidden : m_slotIconHidden)
        hidden = false;
    m_equipmentChanged = true;
    // Which stats the summary hides follows the equipped gun.
    if (m_modifierSummary != nullptr)
        m_modifierSummary->RecomputeHiddenStats();
}


// --- Equipping -----------------------------------------------------------------------------

void KyPlayerSetupMenuItem::EquipItem(const KyInventoryItem* item, int32_t boostSlot, bool markChanged)
{
    // A hat, gun or palette that is not in the inventory is refused and the slot keeps what it
    // had. A boost or relic that is not there empties its slot instead, which is how the empty
    // boost from BuildList, with id -1, takes a boost off.
    KyGameUserProfile* profile = GetProfile();
    if (item == nullptr || profile == nullptr)
        return;
    KyEquippedItems& equipped = profile->GetEquippedItems();
    const bool owned = profile->GetInventory().FindItem(item->GetUniqueId()) != nullptr;
    const int32_t id = item->GetUniqueId();
    bool put = false;
    auto changed = [&] {
        // markChanged governs only this call. SetSecondaryGun and ClearEquippedSaleMarks, both
        // reached from here, set the profile dirty on their own when they change something.
        if (markChanged)
            profile->SetDirty(true);
        m_equipmentChanged = true;
        put = true;
    };
    // Hats and boosts change the heart cap.
    auto withHeartCap = [&](auto&& apply) {
        // The delta has to be read before the change is applied, since it is worked out from what
        // is equipped. If the gear gave 1 before and 3 after, ApplyHeartCapChange gets 1 and 3.
        // Guns go through here as well.
        const int32_t before = KyGameUserProfileUtils::GetEquippedHeartCapDelta(*profile);
        apply();
        KyGameUserProfileUtils::ApplyHeartCapChange(before, KyGameUserProfileUtils::GetEquippedHeartCapDelta(*profile),
                                                    *profile);
        changed();
    };
    switch (item->GetKind())
    {
    case KyInventoryItem::kHat:
        if (!owned)
            break;
        withHeartCap([&] { equipped.SetHatId(id); });
        m_hatEquipped.Invoke(this);
        break;
    case KyInventoryItem::kGun:
        if (!owned)
            break;
        // The secondary gun made primary: the two swap roles.
        if (id == GetSecondaryGunId())
            SetSecondaryGun(equipped.GetGunId());
        // The swap above must come first, while the old primary's id is still stored. With 7 as
        // primary and 9 as secondary, equipping 9 first makes 7 the secondary and then 9 the
        // primary; the other way round, 9 would hold both roles.
        withHeartCap([&] { equipped.SetGunId(id); });
        m_gunEquipped.Invoke(this);
        break;
    case KyInventoryItem::kPalette:
        if (!owned)
            break;
        equipped.SetPaletteId(id);
        changed();
        m_paletteEquipped.Invoke(this);
        break;
    case KyInventoryItem::kBoost:
        // boostSlot is the boost index, not the panel slot number, and matters for this kind only.
        withHeartCap([&] { equipped.SetBoostId(boostSlot, owned ? id : -1); });
        m_boostEquipped.Invoke(this, boostSlot);
        break;
    case KyInventoryItem::kRelic:
        equipped.SetRelicId(owned ? id : -1);
        // Every relic change takes the secondary gun away.
        SetSecondaryGun(-1);
        changed();
        m_relicEquipped.Invoke(this);
        break;
    default:
        break;
    }
    if (put)
        KyLog(kLogStatus, g_logChannelDefault, "KyPlayerSetupMenuItem::EquipItem",
              "User %d puts on item %d of kind %d (%s)", m_user, id, int(item->GetKind()),
              KyInventoryUtils::GetItemName(*item).CStr());
    // Runs even when nothing was put on. It has to follow the switch, because it looks at what the
    // slots hold now.
    ClearEquippedSaleMarks();
}

void KyPlayerSetupMenuItem::ChooseSecondaryGun(const KyInventoryItem* gun)
{
    KyGameUserProfile* profile = GetProfile();
    if (gun == nullptr || profile == nullptr)
        return;
    KyEquippedItems& equipped = profile->GetEquippedItems();
    // Choosing the present primary makes the two guns trade places. With 7 as primary and 9 as
    // secondary, choosing 7 sets the primary to 9 here and the secondary to 7 below. The old
    // secondary's id must be read before SetSecondaryGun replaces it.
    if (equipped.GetGunId() == gun->GetUniqueId())
    {
        equipped.SetGunId(GetSecondaryGunId());
        m_gunEquipped.Invoke(this);
        ClearEquippedSaleMarks();
    }
    SetSecondaryGun(gun->GetUniqueId());
    m_secondaryGun.Invoke(this);
}

// The choice is recorded twice, in the profile's list and as a mark on the guns themselves, and
// both are changed here so that they agree. The list ends with one gun at most; an id that the
// inventory does not know, such as -1, leaves it empty. Asking for the gun already held does
// nothing.
void KyPlayerSetupMenuItem::SetSecondaryGun(int32_t gunId)
{
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr || GetSecondaryGunId() == gunId)
        return;
    KyInventoryItemList& list = profile->GetSpecialistAlternateGuns();
    KyInventory& inventory = profile->GetInventory();
    list.Clear();
    if (const KyInventoryItem* gun = inventory.FindGun(gunId))
        list.Append(*gun);
    // All guns are visited, not just the new one, so that the former secondary gun loses its mark.
    // ToggleSaleMark relies on this mark to refuse the gun.
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        if (KyGunItemData* data = inventory.GetGunItem(i)->AsGun())
            data->specialistAlternate = inventory.GetGunItem(i)->GetUniqueId() == gunId ? 1 : 0;
    // Must follow the change of the list, because GetEquippedItem reads the list to find the gun
    // in the secondary slot.
    ClearEquippedSaleMarks();
    profile->SetDirty(true);
    m_equipmentChanged = true;
}

// An equipped item never stays marked for sale.
bool KyPlayerSetupMenuItem::ClearEquippedSaleMarks()
{
    // Covers the secondary gun's slot as well. Returns whether a mark was removed, and only then
    // sets the profile dirty.
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return false;
    bool cleared = false;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        const KyInventoryItem* found = GetEquippedItem(slot);
        // GetEquippedItem gives a const item, so it is looked up again by id to get one whose flag
        // can be changed.
        KyInventoryItem* item = found != nullptr ? profile->GetInventory().FindItem(found->GetUniqueId()) : nullptr;
        if (item != nullptr && item->HasFlag(KyInventoryItem::kFlagSell))
        {
            item->SetFlag(KyInventoryItem::kFlagSell, false);
            cleared = true;
        }
    }
    if (cleared)
        profile->SetDirty(true);
    return cleared;
}

void KyPlayerSetupMenuItem::ClearRelicRewardPending()
{
    KyGameUserProfile* profile = GetProfile();
    // Nothing pending means nothing to save, so the profile is not set dirty.
    if (profile == nullptr || profile->m_pendingMissionCompleteRewards == 0)
        return;
    profile->m_pendingMissionCompleteRewards = 0;
    profile->SetDirty(true);
}

// --- Marks ---------------------------------------------------------------------------------

void KyPlayerSetupMenuItem::ToggleItemFavorite(int32_t itemId)
{
    // The mark lives in the inventory, in the list's own copies and in the grid. All three are
    // changed here so that the view matches the profile without a rebuild, and then the current
    // state is told. An unknown id changes nothing.
    KyGameUserProfile* profile = GetProfile();
    KyInventoryItem* item = profile != nullptr ? profile->GetInventory().FindItem(itemId) : nullptr;
    if (item == nullptr)
        return;
    const bool favourite = !item->HasFlag(KyInventoryItem::kFlagFavorite);
    item->SetFlag(KyInventoryItem::kFlagFavorite, favourite);
    // A favourite is kept: it loses its sale mark.
    if (favourite)
        item->SetFlag(KyInventoryItem::kFlagSell, false);
    for (ListEntry& entry : m_list)
        if (entry.item.GetUniqueId() == itemId)
        {
            entry.item.SetFlag(KyInventoryItem::kFlagFavorite, favourite);
            if (favourite)
                entry.item.SetFlag(KyInventoryItem::kFlagSell, false);
        }
    if (m_grid != nullptr)
    {
        m_grid->SetItemFavorite(uint32_t(itemId), favourite);
        if (favourite)
            m_grid->SetItemForSale(uint32_t(itemId), false);
    }
    if (BaseState* state = CurrentState())
        state->OnItemFavoriteChanged(itemId, favourite);
}

// Returns true only when the mark was changed, and writes newValue only then. An unknown id fails
// silently, while an item that may not be sold also plays the refusal sound.
bool KyPlayerSetupMenuItem::ToggleSaleMark(int32_t itemId, bool* newValue)
{
    KyGameUserProfile* profile = GetProfile();
    KyInventoryItem* item = profile != nullptr ? profile->GetInventory().FindItem(itemId) : nullptr;
    if (item == nullptr)
        return false;
    bool equipped = false;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (const KyInventoryItem* worn = GetEquippedItem(slot); worn != nullptr && worn->GetUniqueId() == itemId)
            equipped = true;
    const KyGunItemData* gun = item->AsGun();
    const bool marked = item->HasFlag(KyInventoryItem::kFlagSell);
    // A favourite is refused only while it has no sale mark, so a mark it already carries can
    // still be taken off. The other refusals apply in both directions.
    if (item->GetKind() == KyInventoryItem::kPalette || item->GetKind() == KyInventoryItem::kRelic || equipped ||
        (gun != nullptr && gun->specialistAlternate != 0) || (item->HasFlag(KyInventoryItem::kFlagFavorite) && !marked))
    {
        PlaySound(kSoundCannot);
        return false;
    }
    item->SetFlag(KyInventoryItem::kFlagSell, !marked);
    for (ListEntry& entry : m_list)
        if (entry.item.GetUniqueId() == itemId)
            entry.item.SetFlag(KyInventoryItem::kFlagSell, !marked);
    if (m_grid != nullptr)
        m_grid->SetItemForSale(uint32_t(itemId), !marked);
    if (newValue != nullptr)
        *newValue = !marked;
    return true;
}

// Only notes that the kind was looked at; the items keep their new marks until
// ClearViewedNewMarkers runs. Kinds outside 0 to 8 are ignored.
void KyPlayerSetupMenuItem::MarkViewedKind(int32_t kind)
{
    if (kind >= 0 && kind < 9)
        m_viewedKinds[kind] = true;
}

void KyPlayerSetupMenuItem::ClearViewedNewMarkers()
{
    KyGameUserProfile* profile = GetProfile();
    bool changed = false;
    // The profile is tested in the loop condition rather than by an early return, so that the
    // notes are reset at the end even without a profile.
    for (int32_t kind = 0; profile != nullptr && kind < 9; ++kind)
    {
        if (!m_viewedKinds[kind])
            continue;
        KyInventory& inventory = profile->GetInventory();
        for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
        {
            KyInventoryItem* item = inventory.GetItemAt(i);
            if (item != nullptr && item->GetKind() == kind && item->HasFlag(KyInventoryItem::kFlagNew))
            {
                item->SetFlag(KyInventoryItem::kFlagNew, false);
                changed = true;
            }
        }
    }
    if (changed)
    {
        // The count is taken once, after all the flags are cleared, so that it matches the items.
        profile->GetInventory().RecountNewItems();
        profile->SetDirty(true);
    }
    for (bool& viewed : m_viewedKinds)
        viewed = false;
}

// --- The editor's item list ----------------------------------------------------------------

void KyPlayerSetupMenuItem::BuildList(int32_t list, int32_t subList, std::vector<ListEntry>& out, int32_t& equipped,
                                      int32_t& secondary) const
{
    // Both results are row numbers in out, not item ids. They stay at -1 while no match is found,
    // which the boost case relies on, and end as 0 if none turns up.
    out.clear();
    equipped = -1;
    secondary = -1;
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return;
    KyInventory& inventory = profile->GetInventory();
    const KyEquippedItems& worn = profile->GetEquippedItems();
    auto add = [&](const KyInventoryItem& item, uint8_t flags) {
        out.push_back({item, 0, uint8_t(flags | kEntryBuilt)});
    };
    const int32_t secondaryId = GetSecondaryGunId();
    switch (list)
    {
    case 0:
        for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
        {
            const KyInventoryItem& hat = *inventory.GetHatItem(i);
            // A hat entry whose hat id is -1 gets no row. This is the id of the hat itself, not
            // the item's unique id.
            if (hat.AsHat() == nullptr || int32_t(hat.AsHat()->hatId) == -1)
                continue;
            // The size before the item is added is the row it is about to get: with three rows
            // present, the next one is row 3. The same holds for the other kinds below.
            if (hat.GetUniqueId() == worn.GetHatId())
                equipped = int32_t(out.size());
            add(hat, kEntrySelectable);
        }
        break;
    case 1:
        for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        {
            const KyInventoryItem& gun = *inventory.GetGunItem(i);
            if (gun.AsGun() == nullptr || gun.AsGun()->name.IsEmpty())
                continue;
            if (gun.GetUniqueId() == worn.GetGunId())
                equipped = int32_t(out.size());
            if (gun.GetUniqueId() == secondaryId)
                secondary = int32_t(out.size());
            add(gun, kEntrySelectable);
        }
        break;
    case 2:
        for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
        {
            const KyInventoryItem& palette = *inventory.GetPaletteItem(i);
            if (palette.GetUniqueId() == worn.GetPaletteId())
                equipped = int32_t(out.size());
            add(palette, kEntrySelectable);
        }
        break;
    case 3:
    {
        // The boost worn in the other slot is left out, so one item cannot be chosen for both
        // slots. For subList 0 that is boost 1; for another value it is boost 0.
        const int32_t other = worn.GetBoostId(subList == 0 ? 1 : 0);
        for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
        {
            const KyInventoryItem& boost = *inventory.GetBoostItem(i);
            if (boost.GetUniqueId() == other)
                continue;
            if (boost.GetUniqueId() == worn.GetBoostId(subList))
                equipped = int32_t(out.size());
            add(boost, kEntrySelectable);
        }
        // The empty boost: choosing it empties the slot.
        KyInventoryItem empty;
        empty.InitKind(KyInventoryItem::kBoost);
        empty.SetUniqueId(-1);
        // With no worn boost found, the empty row counts as the equipped one. If four boosts were
        // listed, that is row 4, read before the row is added.
        if (equipped < 0)
            equipped = int32_t(out.size());
        add(empty, kEntrySelectable);
        break;
    }
    case 4:
        BuildRelicList(out, equipped);
        break;
    default:
        break;
    }
    // Relics are not sorted here and keep the order BuildRelicList gave them. The two row numbers
    // go along because sorting moves the rows they refer to.
    if (list >= 0 && list <= 3)
        SortEntries(out, list, equipped, secondary);
    // Row 0 gives the cursor somewhere to start, but it no longer proves that the item there is
    // worn; FillGrid checks that with IsWornItem. For an empty list, row 0 does not exist and
    // SelectListEntry refuses it.
    if (equipped < 0)
        equipped = 0;
    if (secondary < 0)
        secondary = 0;
}

void KyPlayerSetupMenuItem::FillGrid(int32_t list, int32_t subList, bool secondary)
{
    int32_t equipped = 0;
    int32_t secondaryIndex = -1;
    BuildList(list, subList, m_list, equipped, secondaryIndex);
    const int32_t start = list == 1 && secondary ? secondaryIndex : equipped;
    // Row 0 may be only the fallback, and the empty boost is no real item, so the equipped mark is
    // passed on only for a row that is truly worn. The selection must come after this call, which
    // resets it to -1.
    ShowListOnGrid(IsWornItem(start) ? start : -1);
    SelectListEntry(start);
}

void KyPlayerSetupMenuItem::ClearGrid()
{
    m_list.clear();
    ShowListOnGrid(-1);
}

// Compares with all slots, not just the one being edited. A negative id is rejected first, so the
// empty boost never counts as worn.
bool KyPlayerSetupMenuItem::IsWornItem(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_list.size()) || m_list[size_t(index)].item.GetUniqueId() < 0)
        return false;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (const KyInventoryItem* worn = GetEquippedItem(slot);
            worn != nullptr && worn->GetUniqueId() == m_list[size_t(index)].item.GetUniqueId())
            return true;
    return false;
}

// The grid shows the list in its order, each cell tagged with its row in the
// list; locked rows show the no-entry mark but can still be looked at.
void KyPlayerSetupMenuItem::ShowListOnGrid(int32_t equipped)
{
    // Reset even when there is no grid, since the old row number means nothing in a new list.
    // Callers that want a cursor must select a row afterwards.
    m_listSelection = -1;
    if (m_grid == nullptr)
        return;
    std::vector<KyPlayerSetupGridMenuItem::Entry> entries(m_list.size());
    for (size_t i = 0; i < m_list.size(); ++i)
    {
        entries[i].item = m_list[i].item;
        entries[i].tag = int32_t(i);
        if ((m_list[i].flags & kEntryLocked) != 0)
            entries[i].flags |= KyPlayerSetupGridMenuItem::kEntryForbidden;
        // A sold row stays in the list, so the tags still match the rows, but it loses its
        // selectable bit. Other bits, such as the forbidden mark set above, are left alone.
        if (m_list[i].item.HasFlag(KyInventoryItem::kFlagSold))
            entries[i].flags &= uint8_t(~KyPlayerSetupGridMenuItem::kEntrySelectable);
    }
    m_grid->SetEntries(entries);
    // The index refers to the entries just handed over, so it is set after them.
    m_grid->SetEquippedIndex(equipped);
}

// A row outside the list leaves the present selection as it was. The selection is kept here as
// well as in the grid, so it also works when there is no grid.
bool KyPlayerSetupMenuItem::SelectListEntry(int32_t index)
{
    if (index < 0 || index >= int32_t(m_list.size()))
        return false;
    m_listSelection = index;
    if (m_grid != nullptr)
        m_grid->SetSelectedIndex(index, true);
    return true;
}

const KyPlayerSetupMenuItem::ListEntry* KyPlayerSetupMenuItem::GetSelectedEntry() const
{
    // Points into m_list, so the result must not be kept across a rebuild such as FillGrid or
    // ClearGrid. Null when nothing is selected.
    return m_listSelection >= 0 && m_listSelection < int32_t(m_list.size()) ? &m_list[size_t(m_listSelection)] : nullptr;
}

// The grid moves the cursor (rows break at each change of rarity tier); the
// list follows it through the cell's tag.
bool KyPlayerSetupMenuItem::NavigateList(int32_t direction)
{
    if (m_grid == nullptr || m_listSelection < 0 || direction < 0 || direction > 3)
        return false;
    m_grid->Navigate(direction, false);
    const KyPlayerSetupGridMenuItem::Selection selection = m_grid->GetSelectedEntry();
    // True is returned only for a move to a different valid row. A cursor that stayed put, or a
    // cell whose tag names no row, leaves the list's selection unchanged.
    if (selection.tag < 0 || selection.tag >= int32_t(m_list.size()) || selection.tag == m_listSelection)
        return false;
    m_listSelection = selection.tag;
    return true;
}

// A list shorter than the grid's rows ends on its own last row: the cursor
// there is on the bottom edge too (the sell button below it is reachable).
bool KyPlayerSetupMenuItem::IsListCursorOnLastRow() const
{
    return m_grid != nullptr && m_listSelection >= 0 &&
           (m_grid->IsSelectionOnLastRow() || m_grid->IsSelectionOnLastUsedRow());
}

void KyPlayerSetupMenuItem::SetListEntryMarks(int32_t index, uint8_t flagMask, bool on)
{
    if (index < 0 || index >= int32_t(m_list.size()))
        return;
    // Changes the list's copy only; the inventory's item is not touched. Of the marks, only the
    // sold one is passed on to the grid.
    m_list[size_t(index)].item.SetFlag(flagMask, on);
    if (m_grid != nullptr && (flagMask & KyInventoryItem::kFlagSold) != 0)
    {
        m_grid->SetItemSold(uint32_t(m_list[size_t(index)].item.GetUniqueId()), on);
        // The selection is read back from the grid afterwards, so that the list follows if marking
        // the item moved the grid's cursor.
        const int32_t tag = m_grid->GetSelectedEntry().tag;
        if (tag >= 0 && tag < int32_t(m_list.size()))
            m_listSelection = tag;
    }
}

// Moves one frame per call and returns whether frames remain. From frame 3 it goes to 2 and
// returns true, from 2 to 1 and returns false; on frame 1, or without the clip, it returns false
// and moves nothing.
bool KyPlayerSetupMenuItem::StepEditorBoxesBack()
{
    KyMovieClipObject* clip = GetPanelClip();
    KyMovieClipRef boxes = clip != nullptr ? clip->GetChildByPath("boxshapes") : KyMovieClipRef();
    if (!boxes.IsValid() || boxes.GetCurrentFrame() <= 1)
        return false;
    boxes.GotoFrame(boxes.GetCurrentFrame() - 1, true);
    return boxes.GetCurrentFrame() > 1;
}
