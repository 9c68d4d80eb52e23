/*
 * Keeps one grid cell's clips in step with the state its owner sets. Most setters only store a
 * flag, and Tick turns the flags into frames, labels and visible marks. The icon clip's frame is
 * the cell's background, and its "icon" child either shows a labelled picture or hosts the
 * preview. Which of the two applies is held by the render delegate: while it has a target,
 * DrawPreview draws the model there and Tick leaves the label alone unless the frame changes.
 * SetItem must run before a preview or label has anything to show.
 */
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupGridEntryMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kEntryIcons = "ui.loot.icons";
constexpr const char* kEntryMaskedIcons = "ui_loot_icons_masked";
constexpr const char* kEntryOverlay = "ui.looticon";
constexpr int32_t kEntryOverlayDepth = 100;
// The cell's dark fill is 50 on a side around the picture's place (the cell
// backs of anim/ui_playersetup): a model's picture stays 2 inside it.
constexpr float kEntryPictureFit = 46.0f;

// A null image, or one without a clip, gives an empty reference, which callers test with IsValid.
KyMovieClipRef ImageClip(const KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

// Hats, guns and boosts can be worn; the other kinds only shown.
bool EntryKindUsable(const KyInventoryItem& item)
{
    switch (item.GetKind())
    {
    case KyInventoryItem::kHat:
    case KyInventoryItem::kGun:
        return true;
    case KyInventoryItem::kBoost:
        // A boost that never got its tier is no boost to wear.
        return item.AsBoost() != nullptr && item.AsBoost()->lootTier != 0xFFFFFFFFu;
    default:
        return false;
    }
}

// The cell frame of an item: 1 for a relic, else its rarity index + 1.
int16_t EntryItemFrame(const KyInventoryItem& item)
{
    if (item.GetKind() == KyInventoryItem::kRelic)
        return 1;
    const int32_t tier = KyInventoryUtils::GetItemTierIndex(item);
    // The result stays within 1 to 22, so an item's own frame can never be taken for sold (23),
    // unusable (24) or empty (25). Tier 0 gives frame 1 and tier 21 gives frame 22, while tier 22
    // or a negative tier falls back to 1.
    return int16_t(tier >= 0 && tier < KyPlayerSetupGridEntryMenuItem::kFrameSold - 1 ? tier + 1 : 1);
}

// These kinds show a labelled frame of the "icon" child, so SetItem leaves the preview detached
// for them.
bool EntryDrawsPicture(const KyInventoryItem& item)
{
    return item.GetKind() == KyInventoryItem::kBoost || item.GetKind() == KyInventoryItem::kRelic;
}

// The picture of a boost whose stat names no picture the icons hold.
constexpr const char* kEntryBoostPicture = "boost";
}  // namespace

KyPlayerSetupGridEntryMenuItem::KyPlayerSetupGridEntryMenuItem(int32_t iconSet) : m_iconSet(iconSet)
{
    SetItemFlag(kItemFocusable, false);
    m_icon = new KyMenuItemImage(iconSet == kIconsMasked ? kEntryMaskedIcons : kEntryIcons, 1);
    AddChild(m_icon, 0);
    KyMovieClipRef icon = GetIconClip();
    icon.GetChild("newloot").GotoAndPlay(1);
    icon.GetChild("icon").GotoLabel("empty", true);
    for (const char* mark : {"fav", "equipped", "trash", "sell"})
        icon.GetChild(mark).SetVisible(false);
    icon.GetChild("newloot").SetVisible(m_new);
    // Frame 2 is the unselected look; Tick switches to frame 1 for a highlighted or focused cell.
    icon.GetChild("selected").GotoFrame(2, true);

    m_preview = new KyPlayerSetupEquipmentPreviewMenuItem();
    m_preview->SetFitSize(kEntryPictureFit);
    AddChild(m_preview, 1);
    m_previewDelegate = new KyFlashRenderDelegate();
    // The delegate hands this pointer back to DrawPreview as its object, so it must not outlive
    // the cell with a target still set.
    m_previewDelegate->SetRenderCallback(this, &KyPlayerSetupGridEntryMenuItem::DrawPreview);

    m_favoriteImage = new KyMenuItemImage("ui.favorite");
    m_saleImage = new KyMenuItemImage("ui.trashicon");
    m_forbiddenImage = new KyMenuItemImage("ui.no");
    for (KyMenuItemImage* image : {m_favoriteImage, m_saleImage, m_forbiddenImage})
    {
        image->SetVisible(false);
        AddChild(image, 2);
    }
    if (KyMovieClipObject* favorite = m_favoriteImage->GetClip())
        favorite->GotoAndPlay(1);
    if (KyMovieClipObject* sale = m_saleImage->GetClip())
        sale->GotoAndPlay(1);
}

