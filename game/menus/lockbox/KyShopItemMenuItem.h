#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyDisplayNodeRenderDelegate;
class KyInventoryItem;
class KyPlayerSetupGridEntryMenuItem;
class KyReplaceClipRenderDelegate;

// One slot of the lockbox level's train shop: it takes over a placeholder
// clip of the shop's clip ("shop_item0" the reroll row, "shop_item1".. the
// goods), draws a copy of it in its place through a replace-clip delegate
// and drives the copy: the goods' loot icon, the price digits, the restock
// sign, the selection look and the purchase flash. Input is the shop's.
class KyShopItemMenuItem : public KyMenuItem
{
public:
    // The most the price digits show.
    static constexpr uint64_t kMaxShownPrice = 9999;

    KyShopItemMenuItem() = default;
    ~KyShopItemMenuItem() override;
    void Destroy() override;

    // Set-up over the placeholder (an empty reference: only the bounds and
    // price are kept). Both answer true.
    bool SetupGoods(const KyMovieClipRef& placeholder, const KyBounds2D& bounds, const KyInventoryItem* item,
                    uint64_t price);
    bool SetupRerollRow(const KyMovieClipRef& placeholder, const KyBounds2D& bounds, uint64_t price);
    void ClearClip() { m_slotClip = KyMovieClipRef(); }
    // The goods were bought: no icon; the restock sign and price, or nothing
    // when nothing comes back. Only once until Restock.
    void SetSold(bool noRestock);
    void Restock(const KyInventoryItem& item);
    void PlayPurchasedFlash(uint32_t paletteGroup, uint32_t palette);
    void SetPrice(uint64_t price);
    uint64_t GetPrice() const { return m_price; }
    const KyBounds2D& GetBounds() const { return m_bounds; }
    void SetLootIconPalette(uint32_t paletteGroup, uint32_t palette);
    void Tick(float dt) override;

    const KyMovieClipRef& GetSlotClip() const { return m_slotClip; }
    KyReplaceClipRenderDelegate* GetDelegate() const { return m_delegate; }
    KyPlayerSetupGridEntryMenuItem* GetLootIcon() const { return m_lootIcon; }
    // Draws the loot icon in the copy's "lootitem" (null without icon or copy).
    KyDisplayNodeRenderDelegate* GetLootIconDelegate() const { return m_lootDelegate; }
    bool IsSold() const { return m_sold; }
    bool IsFlashing() const { return m_flashing; }

    // The price on "thousands", "hundreds", "tens" and "ones" of the clip:
    // the higher digits only when needed; above 9999 it shows 9999.
    static void SetPriceDigits(const KyMovieClipRef& price, uint64_t value);

private:
    bool SetupClip(const KyMovieClipRef& placeholder);
    void CreateLootIcon(const KyInventoryItem& item);
    void DestroyLootIcon();
    void DestroyDelegate();

    KyMovieClipRef m_slotClip;
    KyBounds2D m_bounds;
    KyPlayerSetupGridEntryMenuItem* m_lootIcon = nullptr;
    KyReplaceClipRenderDelegate* m_delegate = nullptr;
    KyDisplayNodeRenderDelegate* m_lootDelegate = nullptr;
    uint64_t m_price = 0;
    bool m_sold = false;
    bool m_flashing = false;
};
