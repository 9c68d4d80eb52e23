/*
 * Replaces a placeholder clip with a copy drawn through a delegate and drives the copy's children
 * by name. SetupGoods and SetupRerollRow both start with SetupClip and then set bounds, price and
 * look; SetSold and Restock later switch the slot between its restock sign and its loot icon. Tick
 * hands the focus to whichever of the two is in use and advances the copy. The loot icon is drawn
 * from inside the copy, so it is always taken down before the delegate that holds the copy.
 */
#include "game/menus/lockbox/KyShopItemMenuItem.h"

#include <algorithm>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryItem.h"

namespace
{
// "purchased_flash" rests on its last frame (a frame past the end clamps).
constexpr uint16_t kFlashRestFrame = 1000;
// The shown "selected" frames of the restock sign.
constexpr uint16_t kSelectedFrame = 1;
constexpr uint16_t kUnselectedFrame = 2;
constexpr uint16_t kBlankDigitFrame = 10;

void HideChild(const KyMovieClipRef& clip, const char* name) { clip.GetChild(name).SetVisible(false); }
}  // namespace

KyShopItemMenuItem::~KyShopItemMenuItem()
{
    // The same order as in Destroy. Running after it does no harm, since both helpers clear their
    // pointers and skip what is already gone.
    DestroyLootIcon();
    DestroyDelegate();
}

void KyShopItemMenuItem::Destroy()
{
    // The icon's delegate lives in the copy: it goes first.
    DestroyLootIcon();
    DestroyDelegate();
    m_slotClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}

void KyShopItemMenuItem::DestroyDelegate()
{
    delete m_delegate;
    m_delegate = nullptr;
}

void KyShopItemMenuItem::SetPriceDigits(const KyMovieClipRef& price, uint64_t value)
{
    // Capped while still 64 bits wide: cut to 32 bits first, a price of 4294967301 would show as 5
    // and not as 9999.
    KyCounterClips::SetFourDigits(price, uint32_t(std::min(value, kMaxShownPrice)));
}

// False when there is no placeholder or no copy could be made; the callers then skip the clip work
// but still keep bounds and price. An empty placeholder returns before anything is taken down.
bool KyShopItemMenuItem::SetupClip(const KyMovieClipRef& placeholder)
{
    if (placeholder.IsEmpty())
        return false;
    DestroyLootIcon();
    DestroyDelegate();
    KyMovieClipObject* copy = KyMovieClipObject::CreateInstanceOf(placeholder.GetClip());
    if (copy == nullptr)
        return false;
    // The delegate's smart pointer holds the copy, so deleting the delegate gives up that hold.
    m_delegate = new KyReplaceClipRenderDelegate(copy);
    m_delegate->SetTarget(placeholder.GetClip());
    m_slotClip = KyMovieClipRef(copy->GetClip(), copy);
    m_slotClip.Stop();
    m_slotClip.GetChild("purchased_flash").GotoFrame(kFlashRestFrame, true);
    return true;
}

bool KyShopItemMenuItem::SetupGoods(const KyMovieClipRef& placeholder, const KyBounds2D& bounds,
                                    const KyInventoryItem* item, uint64_t price)
{
    if (SetupClip(placeholder))
    {
        // The stand stays hidden until CreateLootIcon has an icon to put there.
        KyMovieClipRef loot = m_slotClip.GetChild("lootitem");
        loot.GotoFrame(1, true);
        loot.SetVisible(false);
        HideChild(m_slotClip, "restock");
    }
    m_bounds = bounds;
    m_price = price;
    if (item != nullptr)
        CreateLootIcon(*item);
    SetPrice(price);
    return true;
}

bool KyShopItemMenuItem::SetupRerollRow(const KyMovieClipRef& placeholder, const KyBounds2D& bounds, uint64_t price)
{
    if (SetupClip(placeholder))
    {
        KyMovieClipRef loot = m_slotClip.GetChild("lootitem");
        loot.GotoLabel("notier", true);
        loot.SetVisible(false);
        loot.GetChild("selected").GotoFrame(kUnselectedFrame, true);
        for (const char* name : {"newloot", "equipped", "fav", "trash", "sell"})
            HideChild(loot, name);
        m_slotClip.GetChild("restock").SetVisible(true);
    }
    m_bounds = bounds;
    SetPrice(price);
    return true;
}

void KyShopItemMenuItem::SetPrice(uint64_t price)
{
    m_price = price;
    KyMovieClipRef digits = m_slotClip.IsEmpty() ? KyMovieClipRef() : m_slotClip.GetChild("item_price");
    if (digits.IsEmpty())
        return;
    // SetPriceDigits writes the higher digits only when the price needs them, so all four are
    // blanked first. Going from 1200 to 85 would otherwise leave the 1 and the 2 standing.
    for (const char* name : {"thousands", "hundreds", "tens", "ones"})
        digits.GetChild(name).GotoFrame(kBlankDigitFrame, true);
    HideChild(digits, "strikethru");
    SetPriceDigits(digits, price);
}

