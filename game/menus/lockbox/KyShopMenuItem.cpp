/*
 * Keeps a reroll item and one item per goods slot over the children of the shop's clip, along with
 * the entries and prices they show. SetShopData has to come before SetShopClip, because
 * BuildSlotItems reads both while it builds; later changes go through ShowEntries and
 * SetRerollCost. Focus is stored in the slot items themselves, so a user's slot is found by asking
 * them in turn. Accepting a slot only passes the request to the hooks and alters no slot here.
 */
#include "game/menus/lockbox/KyShopMenuItem.h"

#include <cstdio>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "game/menus/lockbox/KyShopItemMenuItem.h"

namespace
{
using KyLockboxLevelMenuDefs::kRerollSlot;
using KyLockboxLevelMenuDefs::kSlotCount;

// The edges count as inside. A box that is not valid holds no point, so a slot without bounds
// cannot be hit.
bool Holds(const KyBounds2D& box, const Math::KyVector2& point)
{
    return box.m_valid && point.x >= box.m_left && point.x <= box.m_right && point.y >= box.m_top &&
           point.y <= box.m_bottom;
}
}  // namespace

KyShopMenuItem::KyShopMenuItem() = default;

void KyShopMenuItem::Destroy()
{
    ClearSlotItems();
    KyMenuItem::Destroy();
}

void KyShopMenuItem::SetShopData(uint64_t rerollCost, const std::vector<ShopItem>& entries)
{
    m_rerollCost = rerollCost;
    m_entries = entries;
}

void KyShopMenuItem::SetShopClip(const KyMovieClipRef& clip)
{
    // The old items go before the clip is replaced, and new ones are built from the data held at
    // this moment.
    ClearSlotItems();
    m_shopClip = clip;
    BuildSlotItems();
}

void KyShopMenuItem::Clear()
{
    ClearSlotItems();
    m_shopClip = KyMovieClipRef();
}

void KyShopMenuItem::BuildSlotItems()
{
    if (m_shopClip.IsEmpty())
        return;
    const KyMovieClipRef reroll = m_shopClip.GetChild("shop_item0");
    if (!reroll.IsEmpty())
    {
        // The reroll row's box is made of fixed margins around its position, unlike the goods,
        // whose boxes start from measured bounds.
        KyBounds2D box;
        box.m_left = reroll.GetX() + kRerollLeft;
        box.m_right = reroll.GetX() + kRerollRight;
        box.m_top = reroll.GetY() - kRerollAbove;
        box.m_bottom = reroll.GetY() + kRerollBelow;
        box.m_valid = true;
        m_rerollItem = new KyShopItemMenuItem();
        m_rerollItem->SetPerUserFocus(true);
        m_rerollItem->SetupRerollRow(reroll, box, m_rerollCost);
        AddChild(m_rerollItem, 0);
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        char name[16];
        // Names run one ahead of the slots, as "shop_item0" is the reroll row: slot 0 takes
        // "shop_item1".
        std::snprintf(name, sizeof(name), "shop_item%d", int(slot + 1));
        const KyMovieClipRef child = m_shopClip.GetChild(name);
        if (child.IsEmpty())
            continue;
        // The row: the sign's bounds, down to the floor below it, as wide as
        // a loot item around it. Measured before the copy takes the sign over.
        KyBounds2D box;
        child.GetClip()->GetBounds(KyFlashMatrixOps::Identity(), box);
        if (box.m_valid)
        {
            const KyMovieClipRef loot = child.GetChild("lootitem");
            // The row is centred on the loot item, not on the sign: a sign at x 100 with its
            // "lootitem" at 12 gives a box around 112.
            const float x = child.GetX() + (loot.IsEmpty() ? 0.0f : loot.GetX());
            box.m_bottom += kRowBelow;
            box.m_left = x - kRowHalfWidth;
            box.m_right = x + kRowHalfWidth;
        }
        uint64_t cost = 0;
        const ShopItem* entry = GetSlotEntry(slot, cost);
        auto* item = new KyShopItemMenuItem();
        item->SetPerUserFocus(true);
        // A placeholder entry is passed as no item, so no loot icon is made for it; ShowEntry then
        // gives it its sold look.
        item->SetupGoods(child, box, entry != nullptr && !entry->IsPlaceholder() ? &entry->item : nullptr, cost);
        // Stored before ShowEntry runs, which looks the item up in this array.
        m_slotItems[slot] = item;
        AddChild(item, 0);
        if (entry != nullptr && entry->IsPlaceholder())
            ShowEntry(slot);
    }
}

void KyShopMenuItem::ClearSlotItems()
{
    auto drop = [this](KyShopItemMenuItem*& item) {
        if (item == nullptr)
            return;
        KyShopItemMenuItem* gone = item;
        // The member is cleared first, so a slot lookup during the teardown finds no item instead
        // of a dying one.
        item = nullptr;
        gone->ClearClip();
        gone->Destroy();  // which takes it out of this item
        if (gone->GetParent() == this)
            RemoveChild(gone);
    };
    drop(m_rerollItem);
    for (KyShopItemMenuItem*& item : m_slotItems)
        drop(item);
}

KyShopItemMenuItem* KyShopMenuItem::GetSlotItem(int32_t slot) const
{
    if (slot == kRerollSlot)
        return m_rerollItem;
    return slot >= 0 && slot < kSlotCount ? m_slotItems[slot] : nullptr;
}

int32_t KyShopMenuItem::HitTestSlot(const Math::KyVector2& point) const
{
    // Where boxes overlap, the reroll row wins, then the lowest slot.
    if (m_rerollItem != nullptr && Holds(m_rerollItem->GetBounds(), point))
        return kRerollSlot;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slotItems[slot] != nullptr && Holds(m_slotItems[slot]->GetBounds(), point))
            return slot;
    return -1;
}

