/*
 * Holds a player's items in one list per kind, gives them ids, and finds and removes them by id or
 * by a running index over the lists. Hats, guns and boosts also stand in an index from modifier
 * key to ids, which lets IsUniqueInInventory compare a candidate with a few items instead of a
 * whole list. Adds extend that index, removal by position rebuilds it, and EnsureIndex repairs it
 * when m_indexComplete is 0. Hearts held back in the reserve stay out of FindItem and the running
 * index.
 */
#include "game/profile/KyInventory.h"

#include "engine/core/KyLog.h"

// Reserves up to the caps the adds enforce, so adding to these five lists doesn't move their items
// in memory. The other lists can move theirs, and an erase shifts items in any list, so item
// pointers shouldn't be kept.
KyInventory::KyInventory()
{
    m_hats.reserve(kMaxHats);
    m_guns.reserve(kMaxGuns);
    m_palettes.reserve(kMaxPalettes);
    m_boosts.reserve(kMaxBoosts);
    m_relics.reserve(kMaxRelics);
}

// Only raises the flag, never lowers it, and doesn't touch the per-list counts; those wait for
// RecountNewItems.
void KyInventory::Append(std::vector<KyInventoryItem>& list, const KyInventoryItem& item)
{
    list.push_back(item);
    if (item.HasFlag(KyInventoryItem::kFlagNew))
        m_newItemSincePlayerSetup = 1;
}

// Two limits apply: a full list refuses quietly, a full inventory also logs the caller's message.
// Nothing is changed in either case.
bool KyInventory::AddCapped(std::vector<KyInventoryItem>& list, int32_t limit, const KyInventoryItem& item,
                            const char* function, const char* message)
{
    if (static_cast<int32_t>(list.size()) >= limit)
        return false;
    if (GetItemCount() >= GetMaxItemCapacity())
    {
        KyLog(kLogWarning, g_logChannelDefault, function, "%s", message);
        return false;
    }
    Append(list, item);
    // IndexItem stands first in the condition so that the item is indexed even when the index was
    // already incomplete.
    m_indexComplete = (IndexItem(item.GetKind(), item) && m_indexComplete != 0) ? 1 : 0;
    return true;
}

bool KyInventory::AddHat(const KyInventoryItem& item)
{
    if (GetHatCount() >= kMaxHats)
        return false;
    // The same capacity test as in AddCapped, so that only a hat that will be accepted is marked
    // as seen. The refusal and its log line are left to AddCapped.
    if (GetItemCount() < GetMaxItemCapacity())
    {
        if (const KyHatItemData* hat = item.AsHat())
            m_seenHats.Set(hat->hatId);
    }
    return AddCapped(m_hats, kMaxHats, item, "KyInventory::AddHat", "Adding hat would exceed max item capacity");
}

bool KyInventory::AddGun(const KyInventoryItem& item)
{
    return AddCapped(m_guns, kMaxGuns, item, "KyInventory::AddGun", "Adding gun would exceed max item capacity");
}

bool KyInventory::AddBoost(const KyInventoryItem& item)
{
    return AddCapped(m_boosts, kMaxBoosts, item, "KyInventory::AddBoost",
                     "Adding boost would exceed max item capacity");
}

// A second palette of the same name is refused. Palettes have only their own cap: neither the
// overall capacity nor the modifier index comes into play.
bool KyInventory::AddPalette(const KyInventoryItem& item)
{
    if (GetPaletteCount() >= kMaxPalettes)
        return false;
    if (const KyPaletteItemData* palette = item.AsPalette())
    {
        for (const KyInventoryItem& held : m_palettes)
        {
            const KyPaletteItemData* heldPalette = held.AsPalette();
            if (heldPalette != nullptr && heldPalette->name == palette->name)
                return false;
        }
    }
    Append(m_palettes, item);
    return true;
}

bool KyInventory::AddRelic(const KyInventoryItem& item)
{
    if (GetRelicCount() >= kMaxRelics)
        return false;
    if (const KyRelicItemData* relic = item.AsRelic())
    {
        if (HasRelic(relic->relicId))
            return false;
    }
    Append(m_relics, item);
    return true;
}

bool KyInventory::AddPickupItem(const KyInventoryItem& item)
{
    if (GetPickupItemCount() >= kMaxPickupItems)
        return false;
    Append(m_pickupItems, item);
    return true;
}