void KyShopItemMenuItem::CreateLootIcon(const KyInventoryItem& item)
{
    DestroyLootIcon();
    m_lootIcon = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
    // This reference is the slot's own and is given back by the Release in DestroyLootIcon.
    m_lootIcon->AddRef();
    m_lootIcon->SetItem(&item);
    m_lootIcon->SetShown(true);
    m_lootIcon->Tick(0.0f);
    // The icon is drawn where the copy's "lootitem" stands, inside the copy
    // (the slot item itself is drawn by nobody: the copies draw in the
    // level's clip). Its stand and marks give way to the icon.
    KyMovieClipRef loot = m_slotClip.IsEmpty() ? KyMovieClipRef() : m_slotClip.GetChild("lootitem");
    // Without a copy the icon still exists and is ticked, but has no delegate to draw it.
    if (loot.IsEmpty())
        return;
    m_lootDelegate = new KyDisplayNodeRenderDelegate();
    m_lootDelegate->SetTarget(loot.GetClip());
    m_lootDelegate->SetDisplayNode(m_lootIcon);
    loot.SetVisible(true);
}

void KyShopItemMenuItem::DestroyLootIcon()
{
    if (m_lootDelegate != nullptr)
    {
        // The copy may be gone already (its clip let the delegate go).
        if (KyFlashMovieClip* loot = m_lootDelegate->GetOwnerClip())
            KyMovieClipRef(loot, nullptr).SetVisible(false);
        // The delegate lets go of the icon before the icon is released below, so it is never left
        // pointing at a dead node.
        m_lootDelegate->SetDisplayNode(nullptr);
        m_lootDelegate->SetTarget(nullptr);
        delete m_lootDelegate;
        m_lootDelegate = nullptr;
    }
    if (m_lootIcon == nullptr)
        return;
    KyPlayerSetupGridEntryMenuItem* icon = m_lootIcon;
    m_lootIcon = nullptr;
    icon->Destroy();
    icon->Release();
}

void KyShopItemMenuItem::SetSold(bool noRestock)
{
    // A second call changes nothing, even with another noRestock: the look of the first one stays
    // until Restock clears the flag.
    if (m_sold)
        return;
    m_sold = true;
    if (!m_slotClip.IsEmpty())
    {
        KyMovieClipRef restock = m_slotClip.GetChild("restock");
        restock.SetVisible(!noRestock);
        if (!noRestock)
            restock.GetChild("selected").GotoFrame(kUnselectedFrame, true);
        m_slotClip.GetChild("item_price").SetVisible(!noRestock);
    }
    DestroyLootIcon();
}

void KyShopItemMenuItem::Restock(const KyInventoryItem& item)
{
    // The flag and the icon are renewed even without a clip; only the sign and the price need the
    // copy.
    m_sold = false;
    CreateLootIcon(item);
    if (m_slotClip.IsEmpty())
        return;
    KyMovieClipRef restock = m_slotClip.GetChild("restock");
    restock.SetVisible(false);
    restock.GetChild("selected").GotoFrame(kUnselectedFrame, true);
    m_slotClip.GetChild("item_price").SetVisible(true);
}

void KyShopItemMenuItem::PlayPurchasedFlash(uint32_t paletteGroup, uint32_t palette)
{
    if (m_delegate == nullptr || m_delegate->GetClip() == nullptr || m_slotClip.IsEmpty())
        return;
    // The delegate pushes this palette around the whole draw of the copy, so it colours more than
    // the flash.
    m_delegate->SetPalette(paletteGroup, palette);
    m_slotClip.GetChild("purchased_flash").GotoAndPlay(1);
    m_flashing = true;
}

void KyShopItemMenuItem::SetLootIconPalette(uint32_t paletteGroup, uint32_t palette)
{
    if (m_lootIcon != nullptr)
        m_lootIcon->SetPreviewContext(paletteGroup, palette);
}

void KyShopItemMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_lootIcon != nullptr)
    {
        // The loot icon is not a child of this item, so the base Tick does not reach it: focus and
        // time are passed on by hand.
        m_lootIcon->SetItemFlag(kItemFocused, IsFocused());
        m_lootIcon->Tick(dt);
    }
    else if (!m_slotClip.IsEmpty())
    {
        KyMovieClipRef restock = m_slotClip.GetChild("restock");
        // The sign is hidden when nothing comes back, and then there is no selection to show.
        if (restock.IsVisible())
            restock.GetChild("selected").GotoFrame(IsFocused() ? kSelectedFrame : kUnselectedFrame, true);
    }
    // This moves the copy on, flash included, so the check for the flash's end has to follow it. A
    // flash that reaches its last frame is stopped there, and m_flashing falls in the same tick.
    if (m_delegate != nullptr)
        m_delegate->Tick(dt);
    if (!m_flashing)
        return;
    KyMovieClipRef flash = m_slotClip.GetChild("purchased_flash");
    if (flash.GetCurrentFrame() >= flash.GetTotalFrames())
        flash.Stop();
    m_flashing = flash.IsPlaying();
}