// The cost is written on every path. A null result does not mean there is no price: the reroll row
// has no entry but does have a cost, taken from its item or, before one is built, from the stored
// value.
const KyShopMenuItem::ShopItem* KyShopMenuItem::GetSlotEntry(int32_t slot, uint64_t& cost) const
{
    cost = 0;
    if (slot == kRerollSlot)
    {
        cost = m_rerollItem != nullptr ? m_rerollItem->GetPrice() : m_rerollCost;
        return nullptr;
    }
    if (slot < 0 || slot >= int32_t(m_entries.size()))
        return nullptr;
    cost = m_entries[size_t(slot)].cost;
    return &m_entries[size_t(slot)];
}

int32_t KyShopMenuItem::GetUserSlot(int32_t user) const
{
    if (m_rerollItem != nullptr && m_rerollItem->IsFocusedBy(user))
        return kRerollSlot;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slotItems[slot] != nullptr && m_slotItems[slot]->IsFocusedBy(user))
            return slot;
    // -1 means no slot, so kRerollSlot has to be a different value; OnAcceptSelection tells the
    // two apart.
    return -1;
}

int32_t KyShopMenuItem::GetSlotFocusUser(int32_t slot) const
{
    const KyShopItemMenuItem* item = GetSlotItem(slot);
    return item != nullptr ? item->GetFirstFocusUser() : -1;
}

void KyShopMenuItem::SetUserSlot(int32_t user, int32_t slot)
{
    if (user < 0)
        return;
    // The user leaves the other slots before joining the new one, so they focus one slot at most.
    // A slot that has no item, such as -1, just clears the focus. The goods slots are listed by
    // hand, so a slot past 3 would have to be added here too.
    for (int32_t other : {kRerollSlot, 0, 1, 2, 3})
        if (KyShopItemMenuItem* item = GetSlotItem(other); item != nullptr && other != slot && item->IsFocusedBy(user))
            item->RemoveFocusUser(user);
    if (KyShopItemMenuItem* target = GetSlotItem(slot))
        target->AddFocusUser(user, 0);
}

void KyShopMenuItem::SetRerollCost(uint64_t cost)
{
    // Kept even without an item, so a row built later starts with this price.
    m_rerollCost = cost;
    if (m_rerollItem != nullptr)
        m_rerollItem->SetPrice(cost);
}

void KyShopMenuItem::ShowEntries(const std::vector<ShopItem>& entries, uint64_t rerollCost)
{
    // The old entries are copied for the comparison because m_entries must already hold the new
    // ones when ShowEntry reads them.
    const std::vector<ShopItem> before = m_entries;
    m_entries = entries;
    SetRerollCost(rerollCost);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        // Unchanged slots are left alone, which spares rebuilding their loot icons. A slot beyond
        // the end of either list never counts as the same: with three entries, slot 3 is shown
        // again on each call, as sold out.
        const bool same = size_t(slot) < before.size() && size_t(slot) < entries.size() &&
                          before[size_t(slot)].cost == entries[size_t(slot)].cost &&
                          before[size_t(slot)].item.GetKind() == entries[size_t(slot)].item.GetKind() &&
                          before[size_t(slot)].item.GetUniqueId() == entries[size_t(slot)].item.GetUniqueId() &&
                          before[size_t(slot)].item.GetFlags() == entries[size_t(slot)].item.GetFlags();
        if (!same)
            ShowEntry(slot);
    }
}

void KyShopMenuItem::ShowEntry(int32_t slot)
{
    KyShopItemMenuItem* item = GetSlotItem(slot);
    if (item == nullptr)
        return;
    uint64_t cost = 0;
    const ShopItem* entry = GetSlotEntry(slot, cost);
    if (entry == nullptr || entry->IsPlaceholder())
    {
        // A sold-out slot shows nothing; a bought one its restock price.
        const bool soldOut = entry == nullptr || entry->IsSoldOut();
        // SetSold ignores a slot that is already sold, but the price below is still brought up to
        // date.
        item->SetSold(soldOut);
        item->SetPrice(soldOut ? 0 : cost);
        return;
    }
    // Restock replaces any icon the slot has, so this also serves a slot whose goods changed
    // without being sold.
    item->Restock(entry->item);
    item->SetPrice(cost);
}

void KyShopMenuItem::PlaySlotPurchasedFlash(int32_t slot, uint32_t paletteGroup, uint32_t palette)
{
    if (slot >= 0 && slot < kSlotCount && m_slotItems[slot] != nullptr)
        m_slotItems[slot]->PlayPurchasedFlash(paletteGroup, palette);
}

bool KyShopMenuItem::OnAcceptSelection(int32_t user)
{
    const int32_t slot = GetUserSlot(user);
    // The reroll row has no entry, so it is exempt from the check against the list's size.
    if (slot == -1 || (slot != kRerollSlot && slot >= int32_t(m_entries.size())))
        return false;
    // Zero means the purchase is allowed; any other answer refuses it, and so does a missing hook.
    if (m_hooks.canPurchase == nullptr || m_hooks.canPurchase(m_hooks.object, user, slot) != 0)
        return false;
    if (m_hooks.requestBuy == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyShopMenuItem::OnAcceptSelection",
              "DeleteRequestBuyItem is empty so item cannot be bought");
        return false;
    }
    // The hook's answer is passed on as the result, so false can also mean that the request itself
    // was turned down.
    return m_hooks.requestBuy(m_hooks.object, user, slot);
}
