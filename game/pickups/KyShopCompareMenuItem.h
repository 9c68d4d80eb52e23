#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "game/mission/hud/KyKeptClipNames.h"

class KyGameUserManagerBase;
class KyInventoryItem;
class KyItemCardMenuItem;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyMovieClipObject;

// One user's card pair in a shop: the clip "ui.playersetup" on its label
// "shopcompare" shows the user's name, coins and hearts; above it the item
// card of the offer (with its price), below it the card of the item of the
// same kind the user has equipped, with a "vs" sign between them. The same
// offer card shows why an item cannot be bought, reroll and restock offers,
// and a short "purchased" animation. The cards are "ui.itemcard" clips placed
// at the panel's "topitem" and "bottomitem". Its owner places it and feeds
// the offers (KyShopOffers::ShowShopComparison). Game thread only.
class KyShopCompareMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui.playersetup";
    static constexpr const char* kClipLabel = "shopcompare";
    static constexpr const char* kCardClipName = "ui.itemcard";
    // The name label sits this far right of the "username" anchor.
    static constexpr float kNameOffsetX = 62.0f;

    explicit KyShopCompareMenuItem(KyGameUserManagerBase* users);
    ~KyShopCompareMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // A new user reads that user's counters and palette; the same index
    // changes nothing.
    void SetUser(int32_t user);
    int32_t GetUser() const { return m_userIndex; }
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName.CStr(); }
    // Added to the coins shown (a purchase not yet applied to the profile).
    void SetCurrencyDelta(int64_t delta) { m_currencyDelta = delta; }
    int64_t GetCurrencyDelta() const { return m_currencyDelta; }
    // The coins the card's counter shows: the user's profile's with the delta.
    uint64_t ShownCurrency() const;

    // The offer over the equipped item (null: none, the bottom card hides).
    // The stat lists are those the item cards grey; the values are the damage
    // per second of the loadout with either item; a negative price shows none.
    void ShowOffer(const KyInventoryItem& offered, const std::vector<uint32_t>& offeredGreyed,
                   const std::vector<uint32_t>& offeredGreyedIfHarmful, uint32_t offeredValue, int64_t price,
                   const KyInventoryItem* equipped, const std::vector<uint32_t>& equippedGreyed,
                   const std::vector<uint32_t>& equippedGreyedIfHarmful, uint32_t equippedValue);
    // The offer card's disabled face with the reason code of the item card.
    void ShowDisabled(const KyInventoryItem& item, bool conceal, int32_t reason);
    void ShowReroll(int64_t price);
    void ShowRestock(int64_t price);
    void HideCards();
    bool IsPickAnimationPlaying() const;
    void PlayPurchased();

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    KyItemCardMenuItem* GetOfferCard() const { return m_offerCard; }
    KyItemCardMenuItem* GetCurrentCard() const { return m_currentCard; }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    KyMovieClipObject* GetPanelClip() const;

private:
    KyItemCardMenuItem* CreateCard(const char* anchor, KyMenuItemImage*& image);
    void PlaceCards();
    void ShowActionOffer(bool reroll, int64_t price);
    void HideCurrentCard();
    // Sets the name, the balance, the lives and the cards' places from the
    // user's profile, as every shown tick does.
    void RefreshPanel();

    KyGameUserManagerBase* m_userManager = nullptr;
    uint32_t m_palette[2] = {0, 0};
    KyMenuItemImage* m_image = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyMenuItemImage* m_offerImage = nullptr;
    KyMenuItemImage* m_currentImage = nullptr;
    KyItemCardMenuItem* m_offerCard = nullptr;
    KyItemCardMenuItem* m_currentCard = nullptr;
    KyStringFixed<64> m_userName;
    int32_t m_userIndex = -1;
    int64_t m_currencyDelta = 0;
    // The panel's children its every tick sets, by their names' kept ids.
    KyKeptClipNames m_panelNames{"username", "currency"};
    KyKeptClipNames m_counterNames;
    // A hidden panel skips its ticks; it is brought up to date before it is
    // next drawn.
    bool m_panelStale = false;
};
