#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyInventoryItem;
class KyEquippedItems;
class KyLootDataManager;
class KyMenuItemImage;

// Sells a user's items once the user has held the confirm action through
// the coin animation of "ui.sell": at its last frame every listed item that
// can still be sold (marked for sale, neither equipped nor a favourite) is
// sold, its value credited to the profile (capped), the item removed and the
// sale counted; a release before the end is reported to the owner, which
// decides what follows. Game thread only.
class KyConfirmSellMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui.sell";

    explicit KyConfirmSellMenuItem(KyGameUserManagerBase* users);
    ~KyConfirmSellMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Called after each item sold.
    KyCallbackList<>& GetItemSoldList() { return m_itemSold; }
    // Called with 1 every frame the confirm action is not held while
    // confirming, with 0 once the sale is done.
    KyCallbackList<int32_t>& GetHoldProgressList() { return m_holdProgress; }

    void SetUserSlot(int32_t user) { m_userSlot = user; }
    // Prepares a sale of the listed item ids (null: every item marked for
    // sale) and its total; confirming starts the hold.
    void StartSale(const std::vector<uint32_t>* ids, bool confirming);
    // Sells every listed item that can still be sold; the total credited is
    // the total StartSale showed when nothing changed in between.
    void CommitSale();
    // Stops a sale before its end: nothing is sold.
    void Cancel();
    uint64_t GetTotalValue() const { return m_totalValue; }
    const std::vector<uint32_t>& GetItemIds() const { return m_itemIds; }
    bool IsConfirming() const { return m_confirming; }

    // Whether the item may go in a sale: marked for sale, not equipped and
    // not a favourite.
    static bool IsSellable(const KyInventoryItem& item, const KyEquippedItems& equipped);

    void Tick(float dt) override;

private:
    KyCallbackList<> m_itemSold;
    KyCallbackList<int32_t> m_holdProgress;
    KyGameUserManagerBase* m_userManager = nullptr;
    const KyLootDataManager* m_lootData = nullptr;
    KyMenuItemImage* m_sellImage = nullptr;
    int32_t m_userSlot = -1;
    uint64_t m_totalValue = 0;
    bool m_confirming = false;
    bool m_saleRunning = false;
    bool m_hasList = false;
    std::vector<uint32_t> m_itemIds;
};
