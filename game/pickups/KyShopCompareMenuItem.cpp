/*
 * Drives one user's shop panel: a card for the offer, a card for what the user has equipped, and
 * the name and counters on the panel's clip. The Show methods fill and reveal the cards when
 * called, while RefreshPanel takes the name, counters and card places anew from the user's profile
 * and the clip. RefreshPanel runs from Tick or, after skipped ticks, from Render. Each card is a
 * pair, an image that holds the clip and a card item that drives it, and the two halves must be
 * shown and hidden together.
 */
#include "game/pickups/KyShopCompareMenuItem.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyShopCompareMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr float kShopNameWidth = 124.0f;
constexpr float kShopNameHeight = 24.0f;
constexpr float kShopNameY = 200.0f;

// Gives an empty reference both for a null image and for an image without a clip, so callers can
// pass the result on untested.
KyMovieClipRef ShopRootOf(KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}
}  // namespace

KyShopCompareMenuItem::KyShopCompareMenuItem(KyGameUserManagerBase* users)
    : m_userManager(users), m_counterNames(KyCounterClips::CounterNames())
{
    SetItemFlag(kItemFocusable, false);
    m_image = new KyMenuItemImage(kClipName);
    if (KyMovieClipObject* clip = m_image->GetClip())
        clip->GotoAndStopLabel(kClipLabel, true);
    // The panel's connection mark belongs to nobody here: hidden.
    KyCounterClips::UpdateWifiIndicator(ShopRootOf(m_image), nullptr);
    m_image->SetPosition(0.0f, 0.0f);
    AddChild(m_image, 0);
    // The cards come after m_image because CreateCard reads their anchors through GetPanelClip,
    // which needs it. The second argument is a reference, so the call also sets m_offerImage.
    m_offerCard = CreateCard("topitem", m_offerImage);
    m_currentCard = CreateCard("bottomitem", m_currentImage);
    m_nameLabel = new KyMenuItemMarqueeLabel(kShopNameWidth, kShopNameHeight, 1);
    m_nameLabel->SetPosition(0.0f, kShopNameY);
    // Hidden until RefreshPanel has given the label its text and place.
    m_nameLabel->SetVisible(false);
    AddChild(m_nameLabel, 0);
    // Has to follow both CreateCard calls, since it uses all four card and image pointers without
    // a test.
    HideCards();
}

KyShopCompareMenuItem::~KyShopCompareMenuItem() = default;

KyMovieClipObject* KyShopCompareMenuItem::GetPanelClip() const
{
    // Null when the image has no clip and after Destroy; the other methods use that as their sign
    // to do nothing.
    return m_image != nullptr ? m_image->GetClip() : nullptr;
}

// A card is its own "ui.itemcard" image placed at the panel's anchor, with
// the card item driving that image's clip.
KyItemCardMenuItem* KyShopCompareMenuItem::CreateCard(const char* anchor, KyMenuItemImage*& image)
{
    image = new KyMenuItemImage(kCardClipName);
    float x = 0.0f, y = 0.0f;
    // Without a panel clip the card stays at 0, 0. PlaceCards reads the same anchors again at each
    // refresh.
    if (KyMovieClipObject* panel = GetPanelClip())
        panel->GetChildByName(anchor).GetPosition(x, y);
    image->SetPosition(x, y);
    AddChild(image, 1);
    auto* card = new KyItemCardMenuItem();
    AddChild(card, 1);
    card->SetClip(ShopRootOf(image));
    return card;
}

void KyShopCompareMenuItem::SetUser(int32_t user)
{
    // The index starts at -1, so SetUser(-1) on a new panel returns here and the palette stays 0,
    // 0.
    if (user == m_userIndex)
        return;
    m_userIndex = user;
    KyPaletteHandle palette;
    const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, user);
    if (profile != nullptr)
        KyGameUserProfileUtils::GetEquippedPaletteHandle(palette, profile);
    // Copied even when there is no profile, so the palette of the previous user does not linger.
    // The palette is read only on a change of user, unlike the counters.
    m_palette[0] = palette.groupHash;
    m_palette[1] = palette.paletteHash;
}

void KyShopCompareMenuItem::SetUserName(const char* name) { m_userName = name != nullptr ? name : ""; }