bool KyInventory::AddHeartPickup(const KyInventoryItem& item)
{
    if (GetHeartPickupCount() >= kMaxHeartPickups)
        return false;
    Append(m_heartPickups, item);
    return true;
}

void KyInventory::AddHeartReserve(const KyInventoryItem& item)
{
    if (GetHeartReserveCount() < kMaxHeartReserve)
        Append(m_heartReserve, item);
}

bool KyInventory::AddMothershipCoin(const KyInventoryItem& item)
{
    if (GetMothershipCoinCount() >= kMaxMothershipCoins)
        return false;
    Append(m_mothershipCoins, item);
    return true;
}

// After Clear the ids count up from 0. Past kMaxItemId the counter stands still, so every later
// call returns kMaxItemId + 1.
uint32_t KyInventory::NextItemId()
{
    const uint32_t id = m_nextItemId;
    if (m_nextItemId <= kMaxItemId)
        ++m_nextItemId;
    return id;
}

// Moves the counter past an id that came from elsewhere, so NextItemId won't hand it out again.
// With the counter at 5, id 9 moves it to 10; id 3 changes nothing and returns false.
bool KyInventory::NoteItemId(uint32_t id)
{
    if (id > kMaxItemId || id < m_nextItemId)
        return false;
    m_nextItemId = id + 1;
    return true;
}

// Keeps the id that was read if it is in range and free, and gives a fresh one otherwise. If two
// items are read with id 7 and the counter is below 8, the first keeps 7 and moves the counter to
// 8, and the second gets 8. The first has to be in the inventory by then, or its id isn't seen as
// taken.
void KyInventory::AssignReadItemId(KyInventoryItem& item, int64_t idRead)
{
    if (idRead >= 0 && idRead <= static_cast<int64_t>(kMaxItemId))
    {
        const int32_t id = static_cast<int32_t>(idRead);
        // FindItem doesn't look at the held-back hearts, so they are searched separately.
        bool taken = FindItem(id) != nullptr;
        for (const KyInventoryItem& held : m_heartReserve)
            taken = taken || held.GetUniqueId() == id;
        if (!taken)
        {
            item.SetUniqueId(id);
            NoteItemId(static_cast<uint32_t>(id));
            return;
        }
    }
    item.SetUniqueId(static_cast<int32_t>(NextItemId()));
}

void KyInventory::RecountNewItems()
{
    // The position in this table is the list number that GetNewItemCount takes; the null keeps the
    // reserve's place, so the coins stay at 8.
    const std::vector<KyInventoryItem>* lists[kListCount] = {&m_hats,        &m_guns,         &m_palettes,
                                                             &m_boosts,      &m_relics,       &m_pickupItems,
                                                             &m_heartPickups, nullptr,        &m_mothershipCoins};
    for (int32_t i = 0; i < kListCount; ++i)
    {
        m_newItemCounts[i] = 0;
        if (lists[i] == nullptr)
            continue;  // held-back hearts are never shown as new
        for (const KyInventoryItem& item : *lists[i])
            m_newItemCounts[i] += item.HasFlag(KyInventoryItem::kFlagNew) ? 1u : 0u;
    }
}

uint32_t KyInventory::GetNewItemCount(int32_t list) const
{
    return list >= 0 && list < kListCount ? m_newItemCounts[list] : 0u;
}

const KyInventoryItem* KyInventory::FindIn(const std::vector<KyInventoryItem>& list, int32_t uniqueId)
{
    for (const KyInventoryItem& item : list)
    {
        if (item.GetUniqueId() == uniqueId)
            return &item;
    }
    return nullptr;
}

