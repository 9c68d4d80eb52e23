#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyInventoryItem;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMovieClipObject;

// The shop's item card for one user: the clip "ui.playersetup" on its label
// "shopcompare", with the user's name, the kind of the item on offer (the
// child clip "kind": hat, gun, palette, boost, heart item, one frame each),
// its price, the user's currency, and a refusal sign (the child clip "reason":
// frame 1 none, 2 not enough currency, 3 inventory full). The texts are
// printed at the anchors "username", "price" and "currency". Its owner ticks
// and places it. Game thread only.
class KyShopCompareMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui.playersetup";
    static constexpr const char* kClipLabel = "shopcompare";

    explicit KyShopCompareMenuItem(KyGameUserManagerBase* users);
    ~KyShopCompareMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetUser(int32_t user) { m_userIndex = user; }
    int32_t GetUser() const { return m_userIndex; }
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName.CStr(); }
    // The item and its price (a negative price shows none); the refusal
    // sign goes.
    void ShowOffer(const KyInventoryItem& item, int64_t price);
    // 2 not enough currency, 3 inventory full; any other value clears the sign.
    void ShowReason(int32_t reason);
    void ShowCurrency(uint64_t currency);
    void HideCards();
    void Tick(float dt) override;

    int32_t GetShownKind() const { return m_kind; }
    int32_t GetShownReason() const { return m_reason; }
    int64_t GetShownPrice() const { return m_price; }
    uint64_t GetShownCurrency() const { return m_currency; }
    KyMenuItemLabel* GetNameLabel() const { return m_nameLabel; }
    KyMenuItemLabel* GetPriceLabel() const { return m_priceLabel; }
    KyMenuItemLabel* GetCurrencyLabel() const { return m_currencyLabel; }

private:
    void Refresh();

    KyGameUserManagerBase* m_users = nullptr;
    KyMenuItemImage* m_image = nullptr;
    KyMenuItemLabel* m_nameLabel = nullptr;
    KyMenuItemLabel* m_priceLabel = nullptr;
    KyMenuItemLabel* m_currencyLabel = nullptr;
    KyStringFixed<64> m_userName;
    int32_t m_userIndex = -1;
    int32_t m_kind = -1;
    int32_t m_reason = 0;
    int64_t m_price = -1;
    uint64_t m_currency = 0;
};