void KyShopCompareMenuItem::ShowOffer(const KyInventoryItem& offered, const std::vector<uint32_t>& offeredGreyed,
                                      const std::vector<uint32_t>& offeredGreyedIfHarmful, uint32_t offeredValue,
                                      int64_t price, const KyInventoryItem* equipped,
                                      const std::vector<uint32_t>& equippedGreyed,
                                      const std::vector<uint32_t>& equippedGreyedIfHarmful, uint32_t equippedValue)
{
    // The values are widened to 64 bits before the subtraction so that the difference keeps its
    // sign: 120 offered against 150 equipped gives -30.
    m_offerCard->ShowItem(&offered, offeredGreyed, offeredGreyedIfHarmful, offeredValue,
                          int32_t(int64_t(offeredValue) - int64_t(equippedValue)), KyItemCardMenuItem::kEquipNone);
    m_offerCard->SetPrice(price);
    m_offerCard->SetVisible(true);
    m_offerImage->SetVisible(true);
    // A null item and an item of kind none both count as nothing equipped: the offer then stands
    // alone, with no second card and no "vs" sign.
    const bool compare = equipped != nullptr && equipped->GetKind() != KyInventoryItem::kNone;
    if (compare)
    {
        m_currentCard->ShowItem(equipped, equippedGreyed, equippedGreyedIfHarmful, equippedValue, 0,
                                KyItemCardMenuItem::kEquipped);
        m_currentCard->SetPrice(-1);
    }
    m_currentCard->SetVisible(compare);
    m_currentImage->SetVisible(compare);
    m_offerCard->SetCompareArrowVisible(false);
    m_offerCard->SetVsVisible(compare);
}

void KyShopCompareMenuItem::ShowDisabled(const KyInventoryItem& item, bool conceal, int32_t reason)
{
    m_offerCard->ShowUnavailable(&item, conceal, reason);
    // The offer card is shared by all offers, so the price, arrow and sign that an earlier
    // ShowOffer may have left are cleared here.
    m_offerCard->SetPrice(-1);
    m_offerCard->SetVisible(true);
    m_offerImage->SetVisible(true);
    m_offerCard->SetCompareArrowVisible(false);
    m_offerCard->SetVsVisible(false);
    HideCurrentCard();
}

void KyShopCompareMenuItem::ShowReroll(int64_t price) { ShowActionOffer(true, price); }

void KyShopCompareMenuItem::ShowRestock(int64_t price) { ShowActionOffer(false, price); }

// Reroll and restock differ only in the face of the card. Neither has an item to compare, so the
// bottom card goes away.
void KyShopCompareMenuItem::ShowActionOffer(bool reroll, int64_t price)
{
    if (reroll)
        m_offerCard->ShowReroll();
    else
        m_offerCard->ShowRestock();
    m_offerCard->SetVisible(true);
    m_offerImage->SetVisible(true);
    m_offerCard->SetPrice(price);
    HideCurrentCard();
}

void KyShopCompareMenuItem::HideCurrentCard()
{
    // Emptied as well as hidden, whereas ShowOffer and PlayPurchased only hide this card.
    m_currentCard->ShowEmpty();
    m_currentCard->SetVisible(false);
    m_currentImage->SetVisible(false);
}

void KyShopCompareMenuItem::HideCards()
{
    for (KyItemCardMenuItem* card : {m_offerCard, m_currentCard})
    {
        card->ShowEmpty();
        card->SetVisible(false);
    }
    m_offerImage->SetVisible(false);
    m_currentImage->SetVisible(false);
}

bool KyShopCompareMenuItem::IsPickAnimationPlaying() const
{
    // The null test keeps this callable after Destroy, which clears the card pointers.
    return m_offerCard != nullptr && m_offerCard->IsPurchaseAnimationPlaying();
}

void KyShopCompareMenuItem::PlayPurchased()
{
    // Also covers a destroyed panel: m_image is null then, and so are the cards used below.
    if (GetPanelClip() == nullptr)
        return;
    m_offerCard->PlayPurchased();
    // Only the equipped pair is hidden. While the offer card stays visible, Tick keeps running
    // even on a hidden panel, and the animation can play out.
    m_currentCard->SetVisible(false);
    m_currentImage->SetVisible(false);
}

void KyShopCompareMenuItem::PlaceCards()
{
    KyMovieClipObject* panel = GetPanelClip();
    if (panel == nullptr)
        return;
    const struct
    {
        KyMenuItemImage* image;
        const char* anchor;
    } cards[] = {{m_offerImage, "topitem"}, {m_currentImage, "bottomitem"}};
    for (const auto& card : cards)
    {
        float x = 0.0f, y = 0.0f;
        panel->GetChildByName(card.anchor).GetPosition(x, y);
        card.image->SetPosition(x, y);
    }
}

