/*
 * Draws a shop card for one user: a movie clip as the background, with three text labels laid over
 * named places in it. The Show and Hide methods store the kind, price and reason, and Refresh
 * writes them to the price label and the clip's child frames. The name and currency go straight to
 * their labels. Tick then moves each label to its place in the clip.
 */
#include "game/menus/KyShopCompareMenuItem.h"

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
    // Image and labels are siblings, and Tick uses positions inside the clip directly as label
    // positions. Moving the image off the origin would part the two.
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
    // Comes last because Refresh writes to the price label, which must exist by then.
    HideCards();
}

KyShopCompareMenuItem::~KyShopCompareMenuItem() = default;

void KyShopCompareMenuItem::SetUserName(const char* name)
{
    m_userName = name != nullptr ? name : "";
    m_nameLabel->SetText(m_userName.CStr());
}

void KyShopCompareMenuItem::ShowOffer(const KyInventoryItem& item, int64_t price)
{
    // Only the kind is taken from the item; no reference to it is kept.
    m_kind = item.GetKind();
    m_price = price;
    // A new offer drops the old reason, so ShowReason has to follow ShowOffer.
    m_reason = 0;
    Refresh();
}

void KyShopCompareMenuItem::ShowReason(int32_t reason)
{
    // Values other than 2 and 3 count as no reason.
    m_reason = reason == 2 || reason == 3 ? reason : 0;
    Refresh();
}

void KyShopCompareMenuItem::ShowCurrency(uint64_t currency)
{
    // Skips formatting while the amount is unchanged, which makes frequent calls cheap.
    if (currency == m_currency)
        return;
    m_currency = currency;
    // The largest 64-bit value has 20 digits, so it fits with its terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, currency);
    m_currencyLabel->SetText(text);
}

void KyShopCompareMenuItem::HideCards()
{
    // A kind and price of -1 mean no offer: Refresh hides the kind clip and empties the price.
    // Name and currency stay as they are.
    m_kind = -1;
    m_price = -1;
    m_reason = 0;
    Refresh();
}

void KyShopCompareMenuItem::Refresh()
{
    char text[24] = "";
    // A price of 0 is a real price and shows "0"; only a negative one leaves the text empty.
    if (m_price >= 0)
        std::snprintf(text, sizeof(text), "%" PRId64, m_price);
    m_priceLabel->SetText(text);
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const int32_t kindCount = int32_t(sizeof(kShopCardKindFrames) / sizeof(kShopCardKindFrames[0]));
    // Kind 3 gives frame 4 and kind 6 gives frame 5, while kind 4, -1 or a kind past the table
    // gives 0 and hides the clip.
    const int32_t kindFrame = m_kind >= 0 && m_kind < kindCount ? kShopCardKindFrames[m_kind] : 0;
    KyMovieClipRef kind = clip->GetChildByName("kind");
    if (kind.IsValid())
    {
        kind.SetVisible(kindFrame > 0);
        if (kindFrame > 0)
            kind.GotoFrame(uint16_t(kindFrame), true);
    }
    KyMovieClipRef reason = clip->GetChildByName("reason");
    // The frame is the reason itself, except that no reason shows frame 1; the clip is never
    // hidden here.
    if (reason.IsValid())
        reason.GotoFrame(uint16_t(m_reason == 0 ? 1 : m_reason), true);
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
        // Looked up again every tick, so the labels follow the clip as it animates.
        KyMovieClipRef child = clip != nullptr ? clip->GetChildByName(anchor.name) : KyMovieClipRef();
        if (!child.IsValid())
        {
            // A label whose place is absent from the current clip is hidden rather than left at
            // its last position.
            anchor.label->SetVisible(false);
            continue;
        }
        float x = 0.0f, y = 0.0f;
        child.GetPosition(x, y);
        anchor.label->SetPosition(x, y);
        anchor.label->SetVisible(true);
    }
}