KyPlayerSetupGridEntryMenuItem::~KyPlayerSetupGridEntryMenuItem()
{
    // The delegate is no child item, so the cell deletes it itself, and takes it off its clip
    // first so that the clip is not left with a deleted delegate.
    if (m_previewDelegate != nullptr)
    {
        m_previewDelegate->SetTarget(nullptr);
        delete m_previewDelegate;
    }
}

KyMovieClipRef KyPlayerSetupGridEntryMenuItem::GetIconClip() const { return ImageClip(m_icon); }
KyMovieClipRef KyPlayerSetupGridEntryMenuItem::GetOverlayClip() const { return ImageClip(m_overlay); }

bool KyPlayerSetupGridEntryMenuItem::IsPreviewAttached() const
{
    return m_previewDelegate != nullptr && m_previewDelegate->GetOwnerClip() != nullptr;
}

int16_t KyPlayerSetupGridEntryMenuItem::GetShownIconFrame() const
{
    // The order of the tests sets the priority. An item with frame 4 that is both sold and
    // unusable shows 23; unsold but unusable it shows 24, and usable it shows 4.
    if (m_iconFrame == kFrameEmpty)
        return kFrameEmpty;
    if (m_sold)
        return kFrameSold;
    return IsUsable() ? m_iconFrame : kFrameUnusable;
}

const char* KyPlayerSetupGridEntryMenuItem::GetIconPictureLabel() const
{
    if (m_misc)
        return "misc";
    return m_iconLabel.IsEmpty() ? "empty" : m_iconLabel.CStr();
}

void KyPlayerSetupGridEntryMenuItem::AttachPreview()
{
    if (m_previewDelegate == nullptr)
        return;
    // The child is looked up on each call because Tick attaches again after moving the icon clip
    // to another frame. Without a valid child the delegate is detached, and IsPreviewAttached then
    // answers false.
    KyMovieClipRef picture = GetIconClip().GetChild("icon");
    if (picture.IsValid())
        m_previewDelegate->SetTarget(picture.GetClip());
    else
        m_previewDelegate->SetTarget(nullptr);
}

void KyPlayerSetupGridEntryMenuItem::DetachPreview()
{
    if (m_previewDelegate != nullptr)
        m_previewDelegate->SetTarget(nullptr);
}

void KyPlayerSetupGridEntryMenuItem::ApplyIconFrame(int16_t frame)
{
    KyMovieClipRef icon = GetIconClip();
    icon.GotoFrame(uint16_t(frame), true);
    icon.GetChild("newloot").GotoAndPlay(1);
}

void KyPlayerSetupGridEntryMenuItem::SetItem(const KyInventoryItem* item)
{
    // Without the armory the call is ignored altogether, so the cell keeps whatever it showed
    // before.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (design == nullptr || design->GetArmoryLibrary() == nullptr)
        return;
    if (item == nullptr || item->GetKind() == KyInventoryItem::kNone)
    {
        m_preview->Clear();
        m_iconFrame = 1;
        m_iconLabel = "";
        // Only the kind bit goes. An emptied cell that is not marked sold therefore shows the
        // unusable frame unless an override makes it usable.
        m_usable &= uint8_t(~kUsableKind);
        m_favorite = m_new = m_forSale = false;
        m_hasItem = false;
        m_item.Reset();
        DetachPreview();
        return;
    }
    m_iconFrame = EntryItemFrame(*item);
    m_iconLabel = KyInventoryUtils::GetItemIconName(*item).CStr();
    // A boost always shows a picture: its own, or the boosts' sign when the
    // icons hold none of that name (an empty cell reads as no item at all).
    if (item->GetKind() == KyInventoryItem::kBoost)
    {
        const KyMovieClipRef picture = GetIconClip().GetChild("icon");
        if (picture.IsValid() && (m_iconLabel.IsEmpty() || !picture.HasFrameLabel(m_iconLabel.CStr())))
            m_iconLabel = kEntryBoostPicture;
    }
    // The marks are taken from the item on every call, even when the same item is set again and
    // the rebuild below is skipped.
    m_favorite = item->HasFlag(KyInventoryItem::kFlagFavorite);
    m_new = item->HasFlag(KyInventoryItem::kFlagNew);
    m_forSale = item->HasFlag(KyInventoryItem::kFlagSell);
    m_sold = item->HasFlag(KyInventoryItem::kFlagSold);
    if (EntryKindUsable(*item))
        m_usable |= kUsableKind;
    else
        m_usable &= uint8_t(~kUsableKind);
    // Preview and clips are rebuilt only for a different item, so an owner can set the same one
    // repeatedly without restarting the animation. The unique id is compared as well as the
    // contents.
    if (!m_hasItem || !(m_item == *item) || m_item.GetUniqueId() != item->GetUniqueId())
    {
        m_preview->Initialize(item);
        if (GetIconClip().IsValid())
        {
            // The frame goes first, then the label on its child, then the preview into that child.
            // GetShownIconFrame reads the frame, sold and usable state, so those must be set by
            // now.
            ApplyIconFrame(GetShownIconFrame());
            if (!EntryDrawsPicture(*item))
            {
                GetIconClip().GetChild("icon").GotoLabel(GetIconPictureLabel(), true);
                AttachPreview();
            }
            else
                DetachPreview();
        }
        else
            DetachPreview();
    }
    // Stored last, because the comparison above needs the previous item.
    m_item = *item;
    m_hasItem = true;
}