KyInventoryItem* KyInventory::At(std::vector<KyInventoryItem>& list, int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

const KyInventoryItem* KyInventory::FindItem(int32_t uniqueId) const
{
    for (const std::vector<KyInventoryItem>* list :
         {&m_hats, &m_guns, &m_palettes, &m_boosts, &m_relics, &m_pickupItems, &m_heartPickups, &m_mothershipCoins})
    {
        if (const KyInventoryItem* item = FindIn(*list, uniqueId))
            return item;
    }
    return nullptr;
}

// The index runs through the lists as if they were one: with 3 hats and 2 guns, index 4 is the
// second gun. RemoveItemAt counts in the same order, and the two have to stay in step.
KyInventoryItem* KyInventory::GetItemAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    for (std::vector<KyInventoryItem>* list :
         {&m_hats, &m_guns, &m_palettes, &m_boosts, &m_relics, &m_pickupItems, &m_heartPickups, &m_mothershipCoins})
    {
        const int32_t count = static_cast<int32_t>(list->size());
        if (index < count)
            return &(*list)[static_cast<size_t>(index)];
        index -= count;
    }
    return nullptr;
}

bool KyInventory::HasRelic(uint32_t relicId) const
{
    for (const KyInventoryItem& item : m_relics)
    {
        const KyRelicItemData* relic = item.AsRelic();
        if (relic != nullptr && relic->relicId == relicId)
            return true;
    }
    return false;
}

int32_t KyInventory::GetAllItemCount() const
{
    return GetTotalItemCount() + GetHeartPickupCount();
}

int32_t KyInventory::GetTotalItemCount() const
{
    return GetHatCount() + GetGunCount() + GetPaletteCount() + GetBoostCount() + GetRelicCount() +
           GetPickupItemCount() + GetMothershipCoinCount();
}

// Ids stay right while the caller removes items one after the other, whereas an index shifts with
// each removal.
void KyInventory::CollectItemsForSale(std::vector<uint32_t>& out) const
{
    out.clear();
    for (const std::vector<KyInventoryItem>* list :
         {&m_hats, &m_guns, &m_palettes, &m_boosts, &m_relics, &m_pickupItems, &m_heartPickups})
    {
        for (const KyInventoryItem& item : *list)
        {
            if (item.HasFlag(KyInventoryItem::kFlagSell))
                out.push_back(static_cast<uint32_t>(item.GetUniqueId()));
        }
    }
}

uint32_t KyInventory::CountItemsForSale() const
{
    uint32_t count = 0;
    for (const std::vector<KyInventoryItem>* list :
         {&m_hats, &m_guns, &m_palettes, &m_boosts, &m_relics, &m_pickupItems, &m_heartPickups, &m_mothershipCoins})
    {
        for (const KyInventoryItem& item : *list)
            count += item.HasFlag(KyInventoryItem::kFlagSell) ? 1u : 0u;
    }
    return count;
}

bool KyInventory::RemoveAt(std::vector<KyInventoryItem>& list, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return false;
    list.erase(list.begin() + index);
    return true;
}

bool KyInventory::RemoveIndexedAt(std::vector<KyInventoryItem>& list, int32_t kind, int32_t index)
{
    if (!RemoveAt(list, index))
        return false;
    // The index of the kind is built again from what remains; indexing over
    // the old entries would add every remaining item once more per removal.
    ReindexKind(kind);
    return true;
}

bool KyInventory::RemoveHatAt(int32_t index) { return RemoveIndexedAt(m_hats, KyInventoryItem::kHat, index); }
bool KyInventory::RemoveGunAt(int32_t index) { return RemoveIndexedAt(m_guns, KyInventoryItem::kGun, index); }
bool KyInventory::RemoveBoostAt(int32_t index) { return RemoveIndexedAt(m_boosts, KyInventoryItem::kBoost, index); }
bool KyInventory::RemovePaletteAt(int32_t index) { return RemoveAt(m_palettes, index); }
bool KyInventory::RemoveRelicAt(int32_t index) { return RemoveAt(m_relics, index); }
bool KyInventory::RemovePickupItemAt(int32_t index) { return RemoveAt(m_pickupItems, index); }

bool KyInventory::RemoveItemAt(int32_t index)
{
    if (index < 0)
        return false;
    if (RemoveListedItemAt(index))
        return true;
    // Reached when the index lies past the first six lists. With 6 items in those and 2 heart
    // pickups, index 9 becomes 3 and then coin 1.
    index -= GetHatCount() + GetGunCount() + GetPaletteCount() + GetBoostCount() + GetRelicCount() +
             GetPickupItemCount();
    if (index < 0)
        return false;
    if (index < GetHeartPickupCount())
        return RemoveAt(m_heartPickups, index);
    return RemoveAt(m_mothershipCoins, index - GetHeartPickupCount());
}

