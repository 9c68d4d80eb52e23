/*
 * Runs a sale that is confirmed by holding a button while a coin animation plays. StartSale takes
 * the item ids, adds up their value and starts the coins; Tick watches the button and, once the
 * coins reach their last frame, calls CommitSale, so the length of the animation is the length of
 * the hold. Cancel stops the coins and disarms the sale. Both the total and the sale test items
 * with IsSellable, and m_saleRunning tells a started sale from coins that merely play.
 */
#include "game/menus/setup/KyConfirmSellMenuItem.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyConfirmSellMenuItem, KyMenuItem::GetStaticType())

KyConfirmSellMenuItem::KyConfirmSellMenuItem(KyGameUserManagerBase* users) : m_userManager(users)
{
    SetItemFlag(kItemFocusable, false);
    m_sellImage = new KyMenuItemImage(kClipName, 1);
    AddChild(m_sellImage, 0);
    // The design data may not exist yet; m_lootData then stays null until StartSale asks again.
    if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
        m_lootData = design->GetLootDataManager();
}

KyConfirmSellMenuItem::~KyConfirmSellMenuItem() = default;

// All three conditions must hold: an item marked for sale stays in the inventory while it is a
// favourite or equipped.
bool KyConfirmSellMenuItem::IsSellable(const KyInventoryItem& item, const KyEquippedItems& equipped)
{
    return item.HasFlag(KyInventoryItem::kFlagSell) && !item.HasFlag(KyInventoryItem::kFlagFavorite) &&
           !KyInventoryUtils::IsEquippedId(equipped, item.GetUniqueId());
}

// With a list, the ids are copied, so the caller's vector may change during the hold. With null,
// the ids come from the user's inventory. `confirming` decides whether Tick watches the button.
void KyConfirmSellMenuItem::StartSale(const std::vector<uint32_t>* ids, bool confirming)
{
    m_confirming = confirming;
    m_totalValue = 0;
    // The game's menus are made before its design data is read: the loot
    // data is taken when a sale starts.
    if (m_lootData == nullptr)
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            m_lootData = design->GetLootDataManager();
    if (ids != nullptr)
    {
        m_hasList = true;
        m_itemIds = *ids;
    }
    // Without a profile or loot data the total stays 0, yet the coins still run; CommitSale then
    // returns without selling.
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userSlot);
    if (profile != nullptr && m_lootData != nullptr)
    {
        KyInventory& inventory = profile->GetInventory();
        if (ids == nullptr)
        {
            // Every hat, gun and boost marked for sale.
            m_itemIds.clear();
            // No filter here: each item present goes into the list, marked or not, and IsSellable
            // sorts them out in the total and again in the sale.
            const auto collect = [&](KyInventoryItem* item) {
                if (item != nullptr)
                    m_itemIds.push_back(uint32_t(item->GetUniqueId()));
            };
            for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
                collect(inventory.GetHatItem(i));
            for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
                collect(inventory.GetGunItem(i));
            for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
                collect(inventory.GetBoostItem(i));
            m_hasList = true;
        }
        // The total counts exactly what CommitSale will sell.
        for (uint32_t id : m_itemIds)
        {
            // Ids that are gone or not sellable add nothing but stay in the list: items worth 100,
            // 250 and 40, the last one equipped, give a total of 350 from three ids.
            const KyInventoryItem* item = inventory.FindItem(int32_t(id));
            if (item != nullptr && IsSellable(*item, profile->GetEquippedItems()))
                m_totalValue += KyLootUtils::GetItemSellValue(*item, m_lootData);
        }
    }
    // Coins caught in the middle of a run are not rewound; the sale then ends when that run does.
    KyMovieClipObject* clip = m_sellImage->GetClip();
    KyMovieClipRef coins = clip != nullptr ? clip->GetChildByName("coinanim") : KyMovieClipRef();
    // The coins start over for a new hold (a finished or stopped run).
    if (!coins.IsPlaying() || coins.GetCurrentFrame() >= coins.GetTotalFrames())
        coins.GotoAndPlay(1);
    // This arms Tick: without it the coins would reach their end and nothing would be sold.
    m_saleRunning = true;
}

void KyConfirmSellMenuItem::CommitSale()
{
    for (uint32_t id : m_itemIds)
    {
        // The profile is looked up again for each id, as the listeners called at the end of a pass
        // run between one item and the next.
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userSlot);
        if (profile == nullptr || m_lootData == nullptr)
            return;
        KyInventory& inventory = profile->GetInventory();
        const KyInventoryItem* item = inventory.FindItem(int32_t(id));
        // An item unmarked, equipped or made a favourite since the list was
        // taken stays.
        if (item == nullptr || !IsSellable(*item, profile->GetEquippedItems()))
            continue;
        // The value is taken before the removal, because `item` points into the inventory and must
        // not be used after RemoveItemById.
        const uint64_t value = KyLootUtils::GetItemSellValue(*item, m_lootData);
        KyGameUserProfileUtils::AddCurrency(*profile, value);
        inventory.RemoveItemById(id);
        ++profile->m_itemsSold;
        profile->SetDirty(true);
        KyMetricsPlayerStatsMessage::ItemSold(m_userSlot, value);
        m_itemSold.Invoke();
    }
}

void KyConfirmSellMenuItem::Cancel()
{
    // Clearing the two flags is what prevents the sale; the ids and the total are left as they
    // are. Stopped coins also make the next StartSale play from frame 1.
    m_confirming = false;
    m_saleRunning = false;
    KyMovieClipObject* clip = m_sellImage->GetClip();
    if (KyMovieClipRef coins = clip != nullptr ? clip->GetChildByName("coinanim") : KyMovieClipRef(); coins.IsValid())
    {
        coins.Stop();
        coins.GotoFrame(1, true);
    }
}

void KyConfirmSellMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_confirming && m_userManager != nullptr)
    {
        KyGameUserBase* user = m_userManager->GetActiveGameUser(m_userSlot);
        KyBaseGamePad* pad = user != nullptr ? user->FindGamePad("menu") : nullptr;
        const KyInputAction* hold = pad != nullptr ? pad->FindAction(KyInputActionNames::kMenuRPadUp) : nullptr;
        // An action the pad lacks counts as released, but without a pad nothing is reported. The 1
        // is sent on every tick until the button is down or m_confirming is cleared. This comes
        // before the end test below, so a listener that calls Cancel on the last frame still stops
        // the sale.
        if (pad != nullptr && (hold == nullptr || !hold->m_down))
            m_holdProgress.Invoke(1);
    }
    KyMovieClipObject* clip = m_sellImage->GetClip();
    KyMovieClipRef coins = clip != nullptr ? clip->GetChildByName("coinanim") : KyMovieClipRef();
    // Only a started sale ends in one: the coins also play by themselves
    // when the clip is made.
    if (m_saleRunning && coins.IsPlaying() && coins.GetCurrentFrame() >= coins.GetTotalFrames())
    {
        // The coins are stopped and both flags cleared before CommitSale, so its listeners find
        // the sale already over and the next tick cannot sell again. The 0 goes out last, after
        // the items are sold.
        coins.Stop();
        m_saleRunning = false;
        m_confirming = false;
        CommitSale();
        m_holdProgress.Invoke(0);
    }
}