void KyPlayerSetupGridEntryMenuItem::ClearToEmpty()
{
    m_preview->Clear();
    // This frame outranks sold and unusable in GetShownIconFrame, so the cell stays empty until
    // SetItem or ClearToBlank gives it another one.
    m_iconFrame = kFrameEmpty;
    m_iconLabel = "";
    m_favorite = m_new = m_forSale = m_sold = false;
    m_hasItem = false;
    m_item.Reset();
    DetachPreview();
    GetIconClip().GotoAndPlay(uint16_t(kFrameEmpty));
}

void KyPlayerSetupGridEntryMenuItem::ClearToBlank()
{
    // Unlike ClearToEmpty, this also drops the owner's palette from the preview and leaves the
    // delegate attached, so Tick does not drive the icon label on every pass.
    m_preview->Reset();
    m_iconFrame = 1;
    m_iconLabel = "";
    m_favorite = m_new = m_forSale = m_sold = false;
    m_hasItem = false;
    m_item.Reset();
    AttachPreview();
}

void KyPlayerSetupGridEntryMenuItem::SetUsableOverride(bool usable)
{
    // A hat starts with 0x01; an override of false makes that 0x05 and one of true 0x07. SetItem
    // changes only the kind bit, so an override survives a change of item.
    m_usable |= kUsableOverride;
    if (usable)
        m_usable |= kUsableValue;
    else
        m_usable &= uint8_t(~kUsableValue);
}

void KyPlayerSetupGridEntryMenuItem::SetPreviewScale(float x, float y) { m_preview->SetScale(x, y); }

void KyPlayerSetupGridEntryMenuItem::SetPreviewContext(uint32_t group, uint32_t palette)
{
    m_preview->SetPalette(group, palette);
}

void KyPlayerSetupGridEntryMenuItem::ShowOverlay(bool visible)
{
    // The overlay exists only while a reveal display type is set.
    if (m_overlay == nullptr)
        return;
    m_overlay->SetVisible(visible);
    if (visible)
        GetOverlayClip().GotoAndPlay(m_displayType == kRevealRare ? 2 : 1);
}

void KyPlayerSetupGridEntryMenuItem::SetDisplayType(int32_t type)
{
    if (type == m_displayType)
        return;
    m_displayType = type;
    if (type == kRevealPlain || type == kRevealRare)
    {
        if (m_overlay == nullptr)
        {
            m_overlay = new KyMenuItemImage(kEntryOverlay);
            AddChild(m_overlay, kEntryOverlayDepth);
            GetOverlayClip().GotoAndPlay(type == kRevealRare ? 2 : 1);
            // Overlay and content are opposites: the box is visible exactly when the cell is not
            // shown.
            m_overlay->SetVisible(!m_shown);
        }
        return;
    }
    if (m_overlay != nullptr)
    {
        m_overlay->Destroy();
        // ShowOverlay and GetOverlayClip test this pointer, and a later reveal type creates a new
        // overlay only if it is null.
        m_overlay = nullptr;
    }
    // Leaving the reveal types uncovers the cell here, because SetShown without a reveal type only
    // records the flag and would not make the icon visible again.
    if (!m_shown)
    {
        m_shown = true;
        m_icon->SetVisible(true);
        m_preview->SetVisible(true);
    }
}

