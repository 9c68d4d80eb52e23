#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMovieClipObject;

// The shop's item card for one user: the clip "ui.playersetup" on its label
// "shopcompare", with the user's name, the kind of the item on offer (the
// child clip "kind": hat, gun, palette, boost, heart item, one frame each),
// its price, the user's currency, and a refusal sign (the child clip "reason":
// frame 1 none, 2 not enough currency, 3 inventory full). The texts are
// printed at the anchors "username", "price" and "currency". The offer is
// compared stat by stat with the item of its kind the user has now, and the
// child clip "compare" shows the outcome (frame 1 nothing to compare, 2 the
// offer's values add up higher, 3 the same, 4 lower). Its owner ticks and
// places it. Game thread only.
class KyShopCompareMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui.playersetup";
    static constexpr const char* kClipLabel = "shopcompare";

    explicit KyShopCompareMenuItem(KyGameUserManagerBase* users);
    ~KyShopCompareMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // One stat of the comparison: the offer's value and the value of the
    // user's current item (0 where the item has no such stat).
    struct CompareRow
    {
        uint32_t stat = 0xFFFFFFFFu;
        float offered = 0.0f;
        float current = 0.0f;
    };
    static constexpr int32_t kMaxCompareRows = 6;
    enum Verdict : int32_t
    {
        kVerdictNone = 1,
        kVerdictHigher = 2,
        kVerdictSame = 3,
        kVerdictLower = 4,
    };

    void SetUser(int32_t user) { m_userIndex = user; }
    int32_t GetUser() const { return m_userIndex; }
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName.CStr(); }
    // The item of the offer's kind that the user has now (null: none); the
    // next offer shown is compared with it.
    void SetCurrentItem(const KyInventoryItem* current);
    // The item and its price (a negative price shows none); the refusal
    // sign goes, and the item is compared with the current one.
    void ShowOffer(const KyInventoryItem& item, int64_t price);
    // 2 not enough currency, 3 inventory full; any other value clears the sign.
    void ShowReason(int32_t reason);
    void ShowCurrency(uint64_t currency);
    void HideCards();
    void Tick(float dt) override;

    int32_t GetShownKind() const { return m_kind; }
    int32_t GetShownReason() const { return m_reason; }
    int32_t GetShownVerdict() const { return m_verdict; }
    int32_t GetCompareRowCount() const { return m_rowCount; }
    const CompareRow& GetCompareRow(int32_t index) const { return m_rows[index]; }
    int64_t GetShownPrice() const { return m_price; }
    uint64_t GetShownCurrency() const { return m_currency; }
    KyMenuItemLabel* GetNameLabel() const { return m_nameLabel; }
    KyMenuItemLabel* GetPriceLabel() const { return m_priceLabel; }
    KyMenuItemLabel* GetCurrencyLabel() const { return m_currencyLabel; }

private:
    void Refresh();
    void Compare(const KyInventoryItem& offer);
    void AddCompareValue(uint32_t stat, float value, bool offered);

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
    KyInventoryItem m_current;
    CompareRow m_rows[kMaxCompareRows];
    int32_t m_rowCount = 0;
    int32_t m_verdict = kVerdictNone;
};
