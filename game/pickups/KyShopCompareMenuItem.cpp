#include "game/pickups/KyShopCompareMenuItem.h"

#include <cinttypes>
#include <cstdio>

#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/profile/KyInventoryItem.h"

namespace
{
// The frames of the child clip "kind", by item kind (hat, gun, palette,
// boost, relic, pickup item, heart item); 0 leaves the clip hidden.
constexpr int32_t kShopCardKindFrames[] = {1, 2, 3, 4, 0, 0, 5};
}  // namespace

KY_DEFINE_TYPE_RECORD(KyShopCompareMenuItem, KyMenuItem::GetStaticType())

KyShopCompareMenuItem::KyShopCompareMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    m_image = new KyMenuItemImage(kClipName);
    m_image->SetPosition(0.0f, 0.0f);
    if (KyMovieClipObject* clip = m_image->GetClip())
        clip->GotoAndStopLabel(kClipLabel, true);
    AddChild(m_image, 0);
    for (KyMenuItemLabel** label : {&m_nameLabel, &m_priceLabel, &m_currencyLabel})
    {
        *label = new KyMenuItemLabel(0);
        (*label)->SetPosition(0.0f, 0.0f);
        (*label)->SetAlignment(1);
        AddChild(*label, 0);
    }
    HideCards();
}

KyShopCompareMenuItem::~KyShopCompareMenuItem() = default;

void KyShopCompareMenuItem::SetUserName(const char* name)
{
    m_userName = name != nullptr ? name : "";
    m_nameLabel->SetText(m_userName.CStr());
}

void KyShopCompareMenuItem::SetCurrentItem(const KyInventoryItem* current)
{
    if (current != nullptr)
        m_current = *current;
    else
        m_current.Reset();
}

void KyShopCompareMenuItem::ShowOffer(const KyInventoryItem& item, int64_t price)
{
    m_kind = item.GetKind();
    m_price = price;
    m_reason = 0;
    Compare(item);
    Refresh();
}

void KyShopCompareMenuItem::AddCompareValue(uint32_t stat, float value, bool offered)
{
    if (stat == 0xFFFFFFFFu)
        return;
    int32_t row = 0;
    while (row < m_rowCount && m_rows[row].stat != stat)
        ++row;
    if (row == m_rowCount)
    {
        if (m_rowCount == kMaxCompareRows)
            return;
        m_rows[m_rowCount++] = CompareRow{stat, 0.0f, 0.0f};
    }
    (offered ? m_rows[row].offered : m_rows[row].current) += value;
}

void KyShopCompareMenuItem::Compare(const KyInventoryItem& offer)
{
    m_rowCount = 0;
    m_verdict = kVerdictNone;
    // Only an item of the same kind compares; palettes and heart items carry
    // no stats, so there is nothing to set against each other.
    if (m_current.GetKind() != offer.GetKind())
        return;
    auto add = [this](const KyInventoryItem& item, bool offered) {
        auto value = [](const KyStatModifier& m) {
            return KyStatModifier::GetParamType(m.stat) == 1 ? float(m.GetInt()) : m.GetFloat();
        };
        if (const KyHatItemData* hat = item.AsHat())
            for (const KyStatModifier& m : hat->modifiers)
                AddCompareValue(m.stat, value(m), offered);
        else if (const KyGunItemData* gun = item.AsGun())
            AddCompareValue(gun->modifier.stat, value(gun->modifier), offered);
        else if (const KyBoostItemData* boost = item.AsBoost())
            for (const KyStatModifier& m : boost->modifiers)
                AddCompareValue(m.stat, value(m), offered);
    };
    add(offer, true);
    add(m_current, false);
    if (m_rowCount == 0)
        return;
    float difference = 0.0f;
    for (int32_t i = 0; i < m_rowCount; ++i)
        difference += m_rows[i].offered - m_rows[i].current;
    m_verdict = difference > 0.0f ? kVerdictHigher : difference < 0.0f ? kVerdictLower : kVerdictSame;
}

void KyShopCompareMenuItem::ShowReason(int32_t reason)
{
    m_reason = reason == 2 || reason == 3 ? reason : 0;
    Refresh();
}

void KyShopCompareMenuItem::ShowCurrency(uint64_t currency)
{
    if (currency == m_currency)
        return;
    m_currency = currency;
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, currency);
    m_currencyLabel->SetText(text);
}

void KyShopCompareMenuItem::HideCards()
{
    m_kind = -1;
    m_price = -1;
    m_reason = 0;
    m_rowCount = 0;
    m_verdict = kVerdictNone;
    Refresh();
}

void KyShopCompareMenuItem::Refresh()
{
    char text[24] = "";
    if (m_price >= 0)
        std::snprintf(text, sizeof(text), "%" PRId64, m_price);
    m_priceLabel->SetText(text);
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const int32_t kindCount = int32_t(sizeof(kShopCardKindFrames) / sizeof(kShopCardKindFrames[0]));
    const int32_t kindFrame = m_kind >= 0 && m_kind < kindCount ? kShopCardKindFrames[m_kind] : 0;
    KyMovieClipRef kind = clip->GetChildByName("kind");
    if (kind.IsValid())
    {
        kind.SetVisible(kindFrame > 0);
        if (kindFrame > 0)
            kind.GotoFrame(uint16_t(kindFrame), true);
    }
    KyMovieClipRef reason = clip->GetChildByName("reason");
    if (reason.IsValid())
        reason.GotoFrame(uint16_t(m_reason == 0 ? 1 : m_reason), true);
    // A refusal sign takes the comparison's place.
    KyMovieClipRef compare = clip->GetChildByName("compare");
    if (compare.IsValid())
        compare.GotoFrame(uint16_t(m_reason == 0 ? m_verdict : int32_t(kVerdictNone)), true);
}

void KyShopCompareMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    struct Anchor
    {
        KyMenuItemLabel* label;
        const char* name;
    };
    const Anchor anchors[] = {{m_nameLabel, "username"}, {m_priceLabel, "price"}, {m_currencyLabel, "currency"}};
    for (const Anchor& anchor : anchors)
    {
        KyMovieClipRef child = clip != nullptr ? clip->GetChildByName(anchor.name) : KyMovieClipRef();
        if (!child.IsValid())
        {
            anchor.label->SetVisible(false);
            continue;
        }
        float x = 0.0f, y = 0.0f;
        child.GetPosition(x, y);
        anchor.label->SetPosition(x, y);
        anchor.label->SetVisible(true);
    }
}