void KyShopCompareMenuItem::Tick(float dt)
{
    // A level keeps a hidden panel for each player at each of its shops. Hidden,
    // with both its cards hidden too, the panel shows nothing: its parts stand
    // still until it is shown again. A card put up on a hidden panel (an offer
    // being filled in, a purchase playing out) ticks on, so that it is up to
    // date when the panel shows.
    if (!IsVisible() && !m_offerCard->IsVisible() && !m_currentCard->IsVisible())
    {
        // Tells Render that the texts and counters date from the last tick that was not skipped.
        m_panelStale = true;
        return;
    }
    KyMenuItem::Tick(dt);
    RefreshPanel();
}

void KyShopCompareMenuItem::RefreshPanel()
{
    // Cleared before the clip test, so a panel without a clip does not try again at each Render.
    m_panelStale = false;
    KyMovieClipObject* panel = GetPanelClip();
    if (panel == nullptr)
        return;
    PlaceCards();
    m_nameLabel->SetText(m_userName.CStr());
    const KyMovieClipRef panelClip(panel->GetClip(), panel);
    // Index 0 is "username" and index 1, used below, is "currency": the order in which
    // m_panelNames lists them.
    KyMovieClipRef anchor = m_panelNames.Child(panelClip, 0);
    float x = 0.0f, y = kShopNameY;
    anchor.GetPosition(x, y);
    m_nameLabel->SetPosition(x + kNameOffsetX, y);
    m_nameLabel->SetVisible(true);

    uint64_t coins = 0;
    int32_t hearts = 0, capacity = 0;
    // Without a profile the counters are still set, with zeros, so no numbers of an earlier user
    // remain.
    if (const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userIndex))
    {
        coins = profile->m_mothershipCoins;
        KyGameUserProfileUtils::GetHeartItemsAndCap(*profile, hearts, capacity);
    }
    // The pending delta counts only towards the currency. The coins from m_mothershipCoins are
    // shown as the profile has them.
    KyCounterClips::SetCounterDigits(m_panelNames.Child(panelClip, 1), ShownCurrency(), coins, true, m_counterNames);
    // Negative counts become 0 before the cast, since -1 as unsigned would read 4294967295.
    KyCounterClips::SetLivesCounter(panelClip, uint32_t(hearts > 0 ? hearts : 0),
                                    uint32_t(capacity > 0 ? capacity : 0));
}

// With a balance of 100, a delta of -30 gives 70: the cast delta wraps, and the unsigned sum wraps
// back. A delta of -150 exceeds the balance and gives 0. Without a profile the balance counts as
// 0, so a positive delta is shown by itself.
uint64_t KyShopCompareMenuItem::ShownCurrency() const
{
    const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userIndex);
    const uint64_t currency = profile != nullptr ? profile->m_currency : 0;
    // A negative delta below the balance shows 0 rather than wrapping.
    return m_currencyDelta < 0 && uint64_t(-m_currencyDelta) > currency ? 0 : currency + uint64_t(m_currencyDelta);
}

void KyShopCompareMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Shown since its last tick: its texts and counters are set before it draws.
    if (m_panelStale && IsVisible())
        RefreshPanel();
    if (context == nullptr)
    {
        KyMenuItem::Render(renderer, context);
        return;
    }
    // The user's palette is in force for the whole base Render. Each push needs its pop, or the
    // palette would stay on the context for whatever draws next.
    context->PushPalette(m_palette[0], m_palette[1]);
    KyMenuItem::Render(renderer, context);
    context->PopPalette();
}

// The cards go before the images because each card drives its image's clip. Cleared pointers make
// a second call skip them. Tick, HideCards and the Show methods use the cards untested, so none of
// them may be called after this.
void KyShopCompareMenuItem::Destroy()
{
    for (KyItemCardMenuItem** card : {&m_offerCard, &m_currentCard})
        if (*card != nullptr)
        {
            (*card)->Destroy();
            *card = nullptr;
        }
    for (KyMenuItemImage** image : {&m_offerImage, &m_currentImage, &m_image})
        if (*image != nullptr)
        {
            (*image)->Destroy();
            *image = nullptr;
        }
    // Only forgotten here: the label is still a child of this item when the base Destroy runs.
    m_nameLabel = nullptr;
    KyMenuItem::Destroy();
}