void KyPlayerSetupGridEntryMenuItem::SetShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Outside the reveal types there is no box to swap with, but the flag still counts: Tick hides
    // the marks and preview by it, and DrawPreview draws nothing.
    if (m_displayType != kRevealPlain && m_displayType != kRevealRare)
        return;
    ShowOverlay(!shown);
    m_icon->SetVisible(shown);
    m_preview->SetVisible(shown);
}

// A mark sits where its anchor clip sits in the cell; the anchor stays hidden.
void KyPlayerSetupGridEntryMenuItem::PlaceMark(KyMenuItemImage* image, const KyMovieClipRef& anchor, bool visible)
{
    if (!anchor.IsValid())
    {
        image->SetVisible(false);
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    anchor.GetPosition(x, y);
    image->SetPosition(x, y);
    // Clip scales are percentages and item scales are factors, so an anchor at 50 gives the mark a
    // scale of 0.5.
    image->SetScale(anchor.GetScaleX() / 100.0f, anchor.GetScaleY() / 100.0f);
    image->SetVisible(visible);
}

void KyPlayerSetupGridEntryMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    KyMovieClipRef icon = GetIconClip();
    if (!icon.IsValid())
        return;
    const int16_t frame = GetShownIconFrame();
    // Changes made through setters such as SetSold or SetUsableOverride reach the clip here.
    if (frame != int16_t(icon.GetCurrentFrame()))
    {
        // Read before the frame changes, since the change can affect the child the delegate sits
        // on. An attached preview is then put back on the new frame's child.
        const bool attached = IsPreviewAttached();
        ApplyIconFrame(frame);
        if (attached)
        {
            icon.GetChild("icon").GotoLabel(GetIconPictureLabel(), true);
            AttachPreview();
        }
    }
    // The shop's restock sign takes the place of a picture as of a model.
    if (!IsPreviewAttached() && m_preview->ShowsRestockSign())
        AttachPreview();
    // Repeated each tick, so a new label or misc flag shows without any further call.
    if (!IsPreviewAttached())
        icon.GetChild("icon").GotoLabel(GetIconPictureLabel(), true);
    icon.GetChild("selected").GotoFrame(m_highlighted || IsFocused() ? 1 : 2, true);
    KyMovieClipRef favorite = icon.GetChild("fav");
    PlaceMark(m_favoriteImage, favorite, m_favorite && m_shown);
    favorite.SetVisible(false);
    KyMovieClipRef sale = icon.GetChild("sell");
    PlaceMark(m_saleImage, sale, m_forSale && m_shown);
    sale.SetVisible(false);
    // The sold frame takes the place of the forbidden sign.
    m_forbiddenImage->SetVisible(m_forbidden && m_shown && !m_sold);
    icon.GetChild("newloot").SetVisible(m_new && m_shown);
    KyMovieClipRef equipped = icon.GetChild("equipped");
    // When a cell is both equipped and secondary, the secondary label wins.
    equipped.GotoLabel(m_secondary ? "secondary" : "equipped", true);
    equipped.SetVisible(m_shown && (m_equipped || m_secondary));
    icon.GetChild("trash").SetVisible(false);
    m_preview->SetVisible(m_shown && !m_sold);
}

void KyPlayerSetupGridEntryMenuItem::DrawPreview(void* object, KyRenderer* renderer, KyRenderContext* context,
                                                 KyFlashRenderDelegate*)
{
    // The object is the cell given to SetRenderCallback. Its preview is null once Destroy has run,
    // hence the test.
    auto* entry = static_cast<KyPlayerSetupGridEntryMenuItem*>(object);
    if (entry == nullptr || entry->m_preview == nullptr || !entry->m_shown || !entry->IsVisible())
        return;
    // The picture clip's own transform places the model inside the cell.
    entry->m_preview->DrawModel(renderer, context);
}

void KyPlayerSetupGridEntryMenuItem::Destroy()
{
    // Drawing is cut off before the pointers are dropped and the base class tears down the item.
    // The delegate itself stays until the destructor.
    DetachPreview();
    m_icon = nullptr;
    m_overlay = nullptr;
    m_preview = nullptr;
    m_favoriteImage = m_saleImage = m_forbiddenImage = nullptr;
    KyMenuItem::Destroy();
}
