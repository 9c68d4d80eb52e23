#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"

class KyShopItemMenuItem;

// The lockbox level's train shop on screen: one slot item over each of the
// shop clip's "shop_item1".."shop_item4" and one over its reroll row
// "shop_item0". It keeps the shop's entries and reroll cost, marks the slot
// each user looks at (per-user focus), finds the slot under a point of the
// clip's space and, when a user accepts the slot the user looks at, asks the
// menu's buy request. Whether a user may buy is the menu's answer.
class KyShopMenuItem : public KyMenuItem
{
public:
    using ShopItem = KyLockboxLevelMenuDefs::ShopItem;
    // The menu's answers: the purchase check (0 may buy) and the buy request.
    struct Hooks
    {
        void* object = nullptr;
        int32_t (*canPurchase)(void* object, int32_t user, int32_t slot) = nullptr;
        bool (*requestBuy)(void* object, int32_t user, int32_t slot) = nullptr;
    };
    // The reroll row's rectangle around its placeholder's position P:
    // x from P.x + 37.5 to P.x + 165, y from P.y - 100 to P.y + 300. A goods
    // row reaches 200 below its sign and 42.5 each side of its loot item.
    static constexpr float kRerollLeft = 37.5f;
    static constexpr float kRerollRight = 165.0f;
    static constexpr float kRerollAbove = 100.0f;
    static constexpr float kRerollBelow = 300.0f;
    static constexpr float kRowBelow = 200.0f;
    static constexpr float kRowHalfWidth = 42.5f;

    KyShopMenuItem();
    void Destroy() override;

    void SetHooks(const Hooks& hooks) { m_hooks = hooks; }
    void SetShopData(uint64_t rerollCost, const std::vector<ShopItem>& entries);
    // Keeps the clip and lays the slot items over it.
    void SetShopClip(const KyMovieClipRef& clip);
    void Clear();
    const KyMovieClipRef& GetShopClip() const { return m_shopClip; }

    // 100 on the reroll row, else the first goods slot whose row holds the
    // point (pixels of the shop clip's space), else -1.
    int32_t HitTestSlot(const Math::KyVector2& point) const;
    // The entry of a goods slot (null for the reroll row or none) and its cost.
    const ShopItem* GetSlotEntry(int32_t slot, uint64_t& cost) const;
    // The slot the user looks at (100 the reroll row), -1 none.
    int32_t GetUserSlot(int32_t user) const;
    // The first user looking at the slot, -1 none.
    int32_t GetSlotFocusUser(int32_t slot) const;
    // The user looks at the slot alone of all (-1: at none).
    void SetUserSlot(int32_t user, int32_t slot);
    void SetRerollCost(uint64_t cost);
    // The slot items show the entries anew (after a purchase or a reroll).
    void ShowEntries(const std::vector<ShopItem>& entries, uint64_t rerollCost);
    void PlaySlotPurchasedFlash(int32_t slot, uint32_t paletteGroup, uint32_t palette);
    // Accepting the slot the user looks at asks the buy request when the
    // menu's check lets the user buy it.
    bool OnAcceptSelection(int32_t user) override;

    KyShopItemMenuItem* GetSlotItem(int32_t slot) const;
    const std::vector<ShopItem>& GetEntries() const { return m_entries; }
    uint64_t GetRerollCost() const { return m_rerollCost; }

private:
    void BuildSlotItems();
    void ClearSlotItems();
    void ShowEntry(int32_t slot);

    Hooks m_hooks;
    KyMovieClipRef m_shopClip;
    KyShopItemMenuItem* m_rerollItem = nullptr;
    KyShopItemMenuItem* m_slotItems[KyLockboxLevelMenuDefs::kSlotCount] = {};
    std::vector<ShopItem> m_entries;
    uint64_t m_rerollCost = 0;
};