bool KyInventory::RemoveListedItemAt(int32_t index)
{
    if (index < 0)
        return false;
    // Removers and counts are parallel tables in the list order of GetItemAt; a change to one
    // needs the same change in the other.
    bool (KyInventory::*const removers[])(int32_t) = {&KyInventory::RemoveHatAt,     &KyInventory::RemoveGunAt,
                                                      &KyInventory::RemovePaletteAt, &KyInventory::RemoveBoostAt,
                                                      &KyInventory::RemoveRelicAt,   &KyInventory::RemovePickupItemAt};
    const int32_t counts[] = {GetHatCount(),   GetGunCount(),   GetPaletteCount(),
                              GetBoostCount(), GetRelicCount(), GetPickupItemCount()};
    for (int32_t i = 0; i < 6; ++i)
    {
        if (index < counts[i])
            return (this->*removers[i])(index);
        index -= counts[i];
    }
    return false;
}

// The id of a removed hat, gun or boost stays in the modifier index until the next rebuild.
// IsUniqueInInventory copes with that by skipping ids for which its resolver returns null.
bool KyInventory::RemoveItemById(uint32_t uniqueId)
{
    for (std::vector<KyInventoryItem>* list :
         {&m_hats, &m_guns, &m_palettes, &m_boosts, &m_relics, &m_pickupItems, &m_heartPickups})
    {
        for (size_t i = 0; i < list->size(); ++i)
        {
            if (static_cast<uint32_t>((*list)[i].GetUniqueId()) == uniqueId)
            {
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
    }
    return false;
}

bool KyInventory::PopHeartPickup()
{
    if (m_heartPickups.empty())
        return false;
    m_heartPickups.pop_back();
    return true;
}

bool KyInventory::PopPickupItem()
{
    if (m_pickupItems.empty())
        return false;
    m_pickupItems.pop_back();
    return true;
}

// count comes back as what could not be moved: asking for 3 with 2 hearts there moves both and
// leaves 1. The move goes around Append, so a heart's new flag doesn't count as an arrival.
void KyInventory::MoveHeartPickupsToReserve(int32_t& count)
{
    while (count > 0 && !m_heartPickups.empty())
    {
        m_heartReserve.push_back(m_heartPickups.back());
        m_heartPickups.pop_back();
        --count;
    }
}

// Takes from the back as its counterpart does, so moving some hearts out and the same number back
// restores their order.
void KyInventory::MoveReserveToHeartPickups(int32_t& count)
{
    while (count > 0 && !m_heartReserve.empty())
    {
        m_heartPickups.push_back(m_heartReserve.back());
        m_heartReserve.pop_back();
        --count;
    }
}

// List and index are emptied together, or the index would keep ids of hats that are gone.
void KyInventory::ClearHats()
{
    m_hats.clear();
    m_hatIndex.clear();
}

void KyInventory::ClearGuns()
{
    m_guns.clear();
    m_gunIndex.clear();
}

void KyInventory::ClearBoosts()
{
    m_boosts.clear();
    m_boostIndex.clear();
}

void KyInventory::ClearPalettes() { m_palettes.clear(); }
void KyInventory::ClearRelics() { m_relics.clear(); }
void KyInventory::ClearPickupItems() { m_pickupItems.clear(); }
void KyInventory::ClearHeartPickups() { m_heartPickups.clear(); }
void KyInventory::ClearHeartReserve() { m_heartReserve.clear(); }
void KyInventory::ClearMothershipCoins() { m_mothershipCoins.clear(); }

void KyInventory::Clear()
{
    m_nextItemId = 0;
    for (uint32_t& count : m_newItemCounts)
        count = 0;
    m_seenHats.Clear();
    ClearHats();
    ClearGuns();
    ClearBoosts();
    ClearPalettes();
    ClearRelics();
    ClearPickupItems();
    ClearHeartPickups();
    ClearHeartReserve();
    m_indexComplete = 1;
}

KyInventory::ModifierIndex* KyInventory::IndexOf(int32_t kind)
{
    switch (kind)
    {
    case KyInventoryItem::kHat:
        return &m_hatIndex;
    case KyInventoryItem::kGun:
        return &m_gunIndex;
    case KyInventoryItem::kBoost:
        return &m_boostIndex;
    default:
        return nullptr;
    }
}

std::vector<KyInventoryItem>* KyInventory::ListOfIndexedKind(int32_t kind)
{
    switch (kind)
    {
    case KyInventoryItem::kHat:
        return &m_hats;
    case KyInventoryItem::kGun:
        return &m_guns;
    case KyInventoryItem::kBoost:
        return &m_boosts;
    default:
        return nullptr;
    }
}

// Adds the id without looking whether it is there, so an item must be indexed only once, or the
// index cleared first. Kinds without an index return true and don't spoil m_indexComplete.
bool KyInventory::IndexItem(int32_t kind, const KyInventoryItem& item)
{
    if (ModifierIndex* index = IndexOf(kind))
        (*index)[item.GetModifierKey()].push_back(static_cast<uint32_t>(item.GetUniqueId()));
    return true;
}

void KyInventory::ReindexKind(int32_t kind)
{
    std::vector<KyInventoryItem>* list = ListOfIndexedKind(kind);
    bool complete = true;
    if (ModifierIndex* index = IndexOf(kind))
        index->clear();
    if (list != nullptr)
    {
        for (const KyInventoryItem& item : *list)
            complete = IndexItem(kind, item) && complete;
    }
    m_indexComplete = complete ? 1 : 0;
}

void KyInventory::EnsureIndex()
{
    if (m_indexComplete == 0)
    {
        // ReindexKind writes m_indexComplete for its own kind alone and so overwrites the previous
        // kind's result; the three are gathered here and stored at the end.
        bool complete = true;
        for (int32_t kind : {KyInventoryItem::kHat, KyInventoryItem::kGun, KyInventoryItem::kBoost})
        {
            ReindexKind(kind);
            complete = complete && m_indexComplete != 0;
        }
        m_indexComplete = complete ? 1 : 0;
    }
}

const KyInventory::ModifierIndex* KyInventory::GetModifierIndex(int32_t kind) const
{
    return const_cast<KyInventory*>(this)->IndexOf(kind);
}

// Has the form of an ItemResolver; the untyped pointer must be a KyInventory.
const KyInventoryItem* KyInventory::ResolveOwnItem(void* inventory, uint32_t uniqueId)
{
    return static_cast<KyInventory*>(inventory)->FindItem(static_cast<int32_t>(uniqueId));
}

// The modifier key picks a small group of candidates and DuplicatesItem decides. True means no
// duplicate was found, which includes kinds without an index, a null resolver and the case that
// modifiers can't be compared. The index is used as it stands, so EnsureIndex must run first if it
// may be incomplete.
bool KyInventory::IsUniqueInInventory(const KyInventoryItem& item, ItemResolver resolver, void* resolverData)
{
    if (!KyInventoryItem::CanCompareModifiers())
        return true;
    const ModifierIndex* index = IndexOf(item.GetKind());
    if (index == nullptr || resolver == nullptr)
        return true;
    const auto found = index->find(item.GetModifierKey());
    if (found == index->end())
        return true;
    for (uint32_t id : found->second)
    {
        const KyInventoryItem* held = resolver(resolverData, id);
        if (held != nullptr && item.DuplicatesItem(*held))
            return false;
    }
    return true;
}

// -1 stands for an empty slot, since 0 is a valid item id.
void KyEquippedItems::Reset()
{
    m_hat = -1;
    m_gun = -1;
    m_palette = -1;
    m_relic = -1;
    m_boosts[0] = -1;
    m_boosts[1] = -1;
}

// Boosts are compared slot by slot, so the same two in swapped slots make the sets differ.
bool KyEquippedItems::operator==(const KyEquippedItems& other) const
{
    return m_hat == other.m_hat && m_gun == other.m_gun && m_palette == other.m_palette && m_relic == other.m_relic &&
           m_boosts[0] == other.m_boosts[0] && m_boosts[1] == other.m_boosts[1];
}

// Returns a copy, so it stays good after EraseAt; an empty list gives a reset item.
KyInventoryItem KyInventoryItemList::GetFirst() const
{
    if (m_items.empty())
    {
        KyInventoryItem empty;
        empty.Reset();
        return empty;
    }
    return m_items.front();
}

bool KyInventoryItemList::EraseAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_items.erase(m_items.begin() + index);
    return true;
}
